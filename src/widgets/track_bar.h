// "TrackBarControl": a slider over a range of integers. The child "image_slider" is the slider;
// it may hold "image_sliderselected" (shown while dragged) and "image_slidernormal". Positions
// snap to multiples of the frequency, except the limits themselves; the slider follows the
// mouse smoothly while the position moves in steps. Changes are reported as
// kEventTrackPosition.
#pragma once

#include <cstdint>
#include <string_view>

#include "widgets/control.h"

namespace lumessa {

class TTrackBarControl : public TControlWidget {
 public:
  const TPropertyTable& Properties() const override;

  // Places the slider for the current position.
  void SetOwner(IWidgetOwner* owner) override;
  // Only a visible, enabled control with "tabstop" takes the focus.
  bool GetTabStop() const override;
  // A left press on the slider starts a drag.
  bool OnMouseDown(TPoint point, uint32_t keys, int button) override;
  bool OnMouseMove(TPoint point, uint32_t keys) override;
  bool OnMouseUp(TPoint point, uint32_t keys, int button) override;
  void OnCaptureLost() override;
  // Home, End and the arrows along the bar, while focused.
  bool HandleKey(uint32_t message, uint32_t key, uint32_t keyData) override;

  int GetPosition() const { return position_; }
  // Limited to [min, max], else snapped to the frequency; places the slider and reports a
  // change (when the bar has an owner).
  void SetPosition(int64_t value);
  // The setters of the range move the position into it (SetPosition).
  int GetMin() const { return min_; }
  void SetMin(int min);
  int GetMax() const { return max_; }
  void SetMax(int max);
  int GetFrequency() const { return frequency_; }
  // At least 1.
  void SetFrequency(int frequency);
  bool GetVertical() const { return vertical_; }
  void SetVertical(bool vertical);

 protected:
  // Fits the position into the loaded range.
  void LoadProperties(const Ref<IHierStorage>& storage) override;

 private:
  Ref<IWidget> Slider() const { return GetChild("image_slider"); }
  // The upper limit in use: a max below min counts as min.
  int UpperLimit() const { return max_ > min_ ? max_ : min_; }
  int64_t Snap(int64_t value) const;
  void PlaceSlider();
  // The dragged picture while pressed, the normal one otherwise.
  void UpdateSliderImages();
  // After a change of the limits, the frequency or the direction.
  void RangeChanged();

  int min_ = 0;
  int max_ = 0;
  int frequency_ = 1;
  bool vertical_ = false;
  int position_ = 0;
  int grabOffset_ = 0;
};

}  // namespace lumessa
