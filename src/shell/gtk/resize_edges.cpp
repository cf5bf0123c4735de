/*
 * Lets the pointer resize the window from a band along its border over the webview. Motion over
 * the band swaps the page's cursor for an edge cursor and keeps a reference to the page's one.
 * Leaving the band, or holding a button, restores it. A primary press on the band starts the
 * window manager's resize drag. Both handlers share one EdgeHandles per webview. resize_edge_at
 * does the geometry in window coordinates.
 */
#include "shell/gtk/resize_edges.hpp"

namespace zerovo::shell::gtk {
namespace {

// The cursor shown over each edge, in the order of GdkWindowEdge.
constexpr const char* kEdgeCursors[] = {"nw-resize", "n-resize",  "ne-resize", "w-resize",
                                        "e-resize",  "sw-resize", "s-resize",  "se-resize"};

// Motion with any button held, such as a text selection drag, never shows an edge cursor.
constexpr GdkModifierType kButtonsHeld = static_cast<GdkModifierType>(
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);

// What one webview's edges need to remember: the window, and the page's cursor while an edge's
// cursor stands in for it.
struct EdgeHandles {
  GtkWindow* window;
  // A reference owned here while edge_cursor_shown is set; null when the page had no cursor of its
  // own.
  GdkCursor* page_cursor = nullptr;
  bool edge_cursor_shown = false;
};

std::optional<GdkWindowEdge> edge_under(EdgeHandles& handles, GtkWidget* view, double x, double y) {
  GtkWidget* window = GTK_WIDGET(handles.window);
  GdkWindow* native = gtk_widget_get_window(window);
  // No edge while the window has no native window or is not resizable, nor while it is maximized,
  // fullscreen or tiled.
  if (native == nullptr || !gtk_window_get_resizable(handles.window))
    return std::nullopt;
  const GdkWindowState state = gdk_window_get_state(native);
  if ((state &
       (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)) != 0) {
    return std::nullopt;
  }
  int window_x = 0;
  int window_y = 0;
  // Event coordinates are the view's; the band is measured in the window's, so they are translated
  // after truncation to int.
  if (!gtk_widget_translate_coordinates(view, window, static_cast<int>(x), static_cast<int>(y),
                                        &window_x, &window_y)) {
    return std::nullopt;
  }
  return resize_edge_at(window_x, window_y, gtk_widget_get_allocated_width(window),
                        gtk_widget_get_allocated_height(window));
}

void show_page_cursor(EdgeHandles& handles, GdkWindow* native) {
  if (!handles.edge_cursor_shown)
    return;
  // Restores the saved cursor (null gives the default) and drops the reference taken in on_motion.
  gdk_window_set_cursor(native, handles.page_cursor);
  g_clear_object(&handles.page_cursor);
  handles.edge_cursor_shown = false;
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
  auto& handles = *static_cast<EdgeHandles*>(data);
  GdkWindow* native = gtk_widget_get_window(view);
  // A held button counts as no edge, so the page's cursor comes back during a drag.
  const auto edge = (event->state & kButtonsHeld) != 0
                        ? std::nullopt
                        : edge_under(handles, view, event->x, event->y);
  if (!edge) {
    show_page_cursor(handles, native);
    return FALSE;
  }
  if (!handles.edge_cursor_shown) {
    // The page's own cursor comes back when the pointer leaves the edge; meanwhile the page
    // sees no motion, so it does not set another.
    GdkCursor* page_cursor = gdk_window_get_cursor(native);
    handles.page_cursor = page_cursor ? GDK_CURSOR(g_object_ref(page_cursor)) : nullptr;
    handles.edge_cursor_shown = true;
  }
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(view), kEdgeCursors[*edge]);
  gdk_window_set_cursor(native, cursor);
  if (cursor != nullptr)
    g_object_unref(cursor);
  // TRUE keeps the motion from the page while the pointer is over an edge.
  return TRUE;
}

gboolean on_press(GtkWidget* view, GdkEventButton* event, gpointer data) {
  auto& handles = *static_cast<EdgeHandles*>(data);
  // Double and triple clicks and other buttons go to the page untouched.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY)
    return FALSE;
  const auto edge = edge_under(handles, view, event->x, event->y);
  if (!edge)
    return FALSE;
  // Restores the page's cursor first, which also drops the saved reference and clears
  // edge_cursor_shown.
  show_page_cursor(handles, gtk_widget_get_window(view));
  gtk_window_begin_resize_drag(handles.window, *edge, static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
  return TRUE;
}

}  // namespace

std::optional<GdkWindowEdge> resize_edge_at(int x, int y, int width, int height) {
  // Points outside the window give no edge.
  if (x < 0 || y < 0 || x >= width || y >= height)
    return std::nullopt;
  const bool left = x < kResizeBorder;
  const bool right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder;
  const bool bottom = y >= height - kResizeBorder;
  if (!left && !right && !top && !bottom)
    return std::nullopt;
  // Near a corner, along either of its edges, the corner is taken.
  const bool near_left = x < kResizeCornerReach;
  const bool near_right = x >= width - kResizeCornerReach;
  const bool near_top = y < kResizeCornerReach;
  const bool near_bottom = y >= height - kResizeCornerReach;
  // Each corner needs the point in one of its two bands and within the corner reach on both axes.
  if ((top || left) && near_top && near_left)
    return GDK_WINDOW_EDGE_NORTH_WEST;
  if ((top || right) && near_top && near_right)
    return GDK_WINDOW_EDGE_NORTH_EAST;
  if ((bottom || left) && near_bottom && near_left)
    return GDK_WINDOW_EDGE_SOUTH_WEST;
  if ((bottom || right) && near_bottom && near_right)
    return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top)
    return GDK_WINDOW_EDGE_NORTH;
  if (bottom)
    return GDK_WINDOW_EDGE_SOUTH;
  // Only left or right can remain here, since a point in no band returned earlier.
  return left ? GDK_WINDOW_EDGE_WEST : GDK_WINDOW_EDGE_EAST;
}

void connect_resize_edges(GtkWindow* window, WebKitWebView* view) {
  // Only the window is set; the cursor fields start empty. The one allocation is freed through the
  // button-press connection's destroy notify, which also drops any saved cursor.
  auto* handles = new EdgeHandles{window};
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(&on_motion), handles);
  g_signal_connect_data(
      view, "button-press-event", G_CALLBACK(&on_press), handles,
      [](gpointer data, GClosure*) {
        auto* edges = static_cast<EdgeHandles*>(data);
        g_clear_object(&edges->page_cursor);
        delete edges;
      },
      static_cast<GConnectFlags>(0));
}

}  // namespace zerovo::shell::gtk
