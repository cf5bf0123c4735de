#pragma once
// Hands a verified Debian package to the system's installer: the command runs with the package
// file's path as its last argument (posix_spawn, an argument vector, no shell). The package is
// already in its private file (package_file.hpp).
//
// The command is
//   pkexec /usr/bin/env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 /usr/bin/apt-get
//          -o DPkg::Lock::Timeout=60 install --yes --reinstall <file>
// pkexec asks for the system's own authentication (polkit) and nothing else is asked: apt-get
// answers its own questions, resolves the package's dependencies and keeps changed
// configuration files. It waits up to a minute for another package manager to let go of dpkg's
// lock. Its messages are in the C locale, so that the reason of a failure can be told.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zerovo::shell::updater {

// How long apt-get waits for dpkg's lock while another package manager holds it.
inline constexpr std::chrono::seconds kPackageLockWait{60};

// The installer's argument vector without the package path.
std::vector<std::string> system_installer_command();

// Whether the installer's programs (every word of the command that is an absolute path: pkexec,
// env, apt-get) are there to be run: checked before a download, so that a system without them
// learns it before the package is fetched. The error names the program: "cannot install
// updates: the system installer PROGRAM is not available: <reason>".
std::expected<void, std::string> check_installer_available(const std::vector<std::string>& command);

// What the installer's exit status and its error output mean, as the text the page shows:
//   126                 the installation was cancelled at the system's authentication prompt
//   127, no agent       no authentication agent runs in this session to ask for the password…
//   127, no authority   the system's polkit authority could not be reached…
//   127                 the system did not authorise the installation
//   100, dpkg's lock    another package manager is busy…
//   other               the system installer failed with exit status N[: apt's last error]
// pkexec gives 126 when the prompt was dismissed and 127 for every other refusal; its own
// message on the error output tells those apart.
std::string installer_failure_text(int status, std::string_view error_output);

// Runs the command on the package file. Exit status 0 is a success; the error text names the
// failure otherwise (installer_failure_text).
std::expected<void, std::string> install_package(const std::vector<std::string>& command,
                                                 const std::filesystem::path& package_file);

}  // namespace zerovo::shell::updater
