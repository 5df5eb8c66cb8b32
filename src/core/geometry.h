// Points and rectangles. Rectangles are (left, top, right, bottom), right and bottom exclusive.
// Sizes and moves are computed wide and saturate at the ends of int, so any 32-bit input (a
// damaged data file) gives a defined answer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace lumessa {

// v clamped to the range of int.
constexpr int SaturateToInt(int64_t v) {
  return int(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

struct TPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return SaturateToInt(int64_t(right) - left); }
  int Height() const { return SaturateToInt(int64_t(bottom) - top); }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(TPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // A non-empty intersection; rectangles that only touch do not overlap.
  bool Overlaps(const TRect& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  TRect Intersect(const TRect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  }
  // Bounding box of both.
  TRect Union(const TRect& o) const {
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
  TRect Offset(int dx, int dy) const {
    return {SaturateToInt(int64_t(left) + dx), SaturateToInt(int64_t(top) + dy),
            SaturateToInt(int64_t(right) + dx), SaturateToInt(int64_t(bottom) + dy)};
  }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect RectOfSize(int x, int y, int width, int height) {
  return {x, y, SaturateToInt(int64_t(x) + width), SaturateToInt(int64_t(y) + height)};
}

}  // namespace lumessa
