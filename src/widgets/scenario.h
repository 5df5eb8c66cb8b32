// Scenarios: group widgets that script timed sequences in the widget tree. They are advanced by
// the frame's time step like any widget and end by dying; whoever started one learns of the end
// by the widget being dead or gone from its group.
//
//   TScenario             marks a group as a scenario
//   TTestScenario         "scenario": scatters 100 "Butterfly" widgets over the window, once
//   TTransparentScenario  "transparent_scenario": fades a target over the time to live, then
//                         gives the target its own level back (and hides it on request)
//   TMoveScenario         "move_scenario": the fade, and the target's anchors go from start to
//                         end over the time to live
//   TState                one named state of a state scenario and its callbacks
//   TStateScenario        "state_scenario": follows a table of named states that game code
//                         registers; the base of every scripted sequence of the game
//   TMakeVisibleScenario  "make_visible_scenario": reveals widgets one by one, each at its time
//   StartScenario         a scenario from a factory, started in a group with its extra
//                         parameters
//
// A state scenario in game code registers its states in its constructor (or Initialize) and
// works through callbacks; the state table is code, not data:
//
//   class TCoinShower : public TStateScenario {
//    public:
//     TCoinShower() {
//       // Spawn the coins, wait until every one is gone, then show the total and end.
//       AddState("enter", "wait", {.enter = [this](TState&) {
//         for (int i = 0; i < 3; ++i) Spawn("coin", MakeParams({{"name", "coin" + FormatInt(i)}}));
//       }});
//       AddState("wait", "slide", {.condition = NoneAlive});
//       // Slide the total in over 400 ms; the update places it by the timer's fraction.
//       AddState("slide", "exit",
//                {.enter = [this](TState&) { SetTimer(400); },
//                 .update = [this](TState&, int) { PlaceTotal(TimerFraction()); },
//                 .condition = TimerElapsed});
//       // Left one step after it was entered; the empty next name ends the scenario.
//       AddState("exit", "", {.enter = [this](TState&) { ShowTotal(); }});
//     }
//     ...
//   };
//
// Registered under a kind name of its own (RegisterObjectClass<TCoinShower>("coin_shower")), it
// can be named by widget factories in the data. Callbacks capture `this` (a plain pointer): a
// counted reference to the scenario or to a widget above it would keep the tree alive. Ready-made
// callbacks: Always, TimerElapsed and NoneAlive (conditions), Die (enter or update).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "widgets/widget_group.h"

namespace lumessa {

class TState;
class TStateScenario;

// A new parameter collection holding these values, in order: the argument of CreateWidget and
// Spawn. MakeParams({{"name", "coin1"}, {"anchor_left", 40}}).
Ref<IParamCollection> MakeParams(
    std::initializer_list<std::pair<std::string_view, TVariant>> values);

// Marks a group as a scenario. Being a group, a scenario can hold children (pictures, effects,
// other scenarios) and widget factories.
class TScenario : public TVisualGroupWidget {};

// "scenario": on its first step with a positive time it pauses itself and adds 100 widgets of the
// factory "Butterfly" ("name" butterfly1..100, "left" 0..639, "top" 0..479 at random) to the
// screen's window. A small load test for the widget tree.
class TTestScenario : public TScenario {
 public:
  // How many widgets it has asked the factory for.
  int GetCounter() const { return counter_; }

 protected:
  void DoAdvanceTime(int dt) override;

 private:
  int counter_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Fade and move

// Fades the target ("widget") from the start level at time 0 to the end level at the time to
// live; at the end the target gets its own level back and, with "makeinvisible", is hidden. A
// negative "currenttime" delays the start. With time to live 0 the first positive step ends it.
class TTransparentScenario : public TScenario {
 public:
  // "widget" (the target) besides the group's names.
  const TPropertyTable& Properties() const override;
  // Finishes first: the target never keeps a level halfway through the fade.
  void Detach() override;
  void ClearReferences() override;

  // The target's own level back (and hidden with make invisible); the target is let go.
  virtual void Finish();

