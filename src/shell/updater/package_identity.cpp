/*
 * Checks a package's control fields against the installed program's name and architecture, and
 * pulls the package names out of Debian relation fields. check_package_identity compares Package
 * and Architecture exactly. It then scans Conflicts, Breaks and Replaces for the installed name
 * and returns at the first mismatch found.
 */
#include "shell/updater/package_identity.hpp"

#include "shell/updater/package_version.hpp"

namespace zerovo::shell::updater {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back()))
    text.remove_suffix(1);
  return text;
}

// The package name at the start of one alternative: up to a blank, "(", "[", "<" or ":".
std::string name_of_alternative(std::string_view alternative) {
  alternative = trimmed(alternative);
  size_t end = 0;
  // Stops at the first blank or at '(', '[', '<' or ':', so "b:any" gives b and "a (>= 1)" gives
  // a.
  while (end < alternative.size() && !is_blank(alternative[end]) &&
         std::string_view("([<:").find(alternative[end]) == std::string_view::npos) {
    ++end;
  }
  return std::string(alternative.substr(0, end));
}

}  // namespace

std::vector<std::string> related_package_names(std::string_view relations) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= relations.size()) {
    // Splitting on both ',' and '|' makes every alternative its own name. Empty pieces, e.g. from
    // a trailing comma or an empty field, add nothing. After the last piece, start lands one past
    // the text, which ends the loop.
    size_t end = relations.find_first_of(",|", start);
    if (end == std::string_view::npos)
      end = relations.size();
    std::string name = name_of_alternative(relations.substr(start, end - start));
    if (!name.empty())
      names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

std::expected<void, std::string> check_package_identity(std::string_view control,
                                                        const InstalledIdentity& installed) {
  // A missing field counts as empty and so fails, unless the installed value is empty too.
  const std::string name = control_field(control, "Package").value_or("");
  if (name != installed.name) {
    return std::unexpected("the update is the package \"" + name + "\", not \"" + installed.name +
                           "\"");
  }
  const std::string architecture = control_field(control, "Architecture").value_or("");
  if (architecture != installed.architecture) {
    return std::unexpected("the update is built for the architecture " +
                           (architecture.empty() ? std::string("(none)") : architecture) +
                           ", not " + installed.architecture);
  }
  // Names are compared exactly after version limits and qualifiers are stripped, so "x (<< 2)"
  // matches an installed x at any version.
  for (const char* field : {"Conflicts", "Breaks", "Replaces"}) {
    const std::string relations = control_field(control, field).value_or("");
    for (const std::string& related : related_package_names(relations)) {
      if (related == installed.name) {
        return std::unexpected("the update declares " + std::string(field) + " with " +
                               installed.name + ": installing it would remove this program");
      }
    }
  }
  return {};
}

}  // namespace zerovo::shell::updater
