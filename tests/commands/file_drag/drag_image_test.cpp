// The drag image as the program stores it: the PNG file of icons/drag.png, byte for byte,
// decoded here with gdk-pixbuf and checked pixel by pixel against the picture it must show.

#include "commands/drag_image.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace zerovo::commands {
namespace {

using Rgb = std::array<int, 3>;

// Decodes kDragImagePng once per test into a GdkPixbuf and offers readers for single pixels.
class DragImage : public ::testing::Test {
 protected:
  void SetUp() override {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    ASSERT_NE(loader, nullptr);
    GError* error = nullptr;
    // The loader only yields a pixbuf once it is closed, so both write and close must succeed. The
    // && skips the close when the write has already failed.
    const bool decoded =
        gdk_pixbuf_loader_write(loader, kDragImagePng.data(), kDragImagePng.size(), &error) &&
        gdk_pixbuf_loader_close(loader, &error);
    if (!decoded) {
      const std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      g_object_unref(loader);
      // FAIL returns from SetUp and leaves pixbuf_ null, which TearDown checks for.
      FAIL() << message;
    }
    // The pixbuf belongs to the loader, so a reference of its own is taken before the loader is
    // released. TearDown drops that reference.
    pixbuf_ = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
    g_object_unref(loader);
  }
  void TearDown() override {
    if (pixbuf_ != nullptr)
      g_object_unref(pixbuf_);
  }

  // Rows are rowstride bytes apart and each pixel takes 4 bytes (RGBA). For example, with a
  // rowstride of 128, pixel (2, 1) starts at byte 128 + 8 = 136.
  const guchar* at(int x, int y) const {
    return gdk_pixbuf_read_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) + x * 4;
  }
  Rgb rgb(int x, int y) const {
    const guchar* p = at(x, y);
    return {p[0], p[1], p[2]};
  }
  // Lime: green well above black, red below green, blue far below.
  bool lime(int x, int y) const {
    const Rgb c = rgb(x, y);
    // Example: the tip colour (85, 102, 14) passes, since 102 ≥ 95, 85 < 102 and 56 < 102. A faint
    // trace such as (30, 40, 5) fails because its green is below 95.
    return c[1] >= 95 && c[0] < c[1] && c[2] * 4 < c[1];
  }

  GdkPixbuf* pixbuf_ = nullptr;
};

// Compares one channel at a time so that a failure names the channel. A tolerance of 0 demands an
// exact match.
void expect_near(const Rgb& actual, const Rgb& expected, int tolerance, const char* where) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << where << " channel " << i;
}

TEST(DragImageFile, IsTheIconsFileByteForByteA666BytePngOfRgba8) {
  std::ifstream file(ZEROVO_DRAG_IMAGE_FILE, std::ios::binary);
  // Reads the whole file as bytes for a byte-for-byte comparison with the embedded array.
  const std::vector<uint8_t> source{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(std::vector<uint8_t>(kDragImagePng.begin(), kDragImagePng.end()), source);
  // The size is asserted before the bytes at 24, 25 and 28 are read, so those reads stay in
  // bounds.
  ASSERT_EQ(kDragImagePng.size(), 666u);
  const std::array<uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), kDragImagePng.begin()));
  // IHDR: bit depth 8, colour type 6 (RGBA), not interlaced.
  EXPECT_EQ(kDragImagePng[24], 8);
  EXPECT_EQ(kDragImagePng[25], 6);
  EXPECT_EQ(kDragImagePng[28], 0);
}

TEST_F(DragImage, Is32By32AndEveryPixelOpaque) {
  ASSERT_EQ(gdk_pixbuf_get_width(pixbuf_), 32);
  ASSERT_EQ(gdk_pixbuf_get_height(pixbuf_), 32);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf_));
  ASSERT_EQ(gdk_pixbuf_get_n_channels(pixbuf_), 4);
  ASSERT_EQ(gdk_pixbuf_get_bits_per_sample(pixbuf_), 8);
  // ASSERT stops at the first transparent pixel instead of reporting up to all 1024.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(at(x, y)[3], 255) << x << "," << y;
}

TEST_F(DragImage, IsBlackAwayFromTheStar) {
  // The corners, the centres of the four quarters and points just past the bar ends must be
  // exactly black.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0},
                                                             {31, 0},
                                                             {0, 31},
                                                             {31, 31},
                                                             {8, 8},
                                                             {23, 8},
                                                             {8, 23},
                                                             {23, 23},
                                                             {15, 1},
                                                             {1, 16}})
    expect_near(rgb(x, y), {0, 0, 0}, 0, "black");
  // Nothing is lime beyond the tips or beside the bars.
  for (int i = 0; i < 32; ++i) {
    // Rows and columns 0–3 and 28–31 form a four-pixel border with no lime, since the bars run
    // only from 5 to 26.
    for (const int off : {0, 1, 2, 3, 28, 29, 30, 31}) {
      EXPECT_FALSE(lime(i, off)) << i << "," << off;
      EXPECT_FALSE(lime(off, i)) << off << "," << i;
    }
  }
}

