#pragma once
// The program's command line: --help and --version, GTK's own options, nothing else.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zerovo::startup {

enum class CommandLineRequest { start, help, version };

// What the arguments (without the program's name) ask for: the first --help or --version among
// them, or a start.
CommandLineRequest requested_action(std::span<char* const> arguments);

// The texts printed on standard output for --help and --version.
std::string usage_text(std::string_view program);
std::string version_text();

// The one-line refusal (with its line end) of the first argument left after GTK took its own
// that is not --help or --version, or nothing when there is none.
std::optional<std::string> refusal_of(std::span<char* const> left, std::string_view program);

// Lets GTK take its own options (--display, --class, --name, --gtk-module, --g-fatal-warnings)
// for its start without opening a display, refuses any other argument but --help and --version
// with one line on standard error and status 2 (even beside --help or --version), then answers
// --help and --version on standard output with status 0.
// Gives the exit status when the program ends here, nothing when it goes on to start.
std::optional<int> answer_command_line(int& argc, char**& argv);

}  // namespace zerovo::startup
