/*
 * In test builds, appends one JSON line per menu to the file named by
 * ZEROVO_TEST_CONTEXT_MENU_RECORD, naming each entry by the nick of its WebKit context-menu
 * action; in other builds, record_context_menu does nothing.
 */
#include "shell/gtk/test_context_menu_record.hpp"

#include <cstdlib>
#include <fstream>

#include "shell/json/json_text.hpp"

namespace zerovo::shell::gtk {

#if defined(ZEROVO_TEST_BUILD) && ZEROVO_TEST_BUILD
namespace {

Json entry_names(std::span<const ContextMenuEntry> entries) {
  // Referencing the enum class makes its values available for lookup; it is released after the
  // loop.
  auto* actions = static_cast<GEnumClass*>(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  Json names = Json::array();
  for (const ContextMenuEntry& entry : entries) {
    const GEnumValue* value = g_enum_get_value(actions, entry.action);
    // A separator is named as such whatever its action. An action value that the enum does not
    // know is written as "unknown".
    names.push_back(entry.separator ? "separator" : value ? value->value_nick : "unknown");
  }
  g_type_class_unref(actions);
  return names;
}

}  // namespace

void record_context_menu(std::span<const ContextMenuEntry> offered,
                         std::span<const ContextMenuEntry> shown) {
  const char* path = std::getenv("ZEROVO_TEST_CONTEXT_MENU_RECORD");
  // An unset or empty variable means that nothing is written.
  if (path == nullptr || *path == '\0')
    return;
  const Json line{{"offered", entry_names(offered)}, {"shown", entry_names(shown)}};
  // The file is opened in append mode on each call, so every menu adds one line.
  std::ofstream out(path, std::ios::app);
  out << line.dump() << '\n';
}
#else
void record_context_menu(std::span<const ContextMenuEntry>, std::span<const ContextMenuEntry>) {}
#endif

}  // namespace zerovo::shell::gtk
