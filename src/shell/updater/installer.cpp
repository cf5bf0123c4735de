/*
 * Runs the configured installer command on a package file and turns its outcome into text a user
 * can read. install_package appends the file path, and run_and_wait spawns the command with
 * posix_spawn, its error output sent back through a pipe. It reads that pipe to its end and then
 * reaps the child. A non-zero exit goes through installer_failure_text, which tells pkexec's
 * refusals and apt-get's lock errors apart by fixed messages in the output.
 * check_installer_available tests the command's programs for execute permission ahead of time.
 */
#include "shell/updater/installer.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.hpp"

extern char** environ;

namespace zerovo::shell::updater {
namespace {

// The end of the installer's error output that is kept: its last messages.
constexpr size_t kKeptErrorOutput = 16 * 1024;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The last line of the output that starts with `prefix` ("E: "), without it; empty when none.
std::string last_line_starting(std::string_view output, std::string_view prefix) {
  std::string found;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    if (end == std::string_view::npos)
      end = output.size();
    const std::string_view line = output.substr(pos, end - pos);
    if (line.starts_with(prefix))
      found = std::string(line.substr(prefix.size()));
    // Every line is scanned, so a later match replaces an earlier one; a last line without a
    // newline counts too, and end + 1 past it ends the loop.
    pos = end + 1;
  }
  return found;
}

// The last line of the output that holds more than blanks.
std::string trimmed_last_line(std::string_view output) {
  // Trailing newlines, spaces and carriage returns go first, so "denied\n\n" gives "denied" rather
  // than an empty line.
  while (!output.empty() &&
         (output.back() == '\n' || output.back() == ' ' || output.back() == '\r'))
    output.remove_suffix(1);
  const size_t start = output.rfind('\n');
  return std::string(start == std::string_view::npos ? output : output.substr(start + 1));
}

struct Finished {
  int status = 0;
  std::string error_output;
};

// Reads the child's error output to its end, keeping the last kKeptErrorOutput bytes.
std::string read_error_output(int fd) {
  std::string kept;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR)
      continue;
    // Zero means end of file, which comes once every write end is closed. Any read error other
    // than EINTR also stops reading, and what was kept is returned.
    if (count <= 0)
      break;
    kept.append(buffer, static_cast<size_t>(count));
    // The buffer is trimmed only once it doubles, which keeps erasing rare: past 32 KiB it is cut
    // back to the last 16 KiB. The trim after the loop then leaves at most the last 16384 bytes.
    if (kept.size() > 2 * kKeptErrorOutput)
      kept.erase(0, kept.size() - kKeptErrorOutput);
  }
  if (kept.size() > kKeptErrorOutput)
    kept.erase(0, kept.size() - kKeptErrorOutput);
  return kept;
}

std::expected<Finished, std::string> run_and_wait(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int error_pipe[2];
  // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action gives it only the write end,
  // as its stderr, and the copy made by dup2 does not keep close-on-exec.
  if (::pipe2(error_pipe, O_CLOEXEC) != 0)
    return std::unexpected("cannot start the system installer " + arguments[0] + ": " +
                           platform::os_error_text(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the command's first word must be a path. The child
  // inherits this process's environment.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(error_pipe[1]);
  if (spawned != 0) {
    ::close(error_pipe[0]);
    return std::unexpected("cannot start the system installer " + arguments[0] + ": " +
                           platform::os_error_text(spawned));
  }
  // The parent closed its write end above, so this read ends when the child exits. Reading before
  // waitpid avoids blocking on a child that has filled the pipe.
  Finished finished;
  finished.error_output = read_error_output(error_pipe[0]);
  ::close(error_pipe[0]);
  int status = 0;
  // A wait interrupted by a signal is retried; any other failure leaves the child's outcome
  // unknown.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return std::unexpected("lost the system installer: " + platform::os_error_text(errno));
  }
  // A child killed by a signal has no exit status, so it is reported directly rather than through
  // installer_failure_text.
  if (WIFSIGNALED(status)) {
    return std::unexpected("the system installer ended by signal " +
                           std::to_string(WTERMSIG(status)));
  }
  finished.status = WEXITSTATUS(status);
  return finished;
}

}  // namespace

