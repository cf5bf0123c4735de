#pragma once
// Paths as the commands see them: component lists, prefix tests, joins and the conversion of a
// path (bytes on this system) into UTF-8 text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerovo::platform {

using Path = std::filesystem::path;

// The components in order ("/" first for an absolute path), each as text (path_to_text).
std::vector<std::string> path_components(const Path& path);
// Component-by-component equality.
bool path_equals(const Path& a, const Path& b);
// True when root's components are the first components of path (equal paths included).
bool path_has_prefix(const Path& path, const Path& root);
// The final component when it is a name (not "/", "." or ".."), else nothing.
std::optional<Path> path_file_name(const Path& path);
// Folder and name joined with one "/", none added when the folder already ends in "/".
Path path_join(const Path& folder, const Path& name);
// UTF-8 text of a path; each sequence that is not valid UTF-8 becomes U+FFFD.
std::string path_to_text(const Path& path);
// UTF-8 text of a path, or nothing when the path is not valid UTF-8.
std::optional<std::string> path_to_valid_text(const Path& path);
Path path_from_text(std::string_view text);

}  // namespace zerovo::platform
