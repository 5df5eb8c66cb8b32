// "RadioGroupControl": check boxes of which one is checked; the event handler of its children.
#pragma once

#include "widgets/control.h"
#include "widgets/screen_navigation.h"

namespace lumessa {

// Its children are check boxes, of which at most one is checked. It is the event handler of its
// children: a toggled child becomes the selection and the group reports kEventRadioChanged to
// its own handler; other events pass through unchanged.
class TRadioGroupControl : public TControlWidget, public virtual IEventHandler {
 public:
  const TPropertyTable& Properties() const override;
  // Takes the first checked child as the selection (and unchecks the others).
  void SetOwner(IWidgetOwner* owner) override;

  // -1 when nothing is selected.
  int GetItemIndex() const { return itemIndex_; }
  // Unchecks every child, then checks child `index`; an index naming no child selects nothing.
  void SetItemIndex(int index);

  // IWidgetOwner: the children report to the group.
  Ref<IEventHandler> GetEventHandler() const override;
  // IEventHandler
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  Ref<IEngine> GetEngine() const override { return TControlWidget::GetEngine(); }
  Ref<IScreenNavigator> GetScreenOwner() const override;

 private:
  int itemIndex_ = -1;
};

}  // namespace lumessa
