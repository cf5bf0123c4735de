#pragma once
// Whether a signed package is this program's: a package signed with our key is still refused
// when it is another package (its name), built for another machine (its architecture), or when
// installing it would remove this program (it declares Conflicts, Breaks or Replaces against
// it: apt would take the program away and report success).

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zerovo::shell::updater {

// The package this program is installed as: its name and Debian architecture ("amd64").
struct InstalledIdentity {
  std::string name;
  std::string architecture;
};

// The names a relation field lists ("a (>= 1), b:any | c [amd64] <!nocheck>" -> a, b, c).
std::vector<std::string> related_package_names(std::string_view relations);

// Checks the control file's Package and Architecture against the running program's, and that
// none of its Conflicts, Breaks and Replaces names the program. The error says what differs:
//   the update is the package "x", not "mirelo-zerovo"
//   the update is built for the architecture arm64, not amd64
//   the update declares Conflicts with mirelo-zerovo: installing it would remove this program
std::expected<void, std::string> check_package_identity(std::string_view control,
                                                        const InstalledIdentity& installed);

}  // namespace zerovo::shell::updater
