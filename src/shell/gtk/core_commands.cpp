/*
 * Provides the built-in command plugins for the window, webview, app and event names, plus one
 * that refuses every command for any name it is given. Each handle matches the command text,
 * answers through command_reply and returns true. The window and event plugins return false
 * without a reply for commands they do not know. Arguments come from the call's JSON object, and a
 * raw payload or unreadable text reads as an empty object, so missing members fall back to
 * defaults. The plugins hold references to the windows, config, listeners and events they are made
 * with.
 */
#include "shell/gtk/core_commands.hpp"

#include <array>
#include <optional>

#include "shell/channel/arguments.hpp"
#include "shell/channel/reply.hpp"

namespace zerovo::shell::gtk {
namespace {

constexpr std::string_view kDragNeedsHeldButtonText =
    "The window can only be moved while a mouse button is held";

// The JSON object of the call's arguments; an empty object for anything else.
Json arguments_object(InvokeRequest& request) {
  // A raw (binary) payload has no JSON arguments to read.
  if (std::holds_alternative<RawPayload>(request.payload()))
    return Json::object();
  auto& parsed = request.parsed_arguments();
  // Text that failed to parse, or a value that is not an object, also reads as no arguments.
  if (!parsed || !parsed->value.is_object())
    return Json::object();
  return parsed->value;
}

// A member that is present but not a string counts as missing.
std::optional<std::string> text_member(const Json& args, const char* key) {
  auto found = args.find(key);
  if (found == args.end() || !found->is_string())
    return std::nullopt;
  return found->get<std::string>();
}

// Any JSON number, integer or fractional, is given as a double.
std::optional<double> number_member(const Json& args, const char* key) {
  auto found = args.find(key);
  if (found == args.end() || !found->is_number())
    return std::nullopt;
  return found->get<double>();
}

class CoreWindowPlugin final : public Plugin {
 public:
  explicit CoreWindowPlugin(const ShellWindows& windows) : windows_(windows) {}
  std::string_view name() const override { return "window"; }
  std::expected<void, std::string> initialize(const Json&, AppHandle) override { return {}; }

  bool handle(std::string_view command, InvokeRequest& request) override {
    const Json args = arguments_object(request);
    // The label defaults to the window of the calling webview, or to "main" when the call has no
    // webview. It is worked out before dispatch, but only the window-scoped commands below use it.
    std::string label = text_member(args, "label")
                            .value_or(request.webview() ? request.webview()->window()->label()
                                                        : std::string("main"));
    if (command == "get_all_windows") {
      Json labels = Json::array();
      for (const auto& webview : windows_.webviews())
        labels.push_back(webview->shell_window()->label());
      command_reply(request, json_reply(labels));
      return true;
    }
    if (command == "available_monitors" || command == "primary_monitor") {
      GdkDisplay* display = gdk_display_get_default();
      if (command == "primary_monitor") {
        // Falls back to the first monitor when GDK names no primary one.
        GdkMonitor* primary = display ? gdk_display_get_primary_monitor(display) : nullptr;
        if (primary == nullptr && display && gdk_display_get_n_monitors(display) > 0) {
          primary = gdk_display_get_monitor(display, 0);
        }
        command_reply(request, json_reply(monitor_json(primary)));
        return true;
      }
      Json monitors = Json::array();
      // With no default display, the list is empty rather than an error.
      const int count = display ? gdk_display_get_n_monitors(display) : 0;
      for (int i = 0; i < count; ++i)
        monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      command_reply(request, json_reply(monitors));
      return true;
    }
    if (command == "cursor_position") {
      GdkDisplay* display = gdk_display_get_default();
      GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (pointer == nullptr) {
        command_reply(request, std::unexpected(std::string("no pointer device")));
        return true;
      }
      int x = 0;
      int y = 0;
      // No window is passed, so the position is the pointer's on its screen.
      gdk_device_get_position(pointer, nullptr, &x, &y);
      command_reply(request, json_reply(Json{{"x", x}, {"y", y}}));
      return true;
    }
    if (command == "activity_name" || command == "scene_identifier") {
      command_reply(request, std::unexpected(unserved_command_text("window", command)));
      return true;
    }
    // Commands from here on act on one window, so an unknown label is answered as an error.
    auto window = windows_.window(label);
    if (!window) {
      command_reply(request, std::unexpected("window not found: " + label));
      return true;
    }
    // window_command gives nothing for a command it does not know, and then handle returns false
    // without a reply.
    if (auto answer = window_command(*window, command, args)) {
      command_reply(request, std::move(*answer));
      return true;
    }
    return false;
  }

