// The upload guard's text rules, with Windows paths as the guard reads them there and with
// paths of this system.

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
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
  // Only the posix split puts the root "/" first, so a posix list reads like {"/", "home", "u",
  // ...}, the same form the hand-made canonical lists below use.
  if (separator == '/' && text.starts_with('/'))
    parts.push_back("/");
  std::string part;
  for (const char c : text) {
    if (c == separator) {
      // Empty parts are skipped, so runs of separators collapse:
      // "/home/u//.config///chromium/a.zip" gives "/", "home", "u", ".config", "chromium",
      // "a.zip".
      if (!part.empty())
        parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  // The last name has no separator after it, so it is flushed here. Splitting
  // R"(\\?\C:\x/.aws/a.wav)" on '\\' gives "?", "C:" and "x/.aws/a.wav". The forward slashes stay
  // inside one component, so that case can only be refused through the full text.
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

// One row of the table. path is handed to the guard both split into components and as raw text,
// style picks the splitter and the rules, and refused is the expected outcome.
struct TextCase {
  std::string path;
  PathStyle style;
  bool refused;
};

// gtest calls this to show a parameter value, so each failing row is reported by its path rather
// than as raw struct bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
  *out << testing::printable(c.path);
}

class RefusalByText : public ::testing::TestWithParam<TextCase> {};

// The row is split with the splitter of its own style, so the components and the text always
// describe the same path. No NamedPath or LocalPlaces is passed, so only the built-in rules apply.
TEST_P(RefusalByText, NamesFragmentsAndProgramFolders) {
  const TextCase& c = GetParam();
  const auto components =
      c.style == PathStyle::windows ? windows_components(c.path) : posix_components(c.path);
  const auto refusal = refusal_by_text(components, c.path, c.style);
  // An engaged optional means refused. Whenever it is engaged, the only message these rows accept
  // is "Path not allowed".
  EXPECT_EQ(refusal.has_value(), c.refused) << c.path;
  if (refusal) {
    EXPECT_EQ(*refusal, "Path not allowed");
  }
}

constexpr auto kWin = PathStyle::windows;
constexpr auto kPosix = PathStyle::posix;

// Rows of note. Dotted names match without regard to case (".AWS", ".Kube", ".SSH") but only as
// whole names, so ".sshkeys" and "Windows.old" pass. Windows system folders count only on drive C,
// so D: and UNC shares pass. Posix system folders count only at the top, so "/home/u/usr" and
// "/usrlocal" pass. "/run/media" passes while "/run/mediax" is refused. "/run/user/1000/gvfs" is
// refused here because no LocalPlaces are given.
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
        TextCase{"/dev/zero.wav", kPosix, true}, TextCase{"/run/mediax/u/a.wav", kPosix, true},
        TextCase{"/snap/a.wav", kPosix, true}, TextCase{"/usrlocal/a.wav", kPosix, false},
        TextCase{"/home/u/usr/a.wav", kPosix, false},
        TextCase{"/mnt/samples/etc/a.wav", kPosix, false},
        // Where desktops mount drives is the user's, also inside a system folder.
        TextCase{"/run/media/u/stick/a.wav", kPosix, false},
        TextCase{"/media/u/stick/a.wav", kPosix, false}, TextCase{"/mnt/d/a.wav", kPosix, false},
        TextCase{"/run/media", kPosix, false}, TextCase{"/run/user/1000/gvfs/a.wav", kPosix, true},
        // Windows paths know nothing of them.
        TextCase{R"(\\?\D:\usr\a.wav)", kWin, false}));

