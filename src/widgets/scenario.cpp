/*
 * Scenarios are widgets driven by their own clock in DoAdvanceTime. The test scenario creates a
 * batch of butterfly widgets once, then pauses. The transparent scenario fades a target between
 * two levels over its time to live, and the move scenario also slides the target between two
 * points; both give the target its own level back when they finish. The state scenario runs named
 * states with enter, update, condition and next-choice callbacks, making one transition per step,
 * and the make-visible scenario uses two of them to reveal widgets on a schedule. StartScenario
 * creates a scenario and places it in a group.
 */
#include "widgets/scenario.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "core/random.h"
#include "core/text.h"
#include "persistence/param_collection.h"

namespace lumessa {

namespace {

int ClampLevel(int64_t level) {
  // Taking int64_t clamps wide values before narrowing: 300 gives 255, -5 gives 0.
  return int(std::clamp<int64_t>(level, 0, 255));
}

}  // namespace

Ref<IParamCollection> MakeParams(
    std::initializer_list<std::pair<std::string_view, TVariant>> values) {
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  for (const auto& [name, value] : values) params->SetValue(name, value);
  return params;
}

// ---------------------------------------------------------------------------------------------
// TTestScenario

void TTestScenario::DoAdvanceTime(int dt) {
  TScenario::DoAdvanceTime(dt);
  // The first advance past time zero does the work and resets the clock to 0.
  if (GetCurrentTime() <= 0) return;
  // Paused, it is not advanced again: the butterflies come once.
  SetPaused(true);
  SetCurrentTime(0);
  Ref<IWindow> window = Owner() ? Owner()->GetWindow() : Ref<IWindow>();
  Ref<IWidgetCollection> windowChildren = window ? window->GetChildren() : nullptr;
  for (int i = 0; i < 100; ++i) {
    ++counter_;
    // The counter and both random draws advance on each of the 100 rounds, even without an owner.
    const int64_t left = ProgramRandom().NextInt(640);
    const int64_t top = ProgramRandom().NextInt(480);
    if (!Owner()) continue;
    Ref<IWidget> butterfly = Owner()->CreateWidget(
        "Butterfly",
        MakeParams({{"name", "butterfly" + FormatInt(counter_)}, {"left", left}, {"top", top}}));
    if (!butterfly) continue;
    // A butterfly no window collection accepts is released rather than left built but unattached.
    if (!windowChildren || !windowChildren->Add(butterfly)) ReleaseWidget(butterfly);
  }
}

// ---------------------------------------------------------------------------------------------
// TTransparentScenario

// The levels are loaded and saved, not properties by name.
const TPropertyTable& TTransparentScenario::Properties() const {
  using S = TTransparentScenario;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(
      TScenario::Properties(),
      {
          P::Int<&S::startLevel_>("start_trans_level", 255)
              .Clamp(0, 255)
              .SaveAlways()
              .NotProperty(),
          P::Int<&S::endLevel_>("end_trans_level", 255).Clamp(0, 255).SaveAlways().NotProperty(),
          P::Bool<&S::makeInvisible_>("makeinvisible", false).SaveAlways().NotProperty(),
          P::Property(
              "widget", [](const S& w) { return TVariant(w.target_); },
              [](S& w, const TVariant& v) { w.SetTarget(v.ToInterface<IWidget>()); }),
      });
  return table;
}

void TTransparentScenario::SetStartLevel(int level) {
  startLevel_ = ClampLevel(level);
}

void TTransparentScenario::SetEndLevel(int level) {
  endLevel_ = ClampLevel(level);
}

int TTransparentScenario::LevelAt(int64_t time) const {
  const int64_t ttl = GetTimeToLive();
  // With no time to live the start level holds. Otherwise, from 255 to 0 over 1000 ms at time 250,
  // -255 * 250 / 1000 truncates to -63, giving 192.
  if (ttl <= 0) return startLevel_;
  const int64_t span = endLevel_ - startLevel_;
  // |span| <= 255, so the product fits unless the time is beyond any real fade; such times are
  // taken in reals (the result is clamped anyway).
  constexpr int64_t kExact = std::numeric_limits<int64_t>::max() / 256;
  int64_t step;
  if (time > -kExact && time < kExact)
    step = span * time / ttl;  // C++ division truncates toward zero, as the fade wants
  else
    step = int64_t(std::clamp(std::trunc(double(span) * double(time) / double(ttl)), -1e6, 1e6));
  return ClampLevel(step + startLevel_);
}

// A previous target is not detached: it still lives in its own group, which would lose it.
// It gets its own level back instead, as it would at the end of the fade.
void TTransparentScenario::SetTarget(const Ref<IWidget>& target) {
  if (target_) {
    Ref<IWidget> old = std::move(target_);
    old->SetTransparentLevel(savedLevel_);
  }
  target_ = target;
  if (!target_) return;
  savedLevel_ = target_->GetTransparentLevel();
  // The target takes the level for the current time at once only when a time to live is set.
  if (GetTimeToLive() > 0) target_->SetTransparentLevel(LevelAt(GetCurrentTime()));
}

void TTransparentScenario::DoAdvanceTime(int dt) {
  Ref<IWidget> keep(this);
  TScenario::DoAdvanceTime(dt);
  const int64_t time = GetCurrentTime();
  const int64_t ttl = GetTimeToLive();
  // Levels are applied strictly inside (0, ttl); finishing waits until the time has passed ttl.
  if (0 < time && time < ttl && target_) target_->SetTransparentLevel(LevelAt(time));
  if (ttl < time) {
    Finish();
    SetDead(true);
  }
}

void TTransparentScenario::Finish() {
  if (!target_) return;
  // Moving target_ out first makes a later Finish, as from Detach after the fade ended, do
  // nothing.
  Ref<IWidget> target = std::move(target_);
  target->SetTransparentLevel(savedLevel_);
  if (makeInvisible_) target->SetVisible(false);
}

void TTransparentScenario::Detach() {
  Ref<IWidget> keep(this);
  Finish();
  TScenario::Detach();
}

void TTransparentScenario::ClearReferences() {
  TScenario::ClearReferences();
  // Unlike Finish, this drops the target without restoring its level.
  target_.reset();
}

// ---------------------------------------------------------------------------------------------
// TMoveScenario

// The points are loaded and saved, not properties by name.
const TPropertyTable& TMoveScenario::Properties() const {
  using S = TMoveScenario;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(TTransparentScenario::Properties(),
                                    {
                                        P::Int<&S::start_, &TPoint::x>("startposx", 0)
                                            .Clamp(-kMaxCoord, kMaxCoord)
                                            .SaveAlways()
                                            .NotProperty(),
                                        P::Int<&S::start_, &TPoint::y>("startposy", 0)
                                            .Clamp(-kMaxCoord, kMaxCoord)
                                            .SaveAlways()
                                            .NotProperty(),
                                        P::Int<&S::end_, &TPoint::x>("endposx", 0)
                                            .Clamp(-kMaxCoord, kMaxCoord)
                                            .SaveAlways()
                                            .NotProperty(),
                                        P::Int<&S::end_, &TPoint::y>("endposy", 0)
                                            .Clamp(-kMaxCoord, kMaxCoord)
                                            .SaveAlways()
                                            .NotProperty(),
                                    });
  return table;
}

void TMoveScenario::DoAdvanceTime(int dt) {
  Ref<IWidget> keep(this);
  TTransparentScenario::DoAdvanceTime(dt);
  const int64_t time = GetCurrentTime();
  if (0 < time && time < GetTimeToLive()) MoveStep(dt);
}

void TMoveScenario::MoveStep(int dt) {
  (void)dt;
  const Ref<IWidget>& target = GetTarget();
  if (!target) return;
  // The position comes from the clock, not dt: ttl 1000, time 250 and x from 0 to 100 put the left
  // anchor at 25.
  const double f = double(GetCurrentTime()) / double(GetTimeToLive());
  target->SetAnchorLeft(start_.x + (end_.x - start_.x) * f);
  target->SetAnchorTop(start_.y + (end_.y - start_.y) * f);
}

void TMoveScenario::Finish() {
  if (const Ref<IWidget>& target = GetTarget()) {
    // The target lands on the end point before the base restores its level.
    target->SetAnchorLeft(end_.x);
    target->SetAnchorTop(end_.y);
  }
  TTransparentScenario::Finish();
}

// ---------------------------------------------------------------------------------------------
// TStateScenario

// "force_complete" is a property by name only.
const TPropertyTable& TStateScenario::Properties() const {
  using S = TStateScenario;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(
      TScenario::Properties(),
      {
          P::Bool<&S::forceComplete_>("force_complete", false).NotLoaded().NotSaved(),
      });
  return table;
}

void TStateScenario::ClearReferences() {
  TScenario::ClearReferences();
  current_ = nullptr;
  states_.Clear();
}

bool TStateScenario::AddState(std::string_view name, std::string_view next,
                              TStateCallbacks callbacks) {
  // An empty name must stay "no state": naming it is how a chain ends.
  if (name.empty() || states_.Contains(name)) return false;
  // Duplicate names are refused; true means the state was added.
  return states_.Add(std::make_unique<TState>(*this, name, next, std::move(callbacks)), false, -1,
                     name) != nullptr;
}

void TStateScenario::SetState(std::string_view name) {
  Ref<IWidget> keep(this);  // the enter callback may remove the scenario from its group
  TState* state = nullptr;
  if (!name.empty())
    if (std::unique_ptr<TState>* found = states_.Find(name)) state = found->get();
  // An empty or unknown name clears current_ and ends the scenario.
  current_ = state;
  if (!state) {
    SetDead(true);
    return;
  }
  // The state time restarts before enter runs, so enter sees 0.
  stateTime_ = 0;
  if (state->Callbacks().enter) state->Callbacks().enter(*state);
}

TState* TStateScenario::InitialState() const {
  // "enter" starts if present, otherwise the first state added.
  if (const std::unique_ptr<TState>* enter = states_.Find("enter")) return enter->get();
  const std::unique_ptr<TState>* first = states_.AtIndex(0);
  return first ? first->get() : nullptr;
}

void TStateScenario::DoAdvanceTime(int dt) {
  Ref<IWidget> keep(this);
  TScenario::DoAdvanceTime(dt);
  // The state time grows even while the clock is still negative.
  stateTime_ += dt;
  if (GetCurrentTime() < 0) return;
  if (firstStep_) {
    firstStep_ = false;
    // Without states the scenario stays a plain group.
    if (TState* initial = InitialState()) SetState(initial->GetName());
  }
  // A scenario that has ended runs no more callbacks.
  TState* state = current_;
  if (!state || GetDead()) return;
  const TStateCallbacks& callbacks = state->Callbacks();
  if (callbacks.update) callbacks.update(*state, dt);
  // An update that switched the state or ended the scenario has made this step's transition.
  if (current_ != state || GetDead()) return;
  // A missing condition lets the transition happen every step.
  if (callbacks.condition && !callbacks.condition(*state)) return;
  std::string next = state->GetNextName();
  if (callbacks.chooseNext) {
    callbacks.chooseNext(*state, next);
    if (current_ != state) return;
    // chooseNext may rewrite next; kOwnNext keeps the state's own; an empty next ends the
    // scenario.
    if (next == TState::kOwnNext) next = state->GetNextName();
  }
  SetState(next);
}

void TStateScenario::SetTimer(int64_t ms) {
  // Without marking the widget changed: the scenario's clock is not part of its picture.
  if (GetCurrentTime() > 0) AssignCurrentTime(0);
  timer_ = ms;
}

double TStateScenario::TimerFraction() const {
  if (timer_ <= 0) return 1;
  // A timer of 400 at time 100 gives 0.25; no timer reads as done.
  return std::clamp(double(GetCurrentTime()) / double(timer_), 0.0, 1.0);
}

void TStateScenario::WaitFor(std::string_view name) {
  // Names are joined with ';' and read back by NoneAlive through SplitParamList.
  waitList_ += name;
  waitList_ += ';';
}

Ref<IWidget> TStateScenario::Spawn(IWidget* parent, std::string_view factoryName,
                                   const Ref<IParamCollection>& params, bool wait) {
  Ref<IWidgetCollection> children = parent ? parent->GetChildren() : nullptr;
  if (!children) return {};
  Ref<IWidget> widget = CreateWidget(factoryName, params);
  if (!widget) {
    Log("scenario '%s': no factory \"%s\" answers", LogName().c_str(),
        std::string(factoryName).c_str());
    return {};
  }
  const std::string name = widget->GetName();
  // A clash with a named child or a refused Add releases the widget; only named widgets can be
  // waited for.
  if (!name.empty() && children->Contains(name)) {
    ReleaseWidget(widget);  // built, never attached: its own subtree still holds it
    return {};
  }
  if (!children->Add(widget)) {
    ReleaseWidget(widget);
    return {};
  }
  if (wait && !name.empty()) WaitFor(name);
  return widget;
}

void TStateScenario::Complete() {
  SetDead(true);
}

bool TStateScenario::Always(TState& state) {
  (void)state;
  return true;
}

bool TStateScenario::TimerElapsed(TState& state) {
  TStateScenario& scenario = state.Scenario();
  if (scenario.GetCurrentTime() < scenario.timer_) return false;
  // Clearing timer_ makes the condition hold once, then again at every step, as a zero timer is
  // reached at once.
  scenario.timer_ = 0;
  return true;
}

bool TStateScenario::NoneAlive(TState& state) {
  TStateScenario& scenario = state.Scenario();
  for (const std::string& name : SplitParamList(scenario.waitList_, ';')) {
    Ref<IWidget> widget = scenario.FindWidget(name);
    // A name that finds no widget counts as gone; the list is cleared only when all are gone.
    if (widget && !widget->GetDead()) return false;
  }
  scenario.waitList_.clear();
  return true;
}

void TStateScenario::TDie::operator()(TState& state) const {
  state.Scenario().SetDead(true);
}

void TStateScenario::TDie::operator()(TState& state, int dt) const {
  (void)dt;
  state.Scenario().SetDead(true);
}

// ---------------------------------------------------------------------------------------------
// TMakeVisibleScenario

TMakeVisibleScenario::TMakeVisibleScenario() {
  // enter passes to exit once nothing is pending, and exit's empty next ends the scenario.
  AddState("enter", "exit",
           {.enter = [this](TState&) { Enter(); },
            .update = [this](TState&, int) { Reveal(); },
            .condition = [this](TState&) { return pending_.empty(); }});
  AddState("exit", "");
}

void TMakeVisibleScenario::Enter() {
  pending_.clear();
  const Ref<IParamCollection> extra = GetExtraParams();
  for (int i = 0; extra && i < extra->Count(); ++i) {
    Ref<IParam> param = extra->Get(TVariant(int64_t(i)));
    if (!param) continue;
    Ref<IWidget> widget = FindWidget(param->GetName());
    if (!widget) {
      Log("%s: no widget \"%s\" to reveal", GetPath().c_str(), param->GetName().c_str());
      continue;
    }
    widget->SetVisible(false);
    // Each extra parameter names a widget and its reveal time in state milliseconds; the widget is
    // hidden until then.
    pending_.push_back({widget, param->GetValue().ToInt(0)});
  }
  // The stable sort keeps widgets with equal times in parameter order.
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const TPending& a, const TPending& b) { return a.time < b.time; });
}

