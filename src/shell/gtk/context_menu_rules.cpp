/*
 * Decides, one stock action at a time, which context-menu items stay, and then turns a whole menu
 * into the indices to keep. Separators are never judged by action: they are kept only where they
 * divide two kept groups.
 */
#include "shell/gtk/context_menu_rules.hpp"

namespace zerovo::shell::gtk {

bool context_menu_action_kept(WebKitContextMenuAction action, bool devtools) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
      return true;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return devtools;
    default:
      // Navigation, opening in a new window, downloads, full screen, and whatever WebKit adds
      // that is not named above.
      return false;
  }
}

// Example with devtools off: Back, sep, Copy, sep, sep, Paste, Reload, sep gives 2, 4, 5. Back and
// the first separator go; Copy stays; the second of the two separators comes before Paste; Reload
// goes; and the final separator has no kept item after it.
std::vector<size_t> kept_context_menu_entries(std::span<const ContextMenuEntry> entries,
                                              bool devtools) {
  std::vector<size_t> kept;
  bool separator_due = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].separator) {
      // A separator only becomes due once some item has been kept, so separators before the first
      // kept item are dropped.
      separator_due = !kept.empty();
      continue;
    }
    if (!context_menu_action_kept(entries[i].action, devtools))
      continue;
    // A due separator is placed only in front of a kept item, so a trailing separator is never
    // kept. When dropped items sit between separators, as in Copy, sep, Reload, sep, Paste, the
    // result is 0, 3, 4.
    if (separator_due) {
      // The last separator before this item stands for the group break.
      size_t separator = i;
      // This always stops: separator_due was set by a separator at a lower index.
      while (!entries[separator].separator)
        --separator;
      kept.push_back(separator);
      separator_due = false;
    }
    kept.push_back(i);
  }
  return kept;
}

}  // namespace zerovo::shell::gtk
