/*
 * Decides at startup whether the program runs or only answers its command line.
 * answer_command_line lets GTK remove its own options from argc/argv and refuses the first
 * remaining argument that is not --help or --version. Only then does it look for the first --help
 * or --version to print. The program name it shows is the last path part of argv[0].
 */
#include "startup/command_line.hpp"

#include <cstdio>
#include <cstring>

#include "context/generated_data.hpp"
#include "shell/gtk/gtk_options.hpp"

namespace zerovo::startup {
namespace {

constexpr int kUsageErrorStatus = 2;
constexpr std::string_view kDefaultProgramName = "mirelo-zerovo";

// Takes the text after the last slash, so "/usr/bin/mirelo-zerovo" gives "mirelo-zerovo". A
// missing or empty argv[0], or one ending in a slash such as "./", falls back to the default name.
std::string_view program_name(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr || argv[0][0] == '\0')
    return kDefaultProgramName;
  const std::string_view path = argv[0];
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.empty() ? kDefaultProgramName : name;
}

// The arguments after the program's name.
std::span<char* const> arguments_of(int argc, char** argv) {
  // An argc of 1 or less gives an empty span, so argv[0] is never read as an argument.
  return argc > 1 ? std::span<char* const>(argv + 1, static_cast<size_t>(argc - 1))
                  : std::span<char* const>();
}

bool is_own_option(std::string_view argument) {
  return argument == "--help" || argument == "--version";
}

}  // namespace

CommandLineRequest requested_action(std::span<char* const> arguments) {
  // Null entries are skipped, and the first match wins: "--help --version" answers help.
  for (const char* argument : arguments) {
    if (argument == nullptr)
      continue;
    if (std::strcmp(argument, "--help") == 0)
      return CommandLineRequest::help;
    if (std::strcmp(argument, "--version") == 0)
      return CommandLineRequest::version;
  }
  return CommandLineRequest::start;
}

std::string usage_text(std::string_view program) {
  const auto& config = context::generated::kConfig;
  std::string text = "Usage: " + std::string(program) + " [--help | --version] [GTK-OPTION...]\n";
  text += "Opens the " + std::string(config.product_name) + " desktop app.\n\n";
  text +=
      "  --help       print this help and exit\n"
      "  --version    print the version and exit\n\n"
      "GTK's own options are taken as well, among them --display=DISPLAY, --class=CLASS,\n"
      "--name=NAME, --gtk-module=MODULES and --g-fatal-warnings.\n";
  return text;
}

std::string version_text() {
  const auto& config = context::generated::kConfig;
  return std::string(config.product_name) + " " + std::string(config.version) + "\n";
}

std::optional<std::string> refusal_of(std::span<char* const> left, std::string_view program) {
  for (const char* argument : left) {
    // Matches are exact, so "--help=x" or "-h" is refused as unknown.
    if (argument == nullptr || is_own_option(argument))
      continue;
    return std::string(program) + ": unknown argument '" + argument + "' (see --help)\n";
  }
  return std::nullopt;
}

std::optional<int> answer_command_line(int& argc, char**& argv) {
  const std::string_view program = program_name(argc, argv);
  // GTK's options are taken first (no display is opened), so that an unknown argument is refused
  // whatever else the command line asks for: "--bogus --version" is an error, not a version.
  shell::gtk::take_gtk_options(argc, argv);
  if (auto refusal = refusal_of(arguments_of(argc, argv), program)) {
    std::fputs(refusal->c_str(), stderr);
    return kUsageErrorStatus;
  }
  // This is read after refusal_of has passed, so only --help, --version or nothing is left.
  switch (requested_action(arguments_of(argc, argv))) {
    case CommandLineRequest::help:
      std::fputs(usage_text(program).c_str(), stdout);
      // A failed flush of standard output gives status 1 instead of 0.
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLineRequest::version:
      std::fputs(version_text().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLineRequest::start:
      break;
  }
  return std::nullopt;
}

}  // namespace zerovo::startup
