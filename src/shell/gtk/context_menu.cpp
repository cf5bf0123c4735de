/*
 * Filters WebKit's context menu each time it is about to open. Every item is listed with its stock
 * action and separator flag and passed to kept_context_menu_entries. Items whose index is not kept
 * are removed from the menu. Both lists are recorded before the handler reports whether anything
 * is left to show.
 */
#include "shell/gtk/context_menu.hpp"

#include <vector>

#include "shell/gtk/context_menu_rules.hpp"
#include "shell/gtk/test_context_menu_record.hpp"

namespace zerovo::shell::gtk {
namespace {

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> items;
  std::vector<ContextMenuEntry> entries;
  // items and entries share indices. Removal waits until the walk is over, so the GList is not
  // changed while it is walked.
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    items.push_back(item);
    entries.push_back({webkit_context_menu_item_get_stock_action(item),
                       static_cast<bool>(webkit_context_menu_item_is_separator(item))});
  }
  const bool devtools =
      webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
  const std::vector<size_t> kept = kept_context_menu_entries(entries, devtools);

  std::vector<ContextMenuEntry> shown;
  size_t next = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    // The kept indices ascend, so one cursor runs through them alongside i.
    if (next < kept.size() && kept[next] == i) {
      shown.push_back(entries[i]);
      ++next;
    } else {
      webkit_context_menu_remove(menu, items[i]);
    }
  }
  record_context_menu(entries, shown);
  // TRUE: the menu is not shown.
  return shown.empty() ? TRUE : FALSE;
}

}  // namespace

void connect_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(&on_context_menu), nullptr);
}

}  // namespace zerovo::shell::gtk
