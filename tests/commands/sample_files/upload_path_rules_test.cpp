// The upload guard's text rules, with Windows paths as the guard reads them there and with
// paths of this system.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/upload_path_guard.hpp"
#include "printable.hpp"

namespace zerovo::commands {
namespace {

// The names between the separators of a path text; a posix path starts with its root "/". (The
// long-path marker of a Windows path leaves bits such as "?", which never equal a folder name.)
std::vector<std::string> split_components(std::string_view text, char separator) {
  std::vector<std::string> parts;
  if (separator == '/' && text.starts_with('/'))
    parts.push_back("/");
  std::string part;
  for (const char c : text) {
    if (c == separator) {
      if (!part.empty())
        parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty())
    parts.push_back(part);
  return parts;
}

std::vector<std::string> windows_components(std::string_view text) {
  return split_components(text, '\\');
}

std::vector<std::string> posix_components(std::string_view text) {
  return split_components(text, '/');
}

struct TextCase {
  std::string path;
  PathStyle style;
  bool refused;
};

void PrintTo(const TextCase& c, std::ostream* out) {
  *out << testing::printable(c.path);
}

class RefusalByText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RefusalByText, NamesFragmentsAndProgramFolders) {
  const TextCase& c = GetParam();
  const auto components =
      c.style == PathStyle::windows ? windows_components(c.path) : posix_components(c.path);
  const auto refusal = refusal_by_text(components, c.path, c.style);
  EXPECT_EQ(refusal.has_value(), c.refused) << c.path;
  if (refusal) {
    EXPECT_EQ(*refusal, "Path not allowed");
  }
}

constexpr auto kWin = PathStyle::windows;
constexpr auto kPosix = PathStyle::posix;

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusalByText,
    ::testing::Values(
        TextCase{R"(\\?\C:\Users\someone\.ssh\id_ed25519.wav)", kWin, true},
        TextCase{R"(\\?\C:\Users\someone\Music\.AWS\loop.wav)", kWin, true},
        TextCase{R"(\\?\C:\Users\someone\Music\.gnupg)", kWin, true},
        TextCase{R"(\\?\C:\Users\someone\.Kube\a.wav)", kWin, true},
        TextCase{R"(\\?\C:\Users\someone\.azure\a.wav)", kWin, true},
        TextCase{R"(\\?\C:\Users\someone\.password-store\a.wav)", kWin, true},
        TextCase{R"(\\?\C:\Users\someone\AppData\Roaming\Microsoft\CredentialsBackup\a.wav)", kWin,
                 true},
        TextCase{R"(\\?\C:\Users\someone\Library\Keychains\a.wav)", kWin, true},
        TextCase{R"(\\?\C:\Windows\Media\chord.wav)", kWin, true},
        TextCase{R"(\\?\c:\WINDOWS\Media\chord.wav)", kWin, true},
        TextCase{R"(\\?\C:\Program Files\Synth\a.wav)", kWin, true},
        TextCase{R"(\\?\C:\Program Files (x86)\Synth\a.wav)", kWin, true},
        TextCase{R"(\\?\C:\ProgramData\a.wav)", kWin, true},
        TextCase{R"(\\?\C:\Users\someone\Music\kick.wav)", kWin, false},
        TextCase{R"(\\?\C:\Users\Public\Music\kick.wav)", kWin, false},
        TextCase{R"(\\?\C:\Users\someone\.sshkeys\a.wav)", kWin, false},
        TextCase{R"(\\?\C:\Windows.old\a.wav)", kWin, false},
        TextCase{R"(\\?\D:\Windows\a.wav)", kWin, false},
        TextCase{R"(\\?\UNC\server\share\Windows\a.wav)", kWin, false},
        // Forward-slash fragments count whatever the style.
        TextCase{R"(\\?\C:\x/.aws/a.wav)", kWin, true},
        TextCase{"/home/u/.SSH/a.wav", kPosix, true},
        TextCase{"/home/u/Music/.Gnupg", kPosix, true},
        TextCase{"/home/u/.local/share/keyrings/login.wav", kPosix, true},
        TextCase{"/home/u/.local/share/Keyrings/login.wav", kPosix, true},
        TextCase{"/home/u/.local/share/keyrings.wav", kPosix, false},
        TextCase{"/home/u/Music/kick.wav", kPosix, false},
        TextCase{"/home/u/.local/share/kwalletd/kdewallet.wav", kPosix, true},
        TextCase{"/home/u/.local/share/kwalletd5.wav", kPosix, false},
        // The system's folders on this system.
        TextCase{"/usr/share/sounds/a.wav", kPosix, true}, TextCase{"/etc/a.wav", kPosix, true},
        TextCase{"/opt/synth/a.wav", kPosix, true}, TextCase{"/var/tmp/a.wav", kPosix, true},
        TextCase{"/srv/a.wav", kPosix, true}, TextCase{"/boot/a.wav", kPosix, true},
        TextCase{"/bin/a.wav", kPosix, true}, TextCase{"/sbin/a.wav", kPosix, true},
        TextCase{"/lib/a.wav", kPosix, true}, TextCase{"/lib32/a.wav", kPosix, true},
        TextCase{"/lib64/a.wav", kPosix, true}, TextCase{"/libx32/a.wav", kPosix, true},
        TextCase{"/proc/self/fd/3.wav", kPosix, true}, TextCase{"/sys/a.wav", kPosix, true},
        TextCase{"/dev/zero.wav", kPosix, true}, TextCase{"/run/media/u/stick/a.wav", kPosix, true},
        TextCase{"/snap/a.wav", kPosix, true}, TextCase{"/usrlocal/a.wav", kPosix, false},
        TextCase{"/home/u/usr/a.wav", kPosix, false},
        TextCase{"/mnt/samples/etc/a.wav", kPosix, false},
        // Windows paths know nothing of them.
        TextCase{R"(\\?\D:\usr\a.wav)", kWin, false}));

TEST(RefusalByText, NamesAndFragmentsOfTheNamedPathCount) {
  const std::vector<std::string> canonical = {"/", "home", "u", "dotfiles", "ssh", "id.wav"};
  const std::string text = "/home/u/dotfiles/ssh/id.wav";
  EXPECT_FALSE(refusal_by_text(canonical, text, kPosix));
  const NamedPath by_name{{"/", "home", "u", ".ssh", "id.wav"}, "/home/u/.ssh/id.wav"};
  EXPECT_EQ(refusal_by_text(canonical, text, kPosix, by_name), "Path not allowed");
  const NamedPath by_fragment{{}, "/home/u/x/.local/share/keyrings/id.wav"};
  EXPECT_EQ(refusal_by_text(canonical, text, kPosix, by_fragment), "Path not allowed");
  // The system folders are judged on the canonical path only: a link into the user's folders
  // is named by where it leads.
  const NamedPath system_named{{"/", "usr", "a.wav"}, "/usr/a.wav"};
  EXPECT_FALSE(refusal_by_text(canonical, text, kPosix, system_named));
}

TEST(RefusalByText, KeyringsOfTheDataFolderInUse) {
  const auto fragments = keyring_fragments("/srv2/Data/");
  EXPECT_EQ(fragments, (std::vector<std::string>{"/srv2/data/keyrings/", "/srv2/data/kwalletd/"}));
  const std::string text = "/srv2/data/keyrings/a.wav";
  const std::vector<std::string> components = {"/", "srv2", "data", "keyrings", "a.wav"};
  EXPECT_EQ(refusal_by_text(components, text, kPosix, {}, fragments), "Path not allowed");
  EXPECT_FALSE(refusal_by_text(components, text, kPosix));
}

TEST(DriveForm, LeavesOutMarkerOnlyBeforeADrive) {
  EXPECT_EQ(drive_form(R"(\\?\C:\Users\someone\Music\kick.wav)", kWin),
            R"(C:\Users\someone\Music\kick.wav)");
  EXPECT_EQ(drive_form(R"(\\?\UNC\server\share\a.wav)", kWin), R"(\\?\UNC\server\share\a.wav)");
  EXPECT_EQ(drive_form(R"(C:\a.wav)", kWin), R"(C:\a.wav)");
  EXPECT_EQ(drive_form("/home/u/a.wav", kPosix), "/home/u/a.wav");
  EXPECT_EQ(drive_form(R"(\\?\C:\a.wav)", kPosix), R"(\\?\C:\a.wav)");
}

TEST(SystemDriveLetter, UnsetOrEmptyMeansC) {
  EXPECT_EQ(system_drive_letter(std::nullopt), "C");
  EXPECT_EQ(system_drive_letter(std::string()), "C");
  EXPECT_EQ(system_drive_letter(std::string("D:")), "D");
  EXPECT_EQ(system_drive_letter(std::string("d:")), "d");
  EXPECT_EQ(system_drive_letter(std::string("\xC3\xA9:")), "\xC3\xA9");
}

struct DriveCase {
  std::string drive_form;
  std::optional<std::string> system_drive;
  PathStyle style;
  bool other_drive;
};

void PrintTo(const DriveCase& c, std::ostream* out) {
  *out << testing::printable(c.drive_form) << "_"
       << testing::printable(c.system_drive.value_or("unset"));
}

class OtherDrive : public ::testing::TestWithParam<DriveCase> {};

TEST_P(OtherDrive, ComparesLettersIgnoringAsciiCase) {
  const DriveCase& c = GetParam();
  EXPECT_EQ(on_other_drive(c.drive_form, system_drive_letter(c.system_drive), c.style),
            c.other_drive)
      << c.drive_form;
}

INSTANTIATE_TEST_SUITE_P(
    Drives, OtherDrive,
    ::testing::Values(DriveCase{R"(D:\Samples\kick.wav)", std::nullopt, kWin, true},
                      DriveCase{R"(C:\Samples\kick.wav)", std::nullopt, kWin, false},
                      DriveCase{R"(c:\Samples\kick.wav)", std::nullopt, kWin, false},
                      DriveCase{R"(D:\Samples\kick.wav)", "d:", kWin, false},
                      DriveCase{R"(d:\Samples\kick.wav)", "D:", kWin, false},
                      DriveCase{R"(C:\Samples\kick.wav)", "D:", kWin, true},
                      DriveCase{R"(D:\Samples\kick.wav)", "", kWin, true},
                      DriveCase{R"(\\?\UNC\server\share\kick.wav)", std::nullopt, kWin, false},
                      DriveCase{"D:", std::nullopt, kWin, false},
                      DriveCase{R"(D:\x)", std::nullopt, kPosix, false},
                      DriveCase{"/mnt/d/kick.wav", "D:", kPosix, false}));

TEST(DriveLetterOf, FirstAsciiCharacterBeforeAColon) {
  EXPECT_EQ(drive_letter_of(R"(E:\a)", kWin), 'E');
  EXPECT_EQ(drive_letter_of(R"(1:\a)", kWin), '1');
  EXPECT_EQ(drive_letter_of("\xC3\xA9:\\a", kWin), std::nullopt);
  EXPECT_EQ(drive_letter_of("/a:b", kPosix), std::nullopt);
}

}  // namespace
}  // namespace zerovo::commands
