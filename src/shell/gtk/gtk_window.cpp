/*
 * Wraps one GTK top-level window for the shell: the constructor turns a WindowConfig into GTK
 * calls, and the methods carry out the pages' window commands and answer their queries. The
 * maximized, iconified and fullscreen flags live in state_, which the window-state-event handler
 * overwrites on each change and the is_* queries read. Sizes, positions and monitor descriptions
 * are reported as JSON in physical pixels, by multiplying GTK's logical pixels by a scale factor
 * and rounding. A file drag runs in a nested loop, and drag_running_ refuses a second one started
 * from inside it.
 */
#include "shell/gtk/gtk_window.hpp"

#include <gdk/gdkx.h>

#include <cmath>

#include "shell/gtk/file_drag_gtk.hpp"

namespace zerovo::shell::gtk {
namespace {

// Logical pixels times the scale, rounded to the nearest integer: a width of 801 at scale 2 gives
// 1602.
Json size_json(int width, int height, double scale) {
  return Json{{"width", std::lround(width * scale)}, {"height", std::lround(height * scale)}};
}

// std::lround keeps the sign, so coordinates left of or above the origin stay negative.
Json position_json(int x, int y, double scale) {
  return Json{{"x", std::lround(x * scale)}, {"y", std::lround(y * scale)}};
}

}  // namespace

GtkShellWindow::GtkShellWindow(const WindowConfig& config)
    : label_(config.label),
      shadow_(config.shadow),
      always_on_top_(config.always_on_top),
      closable_(config.closable),
      maximizable_(config.maximizable),
      minimizable_(config.minimizable) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // Takes ownership of the floating reference, so window_ stays valid until the destructor's
  // g_object_unref.
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  // Either minimum alone is enough, and the missing one becomes 0. The hint is for the window
  // manager, and the size request keeps GTK from allocating less.
  if (config.min_width || config.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_widget_set_size_request(GTK_WIDGET(window_), hints.min_width, hints.min_height);
  }
  if (config.center)
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  // A position is applied only when both coordinates are given; one alone is ignored.
  if (config.x && config.y) {
    gtk_window_move(window_, static_cast<int>(*config.x), static_cast<int>(*config.y));
  }
  gtk_window_set_decorated(window_, config.decorations);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_deletable(window_, config.closable);
  gtk_window_set_keep_above(window_, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar);
  gtk_window_set_accept_focus(window_, config.focus);
  if (config.maximized)
    gtk_window_maximize(window_);
  if (config.fullscreen)
    gtk_window_fullscreen(window_);
  // Passing this as the user data lets the destructor disconnect the handler by that pointer
  // before dropping its reference.
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkShellWindow::on_window_state),
                   this);
}

GtkShellWindow::~GtkShellWindow() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_unref(window_);
  }
}

// Stores the whole new state bitmask, and returning FALSE lets other handlers of the event run as
// well.
gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<GtkShellWindow*>(self)->state_ = event->new_window_state;
  return FALSE;
}

void GtkShellWindow::attach_webview(WebKitWebView* webview) {
  webview_ = webview;
  // A GtkWindow holds a single child, so the webview fills the whole window.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview));
}

void GtkShellWindow::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
}

void GtkShellWindow::set_background(const GdkRGBA& colour) {
  // What GTK paints behind the window's content.
  GtkCssProvider* provider = gtk_css_provider_new();
  // Each channel in 0..1 is scaled to 0..255 and rounded by adding 0.5 before truncating, so 0.5
  // gives 128. Alpha is not used.
  gchar* css = g_strdup_printf(
      "window { background-color: rgb(%d, %d, %d); }", static_cast<int>(colour.red * 255 + 0.5),
      static_cast<int>(colour.green * 255 + 0.5), static_cast<int>(colour.blue * 255 + 0.5));
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  g_free(css);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context keeps its own reference to the provider, so this reference can be dropped.
  g_object_unref(provider);
  // What the X server shows when the window is mapped, before GTK has drawn anything.
  background_ = colour;
  // Runs after the default realize handler, once the GdkWindow exists. It reads background_ at
  // that moment, so the colour set last before realization is the one used.
  g_signal_connect_after(window_, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                           G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                           gdk_window_set_background_rgba(
                               gtk_widget_get_window(widget),
                               &static_cast<GtkShellWindow*>(self)->background_);
                           G_GNUC_END_IGNORE_DEPRECATIONS
                         }),
                         this);
}

void GtkShellWindow::present(const std::string& startup_id) {
  if (!startup_id.empty())
    gtk_window_set_startup_id(window_, startup_id.c_str());
  // The user just asked for the window by starting the program again: on X11 the request
  // carries the server's current time, so the window manager does not take it for an old one.
  guint32 time = GDK_CURRENT_TIME;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  // The server time is fetched only when no startup id was given and the window is realized on
  // X11; otherwise GDK_CURRENT_TIME is passed.
  if (startup_id.empty() && gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window))
    time = gdk_x11_get_server_time(gdk_window);
  gtk_window_present_with_time(window_, time);
}

std::expected<void, std::string> GtkShellWindow::set_decorations(bool on) {
  gtk_window_set_decorated(window_, on);
  return {};
}

std::expected<void, std::string> GtkShellWindow::set_shadow(bool on) {
  // Only recorded, so that shadow() reports it back.
  shadow_ = on;
  return {};
}