// Credential places of this system's programs, wherever the home folder lies, and the places
// beside them that hold the user's samples.
INSTANTIATE_TEST_SUITE_P(
    CredentialPlaces, RefusalByText,
    ::testing::Values(
        // browser profiles
        TextCase{"/home/u/.mozilla/firefox/x.default/backup.zip", kPosix, true},
        TextCase{"/home/u/.config/google-chrome/Default/a.zip", kPosix, true},
        TextCase{"/home/u/.config/google-chrome-beta/a.zip", kPosix, true},
        TextCase{"/home/u/.config/chromium/Default/a.zip", kPosix, true},
        TextCase{"/home/u/.config/BraveSoftware/Brave-Browser/a.zip", kPosix, true},
        TextCase{"/home/u/.config/microsoft-edge/a.zip", kPosix, true},
        TextCase{"/home/u/.config/vivaldi/a.zip", kPosix, true},
        TextCase{"/home/u/.config/opera/a.zip", kPosix, true},
        TextCase{"/home/u/.var/app/org.mozilla.firefox/.mozilla/a.zip", kPosix, true},
        TextCase{"/home/u/.var/app/com.google.Chrome/config/google-chrome/a.zip", kPosix, true},
        TextCase{"/home/u/.var/app/org.chromium.Chromium/a.zip", kPosix, true},
        TextCase{"/home/u/.var/app/com.brave.Browser/a.zip", kPosix, true},
        TextCase{"/home/u/.var/app/com.microsoft.Edge/a.zip", kPosix, true},
        TextCase{"/home/u/snap/firefox/common/.mozilla/firefox/a.zip", kPosix, true},
        // mail
        TextCase{"/home/u/.thunderbird/x.default/a.zip", kPosix, true},
        TextCase{"/home/u/.var/app/org.mozilla.Thunderbird/a.zip", kPosix, true},
        TextCase{"/home/u/.local/share/evolution/mail/a.zip", kPosix, true},
        TextCase{"/home/u/.config/evolution/sources/a.zip", kPosix, true},
        // certificates, wallets, developer and cloud credentials
        TextCase{"/home/u/.pki/nssdb/a.zip", kPosix, true},
        TextCase{"/home/u/.electrum/wallets/a.zip", kPosix, true},
        TextCase{"/home/u/.bitcoin/wallet.zip", kPosix, true},
        TextCase{"/home/u/.docker/config.zip", kPosix, true},
        TextCase{"/home/u/.netrc.zip", kPosix, true},
        TextCase{"/home/u/.git-credentials.zip", kPosix, true},
        TextCase{"/home/u/.config/gh/hosts.zip", kPosix, true},
        TextCase{"/home/u/.config/gcloud/a.zip", kPosix, true},
        TextCase{"/home/u/.npmrc.zip", kPosix, true}, TextCase{"/home/u/.pypirc.zip", kPosix, true},
        TextCase{"/home/u/.cargo/credentials.toml.zip", kPosix, true},
        TextCase{"/home/u/.vault-token.zip", kPosix, true},
        TextCase{"/home/u/.config/rclone/rclone.zip", kPosix, true},
        TextCase{"/home/u/.Xauthority.zip", kPosix, true},
        // histories
        TextCase{"/home/u/.bash_history.zip", kPosix, true},
        TextCase{"/home/u/.zsh_history.wav", kPosix, true},
        TextCase{"/home/u/.local/share/fish/fish_history.zip", kPosix, true},
        // the Trash, of the home and of a drive
        TextCase{"/home/u/.local/share/Trash/files/a.zip", kPosix, true},
        TextCase{"/mnt/d/.Trash-1000/files/a.wav", kPosix, true},
        TextCase{"/mnt/d/.Trash/a.wav", kPosix, true},
        // copies and archives beside a credentials folder
        TextCase{"/home/u/.ssh.zip", kPosix, true},
        TextCase{"/home/u/.ssh-old/a.wav", kPosix, true},
        TextCase{"/home/u/.ssh2/a.wav", kPosix, true},
        TextCase{"/home/u/.gnupg~/a.wav", kPosix, true},
        TextCase{"/home/u/.mozilla.zip", kPosix, true},
        TextCase{R"(\\?\C:\Users\someone\.ssh.zip)", kWin, true},
        // case, runs of slashes, trailing dots
        TextCase{"/home/u/.CONFIG/Google-Chrome/a.zip", kPosix, true},
        TextCase{"/home/u//.config///chromium/a.zip", kPosix, true},
        TextCase{"/home/u/.mozilla./a.zip", kPosix, true},
        // the user's own samples in hidden and look-alike places
        TextCase{"/home/u/.wine/drive_c/users/u/Music/kick.wav", kPosix, false},
        TextCase{"/home/u/.var/app/org.ardour.Ardour/data/kick.wav", kPosix, false},
        TextCase{"/home/u/.var/app/io.lmms.LMMS/samples/kick.wav", kPosix, false},
        TextCase{"/home/u/Music/Opera/aria.wav", kPosix, false},
        TextCase{"/home/u/Music/Vivaldi/spring.mp3", kPosix, false},
        TextCase{"/home/u/Music/Snap/Opera/aria.wav", kPosix, false},
        TextCase{"/home/u/Music/Chromium/loop.wav", kPosix, false},
        TextCase{"/home/u/.mozillafan/kick.wav", kPosix, false},
        TextCase{"/home/u/.local/share/Trashy/kick.wav", kPosix, false},
        TextCase{"/home/u/.config/ghostwriter/kick.wav", kPosix, false},
        TextCase{"/home/u/.cargo/registry/kick.zip", kPosix, false},
        TextCase{"/home/u/history/kick.wav", kPosix, false}));

