/*
 * In test builds, appends one JSON object per shown dialog to the file named by
 * ZEROVO_TEST_DIALOG_RECORD; in other builds, record_shown_dialog does nothing.
 */
#include "shell/gtk/test_dialog_record.hpp"

#include <cstdlib>
#include <fstream>

#include "shell/json/json_text.hpp"

namespace zerovo::shell::gtk {

#if defined(ZEROVO_TEST_BUILD) && ZEROVO_TEST_BUILD
void record_shown_dialog(std::string_view kind, std::string_view title, std::string_view message,
                         std::string_view detail) {
  const char* path = std::getenv("ZEROVO_TEST_DIALOG_RECORD");
  // An unset or empty variable means that nothing is recorded.
  if (path == nullptr || *path == '\0')
    return;
  const Json line{{"kind", kind}, {"title", title}, {"message", message}, {"detail", detail}};
  // Opened in append mode on each call, so every dialog adds one line.
  std::ofstream out(path, std::ios::app);
  out << line.dump() << '\n';
}
#else
void record_shown_dialog(std::string_view, std::string_view, std::string_view, std::string_view) {}
#endif

}  // namespace zerovo::shell::gtk