void TMakeVisibleScenario::Reveal() {
  size_t shown = 0;
  // Only the sorted prefix already due is shown, with one sound each, then erased.
  while (shown < pending_.size() && pending_[shown].time <= GetStateTime()) {
    pending_[shown].widget->SetVisible(true);
    PlaySound("sound_effect", false, 0, 0);
    ++shown;
  }
  pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(shown));
}

void TMakeVisibleScenario::ClearReferences() {
  pending_.clear();
  TStateScenario::ClearReferences();
}

Ref<IWidget> StartScenario(TGroupWidget& group, std::string_view factory,
                           const Ref<IParamCollection>& extra) {
  Ref<IWidget> scenario = group.CreateWidget(factory, MakeParams({}));
  if (!scenario) return nullptr;
  // Extra parameters are copied before the scenario joins the group.
  for (int i = 0; extra && i < extra->Count(); ++i)
    if (Ref<IParam> param = extra->Get(TVariant(int64_t(i))))
      scenario->SetExtraParam(param->GetName(), param->GetValue());
  // A child with the same non-empty name is removed first, so the new scenario replaces it.
  if (Ref<IWidget> old = group.GetChild(TVariant(scenario->GetName()));
      old && !scenario->GetName().empty())
    group.Children().Remove(old.get());
  group.AddChild(scenario);
  return scenario;
}

}  // namespace lumessa
