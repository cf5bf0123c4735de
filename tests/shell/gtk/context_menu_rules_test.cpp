// Which items of WebKit's context menu the window keeps: a display-free rule.

#include "shell/gtk/context_menu_rules.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zerovo::shell::gtk {
namespace {

// A plain menu item; `kSeparator` is the only entry below with its separator flag set.
constexpr ContextMenuEntry item(WebKitContextMenuAction action) {
  return {action, false};
}
constexpr ContextMenuEntry kSeparator{WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, true};

TEST(ContextMenuRules, KeepsEditingAndDropsBrowserItems) {
  struct Case {
    WebKitContextMenuAction action;
    bool kept;
    bool kept_with_devtools;
  };
  // Only INSPECT_ELEMENT depends on the devtools flag. Editing, spelling, input methods and the
  // copy-link and copy-image items stay. Navigation, opening and downloading, video fullscreen and
  // custom items go.
  const Case cases[] = {
      {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_STOP, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, false, false},
      {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, false, true},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_CUT, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_DELETE, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, true, true},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, true, true},
  };
  for (const Case& c : cases) {
    // Streaming `c.action` prints the enum value that failed.
    EXPECT_EQ(context_menu_action_kept(c.action, false), c.kept) << c.action;
    EXPECT_EQ(context_menu_action_kept(c.action, true), c.kept_with_devtools) << c.action;
  }
}

TEST(ContextMenuRules, KeepsSeparatorsOnlyBetweenKeptGroups) {
  using V = std::vector<ContextMenuEntry>;
  using I = std::vector<size_t>;
  struct Case {
    const char* what;
    V entries;
    I kept;
  };
  // The result lists the indexes of the kept entries. Trace for the field case: leading separator
  // 0 goes and 1–3 stay. Separators 4 and 5 precede only the dropped RELOAD, so they go. Separator
  // 7 stays between kept groups, 8 stays, and trailing 9 goes.
  const Case cases[] = {
      {"a page: all navigation, no menu",
       V{item(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK), item(WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD),
         item(WEBKIT_CONTEXT_MENU_ACTION_STOP), item(WEBKIT_CONTEXT_MENU_ACTION_RELOAD)},
       I{}},
      {"a link: only its copy item",
       V{item(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK),
         item(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW),
         item(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK),
         item(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD)},
       I{3}},
      {"a field: editing groups keep their break, no leading or trailing separator",
       V{kSeparator, item(WEBKIT_CONTEXT_MENU_ACTION_CUT), item(WEBKIT_CONTEXT_MENU_ACTION_COPY),
         item(WEBKIT_CONTEXT_MENU_ACTION_PASTE), kSeparator, kSeparator,
         item(WEBKIT_CONTEXT_MENU_ACTION_RELOAD), kSeparator,
         item(WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL), kSeparator},
       I{1, 2, 3, 7, 8}},
      {"a group that lost all its items leaves no separator",
       V{item(WEBKIT_CONTEXT_MENU_ACTION_COPY), kSeparator,
         item(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK), item(WEBKIT_CONTEXT_MENU_ACTION_RELOAD)},
       I{0}},
      {"nothing at all", V{}, I{}},
  };
  for (const Case& c : cases) {
    // Every entry case here runs with devtools off.
    EXPECT_EQ(kept_context_menu_entries(c.entries, false), c.kept) << c.what;
  }
}

}  // namespace
}  // namespace zerovo::shell::gtk
