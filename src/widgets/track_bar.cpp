/*
 * Keeps an integer position inside [min, UpperLimit()] on the frequency grid, and keeps the
 * "image_slider" child placed along the bar to match it. The setters of the limits, the frequency
 * and the direction all go through RangeChanged, and so through SetPosition. SetPosition snaps the
 * value, places the slider and sends kEventTrackPosition when the position changed and the bar has
 * an owner. A left press on the slider starts a drag, which the move and release handlers carry
 * and end. The keys step by the frequency or jump to a limit, and after each change of the press
 * state UpdateSliderImages picks the picture to show.
 */
#include "widgets/track_bar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/platform.h"

namespace lumessa {

namespace {

// Shows (visible, resumed) or hides (invisible, paused) a picture; nothing without one.
void ShowSliderPicture(const Ref<IWidget>& picture, bool show) {
  if (!picture) return;
  picture->SetVisible(show);
  if (show)
    picture->Resume();
  else
    picture->Pause();
}

}  // namespace

const TPropertyTable& TTrackBarControl::Properties() const {
  using C = TTrackBarControl;
  using P = TPropertyDef<C>;
  // Loading only stores the limits (LoadProperties fits the position in afterwards); a write
  // moves the position into the new range and reports a change.
  static const TPropertyTable table(
      TControlWidget::Properties(),
      {
          P::Int<&C::min_>("min", 0).Set<&C::SetMin>(),
          P::Int<&C::max_>("max", 0).Set<&C::SetMax>(),
          P::Int<&C::frequency_>("frequency", 1)
              .Clamp(1, std::numeric_limits<int>::max())
              .Set<&C::SetFrequency>(),
          P::Bool<&C::vertical_>("vertical", false).Set<&C::SetVertical>(),
          P::Property(
              "position", [](const C& c) { return TVariant(c.position_); },
              [](C& c, const TVariant& v) { c.SetPosition(VariantToInt64(v, c.position_)); }),
          P::Property(
              "slidervisible",
              [](const C& c) {
                // Without a slider child the property reads false, and a write is dropped.
                Ref<IWidget> slider = c.Slider();
                return TVariant(slider && slider->GetVisible());
              },
              [](C& c, const TVariant& v) {
                // The slider's current visibility is the fallback passed to VariantToBool.
                if (Ref<IWidget> slider = c.Slider())
                  slider->SetVisible(VariantToBool(v, slider->GetVisible()));
              }),
      });
  return table;
}

void TTrackBarControl::LoadProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::LoadProperties(storage);
  // A position within the new limits; nobody to tell yet.
  position_ = int(Snap(position_));
}

void TTrackBarControl::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  // Once owned, the slider is moved to the stored position and shows the picture for the press
  // state.
  PlaceSlider();
  UpdateSliderImages();
}

bool TTrackBarControl::GetTabStop() const {
  return TControlWidget::GetTabStop() && GetVisible() && GetEnabled();
}

// ---------------------------------------------------------------------------------------------
// Position

int64_t TTrackBarControl::Snap(int64_t value) const {
  const int64_t low = min_;
  // UpperLimit turns a max below min into an empty range: min 5, max 2 snaps every value to 5.
  const int64_t high = UpperLimit();
  if (value < low) return low;
  if (value > high) return high;
  // Halves go to the even multiple. A limit off the frequency grid may round past itself
  // (max 95, frequency 10: 95 rounds to 100), so the result is limited again: every limit
  // stays reachable and no position lies outside them.
  const int64_t snapped = frequency_ * int64_t(std::nearbyint(double(value) / frequency_));
  // With min 0, max 95 and frequency 10: 47 gives 4.7, which rounds to 5, so 50; 45 gives 4.5,
  // which rounds to 4, so 40; 95 gives 9.5, which rounds to 10, so 100, and the clamp brings that
  // back to 95.
  return std::clamp(snapped, low, high);
}

void TTrackBarControl::SetPosition(int64_t value) {
  // Snap returns a value between two int limits, so narrowing it to int keeps its value.
  const int next = int(Snap(value));
  const bool changed = next != position_;
  position_ = next;
  // The slider is placed even when the position did not change, so a new range or direction still
  // moves it to the new ratio.
  PlaceSlider();
  if (changed && Owner()) {
    // Holding a reference keeps the widget alive for the whole of SendEvent, even if a handler
    // drops it.
    Ref<IWidget> keep(this);
    SendEvent(kEventTrackPosition);
  }
}

void TTrackBarControl::SetMin(int min) {
  min_ = min;
  RangeChanged();
}

void TTrackBarControl::SetMax(int max) {
  max_ = max;
  RangeChanged();
}

void TTrackBarControl::SetFrequency(int frequency) {
  // Values below 1 become 1, so Snap and the drag mapping never divide by zero.
  frequency_ = std::max(1, frequency);
  RangeChanged();
}

void TTrackBarControl::SetVertical(bool vertical) {
  vertical_ = vertical;
  RangeChanged();
}

void TTrackBarControl::RangeChanged() {
  // Snapping the old position again moves it into the new range; SetPosition reports it only if it
  // moved.
  SetPosition(position_);
}

