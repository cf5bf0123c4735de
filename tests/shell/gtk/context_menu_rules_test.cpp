// The display-free rules of the frameless window: which edge or corner a press resizes from,
// and which items of WebKit's context menu the window keeps.

#include <gtest/gtest.h>

#include <vector>

#include "shell/gtk/context_menu_rules.hpp"
#include "shell/gtk/resize_edges.hpp"

namespace zerovo::shell::gtk {
namespace {

TEST(ResizeEdges, FindsTheEdgeOrCornerUnderThePointer) {
  constexpr int kWidth = 1280;
  constexpr int kHeight = 840;
  struct Case {
    int x;
    int y;
    std::optional<GdkWindowEdge> edge;
  };
  const Case cases[] = {
      {640, 420, std::nullopt},
      {640, 5, std::nullopt},  // just below the top border: the page (its drag strip)
      {5, 420, std::nullopt},
      {640, 0, GDK_WINDOW_EDGE_NORTH},
      {640, 4, GDK_WINDOW_EDGE_NORTH},
      {640, 839, GDK_WINDOW_EDGE_SOUTH},
      {640, 835, GDK_WINDOW_EDGE_SOUTH},
      {640, 834, std::nullopt},
      {0, 420, GDK_WINDOW_EDGE_WEST},
      {1279, 420, GDK_WINDOW_EDGE_EAST},
      {1275, 420, GDK_WINDOW_EDGE_EAST},
      {1274, 420, std::nullopt},
      {0, 0, GDK_WINDOW_EDGE_NORTH_WEST},
      {15, 2, GDK_WINDOW_EDGE_NORTH_WEST},  // along the top edge, near the corner
      {16, 2, GDK_WINDOW_EDGE_NORTH},
      {2, 15, GDK_WINDOW_EDGE_NORTH_WEST},
      {1279, 0, GDK_WINDOW_EDGE_NORTH_EAST},
      {0, 839, GDK_WINDOW_EDGE_SOUTH_WEST},
      {1279, 839, GDK_WINDOW_EDGE_SOUTH_EAST},
      {1270, 837, GDK_WINDOW_EDGE_SOUTH_EAST},
      {1277, 826, GDK_WINDOW_EDGE_SOUTH_EAST},
      {1277, 823, GDK_WINDOW_EDGE_EAST},
      {10, 10, std::nullopt},  // inside the corner's reach but off both edges
      {-1, 420, std::nullopt},
      {1280, 420, std::nullopt},
      {640, 840, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resize_edge_at(c.x, c.y, kWidth, kHeight), c.edge) << c.x << "," << c.y;
  }
}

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
    EXPECT_EQ(kept_context_menu_entries(c.entries, false), c.kept) << c.what;
  }
}

}  // namespace
}  // namespace zerovo::shell::gtk
