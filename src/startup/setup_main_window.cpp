/*
 * Looks up the window labelled "main" through the app's window list and asks it to drop its
 * decorations and show a shadow. The results of both requests are discarded.
 */
#include "startup/setup_main_window.hpp"

#include "shell/channel/window.hpp"

namespace zerovo::startup {

std::expected<void, std::string> setup_main_window(shell::App& app) {
  if (!app.windows)
    return {};
  std::shared_ptr<shell::Window> window = app.windows->find_window_by_label(kMainWindowLabel);
  if (!window)
    return {};
  (void)window->set_decorations(false);
  (void)window->set_shadow(true);
  return {};
}

}  // namespace zerovo::startup
