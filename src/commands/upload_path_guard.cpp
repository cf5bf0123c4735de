/*
 * Decides whether a file picked for upload may be read, in two stages that check_upload_path runs
 * in order. The text stage, refusal_by_text, lower-cases the canonical path and the path as the
 * page named it. It refuses credential names, credential fragments and system folder prefixes,
 * with PathStyle choosing the Windows or POSIX rules. The root stage, decide_by_roots, then passes
 * only paths under the canonical download folder or known user folders from allowed_roots. Where
 * drive letters exist, it also passes paths on a drive other than the system drive. Each refusal
 * is one of the header's fixed texts.
 */
#include "commands/upload_path_guard.hpp"

#include <array>

#include "commands/download_folder.hpp"
#include "commands/upload_guard_places.hpp"
#include "platform/fs.hpp"
#include "platform/known_folders.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"

namespace zerovo::commands {
namespace {

// Whole component names, compared after lower-casing; sensitive_component tests them for both path
// styles.
constexpr std::array<std::string_view, 6> kSensitiveFolderNames{
    ".ssh", ".aws", ".kube", ".gnupg", ".azure", ".password-store"};

// Matched as substrings of the lower-cased whole path, for both styles. The separators around each
// name mean that a component such as my.sshfile does not match "\.ssh\" or "/.ssh/".
constexpr std::array<std::string_view, 8> kSensitivePathFragments{
    "\\.ssh\\",
    "\\.aws\\",
    "\\.gnupg\\",
    "\\appdata\\roaming\\microsoft\\credentials",  // also CredentialsBackup and the like
    "\\library\\keychains\\",
    "/.ssh/",
    "/.aws/",
    "/.gnupg/",
};

// Drive C's program folders, whatever the system drive is.
constexpr std::array<std::string_view, 4> kSystemFolderPrefixes{
    "c:\\windows\\", "c:\\program files\\", "c:\\program files (x86)\\", "c:\\programdata\\"};

// The folders of the system's programs, libraries, settings, variable data, kernel interfaces
// and devices on this system.
constexpr std::array<std::string_view, 17> kPosixSystemFolderPrefixes{
    "/usr/",   "/etc/",   "/opt/",    "/var/",  "/srv/", "/boot/", "/bin/", "/sbin/", "/lib/",
    "/lib32/", "/lib64/", "/libx32/", "/proc/", "/sys/", "/dev/",  "/run/", "/snap/"};

// The Windows long-path marker, written here with doubled backslashes; drive_form strips it only
// when a drive letter follows.
constexpr std::string_view kLongPathMarker = "\\\\?\\";
// The environment variable that check_upload_path reads; kDefaultSystemDrive is used when it is
// unset.
constexpr std::string_view kSystemDriveVariable = "SystemDrive";
constexpr std::string_view kDefaultSystemDrive = "C:";

// The cast matters: where char is signed, bytes of 0x80 and above are negative and would otherwise
// pass a plain comparison with 0x80.
bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "X:" at the start of a text of at least three bytes, X being ASCII.
bool starts_with_drive(std::string_view text) {
  // Any ASCII byte before the colon counts, and the size test needs something after it. "C:" (size
  // 2) is false, while "C:\" (size 3) is true.
  return text.size() >= 3 && is_ascii(text[0]) && text[1] == ':';
}

}  // namespace

// Windows style tests only the six fixed names; POSIX style then also tries
// is_posix_credential_name on the same lower-cased text.
bool sensitive_component(std::string_view component, PathStyle style) {
  const std::string lowered = platform::lowercase_ascii(component);
  for (const std::string_view name : kSensitiveFolderNames) {
    if (names_or_extends(lowered, name))
      return true;
  }
  if (style != PathStyle::posix)
    return false;
  return is_posix_credential_name(lowered);
}

// Example: "/Home/U/.local/share" gives "/home/u/.local/share/keyrings/" and
// "/home/u/.local/share/kwalletd/"; a text already ending in a slash gets no second one.
// Lower-casing matters because has_sensitive_fragment matches these against a lower-cased path.
std::vector<std::string> keyring_fragments(std::string_view data_folder_text) {
  std::string folder = platform::lowercase_ascii(data_folder_text);
  if (!folder.ends_with('/'))
    folder.push_back('/');
  std::vector<std::string> fragments;
  for (const std::string_view name : {"keyrings", "kwalletd"})
    fragments.push_back(folder + std::string(name) + "/");
  return fragments;
}

bool has_sensitive_fragment(std::string_view path_text, PathStyle style,
                            const std::vector<std::string>& local_fragments) {
  const std::string lowered = platform::lowercase_ascii(path_text);
  for (const std::string_view fragment : kSensitivePathFragments) {
    if (lowered.find(fragment) != std::string::npos)
      return true;
  }
  if (style != PathStyle::posix)
    return false;
  // Only the POSIX checks below use the collapsed text, so a path with doubled slashes still meets
  // a fragment written with single ones.
  const std::string collapsed = collapse_slashes(lowered);
  if (has_usual_credential_place(collapsed))
    return true;
  for (const std::string& fragment : local_fragments) {
    if (collapsed.find(fragment) != std::string::npos)
      return true;
  }
  return false;
}

// Returns a view into path_text, so the result lives only as long as the caller's text. Example:
// "\\?\C:\x" gives "C:\x", while "\\?\UNC\host\share" keeps its marker.
std::string_view drive_form(std::string_view path_text, PathStyle style) {
  if (style != PathStyle::windows || !path_text.starts_with(kLongPathMarker))
    return path_text;
  const std::string_view rest = path_text.substr(kLongPathMarker.size());
  // The marker goes only when a drive letter and a colon follow it.
  if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':')
    return rest;
  return path_text;
}

