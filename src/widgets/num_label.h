// "NumLabelControl": a number that counts towards its target, shown with thousand groups.
#pragma once

#include <algorithm>
#include <cstdint>

#include "widgets/control.h"

namespace lumessa {

// Counts its current value towards the target ("value") and shows it in its first child's
// "text_utf8" with thousand groups. With animation the count takes at most
// "maxincrementaldurationtime" ms, moving at least "minincrementalvaluepersecond" per second.
class TNumLabelControl : public TControlWidget {
 public:
  const TPropertyTable& Properties() const override;
  // Takes the first child as the text and shows the current value in it.
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;
  void ClearReferences() override;

  int32_t GetValue() const { return target_; }
  // Sets the target and restarts the count.
  void SetValue(int32_t value);
  int32_t GetCurrentValue() const { return current_; }
  bool GetAnimation() const { return animation_; }
  // Turning animation on makes the current value jump to the target.
  void SetAnimation(bool animation);
  // Negative limits would count away from the target; they read as 0.
  int GetMaxDuration() const { return maxDuration_; }
  void SetMaxDuration(int ms) { maxDuration_ = std::max(0, ms); }
  int GetMinSpeed() const { return minSpeed_; }
  void SetMinSpeed(int perSecond) { minSpeed_ = std::max(0, perSecond); }

 protected:
  // The own step, the children, then one step of the count.
  void DoAdvanceTime(int dt) override;

 private:
  void Count(int dt);
  void ShowValue();

  int32_t target_ = 0;
  int32_t current_ = 0;
  int64_t elapsed_ = 0;
  int maxDuration_ = 0;
  int minSpeed_ = 0;
  bool animation_ = true;
  Ref<IWidget> text_;
};

}  // namespace lumessa
