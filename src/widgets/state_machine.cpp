/*
 * Shows a group's children one at a time, either by a weighted random walk over action definitions
 * or by index. TActionDef holds one action's state, weight, duration, next state and child name.
 * TActionDefCollection keeps the actions in data order and picks one of a given state by walking
 * their cumulative weights. TStateMachineWidget owns the collection and the current action:
 * SetOwner starts from state 0, DoAdvanceTime calls NextAction whenever the widget's own time
 * reaches the action's duration, and NextAction hides the old child before restarting and showing
 * the new one. TStatesWdiget only switches which child is visible by index.
 */
#include "widgets/state_machine.h"

#include <algorithm>

#include "core/random.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TActionDef

void TActionDef::Initialize() {
  TPersistObject::Initialize();
  SetNodeName("actiondef");
}

void TActionDef::SetProbability(int probability) {
  // A negative weight would push r up and hand its share to the actions after it.
  probability_ = std::max(probability, 0);
}

// All five keys are always written.
const TPropertyTable& TActionDef::Properties() const {
  using A = TActionDef;
  using P = TPropertyDef<A>;
  // Built once, on the first call, and shared by every instance, with the base table first.
  // LoadAndSet sends a loaded weight through SetProbability, so a negative weight in data becomes
  // 0 just as a set one does.
  static const TPropertyTable table(
      TPersistObject::Properties(),
      {
          P::Int<&A::state_>("state", 0).SaveAlways(),
          P::Int<&A::probability_>("probability", 0).SaveAlways().LoadAndSet<&A::SetProbability>(),
          P::Int<&A::duration_>("duration", 0).SaveAlways(),
          P::Int<&A::nextState_>("nextstate", 0).SaveAlways(),
          P::String<&A::widgetName_>("widgetname").SaveAlways(),
      });
  return table;
}

// ---------------------------------------------------------------------------------------------
// TActionDefCollection

void TActionDefCollection::Initialize() {
  TStaticCreationPersistItemCollection::Initialize();
  SetNodeName("actiondefs");
  SetItemNodeName("actiondef");
  SetItemClass(TObjectClass::Of<TActionDef>());
}

// Every action takes part in the pick, so none is dropped for its name: a name already taken
// (or none) gives an automatic key, and the action keeps its own name for saving.
bool TActionDefCollection::Add(const Ref<IActionDef>& action) {
  if (!action) return false;
  const std::string name = action->GetName();
  const bool autoName = name.empty() || items_.Contains(name);
  return items_.Add(Ref<IInterface>(action.get()), autoName, -1, name) != nullptr;
}

void TActionDefCollection::AddItem(const Ref<IInterface>& item) {
  if (Ref<IActionDef> action = Query<IActionDef>(item)) Add(action);
}

// Summed in 64 bits so that many int weights cannot overflow; entries that are not actions, or
// that belong to another state, add nothing.
int64_t TActionDefCollection::TotalProbability(int state) const {
  int64_t total = 0;
  for (const auto& entry : items_) {
    const IActionDef* action = dynamic_cast<const IActionDef*>(entry.item.get());
    if (action && action->GetState() == state) total += action->GetProbability();
  }
  return total;
}

// Example: state 1 has weights 3 and 7 with a state-2 action between them, and r = 5. The first
// action loses (3 < 5) and leaves r = 2, the state-2 action is skipped, and the weight-7 action
// wins because 7 >= 2.
Ref<IActionDef> TActionDefCollection::PickWith(int state, int64_t r) const {
  for (const auto& entry : items_) {
    IActionDef* action = dynamic_cast<IActionDef*>(entry.item.get());
    if (!action || action->GetState() != state) continue;
    if (action->GetProbability() >= r) return Ref<IActionDef>(action);
    r -= action->GetProbability();
  }
  return {};
}

Ref<IActionDef> TActionDefCollection::PickAction(int state, TRandom& random) const {
  return PickWith(state, random.NextInt(TotalProbability(state)));
}

Ref<IActionDef> TActionDefCollection::PickAction(int state) const {
  return PickAction(state, ProgramRandom());
}

// ---------------------------------------------------------------------------------------------
// TStateMachineWidget

void TStateMachineWidget::Initialize() {
  TVisualGroupWidget::Initialize();
  actionDefs_ = NewObject<TActionDefCollection>();
}

void TStateMachineWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::LoadProperties(storage);
  // Every child is hidden first, so none shows before an action picks it.
  for (const auto& entry : Children().Entries()) entry.widget->SetVisible(false);
  Ref<TActionDefCollection> actions = NewObject<TActionDefCollection>();
  // A fresh collection replaces the old one; without an "actiondefs" child the widget has no
  // actions and shows nothing.
  if (storage->GetChildCount("actiondefs") > 0) actions->Load(storage->GetChild("actiondefs", 0));
  SetActionDefs(actions);
}

void TStateMachineWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::SaveProperties(storage);
  if (actionDefs_ && actionDefs_->Count() > 0)
    SaveObjectToChild(actionDefs_, storage, "actiondefs");
}

void TStateMachineWidget::SetActionDefs(const Ref<IActionDefCollection>& actions) {
  // HideCurrent finds the shown child through current_, so it must run before current_ is reset.
  HideCurrent();
  current_.reset();
  actionDefs_ = actions;
}

Ref<IWidget> TStateMachineWidget::ActionWidget(const IActionDef* action) const {
  if (!action) return {};
  const std::string name = action->GetWidgetName();
  return name.empty() ? Ref<IWidget>() : Children().GetByName(name);
}

void TStateMachineWidget::HideCurrent() {
  if (Ref<IWidget> shown = ActionWidget(current_.get())) {
    shown->Pause();
    shown->SetVisible(false);
  }
}

void TStateMachineWidget::NextAction() {
  int nextState = 0;
  if (current_) {
    nextState = current_->GetNextState();
    HideCurrent();
  }
  // With no collection, or no action for the state, current_ becomes empty and duration_ keeps its
  // old value.
  current_ = actionDefs_ ? actionDefs_->PickAction(nextState) : Ref<IActionDef>();
  if (!current_) return;
  // A duration of 0 makes the next DoAdvanceTime pick again straight away.
  duration_ = current_->GetDuration();
  if (Ref<IWidget> shown = ActionWidget(current_.get())) {
    shown->Restart();
    shown->SetVisible(true);
  }
}

// A group gives its children their owner again each time it is attached itself, so attaching
// starts afresh from state 0 instead of moving on from the action shown.
void TStateMachineWidget::SetOwner(IWidgetOwner* owner) {
  TVisualGroupWidget::SetOwner(owner);
  HideCurrent();
  current_.reset();
  NextAction();
}

void TStateMachineWidget::DoAdvanceTime(int dt) {
  // Holds a reference for the whole step, so this widget stays alive even if something run by the
  // step releases it.
  Ref<IWidget> keep(this);
  TVisualGroupWidget::DoAdvanceTime(dt);
  // The widget's own time is compared, not the child's. For example, duration 2000 and time 2016
  // reset the time to 0, dropping the 16 ms over, and pick the next action.
  if (GetCurrentTime() < duration_) return;
  SetCurrentTime(0);
  NextAction();
  SetChanged(true);
}

void TStateMachineWidget::Detach() {
  Ref<IWidget> keep(this);
  HideCurrent();
  current_.reset();
  TVisualGroupWidget::Detach();
}

void TStateMachineWidget::ClearReferences() {
  TVisualGroupWidget::ClearReferences();
  current_.reset();
  actionDefs_.reset();
}

// ---------------------------------------------------------------------------------------------
// TStatesWdiget

const TPropertyTable& TStatesWdiget::Properties() const {
  using S = TStatesWdiget;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(
      TVisualGroupWidget::Properties(),
      {
          P::Int<&S::state_>("state", -1).Set<&S::SetState>(),
          P::Property("states_count", [](const S& w) { return TVariant(w.Children().Count()); }),
      });
  return table;
}

// Only the child at the loaded index is visible.
void TStatesWdiget::LoadProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::LoadProperties(storage);
  const auto& entries = Children().Entries();
  // For example, state 1 with three children leaves only the second visible; -1, or an index past
  // the end, hides them all.
  for (size_t i = 0; i < entries.size(); ++i) entries[i].widget->SetVisible(int(i) == state_);
}

void TStatesWdiget::SetState(int index) {
  if (index == state_) return;
  if (Ref<IWidget> old = Children().GetByIndex(state_)) old->SetVisible(false);
  state_ = index;
  if (Ref<IWidget> shown = Children().GetByIndex(state_)) {
    shown->SetVisible(true);
    shown->Restart();
  }
}

}  // namespace lumessa