  const Ref<IWidget>& GetTarget() const { return target_; }
  // A previous target gets its own level back and is let go; the new one's level is remembered
  // and set to the fade's level at the current time (unless the time to live is 0).
  void SetTarget(const Ref<IWidget>& target);
  // Levels are 0..255 (255 opaque); values outside are clamped.
  int GetStartLevel() const { return startLevel_; }
  void SetStartLevel(int level);
  int GetEndLevel() const { return endLevel_; }
  void SetEndLevel(int level);
  bool GetMakeInvisible() const { return makeInvisible_; }
  void SetMakeInvisible(bool hide) { makeInvisible_ = hide; }
  // The level the fade gives at that time: (end - start) * time div time to live + start,
  // truncated toward zero and clamped to 0..255; the start level when the time to live is 0.
  int LevelAt(int64_t time) const;

 protected:
  // The group step; the target's level while 0 < time < time to live; past the time to live,
  // Finish and die.
  void DoAdvanceTime(int dt) override;

 private:
  int startLevel_ = 255;
  int endLevel_ = 255;
  int savedLevel_ = 255;
  Ref<IWidget> target_;
  bool makeInvisible_ = false;
};

// Moves the target's anchors from (startposx, startposy) to (endposx, endposy) over the time to
// live (in the target's owner space), besides the fade; the end places it exactly at the end.
class TMoveScenario : public TTransparentScenario {
 public:
  // The target's anchors := the end point, then the fade's Finish.
  void Finish() override;

  TPoint GetStartPos() const { return start_; }
  void SetStartPos(TPoint pos) { start_ = pos; }
  TPoint GetEndPos() const { return end_; }
  void SetEndPos(TPoint pos) { end_ = pos; }

  const TPropertyTable& Properties() const override;

 protected:
  // The fade's step, then MoveStep while 0 < time < time to live.
  void DoAdvanceTime(int dt) override;
  // Places the target at start + (end - start) * time / time to live (real numbers).
  virtual void MoveStep(int dt);

 private:
  TPoint start_;
  TPoint end_;
};

// ---------------------------------------------------------------------------------------------
// State scenario

// The callbacks of one state, in the order they run; any may be empty. Designated initializers
// keep this order: {.enter = ..., .update = ..., .condition = ..., .chooseNext = ...}. (The
// explicit empty defaults keep the compiler from warning about the members left out.)
struct TStateCallbacks {
  // When the state becomes current (its state time is 0 then).
  std::function<void(TState& state)> enter = nullptr;
  // Every time step while the state is current: from the step after it was entered (the
  // initial state's already in the first step, which enters it).
  std::function<void(TState& state, int dt)> update = nullptr;
  // Whether the state may be left now; an empty condition counts as true.
  std::function<bool(TState& state)> condition = nullptr;
  // When the state is left: may replace the name of the state that follows. Answering "next"
  // (TState::kOwnNext) stands for the state's own next name.
  std::function<void(TState& state, std::string& next)> chooseNext = nullptr;
};

// One named state, owned by its scenario's table.
class TState {
 public:
  // What a choose-next callback answers for "the state's own next name".
  static constexpr std::string_view kOwnNext = "next";

  TState(TStateScenario& scenario, std::string_view name, std::string_view next,
         TStateCallbacks callbacks)
      : scenario_(scenario), name_(name), next_(next), callbacks_(std::move(callbacks)) {}
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;

  const std::string& GetName() const { return name_; }
  // The state entered when this one is left; empty (or unknown) ends the scenario.
  const std::string& GetNextName() const { return next_; }
  void SetNextName(std::string_view next) { next_ = next; }
  TStateScenario& Scenario() const { return scenario_; }
  const TStateCallbacks& Callbacks() const { return callbacks_; }

 private:
  TStateScenario& scenario_;
  std::string name_;
  std::string next_;
  TStateCallbacks callbacks_;
};

// Follows a table of named states. Each time step: the group's step; the state time grows;
// while the current time is negative nothing else happens (a negative "currenttime" delays the
// start); the first step enters "enter" (or the state added first); then the current state's
// update runs and, when its condition holds, the state is left for its next state. At most one
// transition happens per step. Naming a state that does not exist (the empty name too) ends the
// scenario: it sets itself dead and its group reaps it.
class TStateScenario : public TScenario {
 public:
  // "force_complete" besides the group's names.
  const TPropertyTable& Properties() const override;
  // Drops the state table with the callbacks (and whatever they hold).
  void ClearReferences() override;

