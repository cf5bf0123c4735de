#pragma once
// Which items of WebKit's context menu the window keeps. A desktop program's window offers no
// browser navigation: back, forward, stop, reload, opening or downloading a link, an image or a
// medium go; the clipboard, editing, spelling and input items stay where WebKit offers them, and
// "Inspect Element" only while the developer tools are on. Display-free, so the rules are
// tested without a window.

#include <webkit2/webkit2.h>

#include <span>
#include <vector>

namespace zerovo::shell::gtk {

struct ContextMenuEntry {
  WebKitContextMenuAction action = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
  bool separator = false;
};

// Whether an item with this stock action stays in the menu.
bool context_menu_action_kept(WebKitContextMenuAction action, bool devtools);

// The indices of the entries that stay, in order: the kept items, with a separator only between
// two groups of them (never first, last or twice in a row). Empty: no menu is shown at all.
std::vector<size_t> kept_context_menu_entries(std::span<const ContextMenuEntry> entries,
                                              bool devtools);

}  // namespace zerovo::shell::gtk
