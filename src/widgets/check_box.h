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
  // Space on the focused check box flips it as a click does.
  bool HandleKey(uint32_t message, uint32_t key, uint32_t keyData) override;

 private:
  // Flips the flag with its sound and reports it.
  void Toggle();

  bool checked_ = false;
};

}  // namespace lumessa
