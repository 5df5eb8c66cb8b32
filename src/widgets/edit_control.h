// "EditControl": a single-line text entry. Its child "text" (a text widget) shows the value and
// its child "cursor" (any widget) is the caret, shown while the control has the focus. Every
// character message is reported to the screen as kEventEditChar; a typed character it cannot
// take (full, or not in the font) and a backspace at the start play its sound "sound_error".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "widgets/control.h"

namespace lumessa {

class TTextWidget;

class TEditControl : public TControlWidget {
 public:
  // "value" and "text_utf8" both carry the text as UTF-8 (the program's text), unexpanded.
  const TPropertyTable& Properties() const override;

  // Remembers where the caret sits relative to the text, then shows the value.
  void SetOwner(IWidgetOwner* owner) override;
  // The children first, then the text and the caret.
  void Refresh() override;
  // Only a visible, enabled control with "tabstop" takes the focus.
  bool GetTabStop() const override;
  // Caret keys (key down) and characters, while focused; the rest goes to the base.
  bool HandleKey(uint32_t message, uint32_t key, uint32_t keyData) override;
  bool OnMouseDown(TPoint point, uint32_t keys, int button) override;
  void OnFocus() override;
  void OnBlur() override;
  void OnCaptureLost() override;

  const std::u16string& GetText() const { return text_; }
  std::string GetTextUtf8() const;
  // Stores the text as given; a caret beyond its end goes to 0.
  void SetText(std::u16string text);
  // 0 .. length: the caret stands before that code unit.
  int GetCaret() const { return caret_; }
  int GetMaxLength() const { return maxLength_; }
  void SetMaxLength(int maxLength) { maxLength_ = maxLength; }
  bool GetCapitalize() const { return capitalize_; }

  // Ctrl+V arrives as this character.
  static constexpr uint32_t kCharPaste = 22;
  // A paste looks at no more of the clipboard than this many bytes.
  static constexpr size_t kMaxPasteScan = 1 << 16;

 private:
  Ref<TTextWidget> TextChild() const;
  // Inserts the character at the caret when there is room and the font shows it.
  bool Type(uint32_t character, TTextWidget& text);
  void Paste();
  // Plays the field's own "sound_error": a key was not taken.
  void Refuse();
  // The text child shows the value; the caret follows the focus and the caret position.
  void UpdateView();

  std::u16string text_;
  int caret_ = 0;
  int maxLength_ = 255;
  bool capitalize_ = false;
  // Text child anchors minus caret anchors, taken when the control gets an owner.
  double caretOffsetX_ = 0;
  double caretOffsetY_ = 0;
  bool offsetTaken_ = false;
};

// The capital of a letter of the scripts the game's fonts may carry (Latin with its first
// extension, Greek, Cyrillic); anything else as it is. No locale is involved.
char16_t UpperCaseLetter(char16_t c);

}  // namespace lumessa
