#include "widgets/edit_control.h"

#include <algorithm>

#include "persistence/key_reader.h"
#include "persistence/languages.h"
#include "persistence/text_encoding.h"
#include "persistence/xml_storage.h"
#include "platform/platform.h"
#include "resources/resource.h"
#include "widgets/literal_text.h"
#include "widgets/text_widget.h"

namespace lumessa {

namespace {

// The room the text widget's font gives one code unit: the fixed width or the glyph width;
// 0 when the font has no glyph for it (surrogate halves never have one).
int Advance(IFontResource* font, const TTextWidget& text, char16_t c) {
  if (!font || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  Ref<ISymbol> glyph = font->GetSymbol(Utf16ToUtf8(std::u16string_view(&c, 1)));
  if (!glyph) return 0;
  return text.GetUseFixedWidth() ? text.GetFixedWidth() : glyph->GetWidth();
}

Ref<IFontResource> FontOf(const TTextWidget& text) {
  return Query<IFontResource>(text.FindResource());
}

}  // namespace

char16_t UpperCaseLetter(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c == 0x131) return u'I';  // dotless i
  // Latin Extended-A pairs an upper-case letter with the lower-case one after it; the parity of
  // the upper-case code changes twice in the block.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c - 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

const TPropertyTable& TEditControl::Properties() const {
  using C = TEditControl;
  using P = TPropertyDef<C>;
  // "value" and "text_utf8" both carry the text; only "value" is stored, and macros in it are
  // expanded when loaded.
  static const TPropertyTable table(
      TControlWidget::Properties(),
      {
          P::Custom(
              "value",
              [](C& c, TKeyReader& keys) {
                c.text_ = Utf8ToUtf16(ExpandText(keys.String("value")));
                c.caret_ = 0;
              },
              [](C& c, const Ref<IHierStorage>& storage) {
                WriteString(storage, "value", !c.text_.empty(), c.GetTextUtf8());
              },
              [](const C& c) { return TVariant(c.GetTextUtf8()); },
              [](C& c, const TVariant& v) { c.SetText(Utf8ToUtf16(v.ToString())); }),
          P::Property(
              "text_utf8", [](const C& c) { return TVariant(c.GetTextUtf8()); },
              [](C& c, const TVariant& v) { c.SetText(Utf8ToUtf16(v.ToString())); }),
          P::Int<&C::maxLength_>("max", 255),
          P::Bool<&C::capitalize_>("capitalize", false).NotProperty(),
      });
  return table;
}

std::string TEditControl::GetTextUtf8() const {
  return Utf16ToUtf8(text_);
}

void TEditControl::SetText(std::u16string text) {
  text_ = std::move(text);
  if (caret_ > int(text_.size())) caret_ = 0;
  UpdateView();
}

void TEditControl::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  // Taken once: later the caret has moved away from where the data put it.
  if (!offsetTaken_) {
    Ref<IWidget> text = GetChild("text");
    Ref<IWidget> cursor = GetChild("cursor");
    if (text && cursor) {
      caretOffsetX_ = text->GetAnchorLeft() - cursor->GetAnchorLeft();
      caretOffsetY_ = text->GetAnchorTop() - cursor->GetAnchorTop();
      offsetTaken_ = true;
    }
  }
  UpdateView();
}

void TEditControl::Refresh() {
  TControlWidget::Refresh();
  UpdateView();
}

bool TEditControl::GetTabStop() const {
  return TControlWidget::GetTabStop() && GetVisible() && GetEnabled();
}

bool TEditControl::OnMouseDown(TPoint point, uint32_t keys, int button) {
  // The base takes the focus by the "tabstop" key alone; a hidden or disabled field must not.
  if (!GetTabStop()) return false;
  return TControlWidget::OnMouseDown(point, keys, button);
}

void TEditControl::OnFocus() {
  TControlWidget::OnFocus();
  UpdateView();
}

void TEditControl::OnBlur() {
  TControlWidget::OnBlur();
  UpdateView();
}

void TEditControl::OnCaptureLost() {
  TControlWidget::OnCaptureLost();
  UpdateView();
}

Ref<TTextWidget> TEditControl::TextChild() const {
  return Query<TTextWidget>(GetChild("text"));
}

bool TEditControl::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  if (!GetFocused()) return false;
  if (message == WM_KEYDOWN) {
    const int length = int(text_.size());
    switch (key) {
      case VK_END:
        caret_ = length;
        break;
      case VK_HOME:
        caret_ = 0;
        break;
      case VK_LEFT:
        caret_ = std::max(0, caret_ - 1);
        break;
      case VK_RIGHT:
        caret_ = std::min(length, caret_ + 1);
        break;
      default:
        return TControlWidget::HandleKey(message, key, keyData);
    }
    UpdateView();
    return true;
  }
  if (message != WM_CHAR) return TControlWidget::HandleKey(message, key, keyData);

