#pragma once
// Test builds only: every dialog that the program shows on its own (the pages' alert and confirm,
// the settings-recovery notice) is also written, one JSON object a line
// ({"kind", "title", "message", "detail"}), to the file that ZEROVO_TEST_DIALOG_RECORD names.
// The end-to-end tests read what the dialog says there and answer the real dialog with the
// keyboard; nothing of it exists in a shipped build.

#include <string_view>

namespace zerovo::shell::gtk {

void record_shown_dialog(std::string_view kind, std::string_view title, std::string_view message,
                         std::string_view detail);

}  // namespace zerovo::shell::gtk
