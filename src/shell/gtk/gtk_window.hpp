#pragma once
// A window of the application over a GtkWindow, and the webview it holds. Every method runs on
// the main thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/channel/window.hpp"
#include "shell/config/app_config.hpp"
#include "shell/json/json_text.hpp"

namespace zerovo::shell::gtk {

class GtkShellWindow final : public Window {
 public:
  // Creates the GtkWindow from the configuration (hidden until show()).
  explicit GtkShellWindow(const WindowConfig& config);
  ~GtkShellWindow() override;

  std::string label() const override { return label_; }
  std::expected<void, std::string> set_decorations(bool on) override;
  // Accepted; on X11 the window manager decides about shadows, so nothing visible changes.
  std::expected<void, std::string> set_shadow(bool on) override;
  // Asks the pointer device for the state of its first three buttons.
  bool pointer_button_held() const override;
  // Runs the drag in a nested main loop; a second drag while one runs is refused.
  std::expected<void, std::string> start_os_file_drag(std::vector<std::filesystem::path> files,
                                                      std::vector<uint8_t> png_image,
                                                      DragMode mode) override;

  GtkWindow* native() const { return window_; }
  void attach_webview(WebKitWebView* webview);
  WebKitWebView* webview() const { return webview_; }
  void show();
  // The colour the window shows wherever nothing is drawn over it, from its very first frame.
  void set_background(const GdkRGBA& colour);
  // Brings the window to the front and gives it the focus, as asked by a later start of the
  // program (with that start's startup-notification id, which may be empty).
  void present(const std::string& startup_id);

  // The window commands of the pages.
  void close();
  void minimize();
  void maximize();
  void unmaximize();
  void toggle_maximize();
  std::expected<void, std::string> start_dragging();

  bool is_maximized() const;
  bool is_minimized() const;
  bool is_fullscreen() const;
  bool is_focused() const;
  bool is_decorated() const;
  bool is_resizable() const;
  bool is_visible() const;
  bool is_always_on_top() const { return always_on_top_; }
  bool is_closable() const { return closable_; }
  bool is_maximizable() const { return maximizable_; }
  bool is_minimizable() const { return minimizable_; }
  bool shadow() const { return shadow_; }
  std::string title() const;
  double scale_factor() const;
  // Sizes and positions in physical pixels, as {width, height} and {x, y}.
  Json inner_size() const;
  Json outer_size() const;
  Json inner_position() const;
  Json outer_position() const;
  std::string theme() const;
  GdkMonitor* monitor() const;

 private:
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);

  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  GdkWindowState state_ = static_cast<GdkWindowState>(0);
  GdkRGBA background_{};
  bool shadow_ = true;
  bool always_on_top_ = false;
  bool closable_ = true;
  bool maximizable_ = true;
  bool minimizable_ = true;
  bool drag_running_ = false;
};

// The webview of a window, under its own label.
class GtkShellWebview final : public Webview {
 public:
  GtkShellWebview(std::string label, std::shared_ptr<GtkShellWindow> window, WebKitWebView* view)
      : label_(std::move(label)), window_(std::move(window)), view_(view) {}
  std::string label() const override { return label_; }
  std::shared_ptr<Window> window() const override { return window_; }
  const std::shared_ptr<GtkShellWindow>& shell_window() const { return window_; }
  WebKitWebView* native() const { return view_; }

 private:
  std::string label_;
  std::shared_ptr<GtkShellWindow> window_;
  WebKitWebView* view_;
};

// Describes a monitor as {name, position, size, workArea, scaleFactor}, in physical pixels.
Json monitor_json(GdkMonitor* monitor);

}  // namespace zerovo::shell::gtk