  // The screen's handler may close the screen and release the tree.
  Ref<IWidget> keep(this);
  if (keyData & kAltContextBit) {
    // Alt+key is a shortcut of the game, not typing.
  } else if (key == VK_BACK) {
    if (caret_ > 0) {
      text_.erase(size_t(caret_ - 1), 1);
      --caret_;
    } else {
      Refuse();
    }
  } else if (key == kCharPaste) {
    Paste();
  } else if (Ref<TTextWidget> text = TextChild()) {
    // Enter, Tab and Escape arrive as characters too: they are no typing, nothing to refuse.
    if (!Type(key, *text) && key >= 0x20) Refuse();
  }
  UpdateView();
  SendEvent(kEventEditChar);
  return true;
}

bool TEditControl::Type(uint32_t character, TTextWidget& text) {
  if (character > 0xFFFF || int64_t(text_.size()) >= maxLength_) return false;
  char16_t c = char16_t(character);
  if (capitalize_) c = UpperCaseLetter(c);
  Ref<IFontResource> font = FontOf(text);
  if (Advance(font.get(), text, c) <= 0) return false;
  text_.insert(size_t(caret_), 1, c);
  ++caret_;
  return true;
}

void TEditControl::Refuse() {
  PlaySound("sound_error", false, 0, 0);
}

void TEditControl::Paste() {
  Ref<TTextWidget> text = TextChild();
  if (!text) return;
  // Each pasted character goes the way of a typed one, until the field is full.
  Ref<IEngine> engine = GetEngine();
  const std::string clipboard = engine ? engine->GetClipboardText() : std::string();
  const std::u16string units = Utf8ToUtf16(std::string_view(clipboard).substr(0, kMaxPasteScan));
  for (char16_t c : units) {
    if (int64_t(text_.size()) >= maxLength_) break;
    Type(c, *text);
  }
}

void TEditControl::UpdateView() {
  Ref<TTextWidget> text = TextChild();
  if (text) text->SetText(LiteralText(GetTextUtf8()));
  Ref<IWidget> cursor = GetChild("cursor");
  if (!cursor) return;
  cursor->SetVisible(GetFocused());
  if (!text) return;

  // The data places the caret against the text child's box, so the height the text's vertical
  // alignment gives its letters is already in that offset; only a later line moves it down.
  TRect rect;
  if (text->GetCharRect(caret_, rect)) {
    // Right after the character before the caret, as the caret stood beside the text.
    cursor->SetAnchorLeft(rect.right - caretOffsetX_);
    cursor->SetAnchorTop(rect.top - text->TextBounds().top - caretOffsetY_);
    return;
  }
  cursor->SetAnchorTop(text->GetAnchorTop() - caretOffsetY_);
  // No placed character before the caret: measure the text with the font.
  Ref<IFontResource> font = FontOf(*text);
  int64_t before = 0;
  int64_t total = 0;
  for (size_t i = 0; i < text_.size(); ++i) {
    const int w = Advance(font.get(), *text, text_[i]);
    total += w;
    if (int(i) < caret_) before += w;
  }
  int64_t align = 0;
  if (text->GetTextAlign() == taRight) align = text->GetWidth() - total;
  if (text->GetTextAlign() == taCenter) align = (text->GetWidth() - total) / 2;
  cursor->SetAnchorLeft(text->GetAnchorLeft() + double(align + before) - caretOffsetX_);
}

}  // namespace lumessa
