/*
 * Runs the button: a hover control whose pictures follow one of three states and whose click plays
 * "sound_buttonclick" and runs an action picked by its lower-cased action type. A left press
 * starts a capture through BeginPress, and a release inside the bounds runs Act. Enter or Space on
 * the focused button goes through Click instead. imageState_ caches the state now shown, so
 * SetImageState redraws only on a change. SetOwner and SetEnabled reset it to -1 before the base
 * calls UpdateImage.
 */
#include "widgets/button.h"

#include "persistence/param_collection.h"
#include "platform/platform.h"
#include "widgets/screen_navigation.h"

namespace lumessa {

const TPropertyTable& TButtonControl::Properties() const {
  using C = TButtonControl;
  using P = TPropertyDef<C>;
  // Built once and chained after the hover control's rows. "actiontype" is read and set through
  // SetActionType, so loaded and run-time values are both lower-cased. Saving passes whether the
  // type is non-empty along with the value.
  static const TPropertyTable table(
      THoverControl::Properties(),
      {
          P::Custom(
              "actiontype",
              [](C& b, TKeyReader& keys) { b.SetActionType(keys.String("actiontype")); },
              [](C& b, const Ref<IHierStorage>& storage) {
                WriteString(storage, "actiontype", !b.actionType_.empty(), b.actionType_);
              },
              [](const C& b) { return TVariant(b.actionType_); },
              [](C& b, const TVariant& v) { b.SetActionType(v.ToString()); }),
          P::String<&C::gsParams_>("GSParams"),
          P::String<&C::gameScreenName_>("gamescreenname"),
          P::String<&C::url_>("url"),
          P::String<&C::fileToRun_>("file_to_run"),
      });
  return table;
}

void TButtonControl::SetOwner(IWidgetOwner* owner) {
  // Forces the UpdateImage that the base call makes to redraw. Otherwise a state of 0 left from
  // the last owner would equal the new choice, and the pictures under the new owner would stay
  // unset.
  imageState_ = -1;
  THoverControl::SetOwner(owner);
}

void TButtonControl::SetEnabled(bool enabled) {
  imageState_ = -1;
  THoverControl::SetEnabled(enabled);
}

void TButtonControl::UpdateImage() {
  // Disabled outranks hover: a disabled button under the cursor gets state 2.
  SetImageState(!GetEnabled() ? 2 : GetHovered() ? 1 : 0);
}

void TButtonControl::SetImageState(int state) {
  if (state == imageState_) return;
  imageState_ = state;
  // All three pictures are hidden first, so at most one ends up shown.
  ShowPicture("image_normal", false);
  ShowPicture("image_selected", false);
  ShowPicture("image_disabled", false);
  const char* picture = state == 1 ? "image_selected" : state == 2 ? "image_disabled" : nullptr;
  // State 0, or a chosen picture the button lacks, falls back to normal. For example, state 2
  // without an "image_disabled" child shows "image_normal".
  if (!picture || !ShowPicture(picture, true)) ShowPicture("image_normal", true);
  SetChanged(true);
}

bool TButtonControl::OnMouseDown(TPoint point, uint32_t keys, int button) {
  // The base call comes first, so a left press takes the focus even on a disabled button.
  THoverControl::OnMouseDown(point, keys, button);
  // Only the left button on an enabled button starts a press. Anything else reports the press as
  // unhandled.
  if (button != 0 || !GetEnabled()) return false;
  BeginPress();
  PlaySound("sound_buttonclick", false, 0, 0);
  return true;
}

bool TButtonControl::OnMouseUp(TPoint point, uint32_t keys, int button) {
  // Releases that do not end this button's own left press go to the base.
  if (button != 0 || !GetPressed()) return THoverControl::OnMouseUp(point, keys, button);
  // Keeps the button alive through the action: closing its screen may release the tree.
  Ref<IWidget> keep(this);
  // The capture is released before the action, which may close the screen.
  EndPress();
  // A release outside the bounds cancels the click: no sound and no action.
  if (ContainsPoint(point, false)) {
    UpdateImage();
    PlaySound("sound_buttonclick", false, 0, 0);
    Act();
  }
  return true;
}

bool TButtonControl::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  if (message == WM_KEYDOWN && GetFocused() && (key == VK_RETURN || key == VK_SPACE))
    return Click();
  return THoverControl::HandleKey(message, key, keyData);
}

bool TButtonControl::Click() {
  // Hidden or disabled buttons return false. HandleKey returns this result directly, without
  // passing the key to the base.
  if (!GetVisible() || !GetEnabled()) return false;
  Ref<IWidget> keep(this);
  PlaySound("sound_buttonclick", false, 0, 0);
  Act();
  return true;
}

void TButtonControl::Act() {
  // These comparisons match only because SetActionType lower-cases the stored type.
  if (actionType_ == "url") {
    if (Ref<IEngine> engine = GetEngine()) engine->OpenUrl(url_);
  } else if (actionType_ == "run_file") {
    if (Ref<IEngine> engine = GetEngine()) engine->OpenDocument(fileToRun_);
  } else if (actionType_ == "closegamescreen" || actionType_ == "showgamescreen") {
    Ref<IEventHandler> handler = EventHandler();
    Ref<IScreenNavigator> game = handler ? handler->GetScreenOwner() : Ref<IScreenNavigator>();
    // Without a screen owner, a screen action does nothing and sends no event.
    if (!game) return;
    if (actionType_ == "closegamescreen") {
      // The screen is the window; the event handler may be a group between (a radio group).
      game->CloseScreenOf(Window());
      return;
    }
    Ref<IParamCollection> params = NewObject<TParamCollection>();
    // Parameter names are upper-cased; values are passed as given.
    for (const auto& [name, value] : ParseParamPairs(gsParams_))
      params->SetValue(AsciiUpper(name), TVariant(value));
    game->ShowScreen(gameScreenName_, params);
  } else {
    // Every other type, the empty one included, reports kEventClick to the event handler.
    SendEvent(kEventClick);
  }
}

}  // namespace lumessa
