/*
 * Replaces the text widgets among this control's children with one letter widget per placed
 * character, each faded in by a wrapper widget, and shows the texts again at the end. Start,
 * reached through the "InitVizualization" property, builds the letters inside the group found by
 * SetOwner and sets visualizationTime_ to the control time at which the appearance ends.
 * DoAdvanceTime calls Finish once the control's time passes that; a mouse-up while running, or
 * message 3, calls it sooner. Finish clears the letters, shows the texts and reports
 * kEventTextShown, moving the state from running to done.
 */
#include "widgets/text_vizualization.h"

#include <utility>
#include <vector>

#include "persistence/param_collection.h"
#include "widgets/text_widget.h"

namespace lumessa {

const TPropertyTable& TControlTextVizualization::Properties() const {
  using C = TControlTextVizualization;
  using P = TPropertyDef<C>;
  static const TPropertyTable table(
      TControlWidget::Properties(),
      {
          P::Int<&C::startDelay_>("startdelaytime", 0).SaveAlways(),
          P::Int<&C::letterDelay_>("letterdelaytime", 0).SaveAlways(),
          P::Property("visualization_state", [](const C& c) { return TVariant(c.state_); }),
          P::Property("visualization_time",
                      [](const C& c) { return TVariant(c.visualizationTime_); }),
          P::Property("InitVizualization", nullptr, [](C& c, const TVariant&) { c.Start(); }),
      });
  return table;
}

void TControlTextVizualization::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  lettersGroup_ = GetChild("letters_group");
  // A group without a child collection is not kept. This is what lets ClearLetters use it
  // unchecked once Start or Finish has found it set.
  if (lettersGroup_ && !lettersGroup_->GetChildren()) lettersGroup_.reset();
}

void TControlTextVizualization::Detach() {
  Ref<IWidget> keep(this);
  lettersGroup_.reset();
  TControlWidget::Detach();
}

void TControlTextVizualization::ClearReferences() {
  lettersGroup_.reset();
  TControlWidget::ClearReferences();
}

void TControlTextVizualization::ClearLetters() {
  Ref<IWidgetCollection> letters = lettersGroup_->GetChildren();
  for (int i = 0; i < letters->Count(); ++i)
    if (Ref<IWidget> letter = letters->GetByIndex(i)) letter->SetDead(true);
  letters->ReapDead();
}

void TControlTextVizualization::Start() {
  if (!lettersGroup_) return;
  // The factories and the letters' own code may reach back into the tree.
  Ref<IWidget> keep(this);
  Ref<IWidget> group = lettersGroup_;
  ClearLetters();
  Ref<IWidgetCollection> letters = group->GetChildren();
  visualizationTime_ = startDelay_;
  // Texts are collected first: the letters are added to this control's own children.
  std::vector<std::pair<int, Ref<TTextWidget>>> texts;
  for (int i = 0; i < Children().Count(); ++i)
    if (Ref<TTextWidget> text = Query<TTextWidget>(Children().GetByIndex(i)))
      texts.emplace_back(i, text);
  for (const auto& [childIndex, text] : texts) {
    // Only a text child switches the control to running and shows the group, so without texts
    // Start leaves the state as it was.
    group->SetVisible(true);
    state_ = vsRunning;
    text->SetVisible(false);
    const std::u16string& chars = text->GetText();
    for (int p = 1; p <= int(chars.size()); ++p) {
      TRect rect;
      // Characters without a placed glyph are skipped, surrogate halves among them, so each letter
      // holds one whole character.
      if (!text->GetCharRect(p, rect)) continue;
      Ref<IParamCollection> params = NewObject<TParamCollection>();
      params->SetValue("name", FormatInt(p));
      params->SetValue("anchor_left", rect.left);
      params->SetValue("anchor_top", rect.top);
      params->SetValue("width", rect.Width());
      params->SetValue("height", rect.Height());
      params->SetValue("text", "");
      Ref<IWidget> letter = CreateWidget("vizualization_letter", params);
      if (letter)
        letter->SetProperty("text_utf8",
                            Utf16ToUtf8(std::u16string_view(chars).substr(size_t(p - 1), 1)));
      params->SetValue("name", "appear_letter_" + FormatInt(childIndex) + "_" + FormatInt(p));
      if (Ref<IWidget> fader = CreateWidget("transparent_widget", params)) {
        letters->Add(fader);
        fader->SetProperty("widget", TVariant(Ref<IInterface>(letter.get())));
        // A negative start time delays each fade. With startdelaytime 500 and letterdelaytime 100,
        // the faders start at -500, -600 and -700, and after three letters visualizationTime_ is
        // 800.
        fader->SetProperty("currenttime", -visualizationTime_);
        visualizationTime_ += letterDelay_;
        // Only a letter with a fader starts fully transparent; without one it shows at once and
        // adds no delay.
        if (letter) letter->SetTransparentLevel(0);
      }
      if (letter) letters->Add(letter);
    }
  }
  // Turns the relative delay into the control's own clock for the check in DoAdvanceTime.
  visualizationTime_ += GetCurrentTime();
}

void TControlTextVizualization::Finish() {
  if (!lettersGroup_) return;
  // Holds a reference while the letters are reaped and the event is sent.
  Ref<IWidget> keep(this);
  state_ = vsDone;
  lettersGroup_->SetVisible(false);
  ClearLetters();
  for (int i = 0; i < Children().Count(); ++i)
    if (Ref<TTextWidget> text = Query<TTextWidget>(Children().GetByIndex(i)))
      text->SetVisible(true);
  SendEvent(kEventTextShown);
}

void TControlTextVizualization::DoAdvanceTime(int dt) {
  TControlWidget::DoAdvanceTime(dt);
  // Finishes only once the control's time is strictly past the end time.
  if (state_ == vsRunning && visualizationTime_ < GetCurrentTime()) Finish();
}

bool TControlTextVizualization::OnMouseUp(TPoint point, uint32_t keys, int button) {
  if (state_ == vsRunning) {
    Finish();
    return true;
  }
  if (state_ == vsDone) {
    SendEvent(kEventTextClicked);
    return true;
  }
  return TControlWidget::OnMouseUp(point, keys, button);
}

void TControlTextVizualization::HandleMessage(int code, const TVariant& data) {
  TControlWidget::HandleMessage(code, data);
  if (code == 3) Finish();
}

}  // namespace lumessa