 private:
  static std::optional<CommandResult> window_command(GtkShellWindow& window,
                                                     std::string_view command, const Json& args) {
    using Action = void (GtkShellWindow::*)();
    // Both toggle names call the same member. The internal one is answered without acting when the
    // window cannot be resized, while toggle_maximize always acts.
    static constexpr std::array<std::pair<std::string_view, Action>, 6> kActions{{
        {"close", &GtkShellWindow::close},
        {"minimize", &GtkShellWindow::minimize},
        {"maximize", &GtkShellWindow::maximize},
        {"unmaximize", &GtkShellWindow::unmaximize},
        {"toggle_maximize", &GtkShellWindow::toggle_maximize},
        {"internal_toggle_maximize", &GtkShellWindow::toggle_maximize},
    }};
    for (const auto& [name, action] : kActions) {
      if (name == command) {
        if (command == "internal_toggle_maximize" && !window.is_resizable())
          return null_reply();
        (window.*action)();
        return null_reply();
      }
    }
    using Query = bool (GtkShellWindow::*)() const;
    // Each query's result is answered as a JSON boolean.
    static constexpr std::array<std::pair<std::string_view, Query>, 11> kQueries{{
        {"is_maximized", &GtkShellWindow::is_maximized},
        {"is_minimized", &GtkShellWindow::is_minimized},
        {"is_fullscreen", &GtkShellWindow::is_fullscreen},
        {"is_focused", &GtkShellWindow::is_focused},
        {"is_decorated", &GtkShellWindow::is_decorated},
        {"is_resizable", &GtkShellWindow::is_resizable},
        {"is_visible", &GtkShellWindow::is_visible},
        {"is_always_on_top", &GtkShellWindow::is_always_on_top},
        {"is_closable", &GtkShellWindow::is_closable},
        {"is_maximizable", &GtkShellWindow::is_maximizable},
        {"is_minimizable", &GtkShellWindow::is_minimizable},
    }};
    for (const auto& [name, query] : kQueries) {
      if (name == command) {
        return json_reply(Json((window.*query)()));
      }
    }
    // Input to the window is never switched off here.
    if (command == "is_enabled")
      return json_reply(Json(true));
    // The value must be a JSON boolean. A setter's own failure is passed on as the error.
    if (command == "set_decorations" || command == "set_shadow") {
      auto value = args.find("value");
      if (value == args.end() || !value->is_boolean()) {
        return std::unexpected("invalid args `value` for command `" + std::string(command) +
                               "`: expected a boolean");
      }
      auto done = command == "set_decorations" ? window.set_decorations(value->get<bool>())
                                               : window.set_shadow(value->get<bool>());
      if (!done)
        return std::unexpected(done.error());
      return null_reply();
    }
    if (command == "start_dragging") {
      // A move asked for after the button was let go would follow the pointer until the next
      // click anywhere.
      if (!window.pointer_button_held())
        return std::unexpected(std::string(kDragNeedsHeldButtonText));
      // The held-button check above runs first, so a late request is refused before any move
      // starts.
      auto done = window.start_dragging();
      if (!done)
        return std::unexpected(done.error());
      return null_reply();
    }
    if (command == "inner_size")
      return json_reply(window.inner_size());
    if (command == "outer_size")
      return json_reply(window.outer_size());
    if (command == "inner_position")
      return json_reply(window.inner_position());
    if (command == "outer_position")
      return json_reply(window.outer_position());
    if (command == "scale_factor")
      return json_reply(Json(window.scale_factor()));
    if (command == "title")
      return json_reply(Json(window.title()));
    if (command == "theme")
      return json_reply(Json(window.theme()));
    if (command == "current_monitor")
      return json_reply(monitor_json(window.monitor()));
    // Missing coordinates default to 0, and fractions are cut toward zero, so 1919.7 becomes 1919.
    // With no display, monitor_json receives nullptr.
    if (command == "monitor_from_point") {
      const double x = number_member(args, "x").value_or(0);
      const double y = number_member(args, "y").value_or(0);
      GdkDisplay* display = gdk_display_get_default();
      GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, static_cast<int>(x),
                                                                       static_cast<int>(y))
                                    : nullptr;
      return json_reply(monitor_json(monitor));
    }
    return std::nullopt;
  }

