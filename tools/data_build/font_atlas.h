// Bitmap fonts for the game's text widgets: every glyph of a face rendered with FreeType,
// dressed (gradient fill, outline, soft shadow) and packed into one atlas with straight alpha.
//
// The text widget draws a glyph's whole cell at the pen position and, on a single line,
// advances by the cell's width; in multi-line text it adds the cell's "wleft" before and
// "wright" after. So every cell has the height of the line (the baseline at the same row in
// each) and holds the ink with its outline and shadow; it is as wide as the pen advance or the
// ink, whichever is wider, so a single line is spaced like the face itself (outlined letters
// touch at their outlines). "wleft" is where the cell starts relative to the pen, and
// width + wleft + wright is the face's advance, which multi-line text keeps exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recipe.h"

namespace lumessa::datatool {

struct TFaceStyle {
  std::string fontFile;  // a TrueType file
  double size = 16;      // pixels per em
  double oblique = 0;    // horizontal shear (0.2 slants like an italic)
  TColor fillTop, fillBottom;
  double outline = 0;  // pixels
  TColor outlineColor;
  double shadowX = 0, shadowY = 0, shadowBlur = 0;  // pixels
  TColor shadowColor;
  int tracking = 0;  // pixels added to every advance
  std::vector<uint32_t> codePoints;
  std::vector<uint32_t> requiredCodePoints;  // missing glyphs among these are an error
};

struct TGlyphCell {
  uint32_t code = 0;
  int left = 0, top = 0, width = 0, height = 0;  // in the atlas
  int wleft = 0, wright = 0;
};

struct TFontAtlas {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // straight alpha
  std::vector<TGlyphCell> cells;
  std::vector<uint32_t> missing;  // asked for, but the face has no glyph
};

// Throws TSourceError when the face cannot be loaded.
TFontAtlas RenderFontAtlas(const TFaceStyle& style);

// The named character sets a recipe may ask for: "ascii", "latin1", "typographic" (the marks of
// the Windows Western code page beyond Latin-1: dashes, quotes, ellipsis, euro, trade mark...)
// and "symbols" (hearts, stars, notes, check mark); false for an unknown name.
bool AddCharacterSet(std::string_view name, std::vector<uint32_t>& out);

}  // namespace lumessa::datatool
