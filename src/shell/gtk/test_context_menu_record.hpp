#pragma once
// Test builds only: every context menu that WebKit offers is also written, one JSON object a
// line ({"offered": [...], "shown": [...]}, each item by its stock action's short name, a
// separator as "separator"), to the file that ZEROVO_TEST_CONTEXT_MENU_RECORD names. The
// end-to-end tests open the menu with a real right-click and read there what it holds; nothing
// of it exists in a shipped build.

#include <span>

#include "shell/gtk/context_menu_rules.hpp"

namespace zerovo::shell::gtk {

void record_context_menu(std::span<const ContextMenuEntry> offered,
                         std::span<const ContextMenuEntry> shown);

}  // namespace zerovo::shell::gtk
