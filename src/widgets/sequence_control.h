// "SequenceControl": steps shown one after another, by time or by click.
#pragma once

#include "widgets/control.h"

namespace lumessa {

// Its children are steps shown one at a time: step 0 once the control's time is not negative,
// the next one every "step_duration_time" ms (when positive) and on every press. Stepping past
// the last step reports kEventSequenceEnd.
class TSequenceControl : public TControlWidget {
 public:
  const TPropertyTable& Properties() const override;
  bool OnMouseDown(TPoint point, uint32_t keys, int button) override;

  // -1 before the first step.
  int GetCurrentStep() const { return current_; }
  // Hides the current step and shows step `index` restarted, with the control's time at 0; an
  // index past the last step only reports the end.
  void ShowStep(int index);
  int GetStepDuration() const { return stepDuration_; }
  void SetStepDuration(int ms) { stepDuration_ = ms; }

 protected:
  // Every step hidden and paused.
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void DoAdvanceTime(int dt) override;

 private:
  int stepDuration_ = 0;
  int current_ = -1;
  bool timedEndReported_ = false;
};

}  // namespace lumessa
