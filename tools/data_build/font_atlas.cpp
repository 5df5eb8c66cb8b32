#include "font_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumessa::datatool {

namespace {

// A coverage mask placed relative to the pen: x to the right, y down from the baseline.
struct TMask {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<float> a;

  bool Empty() const { return width <= 0 || height <= 0; }
  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
  float At(int x, int y) const {
    x -= left;
    y -= top;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return a[size_t(y) * size_t(width) + size_t(x)];
  }
};

struct TFreeType {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Stroker stroker = nullptr;
  ~TFreeType() {
    if (stroker) FT_Stroker_Done(stroker);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

struct TGlyphDeleter {
  void operator()(FT_Glyph g) const { FT_Done_Glyph(g); }
};
using TGlyphPtr = std::unique_ptr<std::remove_pointer_t<FT_Glyph>, TGlyphDeleter>;

// Renders a copy of the glyph (stroked when a stroker is given) to a coverage mask.
TMask Render(FT_Glyph source, FT_Stroker stroker) {
  FT_Glyph copy = nullptr;
  if (FT_Glyph_Copy(source, &copy) != 0) return {};
  TGlyphPtr owner(copy);
  if (stroker && FT_Glyph_Stroke(&copy, stroker, 1) != 0) return {};
  owner.release();
  owner.reset(copy);
  if (FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) return {};
  owner.release();
  owner.reset(copy);
  auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(copy);
  TMask m;
  m.left = bitmap->left;
  m.top = -bitmap->top;
  m.width = int(bitmap->bitmap.width);
  m.height = int(bitmap->bitmap.rows);
  m.a.resize(size_t(std::max(m.width, 0)) * size_t(std::max(m.height, 0)));
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      m.a[size_t(y) * size_t(m.width) + size_t(x)] =
          bitmap->bitmap.buffer[y * bitmap->bitmap.pitch + x] / 255.0f;
  return m;
}

struct TBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

// The part of a mask that counts as ink: rows with any pixel that would show in the atlas,
// columns with a pixel of at least a quarter coverage. On a single line cells cannot overlap,
// so the faint anti-aliased fringe at a letter's sides gives way (it is left out of the cell)
// rather than push the letters apart.
TBox InkBox(const TMask& m) {
  constexpr float kVisible = 0.5f / 255.0f;
  constexpr float kSolid = 0.25f;
  TBox box{m.Right(), m.Bottom(), m.left, m.top};
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      const float a = m.a[size_t(y) * size_t(m.width) + size_t(x)];
      if (a >= kVisible) {
        box.top = std::min(box.top, m.top + y);
        box.bottom = std::max(box.bottom, m.top + y + 1);
      }
      if (a >= kSolid) {
        box.left = std::min(box.left, m.left + x);
        box.right = std::max(box.right, m.left + x + 1);
      }
    }
  return box;
}

// The union of two masks, pixel by pixel the larger coverage.
TMask Max(const TMask& a, const TMask& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  TMask m;
  m.left = std::min(a.left, b.left);
  m.top = std::min(a.top, b.top);
  m.width = std::max(a.Right(), b.Right()) - m.left;
  m.height = std::max(a.Bottom(), b.Bottom()) - m.top;
  m.a.resize(size_t(m.width) * size_t(m.height));
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      m.a[size_t(y) * size_t(m.width) + size_t(x)] =
          std::max(a.At(x + m.left, y + m.top), b.At(x + m.left, y + m.top));
  return m;
}

// A Gaussian blur with the given radius (sigma = radius / 2); the mask grows by the radius.
TMask Blur(const TMask& in, double radius) {
  const int r = int(std::ceil(radius));
  if (in.Empty() || r <= 0) return in;
  const double sigma = std::max(radius / 2.0, 0.5);
  std::vector<float> kernel(size_t(2 * r + 1));
  float sum = 0;
  for (int i = -r; i <= r; ++i)
    sum += kernel[size_t(i + r)] = float(std::exp(-i * i / (2 * sigma * sigma)));
  for (float& k : kernel) k /= sum;
  TMask m;
  m.left = in.left - r;
  m.top = in.top - r;
  m.width = in.width + 2 * r;
  m.height = in.height + 2 * r;
  std::vector<float> rows(size_t(m.width) * size_t(m.height));
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      float v = 0;
      for (int i = -r; i <= r; ++i) v += kernel[size_t(i + r)] * in.At(m.left + x + i, m.top + y);
      rows[size_t(y) * size_t(m.width) + size_t(x)] = v;
    }
  m.a.resize(rows.size());
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      float v = 0;
      for (int i = -r; i <= r; ++i) {
        int yy = y + i;
        if (yy >= 0 && yy < m.height)
          v += kernel[size_t(i + r)] * rows[size_t(yy) * size_t(m.width) + size_t(x)];
      }
      m.a[size_t(y) * size_t(m.width) + size_t(x)] = v;
    }
  return m;
}