  const ShellWindows& windows_;
};

// Unknown commands are answered with the unserved text, so this handle always returns true.
class CoreWebviewPlugin final : public Plugin {
 public:
  explicit CoreWebviewPlugin(const ShellWindows& windows) : windows_(windows) {}
  std::string_view name() const override { return "webview"; }
  std::expected<void, std::string> initialize(const Json&, AppHandle) override { return {}; }

  bool handle(std::string_view command, InvokeRequest& request) override {
    if (command == "get_all_webviews") {
      Json list = Json::array();
      for (const auto& webview : windows_.webviews()) {
        list.push_back(
            Json{{"label", webview->label()}, {"windowLabel", webview->shell_window()->label()}});
      }
      command_reply(request, json_reply(list));
      return true;
    }
    if (command == "webview_size" || command == "webview_position") {
      const Json args = arguments_object(request);
      // The default is the calling webview's own label, or "main" when the call has no webview.
      const std::string label =
          text_member(args, "label")
              .value_or(request.webview() ? request.webview()->label() : std::string("main"));
      for (const auto& webview : windows_.webviews()) {
        if (webview->label() != label)
          continue;
        // The allocation is in GTK's logical units and is multiplied by the integer scale factor.
        // Example: 800 by 600 at scale 2 answers 1600 by 1200. The position is the allocation's x
        // and y, which GTK gives relative to the parent.
        GtkAllocation allocation{};
        gtk_widget_get_allocation(GTK_WIDGET(webview->native()), &allocation);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(webview->native()));
        command_reply(request, json_reply(command == "webview_size"
                                              ? Json{{"width", allocation.width * scale},
                                                     {"height", allocation.height * scale}}
                                              : Json{{"x", allocation.x * scale},
                                                     {"y", allocation.y * scale}}));
        return true;
      }
      // Reached only when no webview has that label.
      command_reply(request, std::unexpected("webview not found: " + label));
      return true;
    }
    command_reply(request, std::unexpected(unserved_command_text("webview", command)));
    return true;
  }

 private:
  const ShellWindows& windows_;
};

// Answers from the AppConfig it references; every command not named below gets the unserved text.
class CoreAppPlugin final : public Plugin {
 public:
  explicit CoreAppPlugin(const AppConfig& config) : config_(config) {}
  std::string_view name() const override { return "app"; }
  std::expected<void, std::string> initialize(const Json&, AppHandle) override { return {}; }

  bool handle(std::string_view command, InvokeRequest& request) override {
    if (command == "name")
      return answer(request, Json(config_.product_name));
    if (command == "version")
      return answer(request, Json(config_.version));
    if (command == "identifier")
      return answer(request, Json(config_.identifier));
    if (command == "toolkit_version") {
      // The version of the WebKitGTK library in use at run time, joined as major.minor.micro.
      return answer(request, Json(std::to_string(webkit_get_major_version()) + "." +
                                  std::to_string(webkit_get_minor_version()) + "." +
                                  std::to_string(webkit_get_micro_version())));
    }
    // Not installed from a package format that the program can tell.
    if (command == "bundle_type")
      return answer(request, Json(nullptr));
    if (command == "supports_multiple_windows")
      return answer(request, Json(true));
    // The application-level run events (a back button, for example) do not exist here, so a
    // listener for them is accepted and never called.
    if (command == "register_listener" || command == "remove_listener") {
      return answer(request, Json(nullptr));
    }
    command_reply(request, std::unexpected(unserved_command_text("app", command)));
    return true;
  }

 private:
  // Always true, so each branch above can return its result directly.
  static bool answer(InvokeRequest& request, const Json& value) {
    command_reply(request, json_reply(value));
    return true;
  }
  const AppConfig& config_;
};

