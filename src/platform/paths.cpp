/*
 * Splits paths into components, compares them component by component, joins them, and converts
 * between paths and UTF-8 text. Equality and prefix tests compare the native bytes of each
 * non-empty component, so a trailing "/" makes no difference but "." does, and no text conversion
 * is involved. path_components converts each component with U+FFFD replacement instead.
 */
#include "platform/paths.hpp"

#include "platform/text.hpp"

namespace zerovo::platform {

std::vector<std::string> path_components(const Path& path) {
  std::vector<std::string> components;
  for (const Path& part : path) {
    if (part.empty())
      continue;  // the empty element after a trailing "/"
    components.push_back(path_to_text(part));
  }
  return components;
}

namespace {
std::vector<std::string> raw_components(const Path& path) {
  std::vector<std::string> components;
  for (const Path& part : path) {
    if (!part.empty())
      components.push_back(part.native());
  }
  return components;
}
}  // namespace

// "/a/b/" equals "/a/b", but "/a/./b" does not, since "." is its own component.
bool path_equals(const Path& a, const Path& b) {
  return raw_components(a) == raw_components(b);
}

bool path_has_prefix(const Path& path, const Path& root) {
  const auto whole = raw_components(path);
  const auto start = raw_components(root);
  // A root with more components than the path cannot be a prefix; this also keeps the loop's
  // indexes inside whole.
  if (start.size() > whole.size())
    return false;
  for (size_t i = 0; i < start.size(); ++i) {
    if (whole[i] != start[i])
      return false;
  }
  return true;
}

std::optional<Path> path_file_name(const Path& path) {
  Path name = path.filename();
  // A path ending in "/" has an empty filename and therefore no name.
  if (name.empty() || name == "." || name == ".." || name == "/")
    return std::nullopt;
  return name;
}

Path path_join(const Path& folder, const Path& name) {
  const std::string& text = folder.native();
  // Joining the native strings appends a name that starts with "/" instead of letting it replace
  // the folder, as operator/ would: "a" and "/b" give "a//b".
  if (text.empty() || text.back() == '/')
    return Path(text + name.native());
  return Path(text + "/" + name.native());
}

std::string path_to_text(const Path& path) {
  return to_valid_utf8(path.native());
}

std::optional<std::string> path_to_valid_text(const Path& path) {
  if (!is_valid_utf8(path.native()))
    return std::nullopt;
  return path.native();
}

Path path_from_text(std::string_view text) {
  return Path(std::string(text));
}

}  // namespace zerovo::platform