// The Windows prefixes are tried for both styles, the POSIX list only for POSIX style. Each prefix
// ends in a separator, so "/usr/bin/x" is refused, but "/usrdata/x" and "/usr" itself are not.
bool has_system_prefix(std::string_view drive_form_text, PathStyle style) {
  const std::string lowered = platform::lowercase_ascii(drive_form_text);
  for (const std::string_view prefix : kSystemFolderPrefixes) {
    if (lowered.starts_with(prefix))
      return true;
  }
  if (style != PathStyle::posix)
    return false;
  for (const std::string_view prefix : kPosixSystemFolderPrefixes) {
    if (lowered.starts_with(prefix))
      return true;
  }
  return false;
}

std::optional<char> drive_letter_of(std::string_view drive_form_text, PathStyle style) {
  // Paths here start at "/": there are no drives to tell apart.
  if (style == PathStyle::posix || !starts_with_drive(drive_form_text))
    return std::nullopt;
  return drive_form_text[0];
}

// Takes the leading UTF-8 character by counting continuation bytes (top bits 10). "D:" gives "D",
// and a value that starts with the bytes 0xC3 0x84 gives both bytes. An unset variable falls back
// to "C:" and so also gives "C".
std::string system_drive_letter(const std::optional<std::string>& system_drive) {
  const std::string_view value =
      system_drive ? std::string_view(*system_drive) : kDefaultSystemDrive;
  // A set but empty variable gives the same result as an unset one.
  if (value.empty())
    return "C";
  // The first character, which may take several bytes.
  size_t length = 1;
  while (length < value.size() && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return std::string(value.substr(0, length));
}

bool on_other_drive(std::string_view drive_form_text, std::string_view system_letter,
                    PathStyle style) {
  // POSIX style yields no letter, so a POSIX path is never on another drive.
  const std::optional<char> letter = drive_letter_of(drive_form_text, style);
  if (!letter)
    return false;
  // Both sides are upper-cased: "d:\data" against "c" compares "D" with "C" and is true, while
  // "c:\x" against "C" is false.
  return platform::uppercase_ascii(std::string_view(&*letter, 1)) !=
         platform::uppercase_ascii(system_letter);
}

// Returns the first refusal found, in a fixed order: component names, then whole-text fragments,
// then the system-prefix test. nullopt means the text stage passed.
std::optional<std::string> refusal_by_text(const std::vector<std::string>& components,
                                           std::string_view path_text, PathStyle style,
                                           const NamedPath& named, const LocalPlaces& places) {
  // Names and fragments count on the path as the page named it too: a credentials folder kept
  // as a link to a place of another name is still a credentials folder.
  for (const auto* names : {&components, &named.components}) {
    for (const std::string& component : *names) {
      if (sensitive_component(component, style))
        return std::string(kPathNotAllowedText);
    }
  }
  // The named text is tested for fragments as well. The system-prefix step below reads only the
  // canonical text, and only POSIX paths get the in_user_place exemption.
  for (const std::string_view text : {path_text, std::string_view(named.text)}) {
    if (has_sensitive_fragment(text, style, places.fragments))
      return std::string(kPathNotAllowedText);
  }
  // The system's folders stay shut, but not the user's own places inside them.
  if (has_system_prefix(drive_form(path_text, style), style) &&
      !(style == PathStyle::posix && in_user_place(path_text, places))) {
    return std::string(kPathNotAllowedText);
  }
  return std::nullopt;
}

std::expected<void, std::string> decide_by_roots(const std::filesystem::path& canonical,
                                                 PathStyle style,
                                                 const std::vector<std::filesystem::path>& roots,
                                                 std::string_view system_letter) {
  // With no roots the path is refused even when it is on another drive, because the other-drive
  // step is never reached.
  if (roots.empty())
    return std::unexpected(std::string(kNoAllowedFoldersText));
  for (const auto& root : roots) {
    // Both sides are canonical (the roots through add_allowed_root), so links are resolved before
    // the prefix comparison.
    if (platform::path_has_prefix(canonical, root))
      return {};
  }
  // Reached only when no root holds the path. With POSIX style on_other_drive is false, so the
  // path falls through to the refusal.
  if (on_other_drive(drive_form(platform::path_to_text(canonical), style), system_letter, style))
    return {};
  return std::unexpected(std::string(kOutsideUserFoldersText));
}

// A candidate that fs_file_info reports nothing for, or that cannot be canonicalized, is skipped
// without error. Duplicates are compared after canonicalizing, so two names for one folder give a
// single entry at the first position.
void add_allowed_root(std::vector<std::filesystem::path>& roots,
                      const std::filesystem::path& candidate) {
  if (!platform::fs_file_info(candidate))
    return;
  auto canonical = platform::fs_canonical_path(candidate);
  if (!canonical)
    return;
  for (const auto& root : roots) {
    if (platform::path_equals(root, *canonical))
      return;
  }
  roots.push_back(std::move(*canonical));
}

// The download folder comes first, then the known folders in the listed order. A known folder that
// resolves to the download folder is not added again.
std::vector<std::filesystem::path> allowed_roots(shell::App& app) {
  std::vector<std::filesystem::path> roots;
  // A folder that cannot be resolved or found only makes the list shorter.
  if (auto folder = resolve_download_folder(app)) {
    add_allowed_root(roots, platform::path_from_text(*folder));
  }
  using platform::KnownFolder;
  for (const KnownFolder known :
       {KnownFolder::profile, KnownFolder::downloads, KnownFolder::documents, KnownFolder::desktop,
        KnownFolder::music, KnownFolder::public_share}) {
    if (auto path = platform::known_folder_path(known))
      add_allowed_root(roots, *path);
  }
  return roots;
}

std::expected<void, std::string> check_upload_path(const std::filesystem::path& canonical,
                                                   const std::filesystem::path& named_path,
                                                   shell::App& app) {
  // kNativePathStyle is posix, so every helper below applies the POSIX rules.
  const PathStyle style = kNativePathStyle;
  // The named path is read both as components and as text, so refusal_by_text can test it beside
  // the canonical path.
  const NamedPath named{platform::path_components(named_path), platform::path_to_text(named_path)};
  // The local places come from current_user_folders for app.identifier and are built before any
  // text test runs.
  if (auto refusal =
          refusal_by_text(platform::path_components(canonical), platform::path_to_text(canonical),
                          style, named, local_places(current_user_folders(app.identifier)))) {
    return std::unexpected(std::move(*refusal));
  }
  // The roots only after the text steps: resolving the download folder may store it.
  return decide_by_roots(canonical, style, allowed_roots(app),
                         system_drive_letter(platform::env_read_var(kSystemDriveVariable)));
}

}  // namespace zerovo::commands
