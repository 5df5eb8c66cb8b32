/*
 * Reads two PNG files into 8-bit RGBA buffers through libpng's simplified API and compares them
 * pixel by pixel. Pictures of different sizes are reported without comparing any pixels. Otherwise
 * it counts every pixel whose four bytes differ and grows a box around them, with right and bottom
 * one past the last differing column and row.
 */
#include "png_compare.h"

#include <png.h>

#include <algorithm>
#include <vector>

#include "recipe.h"

namespace lumessa::datatool {

namespace {

struct TPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

TPicture ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw TSourceError(path + ": not a readable PNG (" + image.message + ")");
  image.format = PNG_FORMAT_RGBA;
  TPicture p;
  p.width = int(image.width);
  p.height = int(image.height);
  // With the format set to RGBA, this is width * height * 4 bytes, so the read below uses the
  // default row stride (0).
  p.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    throw TSourceError(path + ": not a readable PNG (" + image.message + ")");
  }
  return p;
}

}  // namespace

TPngDifference ComparePngs(const std::string& a, const std::string& b) {
  const TPicture pa = ReadPng(a), pb = ReadPng(b);
  TPngDifference d;
  if (pa.width != pb.width || pa.height != pb.height) {
    d.sameSize = false;
    return d;
  }
  for (int y = 0; y < pa.height; ++y)
    for (int x = 0; x < pa.width; ++x) {
      // Both buffers hold tightly packed rows of 4 bytes per pixel, so one index serves both
      // pictures.
      const size_t i = (size_t(y) * size_t(pa.width) + size_t(x)) * 4;
      if (std::equal(&pa.rgba[i], &pa.rgba[i] + 4, &pb.rgba[i])) continue;
      // The first difference (pixels still 0) sets the box outright, so the zero defaults never
      // widen it. For example, differences at (3,5) and (7,2) give left 3, top 2, right 8, bottom
      // 6.
      d.left = d.pixels ? std::min(d.left, x) : x;
      d.top = d.pixels ? std::min(d.top, y) : y;
      d.right = d.pixels ? std::max(d.right, x + 1) : x + 1;
      d.bottom = d.pixels ? std::max(d.bottom, y + 1) : y + 1;
      ++d.pixels;
    }
  return d;
}

}  // namespace lumessa::datatool