TEST(RefusalByText, NamesAndFragmentsOfTheNamedPathCount) {
  // The canonical components and text hold no dotted or listed name ("dotfiles/ssh"), so on their
  // own they pass.
  const std::vector<std::string> canonical = {"/", "home", "u", "dotfiles", "ssh", "id.wav"};
  const std::string text = "/home/u/dotfiles/ssh/id.wav";
  EXPECT_FALSE(refusal_by_text(canonical, text, kPosix));
  // The canonical path is harmless, yet the ".ssh" component of the path as it was named still
  // refuses it.
  const NamedPath by_name{{"/", "home", "u", ".ssh", "id.wav"}, "/home/u/.ssh/id.wav"};
  EXPECT_EQ(refusal_by_text(canonical, text, kPosix, by_name), "Path not allowed");
  // With no components at all, the named text is still searched, and its "/.local/share/keyrings/"
  // fragment refuses the path.
  const NamedPath by_fragment{{}, "/home/u/x/.local/share/keyrings/id.wav"};
  EXPECT_EQ(refusal_by_text(canonical, text, kPosix, by_fragment), "Path not allowed");
  // The system folders are judged on the canonical path only: a link into the user's folders
  // is named by where it leads.
  const NamedPath system_named{{"/", "usr", "a.wav"}, "/usr/a.wav"};
  EXPECT_FALSE(refusal_by_text(canonical, text, kPosix, system_named));
}

TEST(RefusalByText, KeyringsOfTheDataFolderInUse) {
  // The data folder is lowercased and keyring subfolders are appended with a trailing slash.
  // "/srv2/Data/" becomes "/srv2/data/keyrings/" and "/srv2/data/kwalletd/".
  const auto fragments = keyring_fragments("/srv2/Data/");
  EXPECT_EQ(fragments, (std::vector<std::string>{"/srv2/data/keyrings/", "/srv2/data/kwalletd/"}));
  const std::string text = "/srv2/data/keyrings/a.wav";
  const std::vector<std::string> components = {"/", "srv2", "data", "keyrings", "a.wav"};
  // The fragments go in as the first member of LocalPlaces, with the second member left empty.
  EXPECT_EQ(refusal_by_text(components, text, kPosix, {}, LocalPlaces{fragments, {}}),
            "Path not allowed");
  // Without those fragments the same path passes. "srv2" is not a system folder, because "srv"
  // matches only as a whole name.
  EXPECT_FALSE(refusal_by_text(components, text, kPosix));
}

// A user whose home is /home/u, a link to /var/home/u (as on image-based systems), with the
// configuration folder moved and /mnt leading to /var/mnt.
UserFolders image_based_user() {
  // Fields in order: the home in both forms, with and without a trailing slash, the data folder in
  // both forms, the moved configuration folder, the mount folder, then "1000" and the program's
  // id. In the tests below, "1000" makes "/run/user/1000/gvfs" and "/run/user/1000/doc" the
  // user's. The id is refused as a folder name under the data folder.
  return UserFolders{{"/home/u/", "/var/home/u"},
                     {"/home/u/.local/share", "/var/home/u/.local/share"},
                     {"/home/u/cfg"},
                     {"/var/mnt"},
                     "1000",
                     "com.mirelotavrin.zerovo"};
}

// The canonical text serves both as the components and as the text. With the default empty
// NamedPath, only the canonical path is judged.
std::optional<std::string> refusal_of(std::string_view canonical, const LocalPlaces& places,
                                      const NamedPath& named = {}) {
  return refusal_by_text(posix_components(canonical), canonical, kPosix, named, places);
}

TEST(LocalPlaces, TheUsersOwnPlacesPassTheSystemStep) {
  const LocalPlaces places = local_places(image_based_user());
  // Each of these would fall under a system folder ("/var", "/run") without the user's places: the
  // home and the mount through "/var", gvfs and doc under "/run/user/1000", and a desktop mount
  // under "/run/media".
  for (const char* path :
       {"/var/home/u/Music/kick.wav", "/var/home/u/Downloads/Mirelo Zerovo/kick.wav",
        "/var/mnt/drive/kick.wav", "/run/user/1000/gvfs/smb-share:server=nas/kick.wav",
        "/run/user/1000/doc/1a2b3c/kick.wav", "/run/media/u/STICK/kick.wav"}) {
    EXPECT_FALSE(refusal_of(path, places)) << path;
  }
  // Matching is by whole component: "/var/home/uu" and "/var/mntx" are refused. "/run/user/1000"
  // itself and its other subfolders stay refused, as does another user's "/run/user/1001". A
  // credential folder inside the user's own home is still refused.
  for (const char* path :
       {"/var/lib/a.wav", "/var/home/other/kick.wav", "/var/home/uu/kick.wav", "/var/mntx/kick.wav",
        "/run/user/1000/kick.wav", "/run/user/1000/keyring/a.wav", "/run/user/1001/gvfs/kick.wav",
        "/etc/a.wav", "/var/home/u/.ssh/a.wav"}) {
    EXPECT_EQ(refusal_of(path, places), "Path not allowed") << path;
  }
}

