/*
 * Runs the check box: one checked flag shown by one of six child pictures. A left press on an
 * enabled box captures the mouse, and a release inside the bounds calls Toggle. Space on the
 * focused, enabled box calls Toggle too. Toggle alone plays "sound_check" and sends
 * kEventCheckToggled. SetChecked, which the property table uses, only refreshes the pictures.
 */
#include "widgets/check_box.h"

#include "platform/platform.h"

namespace lumessa {

const TPropertyTable& TCheckBoxControl::Properties() const {
  using C = TCheckBoxControl;
  using P = TPropertyDef<C>;
  static const TPropertyTable table(
      THoverControl::Properties(),
      {P::Bool<&C::checked_>("CheckBoxState", false).Set<&C::SetChecked>()});
  return table;
}

void TCheckBoxControl::SetChecked(bool checked) {
  checked_ = checked;
  UpdateImage();
}

void TCheckBoxControl::UpdateImage() {
  static constexpr const char* kPictures[] = {"image_check_normal",     "image_check_selected",
                                              "image_check_disabled",   "image_uncheck_normal",
                                              "image_uncheck_selected", "image_uncheck_disabled"};
  // Checked states use entries 0 to 2, unchecked ones 3 to 5.
  const int normal = checked_ ? 0 : 3;
  int choice = normal + (!GetEnabled() ? 2 : GetHovered() ? 1 : 0);
  // For example, an unchecked, hovered box picks 3 + 1 = 4, "image_uncheck_selected". If that
  // child is missing, it falls back to 3.
  if (!HasPicture(kPictures[choice])) choice = normal;
  // All six are set on every call, so only the choice stays visible.
  for (int i = 0; i < 6; ++i) ShowPicture(kPictures[i], i == choice);
  SetChanged(true);
}

bool TCheckBoxControl::OnMouseDown(TPoint point, uint32_t keys, int button) {
  THoverControl::OnMouseDown(point, keys, button);
  if (button != 0 || !GetEnabled()) return false;
  BeginPress();
  return true;
}

bool TCheckBoxControl::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  // Only a Space key-down is taken; everything else goes to the base.
  if (message != WM_KEYDOWN || key != VK_SPACE || !GetFocused() || !GetEnabled())
    return THoverControl::HandleKey(message, key, keyData);
  Toggle();
  return true;
}

void TCheckBoxControl::Toggle() {
  // Keeps the box alive in case the event handler releases the widget tree.
  Ref<IWidget> keep(this);
  SetChecked(!checked_);
  PlaySound("sound_check", false, 0, 0);
  SendEvent(kEventCheckToggled);
}

bool TCheckBoxControl::OnMouseUp(TPoint point, uint32_t keys, int button) {
  if (button != 0 || !GetPressed()) return THoverControl::OnMouseUp(point, keys, button);
  Ref<IWidget> keep(this);
  EndPress();
  if (ContainsPoint(point, false)) Toggle();
  return true;
}

}  // namespace lumessa
