// Widgets that show one of their children at a time.
//
//   IActionDef, TActionDef          one action of a state machine ("actiondef"): the child shown,
//                                   for how long, its weight, and the state picked from next
//   IActionDefCollection,           the actions ("actiondefs") and the weighted pick
//   TActionDefCollection
//   TStateMachineWidget             "statemachine_widget": shows its children one at a time,
//                                   picking the next at random by weight (idle animations)
//   TStatesWdiget                   "states_widget": shows the child whose index is "state"
// (TStatesWdiget is spelled as the data vocabulary has always spelled it.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "persistence/persist_object.h"
#include "widgets/widget_group.h"

namespace lumessa {

class TRandom;

class IActionDef : public virtual INamedObject {
 public:
  // The state number this action belongs to.
  virtual int GetState() const = 0;
  // The child shown while the action lasts (none when empty).
  virtual std::string GetWidgetName() const = 0;
  // The weight among the actions of the same state.
  virtual int GetProbability() const = 0;
  // How long the action lasts, ms.
  virtual int GetDuration() const = 0;
  // The state the following action is picked from.
  virtual int GetNextState() const = 0;
};

class IActionDefCollection : public virtual ICollection {
 public:
  // By index or name; none when absent.
  virtual Ref<IActionDef> Get(const TVariant& key) const = 0;
  virtual bool Add(const Ref<IActionDef>& action) = 0;
  // The sum of the weights of the actions of that state.
  virtual int64_t TotalProbability(int state) const = 0;
  // The weighted pick for a drawn r (0 <= r < total): walking the actions of that state in
  // order, the first whose weight is >= r (not >) wins; otherwise r -= its weight. So weights 3
  // and 7 take r = 0..3 and 4..9, and a lone action of weight 0 is always taken. None when the
  // state has no action or r is past them all.
  virtual Ref<IActionDef> PickWith(int state, int64_t r) const = 0;
  // PickWith a uniform r in 0 .. total - 1 (0 when the total is 0) from the program's random
  // generator.
  virtual Ref<IActionDef> PickAction(int state) const = 0;
};

// One action, stored as an element "actiondef" with all five keys always written.
class TActionDef : public TPersistObject, public virtual IActionDef {
 public:
  void Initialize() override;

  int GetState() const override { return state_; }
  std::string GetWidgetName() const override { return widgetName_; }
  int GetProbability() const override { return probability_; }
  int GetDuration() const override { return duration_; }
  int GetNextState() const override { return nextState_; }

  void SetState(int state) { state_ = state; }
  void SetWidgetName(std::string_view name) { widgetName_ = name; }
  // Negative weights count as 0.
  void SetProbability(int probability);
  void SetDuration(int ms) { duration_ = ms; }
  void SetNextState(int state) { nextState_ = state; }

  const TPropertyTable& Properties() const override;

 private:
  int state_ = 0;
  int probability_ = 0;
  int duration_ = 0;
  int nextState_ = 0;
  std::string widgetName_;
};

// The actions in data order. Actions are found by name, but the order is what the pick walks:
// an unnamed action, or one whose name is taken, is kept under an automatic key.
class TActionDefCollection : public TStaticCreationPersistItemCollection,
                             public virtual IActionDefCollection {
 public:
  // Node "actiondefs", items "actiondef", each a TActionDef.
  void Initialize() override;

  Ref<IActionDef> Get(const TVariant& key) const override { return GetAs<IActionDef>(key); }
  bool Add(const Ref<IActionDef>& action) override;
  int64_t TotalProbability(int state) const override;
  Ref<IActionDef> PickWith(int state, int64_t r) const override;
  Ref<IActionDef> PickAction(int state) const override;
  // PickAction drawing from that generator.
  Ref<IActionDef> PickAction(int state, TRandom& random) const;

 protected:
  void AddItem(const Ref<IInterface>& item) override;
};

// Shows its children one at a time: each action shows its child for its duration, then the next
// action is picked by weight among the actions of the state the finished one names. Attaching
// starts with an action of state 0; when no action is found, nothing is shown until the previous
// duration has passed again, and the next pick is from state 0.
class TStateMachineWidget : public TVisualGroupWidget {
 public:
  // An empty action collection.
  void Initialize() override;

  // The group's attaching, then the first action, of state 0 (the action shown, if any, is
  // dropped first: every attaching starts afresh).
  void SetOwner(IWidgetOwner* owner) override;
  // The shown child is paused and hidden and the current action dropped first.
  void Detach() override;
  void ClearReferences() override;

  // Hides and pauses the current action's child, picks the next action (from the current
  // action's next state, or state 0) and restarts and shows its child.
  void NextAction();
  const Ref<IActionDefCollection>& GetActionDefs() const { return actionDefs_; }
  void SetActionDefs(const Ref<IActionDefCollection>& actions);
  const Ref<IActionDef>& GetCurrentAction() const { return current_; }
  // How long the current action lasts (the previous one's when none was found).
  int GetDuration() const { return duration_; }

 protected:
  // The group, every child hidden, then the "actiondefs".
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  // The group step; when the current time reaches the duration, it goes back to 0 and the next
  // action is picked.
  void DoAdvanceTime(int dt) override;

 private:
  // The child an action shows; none for an empty widget name.
  Ref<IWidget> ActionWidget(const IActionDef* action) const;
  // Pauses and hides the current action's child.
  void HideCurrent();

  Ref<IActionDefCollection> actionDefs_;
  Ref<IActionDef> current_;
  int duration_ = 0;
};

// Shows exactly one child: the one at index "state" (-1: none). Switching shows and restarts the
// new child and hides the old one (which goes on running, hidden).
class TStatesWdiget : public TVisualGroupWidget {
 public:
  // "state" and "states_count" besides the group's names.
  const TPropertyTable& Properties() const override;

  int GetState() const { return state_; }
  // A different index hides the old child and shows and restarts the new one (if it exists).
  void SetState(int index);

 protected:
  // The group and "state" (default -1); then only the child at that index is visible.
  void LoadProperties(const Ref<IHierStorage>& storage) override;

 private:
  int state_ = -1;
};

}  // namespace lumessa
