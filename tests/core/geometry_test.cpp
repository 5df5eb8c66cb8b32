// Rectangle arithmetic on any 32-bit input: results saturate at the ends of int instead of
// overflowing (a damaged glyph file can ask for a height of 2147483647).
#include "core/geometry.h"

#include <gtest/gtest.h>

#include <climits>

namespace lumessa {
namespace {

TEST(GeometryTest, SizesAndMovesSaturateInsteadOfOverflowing) {
  struct TCase {
    const char* name;
    TRect rect;
    int width, height;
  } const sizes[] = {
      {"ordinary", {10, 20, 30, 60}, 20, 40},
      {"inverted", {30, 60, 10, 20}, -20, -40},
      {"whole range", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, INT_MAX, INT_MAX},
      {"whole range inverted", {INT_MAX, INT_MAX, INT_MIN, INT_MIN}, INT_MIN, INT_MIN},
      {"from zero to the end", {0, 0, INT_MAX, INT_MAX}, INT_MAX, INT_MAX},
  };
  for (const TCase& c : sizes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rect.Width(), c.width);
    EXPECT_EQ(c.rect.Height(), c.height);
  }

  EXPECT_EQ(RectOfSize(5, 6, 10, 20), (TRect{5, 6, 15, 26}));
  EXPECT_EQ(RectOfSize(10, 10, INT_MAX, INT_MAX), (TRect{10, 10, INT_MAX, INT_MAX}));
  EXPECT_EQ(RectOfSize(-10, -10, INT_MIN, INT_MIN), (TRect{-10, -10, INT_MIN, INT_MIN}));
  EXPECT_TRUE(RectOfSize(INT_MAX, 0, 1, 1).IsEmpty());  // nothing fits past the end

  const TRect r{-100, -100, 100, 100};
  EXPECT_EQ(r.Offset(5, -5), (TRect{-95, -105, 105, 95}));
  EXPECT_EQ(r.Offset(INT_MAX, INT_MIN), (TRect{INT_MAX - 100, INT_MIN, INT_MAX, INT_MIN + 100}));
  EXPECT_EQ(r.Offset(INT_MIN, INT_MAX), (TRect{INT_MIN, INT_MAX - 100, INT_MIN + 100, INT_MAX}));
  const TRect huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  EXPECT_EQ(huge.Offset(1, -1), (TRect{INT_MIN + 1, INT_MIN, INT_MAX, INT_MAX - 1}));
  EXPECT_TRUE(huge.Contains({0, 0}));
  EXPECT_EQ(huge.Intersect(r), r);
}

}  // namespace
}  // namespace lumessa
