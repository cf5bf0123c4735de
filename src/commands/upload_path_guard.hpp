#pragma once
// Decides whether a local file may be handed to the pages for upload. It keeps out the folders
// that hold keys and credentials and the system's program folders, and lets through only files
// in the user's own folders and the download folder (or, where drive letters exist, on a drive
// other than the system drive).
//
// The text rules are written over texts, with the path style as a parameter, so that they
// read the same for Windows paths (\\?\C:\Users\…) and for the paths of this system.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/upload_guard_places.hpp"
#include "shell/channel/app.hpp"

namespace zerovo::commands {

enum class PathStyle { windows, posix };

inline constexpr PathStyle kNativePathStyle = PathStyle::posix;

inline constexpr std::string_view kPathNotAllowedText = "Path not allowed";
inline constexpr std::string_view kNoAllowedFoldersText = "Could not resolve allowed folders";
inline constexpr std::string_view kOutsideUserFoldersText =
    "File must be in your user folders (Downloads, Documents, Desktop, etc.)";

// A component that names a credentials folder or file, ASCII case ignored: equal to one of the
// names (.ssh, .aws, .kube, .gnupg, .azure, .password-store; on this system also the browser,
// mail, wallet, developer-credential, history and Trash names), or beginning with one followed
// by anything but a letter, as copies and archives beside the folder are named (.ssh.zip,
// .ssh-old, .ssh2, .Trash-1000). .sshkeys is another name.
bool sensitive_component(std::string_view component, PathStyle style);
// The keyring folders inside a data folder: "<folder>/keyrings/" and "<folder>/kwalletd/",
// lower-cased.
std::vector<std::string> keyring_fragments(std::string_view data_folder_text);
// The whole path text holds a credentials fragment (\.ssh\, /.aws/, …), ASCII case ignored.
// On this system the credential places of the usual folders count as well (keyrings, the Trash,
// browser and mail profiles under ~/.config, ~/.local/share and ~/.var/app, …), and the given
// local fragments, which are lower-cased (as local_places gives them). Runs of slashes count as
// one.
bool has_sensitive_fragment(std::string_view path_text, PathStyle style,
                            const std::vector<std::string>& local_fragments = {});
// The path text without its long-path marker when a drive letter follows it
// (\\?\C:\x reads C:\x); any other text is its own drive form.
std::string_view drive_form(std::string_view path_text, PathStyle style);
// The drive form begins with a program folder of drive C (c:\windows\, c:\program files\, …),
// or, for paths of this system, with a system folder (/usr/, /etc/, /var/, /run/, …); ASCII
// case ignored.
bool has_system_prefix(std::string_view drive_form_text, PathStyle style);
// The drive letter of a drive form (its first character when it is ASCII and followed by a
// colon); paths of this system have none.
std::optional<char> drive_letter_of(std::string_view drive_form_text, PathStyle style);
// The first character of the SystemDrive value; "C" when the variable is unset or empty.
std::string system_drive_letter(const std::optional<std::string>& system_drive);
// True when the drive form names a drive letter that differs (ASCII case ignored) from the
// system drive letter.
bool on_other_drive(std::string_view drive_form_text, std::string_view system_letter,
                    PathStyle style);
// The path as the page named it, made absolute and lexically normal, read as components and
// as text.
struct NamedPath {
  std::vector<std::string> components;
  std::string text;
};

// Steps that refuse by the path's texts alone: names and fragments (of the canonical path and
// of the named one), program and system folders (of the canonical path, unless it lies in one
// of the user's own places).
std::optional<std::string> refusal_by_text(const std::vector<std::string>& components,
                                           std::string_view path_text, PathStyle style,
                                           const NamedPath& named = {},
                                           const LocalPlaces& places = {});

// The steps after the text steps, without touching the file system: no root at all refuses;
// a path under one of the allowed roots (canonical) is allowed; then the other-drive step.
std::expected<void, std::string> decide_by_roots(const std::filesystem::path& canonical,
                                                 PathStyle style,
                                                 const std::vector<std::filesystem::path>& roots,
                                                 std::string_view system_letter);

// Appends the candidate's canonical form when the candidate exists and is not yet listed.
void add_allowed_root(std::vector<std::filesystem::path>& roots,
                      const std::filesystem::path& candidate);
// The download folder and the user's known folders that exist, in canonical form, in order.
std::vector<std::filesystem::path> allowed_roots(shell::App& app);

// Nothing when the file at this canonical path, named by the page as `named_path` (absolute,
// lexically normal), may be read; else the refusal text.
std::expected<void, std::string> check_upload_path(const std::filesystem::path& canonical,
                                                   const std::filesystem::path& named_path,
                                                   shell::App& app);

}  // namespace zerovo::commands
