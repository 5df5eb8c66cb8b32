/*
 * Shows an integer that counts toward its target: SetValue sets the target and resets the elapsed
 * time, each DoAdvanceTime moves the current value one step through Count, and ShowValue writes it
 * with thousand groups into the first child, which is taken in SetOwner and dropped on Detach or
 * ClearReferences.
 */
#include "widgets/num_label.h"

#include <cstdlib>
#include <limits>

#include "persistence/languages.h"

namespace lumessa {

const TPropertyTable& TNumLabelControl::Properties() const {
  using C = TNumLabelControl;
  using P = TPropertyDef<C>;
  static const TPropertyTable table(
      TControlWidget::Properties(),
      {
          P::Int<&C::maxDuration_>("maxincrementaldurationtime", 0)
              .Clamp(0, std::numeric_limits<int>::max()),
          P::Int<&C::minSpeed_>("minincrementalvaluepersecond", 0)
              .Clamp(0, std::numeric_limits<int>::max()),
          P::Bool<&C::animation_>("animation", true).Set<&C::SetAnimation>(),
          // The count itself is the program's, never stored.
          P::Property(
              "value", [](const C& c) { return TVariant(c.target_); },
              [](C& c, const TVariant& v) { c.SetValue(VariantToInt(v, c.target_)); }),
          P::Property("current_value", [](const C& c) { return TVariant(c.current_); }),
          P::Property("animation_complete",
                      [](const C& c) { return TVariant(c.current_ == c.target_); }),
      });
  return table;
}

void TNumLabelControl::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  // The first child is held as the text; ShowValue does nothing while it is empty.
  text_ = Children().GetByIndex(0);
  ShowValue();
}

void TNumLabelControl::Detach() {
  Ref<IWidget> keep(this);
  text_.reset();
  TControlWidget::Detach();
}

void TNumLabelControl::ClearReferences() {
  text_.reset();
  TControlWidget::ClearReferences();
}

void TNumLabelControl::SetValue(int32_t value) {
  target_ = value;
  elapsed_ = 0;
}

void TNumLabelControl::SetAnimation(bool animation) {
  animation_ = animation;
  // Turning animation off leaves the current value where it is; the count then ends on the next
  // step.
  if (!animation_ || current_ == target_) return;
  current_ = target_;
  ShowValue();
}

void TNumLabelControl::DoAdvanceTime(int dt) {
  TControlWidget::DoAdvanceTime(dt);
  if (current_ == target_) return;
  Count(dt);
  ShowValue();
}

void TNumLabelControl::Count(int dt) {
  const int64_t remaining = int64_t(maxDuration_) - elapsed_;
  // A duration that has run out (also for a zero step) ends the count.
  if (!animation_ || dt > remaining || remaining <= 0) {
    current_ = target_;
    return;
  }
  const int64_t direction = target_ > current_ ? 1 : -1;
  // dt <= remaining <= INT_MAX keeps the product within 64 bits.
  const int64_t proportional = (int64_t(target_) - current_) * dt / remaining;
  const int64_t minimal = direction * (int64_t(minSpeed_) * dt / 1000);
  int64_t next = current_ + (std::abs(proportional) > std::abs(minimal) ? proportional : minimal);
  // A step past the target stops on it, so the count never overshoots.
  if ((next - target_) * direction > 0) next = target_;
  current_ = int32_t(next);
  elapsed_ += dt;
}

void TNumLabelControl::ShowValue() {
  if (text_) text_->SetProperty("text_utf8", FormatThousands(current_));
}

}  // namespace lumessa