TEST(LocalPlaces, AHomeOrMountAtTheTopSparesNoSystemFolder) {
  // A home of "/" or "/var", or a mount of "/" or "/usr//", would cover whole system folders, so
  // local_places drops them all and user_places stays empty. With an empty id string,
  // "/run/user/0/gvfs" is not spared either.
  const LocalPlaces places =
      local_places(UserFolders{{"/", "/var", "/var/"}, {}, {}, {"/", "/usr//"}, "", ""});
  EXPECT_TRUE(places.user_places.empty());
  for (const char* path : {"/var/lib/a.wav", "/usr/share/a.wav", "/run/user/0/gvfs/a.wav"})
    EXPECT_EQ(refusal_of(path, places), "Path not allowed") << path;
}

TEST(LocalPlaces, CredentialPlacesOfTheFoldersInUse) {
  const LocalPlaces places = local_places(image_based_user());
  // Refused through the folders actually in use: the program's data folder and its "-webkit"
  // sibling under the data folder, the Trash under the data folder, browser and account folders
  // under the moved configuration folder "/home/u/cfg", and browser and mail homes under "snap".
  for (const char* path :
       {"/var/home/u/.local/share/com.mirelotavrin.zerovo/mirelo-settings.zip",
        "/var/home/u/.local/share/com.mirelotavrin.zerovo/WebKit/cookies.zip",
        "/var/home/u/.local/share/com.mirelotavrin.zerovo-webkit/a.zip",
        "/var/home/u/.local/share/Trash/files/a.zip", "/home/u/cfg/google-chrome/Default/a.zip",
        "/home/u/cfg/gh/hosts.zip", "/var/home/u/snap/firefox/common/a.zip",
        "/var/home/u/snap/chromium/common/chromium/a.zip", "/var/home/u/snap/thunderbird/a.zip"}) {
    EXPECT_EQ(refusal_of(path, places), "Path not allowed") << path;
  }
  // The program's data in the usual place, wherever the home is.
  EXPECT_EQ(refusal_of("/mnt/backup/home/v/.local/share/com.mirelotavrin.zerovo/a.zip", places),
            "Path not allowed");
  // Look-alikes pass: a snap home of a program with no credential rule, a "Snap" folder under
  // Music, a non-browser folder under the configuration folder, and a folder whose name is only a
  // shorter prefix of the program's id.
  for (const char* path :
       {"/var/home/u/snap/ardour/common/kick.wav", "/var/home/u/Music/Snap/Firefox/kick.wav",
        "/home/u/cfg/ardour/kick.wav", "/var/home/u/.local/share/com.mirelotavrin/kick.wav"}) {
    EXPECT_FALSE(refusal_of(path, places)) << path;
  }
  // A browser's snap home kept as a link elsewhere is still refused by the path it was named by.
  EXPECT_EQ(refusal_of("/data/ff/a.zip", places,
                       NamedPath{{"/", "home", "u", "snap", "firefox", "a.zip"},
                                 "/home/u/snap/firefox/a.zip"}),
            "Path not allowed");
}

// The guard's steps over texts and canonical roots, as check_upload_path runs them.
std::expected<void, std::string> judge(std::string_view canonical,
                                       const std::vector<std::filesystem::path>& roots) {
  // The text step runs first and, if it refuses, its message wins. The roots are consulted only
  // for paths it lets through, and "C" is passed as the system drive letter.
  if (auto refusal = refusal_of(canonical, local_places(image_based_user())))
    return std::unexpected(*refusal);
  return decide_by_roots(std::filesystem::path(canonical), kPosix, roots, "C");
}

// The message decide_by_roots gives when a path lies under none of the roots.
constexpr std::string_view kOutside =
    "File must be in your user folders (Downloads, Documents, Desktop, etc.)";

