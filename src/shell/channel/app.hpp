#pragma once
// The application handle that every command receives under the argument key `app`: the
// shell's services that commands may use. The GTK shell fills it with the real services; the
// tests fill it with their own.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/json/json_text.hpp"

namespace zerovo::shell {

class SettingsStoreFacility;
class Runtime;
class EventLoop;
class FolderPicker;
class Window;
class PermissionAuthority;

// Sends a named event with a JSON payload to the pages that listen for it: to every page, or
// only to the page of one webview (found by its label).
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view webview, std::string_view event, const Json& payload) = 0;
};

// The windows of the application, found by the label of their webview.
class WindowDirectory {
 public:
  virtual ~WindowDirectory() = default;
  // The window whose webview has this label; nothing when no webview has it, or when that
  // window holds a webview whose label differs from the window's.
  virtual std::shared_ptr<Window> find_window_by_label(std::string_view label) = 0;
};

struct App {
  std::string identifier;  // names the application-data folder: com.mirelotavrin.zerovo
  std::string version;     // the package's version, a semantic version: 0.1.21
  std::shared_ptr<SettingsStoreFacility> stores;
  std::shared_ptr<Runtime> runtime;
  std::shared_ptr<EventLoop> event_loop;
  std::shared_ptr<FolderPicker> folder_picker;
  std::shared_ptr<EventEmitter> events;
  std::shared_ptr<WindowDirectory> windows;
  // The access-control data; plugins read their global scope from it. Owned by the shell,
  // which outlives every command.
  const PermissionAuthority* authority = nullptr;
  // Lets go of what marks this process as the program's running instance (its name on the
  // session bus, or its lock file) right before a restart replaces the process image, so that
  // the new image is not taken for a second start. Runs on the main thread; may be empty.
  std::function<void()> before_restart;
  // Hides the windows, closes the webviews and lets WebKit's helper processes write the site
  // data pages kept (cookies, local storage, IndexedDB) and end, waiting a few seconds at most.
  // Runs on the main thread before the process ends or is replaced; once only (later calls do
  // nothing); may be empty.
  std::function<void()> end_webview_session;
};

using AppHandle = std::shared_ptr<App>;

}  // namespace zerovo::shell