struct TGlyph {
  uint32_t code = 0;
  int advance = 0;
  TMask fill, body, shadow;  // body: fill and outline; shadow: the body offset and blurred
  int inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0;
  bool hasInk = false;
};

// Premultiplied colour, composited "over".
struct TPixel {
  float r = 0, g = 0, b = 0, a = 0;
  void Over(const TColor& c, float coverage) {
    const float sa = float(c.a) * coverage;
    if (sa <= 0) return;
    r = float(c.r) * sa + r * (1 - sa);
    g = float(c.g) * sa + g * (1 - sa);
    b = float(c.b) * sa + b * (1 - sa);
    a = sa + a * (1 - sa);
  }
};

// A cell's columns relative to the pen. On a single line the widget advances by the cell's
// width, and cells cannot overlap there, so the cell is as wide as the advance or as the ink,
// whichever is wider: a plain face keeps its own spacing, an outlined one gets letters whose
// outlines just touch. The cell starts at the pen unless the ink needs it elsewhere.
struct TSpan {
  int left = 0, width = 1;
};

TSpan CellSpan(const TGlyph& g) {
  if (!g.hasInk) return {0, std::max(g.advance, 1)};
  const int inkWidth = g.inkRight - g.inkLeft;
  if (inkWidth >= g.advance) return {g.inkLeft, std::max(inkWidth, 1)};
  // Narrower ink than the advance: the pen's own box, moved just enough to hold the ink.
  int left = std::min(0, g.inkLeft);
  if (left + g.advance < g.inkRight) left = g.inkRight - g.advance;
  return {left, g.advance};
}