TEST_F(DragImage, BarsAreTwoPixelsWideFromFiveToTwentySix) {
  for (int along = 5; along <= 26; ++along) {
    // Columns 15–16 make the vertical bar and rows 15–16 the horizontal one. Swapping the
    // coordinates tests both bars with one loop.
    for (const int across : {15, 16}) {
      EXPECT_TRUE(lime(across, along)) << across << "," << along;
      EXPECT_TRUE(lime(along, across)) << along << "," << across;
    }
    // The beside check skips rows 12 to 19, where the bars widen toward the crossing.
    if (along < 12 || along > 19) {
      for (const int beside : {14, 17}) {
        EXPECT_FALSE(lime(beside, along)) << beside << "," << along;
        EXPECT_FALSE(lime(along, beside)) << along << "," << beside;
      }
    }
  }
  // One step past each end, at 4 and 27, the bar has already stopped.
  for (const int beyond : {4, 27}) {
    EXPECT_FALSE(lime(15, beyond));
    EXPECT_FALSE(lime(beyond, 16));
  }
}

TEST_F(DragImage, BarsWidenNearTheCrossing) {
  // Row by row along the vertical bar: the first and last lime column; the horizontal bar
  // mirrors it across the diagonal.
  struct Span {
    int row, first, last;
  };
  // Row 14 spans columns 12–19, wider than row 13's 14–17. Rows 15 and 16 are left out because the
  // horizontal bar fills them from 5 to 26.
  for (const Span s : {Span{11, 15, 16}, Span{12, 14, 17}, Span{13, 14, 17}, Span{14, 12, 19},
                       Span{17, 12, 19}, Span{18, 14, 17}, Span{19, 14, 17}, Span{20, 15, 16}}) {
    // Requiring the pixel just outside each span to be not lime makes the span bounds exact, not
    // minimum widths.
    EXPECT_FALSE(lime(s.first - 1, s.row)) << "row " << s.row;
    EXPECT_FALSE(lime(s.row, s.first - 1)) << "column " << s.row;
    EXPECT_FALSE(lime(s.last + 1, s.row)) << "row " << s.row;
    EXPECT_FALSE(lime(s.row, s.last + 1)) << "column " << s.row;
    for (int x = s.first; x <= s.last; ++x) {
      EXPECT_TRUE(lime(x, s.row)) << x << "," << s.row;
      EXPECT_TRUE(lime(s.row, x)) << s.row << "," << x;
    }
  }
}

TEST_F(DragImage, LimeIsBrightestAtTheCrossingAndDimsTowardTheTips) {
  // Allows up to 6 per channel around the expected colours. Both crossing pixels must match, as
  // the picture is symmetric.
  expect_near(rgb(15, 15), {220, 255, 37}, 6, "crossing");
  expect_near(rgb(16, 16), {220, 255, 37}, 6, "crossing");
  expect_near(rgb(15, 5), {85, 102, 14}, 6, "top tip");
  expect_near(rgb(16, 26), {85, 102, 14}, 6, "bottom tip");
  expect_near(rgb(5, 15), {85, 102, 14}, 6, "left tip");
  expect_near(rgb(26, 16), {85, 102, 14}, 6, "right tip");
  // Walking up the vertical bar from the crossing, green never increases. The two strict checks
  // after the loop keep a flat bar from passing.
  for (int y = 15; y > 5; --y)
    EXPECT_GE(rgb(15, y)[1], rgb(15, y - 1)[1]) << "row " << y;
  EXPECT_GT(rgb(15, 15)[1], rgb(15, 10)[1]);
  EXPECT_GT(rgb(15, 10)[1], rgb(15, 5)[1]);
}

TEST_F(DragImage, EdgesAreSoftAndThePictureIsSymmetric) {
  // The pixel just outside a bar holds a trace of lime, darker than the bar beside it.
  const Rgb edge = rgb(14, 8);
  EXPECT_GT(edge[1], 0);
  // Example: if the bar at (15, 8) has green 120, the edge pixel's green must lie between 1 and
  // 59.
  EXPECT_LT(edge[1], rgb(15, 8)[1] / 2);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Mirroring left to right, top to bottom and across the diagonal must give identical pixels.
      // With this, the checks made on one side hold for all four.
      ASSERT_EQ(rgb(x, y), rgb(31 - x, y)) << x << "," << y;
      ASSERT_EQ(rgb(x, y), rgb(x, 31 - y)) << x << "," << y;
      ASSERT_EQ(rgb(x, y), rgb(y, x)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace zerovo::commands
