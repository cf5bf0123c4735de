/*
 * Checks the default window icon that the shared context decodes. It must be 256x256 RGBA, opaque
 * at every pixel, black at the corners and lime at the centre. Its non-black pixels must fall in a
 * fixed bounding box, and more than 5000 of them must be exactly lime.
 */
#include <gtest/gtest.h>

#include "context_fixture.hpp"

namespace zerovo::context {
namespace {

struct Rgba {
  uint8_t r, g, b, a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

Rgba pixel(const Image& image, uint32_t x, uint32_t y) {
  // Pixels are stored row by row, four bytes each, with y widened before the multiplication. For
  // example, (255, 255) starts at (255*256 + 255)*4 = 262140, which is the last pixel.
  const uint8_t* p = image.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(DefaultWindowIcon, OpaqueLimeStarOnBlack) {
  const auto& icon = testing::shared_context().default_window_icon;
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->width, 256u);
  ASSERT_EQ(icon->height, 256u);
  // 256 * 256 * 4 = 262144.
  ASSERT_EQ(icon->rgba.size(), 262144u);
  EXPECT_EQ(pixel(*icon, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*icon, 255, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*icon, 0, 255), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*icon, 255, 255), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*icon, 128, 128), (Rgba{213, 255, 36, 255}));

  // Minima start past the largest coordinate and maxima at zero, so the first non-black pixel sets
  // all four.
  uint32_t min_x = 256, max_x = 0, min_y = 256, max_y = 0;
  size_t lime = 0;
  for (uint32_t y = 0; y < 256; ++y) {
    for (uint32_t x = 0; x < 256; ++x) {
      Rgba p = pixel(*icon, x, y);
      ASSERT_EQ(p.a, 255) << x << "," << y;
      if (p.r || p.g || p.b) {
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
      lime += p == Rgba{213, 255, 36, 255};
    }
  }
  // These bounds cover every pixel with any colour, the smoothed rim included.
  EXPECT_EQ(min_x, 41u);
  EXPECT_EQ(max_x, 215u);
  EXPECT_EQ(min_y, 41u);
  EXPECT_EQ(max_y, 214u);
  // The body is mostly the full lime; the smoothed edge is a thin rim.
  EXPECT_GT(lime, 5000u);
}

}  // namespace
}  // namespace zerovo::context
