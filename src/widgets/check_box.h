// "CheckBoxControl": a checked flag flipped by clicks (playing its sound "sound_check"), shown by
// six pictures (checked or not, normal, selected or disabled).
#pragma once

#include "widgets/control.h"

namespace lumessa {

class TCheckBoxControl : public THoverControl {
 public:
  const TPropertyTable& Properties() const override;

  bool GetChecked() const { return checked_; }
  // Updates the pictures; sends no event.
  void SetChecked(bool checked);
  void UpdateImage() override;

  bool OnMouseDown(TPoint point, uint32_t keys, int button) override;
  bool OnMouseUp(TPoint point, uint32_t keys, int button) override;

 private:
  bool checked_ = false;
};

}  // namespace lumessa