  // Adds a state; false (and nothing added) for an empty name or a name already in the table
  // (names ignore ASCII case).
  bool AddState(std::string_view name, std::string_view next, TStateCallbacks callbacks = {});
  bool HasState(std::string_view name) const { return states_.Contains(name); }
  int StateCount() const { return states_.Count(); }
  // The named state becomes current (state time 0, then its enter callback); an unknown or
  // empty name leaves no current state and ends the scenario.
  void SetState(std::string_view name);
  // None before the first step and after the end.
  const TState* GetCurrentState() const { return current_; }
  // Empty without a current state.
  std::string GetCurrentStateName() const { return current_ ? current_->GetName() : ""; }
  // Milliseconds since the current state was entered.
  int64_t GetStateTime() const { return stateTime_; }

  // Starts a timer of ms milliseconds: a positive current time goes back to 0; TimerElapsed
  // holds once the current time reaches ms.
  void SetTimer(int64_t ms);
  int64_t GetTimer() const { return timer_; }
  // How far the timer has run, 0..1 (1 without a timer): for updates that place something
  // over the timer's duration without overshooting.
  double TimerFraction() const;

  // Adds a widget name to the wait list that NoneAlive checks.
  void WaitFor(std::string_view name);
  const std::string& GetWaitList() const { return waitList_; }

  // Creates a widget from a factory (the scenario's own factories first, then up the owners)
  // and adds it to the parent's children; with wait, its name joins the wait list. None when
  // the parent has no children, no factory answers, or the parent already holds a widget of that
  // name (the new one is dropped). Unnamed widgets never clash but cannot be waited for.
  Ref<IWidget> Spawn(IWidget* parent, std::string_view factoryName,
                     const Ref<IParamCollection>& params, bool wait);
  // Spawn into the scenario itself, where NoneAlive finds the widget by its bare name.
  Ref<IWidget> Spawn(std::string_view factoryName, const Ref<IParamCollection>& params,
                     bool wait = true) {
    return Spawn(this, factoryName, params, wait);
  }

  // Ends the scenario; here it sets dead. Game scenarios override it to cut a sequence short.
  virtual void Complete();
  bool GetForceComplete() const { return forceComplete_; }
  void SetForceComplete(bool force) { forceComplete_ = force; }

  // Ready-made callbacks for AddState.
  // Condition: always true (the state is left one step after it was entered).
  static bool Always(TState& state);
  // Condition: true, and the timer back to 0, once the current time reaches the timer (at once
  // without SetTimer).
  static bool TimerElapsed(TState& state);
  // Condition: no name of the wait list resolves (from the scenario) to a live widget; the list
  // is then cleared. A dead widget not yet reaped counts as gone.
  static bool NoneAlive(TState& state);
  // Enter or update callback that ends the scenario: .enter = Die or .update = Die.
  struct TDie {
    void operator()(TState& state) const;
    void operator()(TState& state, int dt) const;
  };
  static constexpr TDie Die{};

 protected:
  // The state step described above.
  void DoAdvanceTime(int dt) override;

 private:
  // The state the first step enters: "enter", else the state added first; none without states.
  TState* InitialState() const;

  TObjectCollection<TState> states_;
  bool firstStep_ = true;
  TState* current_ = nullptr;
  int64_t stateTime_ = 0;
  int64_t timer_ = 0;
  std::string waitList_;
  bool forceComplete_ = false;
};

// ---------------------------------------------------------------------------------------------
// Revealing widgets

// Its extra parameters name widgets (as FindWidget reads a path, e.g. "window:/total") with the
// time in milliseconds at which each appears. Entering hides them all; each is shown, with the
// scenario's sound "sound_effect", once its time has passed; the scenario ends when all are shown.
// A name that finds no widget is dropped with the others of its time.
class TMakeVisibleScenario : public TStateScenario {
 public:
  TMakeVisibleScenario();
  // The widgets still hidden.
  size_t PendingCount() const { return pending_.size(); }
  void ClearReferences() override;

 private:
  struct TPending {
    Ref<IWidget> widget;
    int64_t time = 0;
  };
  void Enter();
  void Reveal();

  std::vector<TPending> pending_;
};

// Creates the scenario of the factory in `group` (its factories, then up its owners), gives it
// the extra parameters and adds it to the group, replacing a child of the same name (a scenario
// shown again starts over). None when no factory answers.
Ref<IWidget> StartScenario(TGroupWidget& group, std::string_view factory,
                           const Ref<IParamCollection>& extra);

}  // namespace lumessa