// The lock wait passed to apt-get is the same constant that installer_failure_text quotes, so the
// busy message names the seconds actually waited.
std::vector<std::string> system_installer_command() {
  return {"/usr/bin/pkexec",
          "/usr/bin/env",
          "DEBIAN_FRONTEND=noninteractive",
          "LC_ALL=C.UTF-8",
          "/usr/bin/apt-get",
          "-o",
          "DPkg::Lock::Timeout=" + std::to_string(kPackageLockWait.count()),
          "install",
          "--yes",
          "--reinstall"};
}

std::expected<void, std::string> check_installer_available(
    const std::vector<std::string>& command) {
  if (command.empty())
    return std::unexpected(std::string("no system installer is configured"));
  // The first word is always checked, even when relative. Later words count only when absolute,
  // which skips env's settings and apt-get's options; for the default command that leaves pkexec,
  // env and apt-get.
  std::vector<std::string> programs = {command.front()};
  for (const std::string& word : command) {
    if (word.starts_with('/') && word != command.front())
      programs.push_back(word);
  }
  for (const std::string& program : programs) {
    // access checks with the process's real ids that the file exists and that this user may run
    // it.
    if (::access(program.c_str(), X_OK) != 0) {
      return std::unexpected("cannot install updates: the system installer " + program +
                             " is not available: " + platform::os_error_text(errno));
    }
  }
  return {};
}

std::string installer_failure_text(int status, std::string_view error_output) {
  if (status == 126)
    return "the installation was cancelled at the system's authentication prompt";
  // For 127 the output decides. The checks go from pkexec's specific messages to the general
  // refusal, and output with nothing but blanks also counts as a refusal.
  if (status == 127) {
    if (contains(error_output, "No authentication agent found")) {
      return "the installation could not be authorised: no authentication agent runs in this "
             "session to ask for the password (log in to a desktop session, or install the "
             "update as an administrator)";
    }
    if (contains(error_output, "Error getting authority")) {
      return "the installation could not be authorised: the system's polkit authority could not "
             "be reached";
    }
    if (contains(error_output, "Not authorized") || trimmed_last_line(error_output).empty())
      return "the system did not authorise the installation";
    return "the system installer failed with exit status 127: " + trimmed_last_line(error_output);
  }
  // Status 100 becomes the busy case only with one of dpkg's lock messages; otherwise it falls
  // through to the general text.
  if (status == 100 && (contains(error_output, "Could not get lock") ||
                        contains(error_output, "Unable to acquire the dpkg frontend lock") ||
                        contains(error_output, "Unable to lock the administration directory"))) {
    return "another package manager is busy (waited " + std::to_string(kPackageLockWait.count()) +
           " seconds for it to finish): try again once it has finished";
  }
  std::string text = "the system installer failed with exit status " + std::to_string(status);
  // Output holding "E: first" and then "E: second" gives "...exit status 100: second".
  if (const std::string reason = last_line_starting(error_output, "E: "); !reason.empty())
    text += ": " + reason;
  return text;
}

std::expected<void, std::string> install_package(const std::vector<std::string>& command,
                                                 const std::filesystem::path& package_file) {
  if (command.empty())
    return std::unexpected(std::string("no system installer is configured"));
  std::vector<std::string> arguments = command;
  // The path is the last element of the argument vector, so no shell splits or expands it.
  arguments.push_back(package_file.string());
  auto ran = run_and_wait(arguments);
  if (!ran)
    return std::unexpected(ran.error());
  if (ran->status != 0)
    return std::unexpected(installer_failure_text(ran->status, ran->error_output));
  return {};
}

}  // namespace zerovo::shell::updater
