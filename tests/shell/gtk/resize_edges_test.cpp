// Which edge or corner of the frameless window a press resizes from: a display-free rule.

#include "shell/gtk/resize_edges.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zerovo::shell::gtk