class CoreEventPlugin final : public Plugin {
 public:
  CoreEventPlugin(EventListeners& listeners, PageEvents& events)
      : listeners_(listeners), events_(events) {}
  std::string_view name() const override { return "event"; }
  std::expected<void, std::string> initialize(const Json&, AppHandle) override { return {}; }

  bool handle(std::string_view command, InvokeRequest& request) override {
    const Json args = arguments_object(request);
    const auto event = text_member(args, "event");
    // The event name is checked before the command is, so even an unknown command without an event
    // gets this error. When the JSON text failed to parse, the reader's own error is named;
    // otherwise the event name is reported as invalid.
    if (!event || event->empty()) {
      // Text that does not read (a payload nested too deeply, say) is named by the reader.
      const auto* parsed = std::holds_alternative<JsonPayload>(request.payload())
                               ? &request.parsed_arguments()
                               : nullptr;
      command_reply(request,
                    std::unexpected(
                        parsed && !parsed->has_value()
                            ? unreadable_arguments_text(request, command, "event", parsed->error())
                            : invalid_args_text(command, "event", "expected an event name")));
      return true;
    }
    // An empty label when the call came from no webview.
    const std::string webview = request.webview() ? request.webview()->label() : std::string();
    // A missing payload is sent as JSON null.
    const Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
    if (command == "listen") {
      // Missing ids default to 0, and a fractional number is cut toward zero when it is cast.
      listeners_.listen(webview, *event,
                        static_cast<int64_t>(number_member(args, "handler").value_or(0)));
    } else if (command == "unlisten") {
      listeners_.unlisten(webview, *event,
                          static_cast<int64_t>(number_member(args, "eventId").value_or(0)));
    } else if (command == "emit") {
      events_.emit(*event, payload);
    } else if (command == "emit_to") {
      std::optional<std::string> target = text_member(args, "target");
      // The target may be a plain label or an object that carries a label member.
      if (!target && args.contains("target") && args["target"].is_object()) {
        target = text_member(args["target"], "label");
      }
      if (!target) {
        command_reply(request,
                      std::unexpected(std::string(
                          "invalid args `target` for command `emit_to`: expected a label")));
        return true;
      }
      events_.emit_to(*target, *event, payload);
    } else {
      // An unknown command returns before any reply is sent.
      return false;
    }
    command_reply(request, null_reply());
    return true;
  }

 private:
  EventListeners& listeners_;
  PageEvents& events_;
};

// Refuses every command for the plugin name it was made with.
class UnservedCorePlugin final : public Plugin {
 public:
  explicit UnservedCorePlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  std::expected<void, std::string> initialize(const Json&, AppHandle) override { return {}; }
  bool handle(std::string_view command, InvokeRequest& request) override {
    command_reply(request, std::unexpected(unserved_command_text(name_, command)));
    return true;
  }

 private:
  std::string name_;
};

}  // namespace

// Example: plugin "window" and command "activity_name" give "The command
// plugin:window|activity_name is not available on this platform".
std::string unserved_command_text(std::string_view plugin, std::string_view command) {
  return "The command plugin:" + std::string(plugin) + "|" + std::string(command) +
         " is not available on this platform";
}

// Each factory hands its arguments to the plugin by reference, so they must outlive the plugin;
// only core_unserved_plugin takes its name by value.
std::unique_ptr<Plugin> core_window_plugin(const ShellWindows& windows) {
  return std::make_unique<CoreWindowPlugin>(windows);
}
std::unique_ptr<Plugin> core_webview_plugin(const ShellWindows& windows) {
  return std::make_unique<CoreWebviewPlugin>(windows);
}
std::unique_ptr<Plugin> core_app_plugin(const AppConfig& config) {
  return std::make_unique<CoreAppPlugin>(config);
}
std::unique_ptr<Plugin> core_event_plugin(EventListeners& listeners, PageEvents& events) {
  return std::make_unique<CoreEventPlugin>(listeners, events);
}
std::unique_ptr<Plugin> core_unserved_plugin(std::string name) {
  return std::make_unique<UnservedCorePlugin>(std::move(name));
}

}  // namespace zerovo::shell::gtk
