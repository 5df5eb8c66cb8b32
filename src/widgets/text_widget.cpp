/*
 * Lays out a UTF-16 text with a font resource and draws it from a cached surface. Setters that
 * change the text, size, alignment or wrapping call Layout. Layout builds one TSymbolInfo per code
 * unit from the font's glyphs, places them on one cut line or on wrapped lines, and unions the
 * placed rectangles into textBounds_. Any SetChanged(true) marks the cache dirty, and Draw then
 * rebuilds cache_ through RenderCache before copying or colour-filling the text box onto the
 * target. GetCharRect gives a placed character's rectangle by 1-based position.
 */
#include "widgets/text_widget.h"

#include <algorithm>
#include <cstdint>

#include "persistence/key_reader.h"
#include "persistence/languages.h"
#include "persistence/text_encoding.h"

namespace lumessa {

namespace {

// The UTF-8 bytes of one code unit, for the font's symbol lookup; empty for a surrogate (such
// characters have no glyph).
std::string_view EncodeUnit(char16_t c, char (&buffer)[4]) {
  // For example, U+00E9 gives 0xC3 0xA9 and U+2026 gives 0xE2 0x80 0xA6. The bytes live in the
  // caller's buffer, so the view is valid only while that buffer lives.
  if (c < 0x80) {
    buffer[0] = char(c);
    return {buffer, 1};
  }
  if (c < 0x800) {
    buffer[0] = char(0xC0 | (c >> 6));
    buffer[1] = char(0x80 | (c & 0x3F));
    return {buffer, 2};
  }
  if (c >= 0xD800 && c <= 0xDFFF) return {};
  buffer[0] = char(0xE0 | (c >> 12));
  buffer[1] = char(0x80 | ((c >> 6) & 0x3F));
  buffer[2] = char(0x80 | (c & 0x3F));
  return {buffer, 3};
}

// Layout sums run in 64 bits (widths and heights come from data); rectangles hold ints.
int ToCoord(int64_t v) {
  return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

TRect RectAt(int64_t left, int64_t top, int width, int height) {
  // Sums of ints fit in 64 bits; the clamp only pins results outside the int range. For example, a
  // left of INT32_MAX - 5 with width 10 gets a right of INT32_MAX.
  return {ToCoord(left), ToCoord(top), ToCoord(left + width), ToCoord(top + height)};
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate followed by a low one makes one code point: 0xD83D 0xDE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner is written as U+FFFD.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Storage and properties

namespace {

std::string ChoiceWord(std::string_view choices, int index) {
  // Words are the pieces after each '/', up to the next '/' or the end, so text before the first
  // '/' is not a word. With "/a/b", index 1 gives "b", and an index past the end or below 0 gives
  // an empty string.
  for (size_t pos = choices.find('/'); pos != std::string_view::npos; --index) {
    size_t next = choices.find('/', pos + 1);
    if (index == 0) return std::string(choices.substr(pos + 1, next - pos - 1));
    pos = next;
  }
  return {};
}

// The reverse of ChoiceWord; an unknown word returns current, so the setter it feeds sees no
// change.
int ChoiceIndex(std::string_view choices, std::string_view word, int current) {
  int index = 0;
  for (size_t pos = choices.find('/'); pos != std::string_view::npos; ++index) {
    size_t next = choices.find('/', pos + 1);
    if (choices.substr(pos + 1, next - pos - 1) == word) return index;
    pos = next;
  }
  return current;
}

}  // namespace

// The alignments are properties by name as the words of their lists; "text_utf8" is "text".
const TPropertyTable& TTextWidget::Properties() const {
  using W = TTextWidget;
  using P = TPropertyDef<W>;
  static const TPropertyTable table(
      TImageWidget::Properties(),
      {
          P::Custom(
              "text",
              [](W& w, TKeyReader& keys) {
                // Loading keeps the raw text for saving and the expanded text for display, and
                // sets both directly without a new layout.
                w.rawText_ = keys.String("text");
                w.text_ = Utf8ToUtf16(ExpandText(w.rawText_));
              },
              [](W& w, const Ref<IHierStorage>& storage) {
                WriteString(storage, "text", !w.rawText_.empty(), w.rawText_);
              },
              [](const W& w) { return TVariant(w.GetTextUtf8()); },
              [](W& w, const TVariant& v) { w.SetText(v.ToString()); }),
          P::Property(
              "text_utf8", [](const W& w) { return TVariant(w.GetTextUtf8()); },
              [](W& w, const TVariant& v) { w.SetText(v.ToString()); }),
          P::Int<&W::textLineHeight_>("textlineheight", 0)
              .Clamp(-kMaxCell, kMaxCell)
              .Set<&W::SetTextLineHeight>(),
          P::Bool<&W::useFixedWidth_>("usefixedwidth", false).Set<&W::SetUseFixedWidth>(),
          P::Bool<&W::multiline_>("multiline", false).Set<&W::SetMultiline>(),
          P::Bool<&W::ellipsis_>("ellipsis", false).Set<&W::SetEllipsis>(),
          // A fixed width of 0 turns the fixed width off.
          P::Int<&W::fixedWidth_>("fixedwidth", 0)
              .Clamp(0, kMaxCell)
              .Set<&W::SetFixedWidth>()
              .AfterLoad<[](W& w) {
                // Runs after "fixedwidth" is loaded, so Advance never uses a loaded cell width of
                // 0.
                if (w.fixedWidth_ == 0) w.useFixedWidth_ = false;
              }>(),
          P::Enum<&W::align_>("textalign", kTextAlignChoices, taLeft).NotProperty(),
          P::Enum<&W::vertAlign_>("textvertalign", kTextVertAlignChoices, tvaTop)
              .NotProperty()
              .AfterLoad<[](W& w) { w.cacheDirty_ = true; }>(),
          P::Property(
              "textalign",
              [](const W& w) { return TVariant(ChoiceWord(kTextAlignChoices, w.align_)); },
              [](W& w, const TVariant& v) {
                w.SetTextAlign(ChoiceIndex(kTextAlignChoices, v.ToString(), w.align_));
              }),
          P::Property(
              "textvertalign",
              [](const W& w) { return TVariant(ChoiceWord(kTextVertAlignChoices, w.vertAlign_)); },
              [](W& w, const TVariant& v) {
                w.SetTextVertAlign(ChoiceIndex(kTextVertAlignChoices, v.ToString(), w.vertAlign_));
              }),
      });
  return table;
}

void TTextWidget::SetText(std::string_view utf8) {
  std::u16string text = Utf8ToUtf16(ExpandText(utf8));
  // The raw text is stored even when its expansion is unchanged, so saving follows the new text
  // without a new layout.
  rawText_ = utf8;
  if (text == text_) return;
  text_ = std::move(text);
  Layout();
}

std::string TTextWidget::GetTextUtf8() const {
  return Utf16ToUtf8(text_);
}

void TTextWidget::SetMultiline(bool multiline) {
  if (multiline == multiline_) return;
  multiline_ = multiline;
  Layout();
}

void TTextWidget::SetEllipsis(bool ellipsis) {
  if (ellipsis == ellipsis_) return;
  ellipsis_ = ellipsis;
  Layout();
}

void TTextWidget::SetUseFixedWidth(bool use) {
  if (use == useFixedWidth_) return;
  useFixedWidth_ = use;
  Layout();
}

void TTextWidget::SetFixedWidth(int width) {
  width = std::clamp(width, 0, kMaxCell);
  if (width == fixedWidth_) return;
  fixedWidth_ = width;
  Layout();
}

void TTextWidget::SetTextAlign(int align) {
  if (align == align_) return;
  align_ = align;
  Layout();
}

void TTextWidget::SetTextVertAlign(int align) {
  if (align == vertAlign_) return;
  vertAlign_ = align;
  Layout();
}

void TTextWidget::SetOwner(IWidgetOwner* owner) {
  TImageWidget::SetOwner(owner);
  Layout();
}

void TTextWidget::Refresh() {
  Layout();
  TImageWidget::Refresh();
}

// The layout depends on the widget's size (the cut and the alignment), so a new size lays the
// text out again.
void TTextWidget::SetWidth(int width) {
  if (width == GetWidth()) return;
  TImageWidget::SetWidth(width);
  Layout();
}

void TTextWidget::SetHeight(int height) {
  if (height == GetHeight()) return;
  TImageWidget::SetHeight(height);
  Layout();
}

void TTextWidget::SetChanged(bool changed) {
  // Only a true value dirties the cache, so clearing the changed flag keeps the rendered glyphs.
  if (changed) cacheDirty_ = true;
  TImageWidget::SetChanged(changed);
}

// ---------------------------------------------------------------------------------------------
// Layout

int TTextWidget::Advance(const TSymbolInfo& s, bool proportionalExtras) const {
  // A fixed cell width replaces both the glyph width and the bearings. Single-line layout passes
  // false and measures glyph widths only, while wrapped lines add the bearings.
  if (useFixedWidth_) return fixedWidth_;
  return proportionalExtras ? s.glyphWidth + s.extraBefore + s.extraAfter : s.glyphWidth;
}

void TTextWidget::Layout() {
  // Everything is reset before the font is looked up, so without a font no symbol is present and
  // Draw shows nothing.
  SetChanged(true);
  SetMoved();
  cacheDirty_ = true;
  symbols_.clear();
  textBounds_ = {};
  hasText_ = false;

  Ref<IFontResource> font = Query<IFontResource>(FindResource());
  if (!font) {
    if (!GetResourceName().empty()) LogMissingResource("a font");
    return;
  }
  fontLineHeight_ = font->GetLineHeight();

  ellipsisSymbol_ = {};
  // The ellipsis is used only on a single line, and only when the font has its glyph.
  if (ellipsis_ && !multiline_)
    if (Ref<ISymbol> glyph = font->GetSymbol("\u2026")) {
      ellipsisSymbol_.character = u'\u2026';
      ellipsisSymbol_.present = true;
      ellipsisSymbol_.glyphWidth = glyph->GetWidth();
      ellipsisSymbol_.glyphHeight = glyph->GetHeight();
    }

  symbols_.reserve(text_.size());
  for (size_t i = 0; i < text_.size(); ++i) {
    TSymbolInfo s;
    s.character = text_[i];
    // Positions are 1-based and one per UTF-16 unit, the numbering GetCharRect takes.
    s.position = int(i) + 1;
    char buffer[4];
    std::string_view unit = EncodeUnit(s.character, buffer);
    // A unit without a glyph stays in symbols_ as not present: it takes no space but keeps its
    // slot, so indexes still match text_.
    if (Ref<ISymbol> glyph = unit.empty() ? Ref<ISymbol>() : font->GetSymbol(unit)) {
      s.present = true;
      s.glyphWidth = glyph->GetWidth();
      s.glyphHeight = glyph->GetHeight();
      s.rect = {0, 0, s.glyphWidth, s.glyphHeight};
      s.extraBefore = glyph->GetLeftBearing();
      s.extraAfter = glyph->GetRightBearing();
    }
    symbols_.push_back(s);
  }

  if (multiline_)
    LayoutLines();
  else
    LayoutSingleLine();

  for (const TSymbolInfo& s : symbols_) {
    if (!s.present) continue;
    textBounds_ = hasText_ ? textBounds_.Union(s.rect) : s.rect;
    hasText_ = true;
  }
}

// One line: characters that would end beyond the widget's width are dropped, with all after
// them; with the ellipsis on, the last kept characters give way to "…" where it fits.
void TTextWidget::LayoutSingleLine() {
  const int width = GetWidth();
  const int height = GetHeight();
  int64_t lineWidth = 0;
  int tallest = 0;
  for (size_t i = 0; i < symbols_.size(); ++i) {
    TSymbolInfo& s = symbols_[i];
    if (!s.present) continue;
    const int advance = Advance(s, false);
    // For example, width 100, glyphs of 30 and an ellipsis of 20, text "ABCDE". D would end at
    // 120, so the cut starts at D with 90 used. 90 + 20 is too wide, so C is taken off (60), and
    // 60 + 20 fits. C's slot becomes the ellipsis and D and E are hidden, giving "AB…" at 80 wide.
    if (lineWidth + advance > width) {
      size_t cut = i;
      if (ellipsisSymbol_.present) {
        const int64_t whole = lineWidth;
        const int mark = Advance(ellipsisSymbol_, false);
        while (cut > 0 && lineWidth + mark > width) {
          --cut;
          if (symbols_[cut].present) lineWidth -= Advance(symbols_[cut], false);
        }
        if (lineWidth + mark <= width) {
          // The ellipsis takes the place (and the text position) of the first character cut.
          const int position = symbols_[cut].position;
          symbols_[cut] = ellipsisSymbol_;
          symbols_[cut].position = position;
          lineWidth += mark;
          tallest = std::max(tallest, ellipsisSymbol_.glyphHeight);
          ++cut;
        } else {
          cut = i;  // narrower than the ellipsis itself: cut as without it
          lineWidth = whole;
        }
      }
      for (size_t k = cut; k < symbols_.size(); ++k) symbols_[k].present = false;
      break;
    }
    lineWidth += advance;
    tallest = std::max(tallest, s.glyphHeight);
  }
  // The font's line height wins; a font reporting 0 or less falls back to the tallest glyph kept.
  const int lineHeight = fontLineHeight_ > 0 ? fontLineHeight_ : tallest;
  int64_t x = LineStart(lineWidth);
  // For example, height 50 and line height 20 give a top of 15 for middle and 30 for bottom; a
  // line taller than the widget gets a negative top.
  const int64_t top = vertAlign_ == tvaMiddle   ? (int64_t(height) - lineHeight) / 2
                      : vertAlign_ == tvaBottom ? int64_t(height) - lineHeight
                                                : 0;
  for (TSymbolInfo& s : symbols_) {
    if (!s.present) continue;
    // A glyph is centred in its fixed cell: cell 20 and glyph 12 give an offset of 4.
    const int c = useFixedWidth_ ? (fixedWidth_ - s.glyphWidth) / 2 : 0;
    s.rect = RectAt(x + c, top, s.glyphWidth, s.glyphHeight);
    x += Advance(s, false);
  }
}

// Lines are filled up to the widget's width and broken at a line feed, else before the last
// space (which is dropped), else inside a word too long for a line. Lines that would start
// below the widget are dropped.
void TTextWidget::LayoutLines() {
  const int width = GetWidth();
  const int height = GetHeight();
  // A non-zero "textlineheight" replaces the font's line height as the step between lines, and it
  // may be negative.
  const int step = textLineHeight_ != 0 ? textLineHeight_ : fontLineHeight_;
  const size_t n = symbols_.size();
  int64_t y = 0;
  int64_t lines = 0;
  size_t start = 0;
  while (start < n) {
    // The first line is always placed; a later one only while its top is still inside the widget's
    // height.
    if (lines > 0 && y >= height) {
      for (size_t k = start; k < n; ++k) symbols_[k].present = false;
      break;
    }
    int64_t lineWidth = 0;
    ptrdiff_t lastSpace = -1;
    bool lineFeed = false;
    bool tooWide = false;
    size_t i = start;
    for (; i < n; ++i) {
      TSymbolInfo& s = symbols_[i];
      // Line feeds and spaces are recognised before the glyph check, so they break lines even
      // without a glyph.
      if (s.character == u'\n') {
        lineFeed = true;
        break;
      }
      if (s.character == u' ') lastSpace = ptrdiff_t(i);
      if (!s.present) continue;
      const int advance = Advance(s, true);
      if (lineWidth + advance > width) {
        tooWide = true;
        break;
      }
      lineWidth += advance;
    }
    size_t end = i;
    size_t next = i;
    // For example, width 100, glyphs of 30, a space of 10, text "ab cd". The a, b, space and c
    // fill exactly 100 and d overflows, so the line ends before the space, the space is hidden and
    // the next line starts at c. Without a space the line breaks before the overflowing character.
    if (lineFeed) {
      symbols_[i].present = false;
      next = i + 1;
    } else if (tooWide && lastSpace >= 0) {
      end = size_t(lastSpace);
      next = end + 1;
      symbols_[end].present = false;
    } else if (tooWide && lineWidth == 0) {
      // A character wider than the widget fits on no line: it is dropped, and the line goes on.
      symbols_[i].present = false;
      // The same start is tried again, now with that character hidden.
      continue;
    }
    PlaceLine(start, end, y);
    ++lines;
    y += step;
    start = next;
  }
  if (lines == 0) return;
  // The block counts the full font height for the first line and one step for each other. Font 20,
  // step 24 and three lines give 68, so height 100 with middle alignment moves every line down 16.
  const int64_t block = fontLineHeight_ + (lines - 1) * step;
  const int64_t dy = vertAlign_ == tvaMiddle   ? (height - block) / 2
                     : vertAlign_ == tvaBottom ? height - block
                                               : 0;
  if (dy == 0) return;
  for (TSymbolInfo& s : symbols_)
    if (s.present)
      s.rect = RectAt(s.rect.left, int64_t(s.rect.top) + dy, s.glyphWidth, s.glyphHeight);
}

void TTextWidget::PlaceLine(size_t begin, size_t end, int64_t y) {
  // The line is measured first, with bearings as in the fit check of LayoutLines, so the alignment
  // uses its real width.
  int64_t lineWidth = 0;
  for (size_t k = begin; k < end; ++k)
    if (symbols_[k].present) lineWidth += Advance(symbols_[k], true);
  int64_t x = LineStart(lineWidth);
  for (size_t k = begin; k < end; ++k) {
    TSymbolInfo& s = symbols_[k];
    if (!s.present) continue;
    if (useFixedWidth_) {
      const int c = (fixedWidth_ - s.glyphWidth) / 2;
      s.rect = RectAt(x + c, y, s.glyphWidth, s.glyphHeight);
      x += fixedWidth_;
    } else {
      x += s.extraBefore;
      s.rect = RectAt(x, y, s.glyphWidth, s.glyphHeight);
      x += s.glyphWidth + s.extraAfter;
    }
  }
}

int64_t TTextWidget::LineStart(int64_t lineWidth) const {
  const int64_t width = GetWidth();
  // For example, width 100 and a line of 60 start at 20 when centred and 40 on the right; a line
  // wider than the widget starts left of 0.
  return align_ == taRight ? width - lineWidth : align_ == taCenter ? (width - lineWidth) / 2 : 0;
}

bool TTextWidget::GetCharRect(int position, TRect& rect) const {
  if (position < 1 || position > int(symbols_.size())) return false;
  const TSymbolInfo& s = symbols_[size_t(position - 1)];
  if (!s.present) return false;
  const TPoint anchor = RoundedAnchors();
  // The rectangle is moved from layout coordinates by the rounded anchors. A cut or glyphless
  // character gives false and leaves rect untouched.
  rect = s.rect.Offset(anchor.x, anchor.y);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TTextWidget::RenderCache() {
  // Cleared first, so an early return (no text, no engine, no surface, no font) is not retried
  // until something marks the cache dirty again.
  cacheDirty_ = false;
  if (!hasText_) return;
  const int w = textBounds_.Width();
  const int h = textBounds_.Height();
  if (w <= 0 || h <= 0) return;
  // The cache only grows: an old 100 by 20 and a needed 80 by 40 give 100 by 40. A large enough
  // cache is cleared and reused.
  if (!cache_ || cache_->GetWidth() < w || cache_->GetHeight() < h) {
    Ref<IEngine> engine = ResourceEngine();
    if (!engine) return;
    Ref<ISurface> cache = engine->CreateSurface();
    if (!cache) return;
    cache->SetSize(std::max(w, cache_ ? cache_->GetWidth() : 0),
                   std::max(h, cache_ ? cache_->GetHeight() : 0));
    cache->SetHasAlpha(true);
    cache_ = cache;
  } else {
    cache_->ClearAll();
  }
  Ref<IFontResource> font = Query<IFontResource>(FindResource());
  if (!font) return;
  for (const TSymbolInfo& s : symbols_) {
    if (!s.present) continue;
    char buffer[4];
    std::string_view unit = EncodeUnit(s.character, buffer);
    // The symbol first: a substitute font answers the surface of the font that had it.
    Ref<ISymbol> glyph = font->GetSymbol(unit);
    Ref<ISurface> bits = glyph ? font->GetSurface() : Ref<ISurface>();
    if (!bits) continue;
    const TRect source = glyph->GetRect();
    // Glyphs are drawn relative to the top left of textBounds_, so the cache holds only the text
    // box: a glyph at left 12 with bounds left 5 lands at 7.
    cache_->DrawSurface(bits.get(), source, bmNormal, 255,
                        RectOfSize(s.rect.left - textBounds_.left, s.rect.top - textBounds_.top,
                                   source.Width(), source.Height()));
  }
}

void TTextWidget::Draw(ISurface* surface, int x, int y) {
  if (!surface) return;
  if (cacheDirty_) RenderCache();
  if (!cache_ || !hasText_) return;
  // Only the text box part is copied, since the cache may be larger from an earlier layout.
  const TRect source{0, 0, textBounds_.Width(), textBounds_.Height()};
  const TRect dest =
      RectOfSize(x + textBounds_.left, y + textBounds_.top, source.Width(), source.Height());
  if (GetDrawMode() == dmFillColor)
    surface->DrawColor(GetFillColor(), cache_.get(), GetBlendingMode(), GetTransparentLevel(),
                       source, dest);
  else
    surface->DrawSurface(cache_.get(), source, GetBlendingMode(), GetTransparentLevel(), dest);
}

TRect TTextWidget::GetBounds() const {
  TRect bounds = TImageWidget::GetBounds();
  if (!hasText_) return bounds;
  const TPoint anchor = RoundedAnchors();
  // The bounds take in text placed outside the widget's own box, such as a line wider than the
  // widget.
  return bounds.Union(textBounds_.Offset(anchor.x, anchor.y));
}

bool TTextWidget::ContainsPoint(TPoint point, bool ignoreVisibility) {
  return TResourceWidget::ContainsPoint(point, ignoreVisibility);
}

}  // namespace lumessa
