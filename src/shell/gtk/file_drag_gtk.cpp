#include "shell/gtk/file_drag_gtk.hpp"

#include <memory>
#include <optional>

#include "shell/gtk/gerror_text.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace zerovo::shell::gtk {
namespace {

constexpr const char* kUriListTarget = "text/uri-list";

// The state of one drag, shared with its signal handlers.
struct DragSession {
  GMainLoop* loop = nullptr;
  std::vector<std::string> uris;
  bool ended = false;
  std::optional<std::string> error;
};

void end_session(DragSession& session) {
  session.ended = true;
  if (session.loop != nullptr && g_main_loop_is_running(session.loop))
    g_main_loop_quit(session.loop);
}

// May be asked more than once, by the target and by GTK itself.
void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                      gpointer user_data) {
  auto* session = static_cast<DragSession*>(user_data);
  std::vector<gchar*> uris;
  for (std::string& uri : session->uris)
    uris.push_back(uri.data());
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(data, uris.data());
}

gboolean on_drag_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer user_data) {
  auto* session = static_cast<DragSession*>(user_data);
  // Escape, a release over nothing that takes the file, a timeout or a lost grab all end the
  // drag without a drop, as the user meant; only GTK's own error is reported.
  if (result == GTK_DRAG_RESULT_ERROR)
    session->error = "the drag ended with an error";
  // Handled: no "drag failed" animation, the drag ends at once.
  return TRUE;
}

void on_drag_end(GtkWidget*, GdkDragContext*, gpointer user_data) {
  end_session(*static_cast<DragSession*>(user_data));
}

void on_window_destroy(GtkWidget*, gpointer user_data) {
  end_session(*static_cast<DragSession*>(user_data));
}

std::expected<GObjectPtr<GdkPixbuf>, std::string> decode_png(std::span<const uint8_t> png) {
  auto loader = adopt_gobject(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader)
    return std::unexpected(std::string("the drag image cannot be read: no PNG loader"));
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error) &&
                       gdk_pixbuf_loader_close(loader.get(), &error);
  if (!written) {
    std::string text = "the drag image cannot be read: " + take_error_text(error);
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return std::unexpected(std::move(text));
  }
  // The picture belongs to the loader: keep a reference of our own past the loader's end.
  auto owned = ref_gobject(gdk_pixbuf_loader_get_pixbuf(loader.get()));
  if (!owned)
    return std::unexpected(std::string("the drag image cannot be read: no picture"));
  return owned;
}

// The file:// URI of a path, every byte that needs it escaped.
std::expected<std::string, std::string> file_uri(const std::filesystem::path& file) {
  GError* error = nullptr;
  GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, &error));
  if (!uri)
    return std::unexpected(take_error_text(error, "the path cannot be written as a URI"));
  return std::string(uri.get());
}

GdkDragAction drag_action(DragMode mode) {
  switch (mode) {
    case DragMode::copy:
      return GDK_ACTION_COPY;
  }
  return GDK_ACTION_COPY;
}

}  // namespace

std::expected<void, std::string> run_file_drag(GtkWindow* window,
                                               const std::vector<std::filesystem::path>& files,
                                               std::span<const uint8_t> png_image, DragMode mode) {
  if (files.empty())
    return std::unexpected(std::string("no file to drag"));
  GtkWidget* widget = GTK_WIDGET(window);
  if (!gtk_widget_get_realized(widget))
    return std::unexpected(std::string("the window is not shown"));

  DragSession session;
  for (const auto& file : files) {
    auto uri = file_uri(file);
    if (!uri)
      return std::unexpected(uri.error());
    session.uris.push_back(std::move(*uri));
  }
  auto icon = decode_png(png_image);
  if (!icon)
    return std::unexpected(icon.error());

  // The window stays alive for the handlers' sake even when it is destroyed meanwhile.
  const GObjectPtr<GtkWidget> kept_alive = ref_gobject(widget);
  const gulong handlers[] = {
      g_signal_connect(widget, "drag-data-get", G_CALLBACK(on_drag_data_get), &session),
      g_signal_connect(widget, "drag-failed", G_CALLBACK(on_drag_failed), &session),
      g_signal_connect(widget, "drag-end", G_CALLBACK(on_drag_end), &session),
      g_signal_connect(widget, "destroy", G_CALLBACK(on_window_destroy), &session),
  };

  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(targets, gdk_atom_intern_static_string(kUriListTarget), 0, 0);
  // The event that led here, when the call came straight from one (a button press); GTK copes
  // without one, taking the pointer where it is.
  GdkEvent* event = gtk_get_current_event();
  GdkDragContext* context = gtk_drag_begin_with_coordinates(widget, targets, drag_action(mode),
                                                            GDK_BUTTON_PRIMARY, event, -1, -1);
  if (event != nullptr)
    gdk_event_free(event);
  gtk_target_list_unref(targets);

  std::expected<void, std::string> result;
  if (context == nullptr) {
    result = std::unexpected(std::string("the drag could not be started"));
  } else {
    const int hot_spot = gdk_pixbuf_get_width(icon->get()) / 2;
    gtk_drag_set_icon_pixbuf(context, icon->get(), hot_spot, hot_spot);
    session.loop = g_main_loop_new(nullptr, FALSE);
    if (!session.ended)
      g_main_loop_run(session.loop);
    g_main_loop_unref(session.loop);
    session.loop = nullptr;
    if (session.error)
      result = std::unexpected(*session.error);
  }

  for (const gulong handler : handlers) {
    if (g_signal_handler_is_connected(widget, handler))
      g_signal_handler_disconnect(widget, handler);
  }
  return result;
}

}  // namespace zerovo::shell::gtk
