#pragma once
// The shell's own core services, reached by the pages as plugin:<name>|<command>: the window,
// the application, events and the webview; and the granted core services that this platform
// does not serve (menu, tray, image, path, resources), which answer an error that says so.
// They run on the main thread within the channel's call and answer at once.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/channel/app.hpp"
#include "shell/config/app_config.hpp"
#include "shell/core/event_listeners.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/plugins/plugin.hpp"

namespace zerovo::shell::gtk {

// The windows and webviews of the application, as the core services need them.
class ShellWindows {
 public:
  virtual ~ShellWindows() = default;
  virtual std::shared_ptr<GtkShellWindow> window(std::string_view label) const = 0;
  virtual std::vector<std::shared_ptr<GtkShellWebview>> webviews() const = 0;
};

// Delivers events to the pages that listen for them: to all of them, or to one webview.
class PageEvents : public EventEmitter {};

std::unique_ptr<Plugin> core_window_plugin(const ShellWindows& windows);
std::unique_ptr<Plugin> core_webview_plugin(const ShellWindows& windows);
std::unique_ptr<Plugin> core_app_plugin(const AppConfig& config);
std::unique_ptr<Plugin> core_event_plugin(EventListeners& listeners, PageEvents& events);
// A core service whose commands this platform cannot serve.
std::unique_ptr<Plugin> core_unserved_plugin(std::string name);

// "The command plugin:<plugin>|<command> is not available on this platform"
std::string unserved_command_text(std::string_view plugin, std::string_view command);

}  // namespace zerovo::shell::gtk
