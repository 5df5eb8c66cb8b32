/*
 * Keeps the check boxes among its children to one selection. SetOwner reads the first checked
 * child, and SetItemIndex rewrites every child's CheckBoxState. As its children's event handler,
 * the group turns a toggle into a selection change and forwards every other event to its own
 * handler.
 */
#include "widgets/radio_group.h"

namespace lumessa {

const TPropertyTable& TRadioGroupControl::Properties() const {
  using C = TRadioGroupControl;
  using P = TPropertyDef<C>;
  static const TPropertyTable table(
      TControlWidget::Properties(),
      {
          P::Property(
              "RadioGroupItemIndex", [](const C& c) { return TVariant(c.itemIndex_); },
              [](C& c, const TVariant& v) { c.SetItemIndex(VariantToInt(v, c.itemIndex_)); }),
      });
  return table;
}

void TRadioGroupControl::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  int first = -1;
  // The loop stops at the first child whose CheckBoxState reads true; with none checked, first
  // stays -1 and every box ends unchecked.
  for (int i = 0; i < Children().Count() && first < 0; ++i)
    if (Ref<IWidget> child = Children().GetByIndex(i))
      if (child->GetProperty("CheckBoxState").ToBool(false)) first = i;
  SetItemIndex(first);
}

void TRadioGroupControl::SetItemIndex(int index) {
  const int count = Children().Count();
  for (int i = 0; i < count; ++i)
    if (Ref<IWidget> child = Children().GetByIndex(i)) child->SetProperty("CheckBoxState", false);
  // An index that names no child would mislead whoever reads it back: nothing is selected.
  if (index < 0 || index >= count) {
    itemIndex_ = -1;
    return;
  }
  itemIndex_ = index;
  if (Ref<IWidget> child = Children().GetByIndex(index)) child->SetProperty("CheckBoxState", true);
}

Ref<IEventHandler> TRadioGroupControl::GetEventHandler() const {
  return Ref<IEventHandler>(const_cast<TRadioGroupControl*>(this));
}

bool TRadioGroupControl::HandleEvent(const Ref<IWidget>& sender, int code,
                                     const TVariant& parameter) {
  Ref<IEventHandler> outer = EventHandler();
  if (code != kEventCheckToggled) return outer && outer->HandleEvent(sender, code, parameter);
  // The handler may tear the tree down.
  Ref<IWidget> keep(this);
  // A toggled child is rechecked by SetItemIndex after all boxes are cleared, so toggling the
  // checked box off leaves it checked and still reports kEventRadioChanged.
  SetItemIndex(Children().IndexOfWidget(sender.get()));
  SendEvent(kEventRadioChanged, TVariant());
  return true;
}

Ref<IScreenNavigator> TRadioGroupControl::GetScreenOwner() const {
  Ref<IEventHandler> outer = EventHandler();
  return outer ? outer->GetScreenOwner() : Ref<IScreenNavigator>();
}

}  // namespace lumessa