void TTrackBarControl::PlaceSlider() {
  Ref<IWidget> slider = Slider();
  const int64_t range = int64_t(UpperLimit()) - min_;
  // An empty range (max equal to or below min) leaves the slider where it is, and avoids dividing
  // by zero.
  if (!slider || range == 0) return;
  const double ratio = double(int64_t(position_) - min_) / double(range);
  // With min 0, max 100, position 25, a bar 200 wide and a slider 20 wide: ratio 0.25, so the
  // slider's left anchor is 180 * 0.25 = 45.
  if (vertical_)
    slider->SetAnchorTop(double(GetHeight() - slider->GetHeight()) * ratio);
  else
    slider->SetAnchorLeft(double(GetWidth() - slider->GetWidth()) * ratio);
}

void TTrackBarControl::UpdateSliderImages() {
  Ref<IWidget> slider = Slider();
  if (!slider) return;
  Ref<IWidget> selected = slider->GetChild("image_sliderselected");
  // Without a "selected" picture the normal one stays visible, even during a drag.
  const bool dragged = GetPressed() && selected;
  ShowSliderPicture(selected, dragged);
  ShowSliderPicture(slider->GetChild("image_slidernormal"), !dragged);
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

bool TTrackBarControl::OnMouseDown(TPoint point, uint32_t keys, int button) {
  // The base takes the focus by the "tabstop" key alone; a hidden or disabled bar must not.
  if (GetTabStop()) TControlWidget::OnMouseDown(point, keys, button);
  // The focus may be taken for any button, but only button 0 can start a drag.
  if (button != 0) return false;
  Ref<IWidget> slider = Slider();
  if (!slider || !slider->GetVisible()) return false;
  const TPoint bar = RoundedAnchors();
  const double along = vertical_ ? point.y - bar.y : point.x - bar.x;
  const double start = vertical_ ? slider->GetAnchorTop() : slider->GetAnchorLeft();
  const int length = vertical_ ? slider->GetHeight() : slider->GetWidth();
  // A press beside the slider does not move the position: only a press on the slider starts a
  // drag.
  if (along < start || along > start + length) return false;
  // The grab offset keeps the slider from jumping so that its start lies under the mouse.
  grabOffset_ = RoundCoord(along - start);
  BeginPress();
  UpdateSliderImages();
  return true;
}

bool TTrackBarControl::OnMouseMove(TPoint point, uint32_t keys) {
  if (!GetPressed()) return TControlWidget::OnMouseMove(point, keys);
  Ref<IWidget> slider = Slider();
  if (!slider) return true;
  const TPoint bar = RoundedAnchors();
  const int64_t d = vertical_ ? int64_t(GetHeight()) - slider->GetHeight()
                              : int64_t(GetWidth()) - slider->GetWidth();
  // A slider as long as the bar, or longer, has no room to travel.
  if (d <= 0) return true;
  const int64_t along = vertical_ ? int64_t(point.y) - bar.y : int64_t(point.x) - bar.x;
  // The slider's start along the bar, kept within its travel [0, d].
  const int64_t e = std::clamp<int64_t>(along - grabOffset_, 0, d);
  const int64_t range = int64_t(UpperLimit()) - min_;
  // With d 180, range 100, min 0 and e 45: raw is 25; at frequency 10, 2.5 rounds to 2, so 20.
  // SetPosition snaps and limits the value again.
  const double raw = double(e) * double(range) / double(d) + min_;
  const int64_t value = frequency_ * int64_t(std::nearbyint(raw / frequency_));
  Ref<IWidget> keep(this);
  // SetPosition puts the slider at the stepped position, so the anchor must be set after this call
  // for the slider to follow the mouse.
  if (value != position_) SetPosition(value);
  // The slider follows the mouse exactly; the position moves in steps.
  if (range != 0) {
    if (vertical_)
      slider->SetAnchorTop(double(e));
    else
      slider->SetAnchorLeft(double(e));
  }
  return true;
}

bool TTrackBarControl::OnMouseUp(TPoint point, uint32_t keys, int button) {
  // Other buttons, and releases without a drag, go to the base.
  if (button != 0 || !GetPressed()) return TControlWidget::OnMouseUp(point, keys, button);
  EndPress();
  UpdateSliderImages();
  return true;
}

void TTrackBarControl::OnCaptureLost() {
  TControlWidget::OnCaptureLost();
  // The pictures are chosen again from the press state the base leaves behind.
  UpdateSliderImages();
}

bool TTrackBarControl::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  if (!GetFocused()) return false;
  // Only key-down messages move the position; the other messages go to the base.
  if (message != WM_KEYDOWN) return TControlWidget::HandleKey(message, key, keyData);
  const int low = min_;
  const int high = UpperLimit();
  Ref<IWidget> keep(this);
  if (key == VK_END) {
    if (position_ != high) SetPosition(high);
  } else if (key == VK_HOME) {
    if (position_ != low) SetPosition(low);
  } else if (key == (vertical_ ? VK_UP : VK_LEFT)) {
    // With min 0, max 95, frequency 10 and position 95, Left asks for 85, which snaps (8.5 rounds
    // to 8) to 80; Right from 90 asks for 100, which is clamped to 95.
    if (position_ > low) SetPosition(int64_t(position_) - frequency_);
  } else if (key == (vertical_ ? VK_DOWN : VK_RIGHT)) {
    if (position_ < high) SetPosition(int64_t(position_) + frequency_);
  } else {
    return TControlWidget::HandleKey(message, key, keyData);
  }
  // Only handled keys get here; the others returned through the base.
  UpdateSliderImages();
  return true;
}

}  // namespace lumessa
