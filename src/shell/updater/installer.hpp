#pragma once
// Hands a verified Debian package to the system's installer. The bytes go to a private file
// (mode 0600 in a fresh 0700 folder made with mkdtemp), the installer command runs with that
// file's path as its last argument (posix_spawn, an argument vector, no shell), and the file and
// folder are removed afterwards.
//
// The command is
//   pkexec /usr/bin/env DEBIAN_FRONTEND=noninteractive /usr/bin/apt-get install --yes
//          --reinstall <file>
// pkexec asks for the system's own authentication (polkit) and nothing else is asked: apt-get
// answers its own questions, resolves the package's dependencies and keeps changed
// configuration files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zerovo::shell::updater {

// The installer's argument vector without the package path.
std::vector<std::string> system_installer_command();

// Whether the installer's program (the command's first word) is there to be run: checked before
// a download, so that a system without pkexec learns it before the package is fetched.
// The error names the program: "cannot install updates: the system installer PROGRAM is not
// available: <reason>".
std::expected<void, std::string> check_installer_available(const std::vector<std::string>& command);

struct InstallResult {
  std::filesystem::path package_file;  // where the package was while the installer ran
};

// Writes the bytes under `file_name` in a new private folder below `temp_root` and runs the
// command on it. Exit status 0 is a success; the error text names the failure otherwise
// (pkexec's 126 and 127 are a cancelled and a refused authentication).
std::expected<InstallResult, std::string> install_package(const std::vector<std::string>& command,
                                                          std::span<const uint8_t> package,
                                                          std::string_view file_name,
                                                          const std::filesystem::path& temp_root);

}  // namespace zerovo::shell::updater
