#pragma once
// The one change the program makes to its window in code: the window "main" loses its frame
// and title bar (once more) and keeps a shadow.

#include <expected>
#include <string>

#include "shell/channel/app.hpp"

namespace zerovo::startup {

inline constexpr const char* kMainWindowLabel = "main";

// Never fails: a missing window and refused changes are passed over in silence.
std::expected<void, std::string> setup_main_window(shell::App& app);

}  // namespace zerovo::startup
