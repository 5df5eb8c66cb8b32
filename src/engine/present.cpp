/*
 * Copies pixels from a surface whose rows hold 0x00RRGGBB words into a display back buffer of 32,
 * 24 or 16 bits per pixel. PresentSurface builds a TPixelFormat from the buffer's red, green and
 * blue masks, clips each rectangle to the surface and converts it row by row. When the masks put
 * 8-bit channels at 16, 8 and 0, pixels go across unchanged. Otherwise each channel is cut to its
 * mask width and shifted into place.
 */
#include "engine/present.h"

#include <algorithm>
#include <cstring>

namespace lumessa {

namespace {

// Finds the field's lowest and highest set bits. For example, 0xF800 gives low 11 and high 15, so
// shift 11 and bits 5. A zero mask keeps the defaults of shift 255 and bits 0, which makes Place
// write nothing for that channel.
TPixelFormat::Channel ChannelOf(uint32_t mask) {
  TPixelFormat::Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  int low = __builtin_ctz(mask);
  int high = 31 - __builtin_clz(mask);
  c.shift = uint8_t(low);
  c.bits = uint8_t(high - low + 1);
  return c;
}

// One channel value (0..255) reduced to the channel's width and moved to its place.
inline uint32_t Place(uint32_t value, const TPixelFormat::Channel& c) {
  if (c.bits == 0) return 0;
  // Narrow fields keep the top bits of the byte: 0xFF into a 5-bit field at 11 gives 0x1F << 11 =
  // 0xF800. Fields of 8 bits or more take the byte as it is.
  uint32_t v = c.bits >= 8 ? value : value >> (8 - c.bits);
  return v << c.shift;
}

inline uint32_t Convert(const TPixelFormat& f, uint32_t rgb) {
  return Place(rgb >> 16 & 0xFF, f.red) | Place(rgb >> 8 & 0xFF, f.green) |
         Place(rgb & 0xFF, f.blue);
}

}  // namespace

TPixelFormat TPixelFormat::FromMasks(int bitsPerPixel, uint32_t red, uint32_t green,
                                     uint32_t blue) {
  TPixelFormat f;
  f.bitsPerPixel = bitsPerPixel;
  f.red = ChannelOf(red);
  f.green = ChannelOf(green);
  f.blue = ChannelOf(blue);
  return f;
}

bool TPixelFormat::IsStandard() const {
  return red.shift == 16 && green.shift == 8 && blue.shift == 0 && red.bits == 8 &&
         green.bits == 8 && blue.bits == 8;
}

uint32_t ConvertColor(const TPixelFormat& format, uint32_t rgb) {
  return Convert(format, rgb);
}

bool PresentSurface(const ISurface& surface, const TBackBuffer& buffer) {
  const TRect whole{0, 0, surface.GetWidth(), surface.GetHeight()};
  return PresentSurface(surface, buffer, std::span<const TRect>(&whole, 1));
}

bool PresentSurface(const ISurface& surface, const TBackBuffer& buffer,
                    std::span<const TRect> rects) {
  const int w = surface.GetWidth();
  const int h = surface.GetHeight();
  // The buffer must cover the whole surface, so clipped rectangles never need a second check
  // against the buffer.
  if (!buffer.bits || buffer.width < w || buffer.height < h) return false;
  if (buffer.bitsPerPixel != 32 && buffer.bitsPerPixel != 24 && buffer.bitsPerPixel != 16)
    return false;
  const TPixelFormat f = TPixelFormat::FromMasks(buffer.bitsPerPixel, buffer.redMask,
                                                 buffer.greenMask, buffer.blueMask);
  // The format is worked out once per call, not once per pixel.
  const bool standard = f.IsStandard();
  for (const TRect& r : rects) {
    const int left = std::max(r.left, 0);
    const int right = std::min(r.right, w);
    if (left >= right) continue;
    const int n = right - left;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y) {
      const uint32_t* src = surface.GetRow(y) + left;
      uint8_t* dst = buffer.bits + size_t(y) * size_t(buffer.pitch);
      switch (buffer.bitsPerPixel) {
        case 32:
          if (standard) {
            // In the standard layout a surface word is already a display word, so the whole
            // clipped span goes across in one copy, top byte included.
            std::memcpy(dst + size_t(left) * 4, src, size_t(n) * 4);
          } else {
            auto* d = reinterpret_cast<uint32_t*>(dst) + left;
            for (int x = 0; x < n; ++x) d[x] = Convert(f, src[x]);
          }
          break;
        case 24:
          for (int x = 0; x < n; ++x) {
            const uint32_t v = standard ? src[x] : Convert(f, src[x]);
            // Each pixel is stored as three bytes, low byte first: blue, green, then red in the
            // standard layout.
            uint8_t* d = dst + size_t(left + x) * 3;
            d[0] = uint8_t(v);
            d[1] = uint8_t(v >> 8);
            d[2] = uint8_t(v >> 16);
          }
          break;
        default: {
          auto* d = reinterpret_cast<uint16_t*>(dst) + left;
          for (int x = 0; x < n; ++x) d[x] = uint16_t(Convert(f, src[x]));
          break;
        }
      }
    }
  }
  return true;
}

}  // namespace lumessa
