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

#include "shell/channel/app.hpp"

namespace zerovo::commands {

enum class PathStyle { windows, posix };

inline constexpr PathStyle kNativePathStyle = PathStyle::posix;

inline constexpr std::string_view kPathNotAllowedText = "Path not allowed";
inline constexpr std::string_view kNoAllowedFoldersText = "Could not resolve allowed folders";
inline constexpr std::string_view kOutsideUserFoldersText =
    "File must be in your user folders (Downloads, Documents, Desktop, etc.)";

// A component named like a credentials folder (.ssh, .aws, .kube, .gnupg, .azure,
// .password-store), ASCII case ignored.
bool sensitive_component(std::string_view component);
// The whole path text holds a credentials fragment (\.ssh\, /.aws/, …), ASCII case ignored.
// On this system the keyring folder /.local/share/keyrings/ counts as well.
bool has_sensitive_fragment(std::string_view path_text, PathStyle style);
// The path text without its long-path marker when a drive letter follows it
// (\\?\C:\x reads C:\x); any other text is its own drive form.
std::string_view drive_form(std::string_view path_text, PathStyle style);
// The drive form begins with a program folder of drive C (c:\windows\, c:\program files\, …),
// ASCII case ignored.
bool has_system_prefix(std::string_view drive_form_text);
// The drive letter of a drive form (its first character when it is ASCII and followed by a
// colon); paths of this system have none.
std::optional<char> drive_letter_of(std::string_view drive_form_text, PathStyle style);
// The first character of the SystemDrive value; "C" when the variable is unset or empty.
std::string system_drive_letter(const std::optional<std::string>& system_drive);
// True when the drive form names a drive letter that differs (ASCII case ignored) from the
// system drive letter.
bool on_other_drive(std::string_view drive_form_text, std::string_view system_letter,
                    PathStyle style);
// Steps that refuse by the path's texts alone: names, fragments, program folders.
std::optional<std::string> refusal_by_text(const std::vector<std::string>& components,
                                           std::string_view path_text, PathStyle style);

// Appends the candidate's canonical form when the candidate exists and is not yet listed.
void add_allowed_root(std::vector<std::filesystem::path>& roots,
                      const std::filesystem::path& candidate);
// The download folder and the user's known folders that exist, in canonical form, in order.
std::vector<std::filesystem::path> allowed_roots(shell::App& app);

// Nothing when the file at this canonical path may be read, else the refusal text.
std::expected<void, std::string> check_upload_path(const std::filesystem::path& canonical,
                                                   shell::App& app);

}  // namespace zerovo::commands