bool GtkShellWindow::pointer_button_held() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  // Each lookup may give null, and any missing link makes the method answer false.
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (gdk_window == nullptr || pointer == nullptr)
    return false;
  // The device's state as the display server has it now, whichever window the pointer is over.
  // A press that began on another program's window leaves that program holding the pointer,
  // so the drag's own grab of it fails and no drag starts.
  GdkModifierType state = static_cast<GdkModifierType>(0);
  gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &state);
  // A press of any of the first three buttons counts as held.
  return (state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) != 0;
}

std::expected<void, std::string> GtkShellWindow::start_os_file_drag(
    std::vector<std::filesystem::path> files, std::vector<uint8_t> png_image, DragMode mode) {
  // The drag's nested loop goes on serving page calls; one of them may ask for another drag.
  if (drag_running_)
    return std::unexpected(std::string(kDragInProgressText));
  // Set before the blocking call and cleared after it, so any request that arrives meanwhile is
  // refused.
  drag_running_ = true;
  auto result = run_file_drag(window_, files, png_image, mode);
  drag_running_ = false;
  return result;
}

void GtkShellWindow::close() {
  gtk_window_close(window_);
}
void GtkShellWindow::minimize() {
  gtk_window_iconify(window_);
}
void GtkShellWindow::maximize() {
  gtk_window_maximize(window_);
}
void GtkShellWindow::unmaximize() {
  gtk_window_unmaximize(window_);
}

void GtkShellWindow::toggle_maximize() {
  if (is_maximized()) {
    unmaximize();
  } else {
    maximize();
  }
}

std::expected<void, std::string> GtkShellWindow::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr)
    return std::unexpected(std::string("no pointer device to drag the window with"));
  int x = 0;
  int y = 0;
  // The pointer's current screen position becomes the root point of the move, which is begun as
  // though the primary button were down.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  return {};
}

bool GtkShellWindow::is_maximized() const {
  // Also asks GTK directly, which covers the time before the first window-state-event has filled
  // state_.
  return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0 || gtk_window_is_maximized(window_);
}
bool GtkShellWindow::is_minimized() const {
  // This query and the fullscreen one read only state_, so they answer false until the first state
  // event arrives.
  return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}
bool GtkShellWindow::is_fullscreen() const {
  return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}
bool GtkShellWindow::is_focused() const {
  return gtk_window_is_active(window_);
}
bool GtkShellWindow::is_decorated() const {
  return gtk_window_get_decorated(window_);
}
bool GtkShellWindow::is_resizable() const {
  return gtk_window_get_resizable(window_);
}
bool GtkShellWindow::is_visible() const {
  return gtk_widget_get_visible(GTK_WIDGET(window_));
}

std::string GtkShellWindow::title() const {
  const char* title = gtk_window_get_title(window_);
  // A window with no title gives an empty string.
  return title ? title : "";
}

double GtkShellWindow::scale_factor() const {
  // GTK's scale factor is a whole number; returning it as a double suits the JSON arithmetic.
  return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

Json GtkShellWindow::inner_size() const {
  GtkAllocation allocation{};
  // The allocation is the content area in logical pixels, without the window manager's frame.
  gtk_widget_get_allocation(GTK_WIDGET(window_), &allocation);
  return size_json(allocation.width, allocation.height, scale_factor());
}

Json GtkShellWindow::outer_size() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  // Before realization there is no GdkWindow and so no frame, and the inner size is returned
  // instead.
  if (gdk_window == nullptr)
    return inner_size();
  GdkRectangle frame{};
  // The frame extents include the decorations the window manager draws around the content.
  gdk_window_get_frame_extents(gdk_window, &frame);
  return size_json(frame.width, frame.height, scale_factor());
}

Json GtkShellWindow::inner_position() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  int x = 0;
  int y = 0;
  // An unrealized window reports 0,0; otherwise the origin is given in root-window coordinates.
  if (gdk_window != nullptr)
    gdk_window_get_origin(gdk_window, &x, &y);
  return position_json(x, y, scale_factor());
}

Json GtkShellWindow::outer_position() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window == nullptr)
    return inner_position();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  return position_json(frame.x, frame.y, scale_factor());
}

std::string GtkShellWindow::theme() const {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  if (settings != nullptr) {
    // Reads GTK's dark-theme preference. With no settings object, or the preference off, the
    // answer is "light".
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  }
  return dark ? "dark" : "light";
}

GdkMonitor* GtkShellWindow::monitor() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (display == nullptr)
    return nullptr;
  // A realized window gets the monitor it overlaps most; otherwise the primary monitor is used,
  // which may itself be null.
  if (gdk_window != nullptr)
    return gdk_display_get_monitor_at_window(display, gdk_window);
  return gdk_display_get_primary_monitor(display);
}

Json monitor_json(GdkMonitor* monitor) {
  // A null monitor gives JSON null.
  if (monitor == nullptr)
    return nullptr;
  // The geometry and work area are scaled by the monitor's own factor, which may differ from the
  // window's.
  const double scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  const char* model = gdk_monitor_get_model(monitor);
  Json out = Json::object();
  // A monitor without a model string gets a null name.
  out["name"] = model ? Json(model) : Json(nullptr);
  out["position"] = position_json(geometry.x, geometry.y, scale);
  out["size"] = size_json(geometry.width, geometry.height, scale);
  out["workArea"] = Json{{"position", position_json(work_area.x, work_area.y, scale)},
                         {"size", size_json(work_area.width, work_area.height, scale)}};
  out["scaleFactor"] = scale;
  return out;
}

}  // namespace zerovo::shell::gtk