TEST(DecideByRoots, ADownloadFolderOnADriveIsARoot) {
  // A drive under each usual mount place, with a download folder on it as a root next to the home.
  for (const std::string drive : {"/run/media/u/STICK", "/media/u/STICK", "/mnt/stick"}) {
    const std::vector<std::filesystem::path> roots{drive + "/Samples", "/var/home/u"};
    EXPECT_TRUE(judge(drive + "/Samples/kick.wav", roots)) << drive;
    EXPECT_TRUE(judge(drive + "/Samples/deep/er/kick.wav", roots)) << drive;
    EXPECT_EQ(judge(drive + "/Other/kick.wav", roots).error(), kOutside) << drive;
    // Roots match by whole component: "Samples2" is not inside "Samples".
    EXPECT_EQ(judge(drive + "/Samples2/kick.wav", roots).error(), kOutside) << drive;
    // A Trash folder inside a root is still refused, because the text step runs before the roots.
    EXPECT_EQ(judge(drive + "/Samples/.Trash-1000/kick.wav", roots).error(), "Path not allowed");
  }
}

TEST(DecideByRoots, ADownloadFolderOfSlashOpensNoSystemFolder) {
  // A root of "/" does not open the system folders or another user's home, because the text step
  // refuses them before the roots are looked at.
  const std::vector<std::filesystem::path> roots{"/", "/var/home/u"};
  for (const char* path : {"/var/lib/a.wav", "/etc/a.wav", "/usr/share/sounds/a.wav",
                           "/run/user/1000/a.wav", "/var/home/other/a.wav"}) {
    EXPECT_EQ(judge(path, roots).error(), "Path not allowed") << path;
  }
  EXPECT_TRUE(judge("/var/home/u/Music/kick.wav", roots));
  // A top folder that is not a system folder is let in by the "/" root.
  EXPECT_TRUE(judge("/samples/kick.wav", roots));
  // With no roots at all, the error is the unresolved-folders message, not kOutside.
  EXPECT_EQ(judge("/samples/kick.wav", {}).error(), "Could not resolve allowed folders");
}

TEST(DriveForm, LeavesOutMarkerOnlyBeforeADrive) {
  // The long-path marker is dropped only when a drive letter follows it. UNC paths, plain drive
  // paths and anything in posix style come back unchanged.
  EXPECT_EQ(drive_form(R"(\\?\C:\Users\someone\Music\kick.wav)", kWin),
            R"(C:\Users\someone\Music\kick.wav)");
  EXPECT_EQ(drive_form(R"(\\?\UNC\server\share\a.wav)", kWin), R"(\\?\UNC\server\share\a.wav)");
  EXPECT_EQ(drive_form(R"(C:\a.wav)", kWin), R"(C:\a.wav)");
  EXPECT_EQ(drive_form("/home/u/a.wav", kPosix), "/home/u/a.wav");
  EXPECT_EQ(drive_form(R"(\\?\C:\a.wav)", kPosix), R"(\\?\C:\a.wav)");
}

TEST(SystemDriveLetter, UnsetOrEmptyMeansC) {
  // An unset or empty value gives "C". Otherwise the text before the colon is kept as given: case
  // is not changed, and non-ASCII bytes stay whole.
  EXPECT_EQ(system_drive_letter(std::nullopt), "C");
  EXPECT_EQ(system_drive_letter(std::string()), "C");
  EXPECT_EQ(system_drive_letter(std::string("D:")), "D");
  EXPECT_EQ(system_drive_letter(std::string("d:")), "d");
  EXPECT_EQ(system_drive_letter(std::string("\xC3\xA9:")), "\xC3\xA9");
}

// drive_form is the path as drive_form() returns it, system_drive the raw setting (nullopt when
// unset), and other_drive the expected result.
struct DriveCase {
  std::string drive_form;
  std::optional<std::string> system_drive;
  PathStyle style;
  bool other_drive;
};

// Names each row by its path and setting, showing "unset" for nullopt.
void PrintTo(const DriveCase& c, std::ostream* out) {
  *out << testing::printable(c.drive_form) << "_"
       << testing::printable(c.system_drive.value_or("unset"));
}

class OtherDrive : public ::testing::TestWithParam<DriveCase> {};

TEST_P(OtherDrive, ComparesLettersIgnoringAsciiCase) {
  const DriveCase& c = GetParam();
  // The letter comes through system_drive_letter, so an unset or empty setting compares against
  // "C".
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
  // Any ASCII character before the colon counts, digits included. Non-ASCII bytes before the
  // colon, or a posix-style path, give no letter.
  EXPECT_EQ(drive_letter_of(R"(E:\a)", kWin), 'E');
  EXPECT_EQ(drive_letter_of(R"(1:\a)", kWin), '1');
  EXPECT_EQ(drive_letter_of("\xC3\xA9:\\a", kWin), std::nullopt);
  EXPECT_EQ(drive_letter_of("/a:b", kPosix), std::nullopt);
}

}  // namespace
}  // namespace zerovo::commands
