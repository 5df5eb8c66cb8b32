/*
 * Tests how a surface's pixels are written into a back buffer described by a pointer, a pitch, a
 * width and height, a depth and red, green and blue masks. TPixelFormat::FromMasks turns each mask
 * into a shift and a bit width, ConvertColor reduces a 24-bit RGB value to that format, and
 * PresentSurface writes the whole surface, or only given rectangles, at 32, 24 or 16 bits.
 */
#include "engine/present.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace lumessa {
namespace {

TEST(PresentTest, PixelFormatFromMasks) {
  // The shift is the position of the lowest set bit and the width is the number of set bits:
  // 0xF800 gives shift 11 and 5 bits.
  TPixelFormat f = TPixelFormat::FromMasks(16, 0xF800, 0x07E0, 0x001F);
  EXPECT_EQ(f.red.shift, 11);
  EXPECT_EQ(f.red.bits, 5);
  EXPECT_EQ(f.green.shift, 5);
  EXPECT_EQ(f.green.bits, 6);
  EXPECT_EQ(f.blue.shift, 0);
  EXPECT_EQ(f.blue.bits, 5);
  // An empty mask yields shift 255 and no bits.
  TPixelFormat none = TPixelFormat::FromMasks(32, 0, 0, 0);
  EXPECT_EQ(none.red.shift, 255);
  EXPECT_EQ(none.red.bits, 0);
  EXPECT_TRUE(TPixelFormat::FromMasks(32, 0xFF0000, 0xFF00, 0xFF).IsStandard());
  EXPECT_FALSE(TPixelFormat::FromMasks(32, 0xFF, 0xFF00, 0xFF0000).IsStandard());
}

TEST(PresentTest, ConvertColorReducesEachChannelToItsWidth) {
  struct Case {
    uint32_t red, green, blue, rgb, expected;
  };
  // Each channel keeps only its top bits. In 5-6-5, 0x80 becomes 0x80 >> 3 = 0x10 for red and
  // blue, and 0x80 >> 2 = 0x20 for green.
  const Case cases[] = {
      {0xF800, 0x07E0, 0x001F, 0xFFFFFF, 0xFFFF},
      {0xF800, 0x07E0, 0x001F, 0x808080, (0x10u << 11) | (0x20u << 5) | 0x10u},
      {0x7C00, 0x03E0, 0x001F, 0xFF0000, 0x7C00},          // 15 bits
      {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0x563412},  // BGR order
      {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0x123456},
  };
  for (const Case& c : cases) {
    TPixelFormat f = TPixelFormat::FromMasks(32, c.red, c.green, c.blue);
    EXPECT_EQ(ConvertColor(f, c.rgb), c.expected) << std::hex << c.rgb;
  }
}

TEST(PresentTest, PresentsEveryDepthAndRefusesOthers) {
  Ref<TSurface> s = MakeSurface(2, 2, false);
  s->SetPixel(0, 0, 0xFF123456);
  s->SetPixel(1, 1, 0xFFFFFFFF);

  std::vector<uint8_t> bytes(64, 0xEE);
  // The pitch is 16 bytes against 2 × 4 = 8 bytes of pixels, so bytes 8 to 15 of each row are
  // padding.
  TBackBuffer b{bytes.data(), 16, 2, 2, 32, 0xFF0000, 0xFF00, 0xFF};
  ASSERT_TRUE(PresentSurface(*s, b));
  uint32_t px;
  std::memcpy(&px, bytes.data(), 4);
  EXPECT_EQ(px & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(bytes[8], 0xEE);  // the pitch's padding is left alone

  std::fill(bytes.begin(), bytes.end(), 0);
  b = {bytes.data(), 8, 2, 2, 24, 0xFF0000, 0xFF00, 0xFF};
  ASSERT_TRUE(PresentSurface(*s, b));
  // At 24 bits each pixel's bytes start with blue, so 0x123456 lands as 56 34 12. Pixel (1,1)
  // starts at row 1, byte 8, plus one 3-byte pixel.
  EXPECT_EQ(bytes[0], 0x56);
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[8 + 3], 0xFF);

  b = {bytes.data(), 4, 2, 2, 16, 0xF800, 0x07E0, 0x001F};
  ASSERT_TRUE(PresentSurface(*s, b));
  uint16_t p16;
  // With a 4-byte pitch, pixel (1,1) sits at 4 + 2, and white fills every bit of 5-6-5.
  std::memcpy(&p16, bytes.data() + 4 + 2, 2);
  EXPECT_EQ(p16, 0xFFFF);

  b.bitsPerPixel = 8;
  EXPECT_FALSE(PresentSurface(*s, b));
  // A width of 1 is less than the surface's 2.
  b = {bytes.data(), 16, 1, 2, 32, 0xFF0000, 0xFF00, 0xFF};
  EXPECT_FALSE(PresentSurface(*s, b));  // smaller than the surface
}

// A frame that changed in two places converts those places only; rectangles reaching past the
// surface are clipped and one wholly outside does nothing.
TEST(PresentTest, PresentsOnlyTheRectanglesGiven) {
  Ref<TSurface> s = MakeSurface(4, 3, false);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) s->SetPixel(x, y, 0xFF000000u | uint32_t(y * 4 + x + 1));
  for (int depth : {32, 24, 16}) {
    SCOPED_TRACE(depth);
    const int bytes = depth / 8;
    std::vector<uint8_t> back(size_t(4 * bytes) * 3, 0xEE);
    const TBackBuffer b{back.data(), 4 * bytes, 4, 3, depth, 0xFF0000, 0xFF00, 0xFF};
    // Rectangles are left, top, right, bottom, with right and bottom exclusive: {1,0,2,1} covers
    // pixel (1,0) alone, and {2,2,9,9} is clipped to x 2 and 3 of row 2.
    const TRect rects[] = {{1, 0, 2, 1}, {2, 2, 9, 9}, {-5, -5, -1, -1}};
    ASSERT_TRUE(PresentSurface(*s, b, rects));
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        const bool drawn = (x == 1 && y == 0) || (x >= 2 && y == 2);
        const uint8_t first = back[size_t(y * 4 * bytes + x * bytes)];
        if (!drawn) {
          EXPECT_EQ(first, 0xEE) << x << "," << y;
        } else if (depth != 16) {
          EXPECT_EQ(first, uint8_t(y * 4 + x + 1)) << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace lumessa
