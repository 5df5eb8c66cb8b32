/*
 * Steps through the control's children one at a time, by time and by press. ShowStep is the only
 * place the step changes, and it zeroes the control's time so that each step's duration counts
 * from its own start.
 */
#include "widgets/sequence_control.h"

namespace lumessa {

const TPropertyTable& TSequenceControl::Properties() const {
  using C = TSequenceControl;
  using P = TPropertyDef<C>;
  static const TPropertyTable table(TControlWidget::Properties(),
                                    {P::Int<&C::stepDuration_>("step_duration_time", 0)});
  return table;
}

void TSequenceControl::LoadProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::LoadProperties(storage);
  for (int i = 0; i < Children().Count(); ++i)
    if (Ref<IWidget> step = Children().GetByIndex(i)) step->ShowWidget(false);
  // Loading starts over: the next time step with a non-negative time shows step 0.
  current_ = -1;
}

void TSequenceControl::DoAdvanceTime(int dt) {
  TControlWidget::DoAdvanceTime(dt);
  // Without steps there is nothing to show, and the end would be reported every frame.
  if (Children().Count() == 0) return;
  if (current_ < 0) {
    if (GetCurrentTime() >= 0) ShowStep(0);
    return;
  }
  if (stepDuration_ <= 0 || GetCurrentTime() < stepDuration_) return;
  // The time stays past the duration after the last step: the end is reported once.
  if (current_ + 1 >= Children().Count()) {
    if (timedEndReported_) return;
    timedEndReported_ = true;
  }
  ShowStep(current_ + 1);
}

bool TSequenceControl::OnMouseDown(TPoint point, uint32_t keys, int button) {
  TControlWidget::OnMouseDown(point, keys, button);
  // A press past the last step reports the end on every press, since only the timed path checks
  // the flag.
  ShowStep(current_ + 1);
  return true;
}

void TSequenceControl::ShowStep(int index) {
  if (index >= Children().Count()) {
    SendEvent(kEventSequenceEnd);
    return;
  }
  if (index < 0 || index == current_) return;
  if (Ref<IWidget> old = Children().GetByIndex(current_)) old->ShowWidget(false);
  current_ = index;
  timedEndReported_ = false;
  SetCurrentTime(0);
  if (Ref<IWidget> step = Children().GetByIndex(index)) {
    step->SetVisible(true);
    step->Restart();
  }
}

}  // namespace lumessa
