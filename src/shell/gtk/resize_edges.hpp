#pragma once
// Resizing the frameless window from its edges and corners. The webview covers the whole
// window, so the window manager sees no border to take hold of: a few pixels along each edge of
// the webview show the resize cursor and hand a press of the primary button to the window
// manager as a resize (gtk_window_begin_resize_drag), which keeps the window's minimum size.
// Nothing happens while the window is maximised, full screen or not resizable, or while a
// button is held (a drag inside the page that passes an edge stays the page's).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

namespace zerovo::shell::gtk {

// How far from an edge a press resizes, and how far along an edge from a corner it takes the
// corner, in logical pixels.
inline constexpr int kResizeBorder = 5;
inline constexpr int kResizeCornerReach = 16;

// The edge or corner at (x, y) of a window of that size, or none inside the border.
std::optional<GdkWindowEdge> resize_edge_at(int x, int y, int width, int height);

void connect_resize_edges(GtkWindow* window, WebKitWebView* view);

}  // namespace zerovo::shell::gtk
