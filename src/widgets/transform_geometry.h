// Small geometry shared by the transform widgets' sources: fractions, truncation into the
// coordinate range, turning as the surface turns, and the picture size limits.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/surface.h"
#include "widgets/abstract_widget.h"
#include "widgets/transform_widgets.h"

namespace lumessa {

// The part after the decimal point, with the sign of v.
inline double Frac(double v) {
  return v - std::trunc(v);
}

// v truncated toward zero, within +-kMaxCoord (NaN is 0).
inline int TruncCoord(double v) {
  return int(ClampAnchor(std::trunc(v)));
}

// trunc(size * |zoom|) + 1, within 0..kMaxCoord.
inline int ScaledSize(double size, double zoom) {
  const double scaled = std::trunc(size * std::fabs(zoom)) + 1;
  return scaled >= kMaxCoord ? kMaxCoord : scaled > 0 ? int(scaled) : 0;
}

// Whether a picture of that size may be allocated (the surface refuses larger ones).
inline bool PictureSizeAllowed(int width, int height) {
  return width <= TSurface::kMaxSide && height <= TSurface::kMaxSide &&
         int64_t(width) * height <= TSurface::kMaxPixels;
}

struct TVector {
  double x = 0;
  double y = 0;
};

// (x cos a - y sin a, x sin a + y cos a) for a in degrees, with the sines taken exactly as the
// surface's turning draw takes them (exact at quarter turns), so that hit testing maps a point
// back just as the drawing sampled it.
inline TVector Turn(TVector v, double angle) {
  double turn = std::fmod(angle, 360.0);
  if (turn < 0) turn += 360.0;
  double c, s;
  if (turn == 0 || turn == 90 || turn == 180 || turn == 270) {
    c = turn == 0 ? 1 : turn == 180 ? -1 : 0;
    s = turn == 90 ? 1 : turn == 270 ? -1 : 0;
  } else {
    c = std::cos(turn * std::numbers::pi / 180);
    s = std::sin(turn * std::numbers::pi / 180);
  }
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Draws the image scaled and placed by the two axis maps: resampled at the fractional position
// when the scale is 1 (bilinear, as a sub-pixel move), else scaled (bilinear when filtered).
inline void DrawPlaced(ISurface& surface, const ISurface& image, const TAxisMap& x,
                       const TAxisMap& y, bool filter) {
  if (x.scale == 1 && y.scale == 1)
    surface.DrawAt(&image, -x.origin, -y.origin);
  else
    surface.DrawScaled(&image, filter, x.origin, y.origin, x.scale, y.scale);
}

}  // namespace lumessa