uint8_t ToByte(float v) {
  return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

bool AddCharacterSet(std::string_view name, std::vector<uint32_t>& out) {
  if (name == "ascii") {
    for (uint32_t c = 32; c < 127; ++c) out.push_back(c);
  } else if (name == "latin1") {
    for (uint32_t c = 160; c < 256; ++c) out.push_back(c);
  } else if (name == "typographic") {
    for (uint32_t c :
         {0x0152u, 0x0153u, 0x0160u, 0x0161u, 0x0178u, 0x017Du, 0x017Eu, 0x0192u, 0x02C6u,
          0x02DCu, 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Au, 0x201Cu, 0x201Du, 0x201Eu,
          0x2020u, 0x2021u, 0x2022u, 0x2026u, 0x2030u, 0x2039u, 0x203Au, 0x20ACu, 0x2122u})
      out.push_back(c);
  } else if (name == "symbols") {
    for (uint32_t c : {0x2605u, 0x2606u, 0x2665u, 0x266Au, 0x2713u}) out.push_back(c);
  } else {
    return false;
  }
  return true;
}

TFontAtlas RenderFontAtlas(const TFaceStyle& style) {
  TFreeType ft;
  if (FT_Init_FreeType(&ft.library) != 0) throw TSourceError("FreeType does not start");
  if (FT_New_Face(ft.library, style.fontFile.c_str(), 0, &ft.face) != 0)
    throw TSourceError(style.fontFile + ": not a font FreeType can read");
  if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(std::lround(style.size))) != 0)
    throw TSourceError(style.fontFile + ": cannot be set to " + std::to_string(style.size) + " px");
  if (style.oblique != 0) {
    FT_Matrix shear = {0x10000, FT_Fixed(std::lround(style.oblique * 0x10000)), 0, 0x10000};
    FT_Set_Transform(ft.face, &shear, nullptr);
  }
  if (style.outline > 0) {
    FT_Stroker_New(ft.library, &ft.stroker);
    FT_Stroker_Set(ft.stroker, FT_Fixed(std::lround(style.outline * 64)), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
  }
  const int ascender = int(std::ceil(ft.face->size->metrics.ascender / 64.0));
  const int descender = int(std::ceil(-ft.face->size->metrics.descender / 64.0));

  TFontAtlas atlas;
  std::vector<TGlyph> glyphs;
  int top = -ascender, bottom = descender;
  for (uint32_t code : style.codePoints) {
    FT_UInt index = FT_Get_Char_Index(ft.face, code);
    if (index == 0 ||
        FT_Load_Glyph(ft.face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) {
      atlas.missing.push_back(code);
      continue;
    }
    TGlyph g;
    g.code = code;
    g.advance = int(std::lround(ft.face->glyph->advance.x / 64.0)) + style.tracking;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(ft.face->glyph, &glyph) != 0) {
      atlas.missing.push_back(code);
      continue;
    }
    TGlyphPtr owner(glyph);
    g.fill = Render(glyph, nullptr);
    g.body = ft.stroker ? Max(g.fill, Render(glyph, ft.stroker)) : g.fill;
    if (!g.body.Empty() && style.shadowColor.a > 0) {
      g.shadow = Blur(g.body, style.shadowBlur);
      g.shadow.left += int(std::lround(style.shadowX));
      g.shadow.top += int(std::lround(style.shadowY));
    }
    for (const TMask* m : {&g.body, &g.shadow}) {
      // The bitmap's box follows the outline's control points, which stand off the ink of
      // curved and stroked shapes; only pixels that show count.
      const TBox ink = InkBox(*m);
      if (ink.Empty()) continue;
      g.inkLeft = g.hasInk ? std::min(g.inkLeft, ink.left) : ink.left;
      g.inkTop = g.hasInk ? std::min(g.inkTop, ink.top) : ink.top;
      g.inkRight = g.hasInk ? std::max(g.inkRight, ink.right) : ink.right;
      g.inkBottom = g.hasInk ? std::max(g.inkBottom, ink.bottom) : ink.bottom;
      g.hasInk = true;
    }
    if (g.hasInk) {
      top = std::min(top, g.inkTop);
      bottom = std::max(bottom, g.inkBottom);
    }
    glyphs.push_back(std::move(g));
  }

  // Every cell is one line high, with the baseline on the same row.
  const int cellHeight = bottom - top;
  const int baseline = -top;
  const int gradientTop = baseline - ascender;
  const float gradientSpan = float(std::max(ascender + descender, 1));
  int totalWidth = 0;
  for (const TGlyph& g : glyphs) totalWidth += CellSpan(g).width + 1;
  atlas.width = totalWidth * (cellHeight + 1) > 512 * 512 ? 1024 : 512;
  int x = 0, y = 0;
  for (const TGlyph& g : glyphs) {
    TGlyphCell cell;
    cell.code = g.code;
    const TSpan span = CellSpan(g);
    cell.width = std::min(span.width, atlas.width);
    cell.height = cellHeight;
    cell.wleft = span.left;
    cell.wright = g.advance - (span.left + span.width);
    if (x + cell.width > atlas.width) {
      x = 0;
      y += cellHeight + 1;
    }
    cell.left = x;
    cell.top = y;
    x += cell.width + 1;
    atlas.cells.push_back(cell);
  }
  atlas.height = std::max(y + cellHeight, 1);
  std::vector<TPixel> canvas(size_t(atlas.width) * size_t(atlas.height));

  for (size_t i = 0; i < glyphs.size(); ++i) {
    const TGlyph& g = glyphs[i];
    const TGlyphCell& cell = atlas.cells[i];
    const int penX = cell.left - cell.wleft;  // the pen origin inside the atlas
    for (int cy = 0; cy < cell.height; ++cy) {
      const int py = cy - baseline;  // relative to the baseline
      const float t = std::clamp((float(cy) - float(gradientTop)) / gradientSpan, 0.0f, 1.0f);
      const TColor fill{style.fillTop.r + (style.fillBottom.r - style.fillTop.r) * t,
                        style.fillTop.g + (style.fillBottom.g - style.fillTop.g) * t,
                        style.fillTop.b + (style.fillBottom.b - style.fillTop.b) * t,
                        style.fillTop.a + (style.fillBottom.a - style.fillTop.a) * t};
      for (int cx = 0; cx < cell.width; ++cx) {
        const int px = cell.left + cx - penX;
        TPixel& p = canvas[size_t(cell.top + cy) * size_t(atlas.width) + size_t(cell.left + cx)];
        p.Over(style.shadowColor, g.shadow.At(px, py));
        if (ft.stroker) p.Over(style.outlineColor, g.body.At(px, py));
        p.Over(fill, g.fill.At(px, py));
      }
    }
  }

  atlas.rgba.resize(canvas.size() * 4);
  for (size_t i = 0; i < canvas.size(); ++i) {
    const TPixel& p = canvas[i];
    const float inv = p.a > 0 ? 1 / p.a : 0;
    atlas.rgba[i * 4 + 0] = ToByte(p.r * inv);
    atlas.rgba[i * 4 + 1] = ToByte(p.g * inv);
    atlas.rgba[i * 4 + 2] = ToByte(p.b * inv);
    atlas.rgba[i * 4 + 3] = ToByte(p.a);
  }
  return atlas;
}

}  // namespace lumessa::datatool
