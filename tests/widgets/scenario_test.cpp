// Scenarios: the fade and the move at their edges (time to live 0, the end reached exactly, no
// overshoot, a delayed start), the target hand-over, the test scenario's butterflies, and the
// state scenario: entering and leaving states, timers, wait lists, Spawn, the ready-made
// callbacks, Die and Complete, and a scenario written the way game code writes one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/random.h"
#include "core/text.h"
#include "widget_test_util.h"
#include "widgets/scenario.h"

namespace lumessa {
namespace {

using test::LoadAs;
using test::ScreenFixture;

// A root with a fade target (its own level 200) and factories for spawned widgets.
constexpr const char* kRoot = R"(
  <widget type="group_widget" name="root" visible="yes">
    <widgetfactories>
      <widgetfactory name="spark">
        <widgetstring><widget type="rect_widget" name="%name%" visible="yes" width="2" height="2"/></widgetstring>
      </widgetfactory>
      <widgetfactory name="nameless">
        <widgetstring><widget type="rect_widget" visible="yes"/></widgetstring>
      </widgetfactory>
      <widgetfactory name="Butterfly">
        <widgetstring>
          <widget type="rect_widget" name="%name%" anchor_left="%left%" anchor_top="%top%"
                  width="4" height="4" visible="yes"/>
        </widgetstring>
      </widgetfactory>
    </widgetfactories>
    <widgets>
      <widget type="rect_widget" name="target" visible="yes" width="10" height="10"
              transparentlevel="200"/>
      <widget type="rect_widget" name="other" visible="yes" width="10" height="10"
              transparentlevel="90"/>
    </widgets>
  </widget>)";

// Each test attaches the kRoot tree to the screen and looks up "target" and "other" by name, so
// cases can read their levels and anchors directly after each frame.
class Scenarios : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // Attach hands back the loaded root, which owns the factories that Spawn and the test scenario
    // use by name.
    root = Attach(kRoot);
    target = root->FindWidget("target");
    other = root->FindWidget("other");
  }
  // A scenario of that kind from XML attributes, added to the root.
  template <class T>
  Ref<T> Add(const std::string& type, const std::string& attributes) {
    // Every scenario is named "sc", so Present("sc") tells whether the root has reaped it after it
    // died.
    Ref<T> scenario = LoadAs<T>("<widget type=\"" + type + "\" name=\"sc\" " + attributes + "/>");
    // Being a child of the attached root is what makes each screen->Frame step the scenario.
    root->GetChildren()->Add(scenario);
    return scenario;
  }
  bool Present(std::string_view name) { return bool(root->FindWidget(name)); }
  // A new tree for the next case of a table (the previous one is released).
  void Fresh() {
    // Tearing down and setting up again rebuilds root, target and other, so each table case starts
    // from levels 200 and 90 and untouched anchors.
    TearDown();
    SetUp();
  }

  Ref<IWidget> root, target, other;
};

// ---------------------------------------------------------------------------------------------
// Fade

TEST_F(Scenarios, AFadeFollowsItsLevelsTruncatingTowardZeroThenGivesTheTargetItsLevelBack) {
  struct TCase {
    const char* attributes;
    std::vector<int> levels;  // after each 250 ms frame while the fade runs
    bool hiddenAtEnd;
  };
  // Worked numbers for the first case, 255 to 0 over 1000 ms: at 500 ms the change is -127.5,
  // truncated to -127, giving 128; at 750 ms it is -191.25, truncated to -191, giving 64. The
  // rising case gives 63, 127 and 191 the same way.
  const TCase cases[] = {
      // (-255 * 250) div 1000 = -63 (not -64): 192.
      {R"(start_trans_level="255" end_trans_level="0")", {192, 128, 64}, false},
      {R"(start_trans_level="0" end_trans_level="255" makeinvisible="yes")", {63, 127, 191}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attributes);
    Fresh();
    // The time to live is appended to each case's attributes so both cases run over the same 1000
    // ms.
    Ref<TTransparentScenario> fade = Add<TTransparentScenario>(
        "transparent_scenario", std::string(c.attributes) + " timetolive=\"1000\"");
    // Setting the "widget" property is what hands the target to the fade; the next check shows the
    // start level is applied at once, before any frame.
    fade->SetProperty("widget", TVariant(target));
    EXPECT_EQ(fade->GetProperty("widget").ToInterface<IWidget>(), target);
    EXPECT_EQ(target->GetTransparentLevel(), fade->GetStartLevel()) << "set at time 0";
    for (int level : c.levels) {
      screen->Frame(250);
      EXPECT_EQ(target->GetTransparentLevel(), level);
    }
    screen->Frame(250);  // time 1000: the fade dies and is reaped in the same frame
    EXPECT_FALSE(Present("sc"));
    EXPECT_EQ(target->GetTransparentLevel(), 200) << "the target's own level comes back";
    // Only the case with makeinvisible="yes" leaves the target hidden once the fade is gone.
    EXPECT_EQ(target->GetVisible(), !c.hiddenAtEnd);
  }
}

TEST_F(Scenarios, AFadeEndsAtItsTimeToLiveWithoutOvershootingAndAtOnceWithTimeToLiveZero) {
  struct TCase {
    const char* attributes;
    std::vector<int> frames;
    std::vector<int> levels;  // after each frame
  };
  // Worked numbers for the first case: 400 ms gives 255 - 102 = 153, 800 ms gives 255 - 204 = 51,
  // and 1200 ms is past 1000, so the fade finishes and the target is back at its own 200. In the
  // delayed case the times are -250, 0 and 250, giving 0, 0 and 63.
  const TCase cases[] = {
      // The last frame jumps past the end: the fade finishes in that step.
      {R"(start_trans_level="255" end_trans_level="0" timetolive="1000")",
       {400, 400, 400},
       {153, 51, 200}},
      // Time to live 0: a step of 0 ms does nothing, the first positive step finishes.
      {R"(start_trans_level="255" end_trans_level="0" makeinvisible="yes")", {0, 10}, {200, 200}},
      // A negative time delays the start; the level set at once is clamped.
      {R"(start_trans_level="0" end_trans_level="255" timetolive="1000" currenttime="-500")",
       {250, 250, 250},
       {0, 0, 63}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attributes);
    Fresh();
    Ref<TTransparentScenario> fade =
        Add<TTransparentScenario>("transparent_scenario", c.attributes);
    // SetTarget is the direct call; the other tests go through the "widget" property.
    fade->SetTarget(target);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      screen->Frame(c.frames[i]);
      EXPECT_EQ(target->GetTransparentLevel(), c.levels[i]) << "frame " << i;
    }
    // Only the case with time to live 0 is checked for reaping here, and that case also has
    // makeinvisible, so the target must end hidden.
    if (fade->GetTimeToLive() == 0) {
      EXPECT_FALSE(Present("sc"));
      EXPECT_FALSE(target->GetVisible());
    }
  }
}

TEST_F(Scenarios, ANewTargetTakesTheOldOnesPlaceAndTheOldOneStaysInItsGroup) {
  Ref<TTransparentScenario> fade = Add<TTransparentScenario>(
      "transparent_scenario", R"(start_trans_level="255" end_trans_level="0" timetolive="1000")");
  fade->SetProperty("widget", TVariant(target));
  // One 250 ms frame of a 255-to-0 fade puts the level at 192, the value handed over below.
  screen->Frame(250);
  ASSERT_EQ(target->GetTransparentLevel(), 192);

  // Changing the target gives the old one back its own level of 200 and puts the fade's current
  // level of 192 on the new one at once.
  fade->SetProperty("widget", TVariant(other));
  EXPECT_EQ(target->GetTransparentLevel(), 200);
  EXPECT_TRUE(target->GetOwner()) << "the old target is not cut from its group";
  EXPECT_EQ(other->GetTransparentLevel(), 192) << "the new one starts at the fade's level";

  // A value that is not a widget clears the target, and the widget that was faded gets its own
  // level of 90 back.
  fade->SetProperty("widget", "not a widget");
  EXPECT_FALSE(fade->GetTarget());
  EXPECT_EQ(other->GetTransparentLevel(), 90);
  screen->Frame(250);
  EXPECT_EQ(other->GetTransparentLevel(), 90) << "without a target the steps only pass time";
}

TEST_F(Scenarios, FadeAndMoveKeysAreClampedAndAlwaysSaved) {
  // A move scenario is loaded on its own, without the tree; 300 and -5 lie outside 0..255 and are
  // clamped to 255 and 0.
  Ref<TMoveScenario> move = LoadAs<TMoveScenario>(
      R"(<widget type="move_scenario" start_trans_level="300" end_trans_level="-5" endposx="7"/>)");
  EXPECT_EQ(move->GetStartLevel(), 255);
  EXPECT_EQ(move->GetEndLevel(), 0);
  // Saving into a fresh storage node writes every fade and move key, including the ones the XML
  // never gave, so makeinvisible comes out as "no".
  Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("widget"));
  move->Save(saved);
  EXPECT_EQ(ReadString(saved, "type"), "move_scenario");
  for (const char* key : {"start_trans_level", "end_trans_level", "makeinvisible", "startposx",
                          "startposy", "endposx", "endposy"})
    EXPECT_TRUE(saved->ReadValueView(key, TVariant())) << key;
  EXPECT_EQ(ReadInt(saved, "endposx", 0), 7);
  EXPECT_EQ(ReadString(saved, "makeinvisible"), "no");
}

// ---------------------------------------------------------------------------------------------
// Move

TEST_F(Scenarios, AMovePlacesTheTargetAlongTheLineAndExactlyAtTheEnd) {
  struct TCase {
    const char* attributes;
    int frame;
    std::vector<std::pair<double, double>> anchors;  // after each frame
  };
  // The line runs from (0, 0) to (100, 50), so the top anchor is always half the left anchor.
  const char* line = R"(startposx="0" startposy="0" endposx="100" endposy="50" )";
  // With 300 ms frames the fourth frame reaches 1200 ms of 1000; without Finish the left anchor
  // would be 120, not 100. With time to live 0 the first 10 ms frame lands on the end.
  const TCase cases[] = {
      {"timetolive=\"1000\"", 250, {{25, 12.5}, {50, 25}, {75, 37.5}, {100, 50}}},
      // The last frame jumps past the end: Finish puts it at the end, not beyond.
      {"timetolive=\"1000\"", 300, {{30, 15}, {60, 30}, {90, 45}, {100, 50}}},
      {"timetolive=\"0\"", 10, {{100, 50}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.attributes << " frame " << c.frame);
    Fresh();
    // The left anchor of -40 is set before the move starts; the first expected value, 25 or 30,
    // shows the position comes from startposx rather than from where the widget stood.
    target->SetAnchorLeft(-40);
    Ref<TMoveScenario> move = Add<TMoveScenario>("move_scenario", line + std::string(c.attributes));
    move->SetProperty("widget", TVariant(target));
    for (const auto& [left, top] : c.anchors) {
      screen->Frame(c.frame);
      EXPECT_DOUBLE_EQ(target->GetAnchorLeft(), left);
      EXPECT_DOUBLE_EQ(target->GetAnchorTop(), top);
    }
    EXPECT_FALSE(Present("sc"));
    // Once the move has ended and been reaped, the target is at its own level of 200 again.
    EXPECT_EQ(target->GetTransparentLevel(), 200);
  }
}

// ---------------------------------------------------------------------------------------------
// Test scenario

TEST_F(Scenarios, TheTestScenarioScattersAHundredButterfliesOnce) {
  // The program generator and a local TRandom get the same seed, so the local one's first two
  // draws (bounded by 640 and 480) predict where butterfly1 is placed.
  SeedProgramRandom(7);
  TRandom expected(7);
  const int64_t left = expected.NextInt(640);
  const int64_t top = expected.NextInt(480);
  // Counted before the scenario is added, so the checks below separate the scenario itself from
  // the butterflies.
  const int before = root->GetChildren()->Count();

  Ref<TTestScenario> scenario = Add<TTestScenario>("scenario", "");
  // A 0 ms frame leaves the scenario's time at 0, and it spawns nothing until its time is
  // positive.
  screen->Frame(0);
  EXPECT_EQ(root->GetChildren()->Count(), before + 1) << "nothing before the time is positive";

  // One 10 ms frame spawns all 100 butterflies as children of the root, named butterfly1 through
  // butterfly100.
  screen->Frame(10);
  EXPECT_EQ(root->GetChildren()->Count(), before + 1 + 100);
  Ref<IWidget> first = root->FindWidget("butterfly1");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetAnchorLeft(), double(left));
  EXPECT_EQ(first->GetAnchorTop(), double(top));
  EXPECT_TRUE(root->FindWidget("butterfly100"));
  // After scattering, the scenario is paused and its time is set back to 0.
  EXPECT_TRUE(scenario->GetPaused());
  EXPECT_EQ(scenario->GetCurrentTime(), 0);

  // Another frame changes nothing because the paused scenario is not stepped again.
  screen->Frame(10);
  EXPECT_EQ(root->GetChildren()->Count(), before + 1 + 100) << "being paused, it does this once";
  EXPECT_EQ(scenario->GetCounter(), 100);
}

// ---------------------------------------------------------------------------------------------
// State scenario

// A bare state scenario whose states write what runs to a log.
class StateScenarios : public Scenarios {
 protected:
  // The script is built here but not attached; Start adds it to the root, so states can be added
  // before the first step.
  void SetUp() override {
    Scenarios::SetUp();
    script = NewObject<TStateScenario>();
    script->SetName("script");
  }
  // A state whose enter and update write "<name>.enter" and "<name>.update"; the other callbacks
  // are given.
  bool State(std::string_view name, std::string_view next, TStateCallbacks callbacks = {}) {
    // The name is copied into a string because the lambdas below outlive the string_view they were
    // given.
    std::string n(name);
    if (!callbacks.enter) callbacks.enter = [this, n](TState&) { log.push_back(n + ".enter"); };
    if (!callbacks.update)
      callbacks.update = [this, n](TState&, int dt) {
        // The "(0)" suffix marks an update run with a step of 0 ms, which is how Restart's step
        // shows in the log.
        log.push_back(n + ".update" + (dt ? "" : "(0)"));
      };
    // AddState's answer is passed back so tests can check refused names.
    return script->AddState(name, next, std::move(callbacks));
  }
  void Start() { root->GetChildren()->Add(script); }
  // One frame; what ran in it.
  std::vector<std::string> Frame(int dt = 10) {
    // Clearing the log first makes the returned list hold only what ran during this one frame.
    log.clear();
    screen->Frame(dt);
    return log;
  }
  // A condition that never holds keeps a state current, so a test can read its name after a frame.
  static bool Never(TState&) { return false; }

  Ref<TStateScenario> script;
  std::vector<std::string> log;
};

using TLog = std::vector<std::string>;

TEST_F(StateScenarios, EachStepRunsTheUpdateAndLeavesAtMostOnceUntilANextNameIsMissing) {
  // None of these states has a condition, and each is left right after its update.
  State("a", "b");
  State("b", "c");
  State("c", "");
  Start();
  EXPECT_EQ(Frame(), (TLog{"a.enter", "a.update", "b.enter"}))
      << "the first step enters the initial state and may leave it";
  EXPECT_EQ(Frame(), (TLog{"b.update", "c.enter"}));
  EXPECT_TRUE(Present("script"));
  EXPECT_EQ(Frame(), (TLog{"c.update"}));
  EXPECT_TRUE(script->GetDead()) << "the empty next name ends it";
  EXPECT_FALSE(Present("script")) << "reaped by its group in the same frame";
}

// "enter" is matched ignoring case and wins over the state added first.
TEST_F(StateScenarios, TheFirstStepEntersEnterOrElseTheStateAddedFirst) {
  struct TCase {
    std::vector<const char*> states;
    const char* initial;
  };
  const TCase cases[] = {
      {{"a", "b"}, "a"},
      {{"a", "enter"}, "enter"},
      {{"a", "ENTER"}, "ENTER"},
  };
  for (const TCase& c : cases) {
    Fresh();
    // The Never condition keeps the initial state current after the first frame so its name can be
    // read.
    for (const char* name : c.states) State(name, "", {.condition = Never});
    Start();
    Frame();
    EXPECT_EQ(script->GetCurrentStateName(), c.initial);
  }
}

TEST_F(StateScenarios, ANegativeStartTimeDelaysTheFirstState) {
  State("a", "", {.condition = Never});
  // With -30 ms the first two 10 ms frames only bring the clock to -20 and -10; the third reaches
  // 0.
  script->SetProperty("currenttime", -30);
  Start();
  EXPECT_EQ(Frame(), TLog{});
  EXPECT_EQ(Frame(), TLog{});
  EXPECT_EQ(Frame(), (TLog{"a.enter", "a.update"})) << "time 0 counts as started";
  // The state's time starts at 0 when it is entered and grows by each step, 10 after one more
  // frame.
  EXPECT_EQ(script->GetStateTime(), 0);
  Frame();
  EXPECT_EQ(script->GetStateTime(), 10);
}

TEST_F(StateScenarios, WithoutStatesItStaysAPlainGroup) {
  Start();
  // Fifty frames of 100 ms show that a scenario with no states never ends by itself and never gets
  // a current state.
  for (int i = 0; i < 50; ++i) Frame(100);
  EXPECT_TRUE(Present("script"));
  EXPECT_FALSE(script->GetCurrentState());
}

TEST_F(StateScenarios, AddStateRefusesEmptyAndTakenNames) {
  EXPECT_TRUE(State("a", ""));
  // "A" is refused because "a" was added first and names ignore case.
  EXPECT_FALSE(State("A", "b")) << "names ignore case";
  EXPECT_FALSE(State("", "a")) << "the empty name means no state";
  EXPECT_EQ(script->StateCount(), 1);
  // "b" is added directly, with only an enter callback, so the log can show which enter runs.
  script->AddState("b", "", {.enter = [this](TState&) { log.push_back("b.enter"); }});
  EXPECT_FALSE(script->AddState("B", "", {.enter = [this](TState&) { log.push_back("B!"); }}));
  Start();
  // SetState enters "b" at once, outside any frame, which is why the log holds its enter right
  // after the call.
  script->SetState("b");
  EXPECT_EQ(log, TLog{"b.enter"}) << "the refused state's callbacks are not kept";
}

TEST_F(StateScenarios, ChooseNextMayNameAnotherStateAndNextMeansTheStatesOwn) {
  struct TCase {
    const char* answer;
    const char* reached;  // empty: the scenario ended
  };
  // Only the lowercase "next" stands for the state's own next name; "NEXT", an unknown name and
  // the empty name all end the scenario.
  const TCase cases[] = {
      {"next", "own"}, {"other", "other"}, {"NEXT", ""}, {"nowhere", ""}, {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.answer);
    Fresh();
    const std::string answer = c.answer;
    // chooseNext sees the state's own next name in its argument and may overwrite it.
    State("a", "own", {.chooseNext = [answer](TState&, std::string& next) {
            EXPECT_EQ(next, "own");
            next = answer;
          }});
    State("own", "", {.condition = Never});
    State("other", "", {.condition = Never});
    Start();
    Frame();
    EXPECT_EQ(script->GetCurrentStateName(), c.reached);
    EXPECT_EQ(script->GetDead(), std::string(c.reached).empty());
  }
}

TEST_F(StateScenarios, AnUpdateThatSwitchesTheStateIsThatStepsOnlyTransition) {
  // The update switches to "c" itself, so the usual move from "a" to "b" does not happen; its own
  // log entry is replaced by the SetState call.
  State("a", "b", {.update = [this](TState&, int) { script->SetState("c"); }});
  State("b", "");
  State("c", "", {.condition = Never});
  Start();
  EXPECT_EQ(Frame(), (TLog{"a.enter", "c.enter"}));
  EXPECT_EQ(Frame(), (TLog{"c.update"}));
}

TEST_F(StateScenarios, TimerElapsedHoldsOnceTheTimeReachesTheTimerAndTheFractionStopsAtOne) {
  std::vector<double> fractions;
  // With no timer set, TimerElapsed holds at once, so "a" is left in the first step.
  State("a", "move", {.condition = TStateScenario::TimerElapsed});  // no timer: true at once
  State("move", "",
        {.enter = [this](TState&) { script->SetTimer(100); },
         .update = [&](TState&, int) { fractions.push_back(script->TimerFraction()); },
         .condition = TStateScenario::TimerElapsed});
  Start();
  // The first 10 ms frame enters "a", leaves it, and enters "move", whose enter sets a 100 ms
  // timer.
  Frame(10);
  EXPECT_EQ(script->GetCurrentStateName(), "move");
  EXPECT_EQ(script->GetCurrentTime(), 0) << "SetTimer restarts the scenario's clock";
  EXPECT_EQ(script->GetTimer(), 100);
  // Three 30 ms frames bring the timer to 90 of 100, fractions 0.3, 0.6 and 0.9.
  for (int i = 0; i < 3; ++i) Frame(30);
  EXPECT_EQ(script->GetCurrentStateName(), "move") << "90 ms of 100";
  // The fourth frame reaches 120 ms; the fraction is capped at 1.0, the timer has elapsed and the
  // empty next name ends the scenario.
  Frame(30);
  EXPECT_TRUE(script->GetDead());
  EXPECT_EQ(script->GetTimer(), 0) << "an elapsed timer goes back to 0";
  EXPECT_EQ(fractions, (std::vector<double>{0.3, 0.6, 0.9, 1.0}));
}

TEST_F(StateScenarios, NoneAliveWaitsForEveryListedWidgetAndCountsTheDeadAsGone) {
  State("enter", "exit",
        {.enter =
             [this](TState&) {
               // Each successful Spawn adds the widget's name to the wait list, which NoneAlive
               // checks.
               EXPECT_TRUE(script->Spawn("spark", MakeParams({{"name", "a"}})));
               EXPECT_TRUE(script->Spawn("spark", MakeParams({{"name", "b"}})));
               // WaitFor takes a path, here a sibling in the root, and adds it to the list as
               // written.
               script->WaitFor("../other");  // a path: a sibling in the root
             },
         .condition = TStateScenario::NoneAlive});
  State("exit", "", {.condition = Never});
  Start();
  Frame();
  EXPECT_EQ(script->GetWaitList(), "a;b;../other;");
  for (const char* name : {"a", "b"}) {
    // Killing one spark is not enough while another listed widget still lives.
    script->FindWidget(name)->SetDead(true);
    Frame();
    EXPECT_EQ(script->GetCurrentStateName(), "enter") << name;
    EXPECT_FALSE(script->FindWidget(name)) << "reaped by the scenario's own group step";
  }
  // Dead but not yet reaped (the root reaps after all its children have stepped).
  other->SetDead(true);
  EXPECT_EQ(Frame(), (TLog{"enter.update", "exit.enter"}));
  // Leaving the state empties the wait list.
  EXPECT_EQ(script->GetWaitList(), "");
  EXPECT_FALSE(Present("other"));
}

TEST_F(StateScenarios, NoneAliveWithAnEmptyListHoldsAtOnce) {
  // With nothing spawned or waited for, NoneAlive holds in the first step, so "enter" is left
  // straight away.
  State("enter", "exit", {.condition = TStateScenario::NoneAlive});
  State("exit", "", {.condition = Never});
  Start();
  EXPECT_EQ(Frame(), (TLog{"enter.enter", "enter.update", "exit.enter"}));
}

TEST_F(StateScenarios, SpawnAddsOnceByNameAndGivesNothingWhenItCannot) {
  Start();
  Ref<IWidget> first = script->Spawn("spark", MakeParams({{"name", "dup"}}));
  ASSERT_TRUE(first);
  // Spawn without a parent puts the widget in the scenario's own children.
  EXPECT_EQ(first->GetOwner().get(), static_cast<IWidgetOwner*>(script.get()));
  // "DUP" clashes with "dup" because names ignore case; Spawn then gives nothing and the widget is
  // neither added nor waited for.
  EXPECT_FALSE(script->Spawn("spark", MakeParams({{"name", "DUP"}})));
  EXPECT_EQ(script->GetChildren()->Count(), 1);
  EXPECT_EQ(script->GetWaitList(), "dup;") << "the dropped widget is not waited for";

  EXPECT_FALSE(script->Spawn("no_such_factory", nullptr));
  // The target widget has no children to receive a widget, so Spawn gives nothing.
  EXPECT_FALSE(script->Spawn(target.get(), "spark", MakeParams({{"name", "x"}}), true))
      << "a parent without children";
  EXPECT_FALSE(script->Spawn(nullptr, "spark", MakeParams({{"name", "x"}}), true));

  // Spawning into the root with false succeeds, and the wait list stays "dup;", as checked at the
  // end.
  EXPECT_TRUE(script->Spawn(root.get(), "spark", MakeParams({{"name", "elsewhere"}}), false));
  EXPECT_TRUE(Present("elsewhere"));

  // Widgets without a name never clash, so both spawns succeed; the scenario then holds "dup" and
  // the two nameless widgets, three in all.
  EXPECT_TRUE(script->Spawn("nameless", nullptr));
  EXPECT_TRUE(script->Spawn("nameless", nullptr)) << "unnamed widgets do not clash";
  EXPECT_EQ(script->GetChildren()->Count(), 3);
  EXPECT_EQ(script->GetWaitList(), "dup;");
}

TEST_F(StateScenarios, DieEndsTheScenarioFromEnterOrUpdate) {
  State("a", "b");
  // Die as the update of "b" ends the scenario during the second frame, before any move to "c".
  State("b", "c", {.update = TStateScenario::Die});
  State("c", "");
  Start();
  EXPECT_EQ(Frame(), (TLog{"a.enter", "a.update", "b.enter"}));
  EXPECT_EQ(Frame(), TLog{}) << "Die as update: no transition after it";
  EXPECT_FALSE(Present("script"));

  Fresh();
  // Die as the enter callback ends the scenario in the very first step.
  State("a", "", {.enter = TStateScenario::Die});
  Start();
  Frame();
  EXPECT_FALSE(Present("script"));
}

TEST_F(StateScenarios, CompleteEndsTheScenarioAndForceCompleteIsOnlyStored) {
  State("a", "", {.condition = Never});
  Start();
  Frame();
  // force_complete is stored and read back but does not end the scenario, as the next frame shows.
  script->SetProperty("force_complete", "yes");
  EXPECT_TRUE(script->GetProperty("force_complete").ToBool());
  Frame();
  EXPECT_TRUE(Present("script"));
  // Complete takes effect at the next frame, when the scenario is reaped.
  script->Complete();
  Frame();
  EXPECT_FALSE(Present("script"));
}

TEST_F(StateScenarios, RestartKeepsTheStateAndRunsOneStepOfZero) {
  State("a", "b");
  State("b", "", {.condition = Never});
  Start();
  // The first frame enters "a" and then "b"; the 50 ms frame adds 50 to "b"'s own time.
  Frame();
  Frame(50);
  log.clear();
  // Restart runs a 0 ms step at once, outside any frame, which is why the log shows the update
  // with "(0)".
  script->Restart();
  EXPECT_EQ(log, TLog{"b.update(0)"});
  EXPECT_EQ(script->GetCurrentStateName(), "b");
  EXPECT_EQ(script->GetCurrentTime(), 0);
  EXPECT_EQ(script->GetStateTime(), 50) << "the state's own time goes on";
}

// A scenario declared the way game code declares one: spawn coins and wait for them, slide a
// widget over a timer, then end.
class TCoinShower : public TStateScenario {
 public:
  // The states run in order: enter spawns three coins, wait holds until all are gone, slide moves
  // the target over a 400 ms timer, and exit marks the scenario finished.
  TCoinShower() {
    // Each coin is spawned through the root's "spark" factory, and its name goes onto the wait
    // list that NoneAlive checks in "wait".
    AddState("enter", "wait", {.enter = [this](TState&) {
               for (int i = 0; i < 3; ++i)
                 Spawn("spark", MakeParams({{"name", "coin" + FormatInt(i)}}));
             }});
    AddState("wait", "slide", {.condition = NoneAlive});
    // Slide sets the timer on entry and moves the target by the timer's fraction each step;
    // TimerElapsed leaves the state once 400 ms have passed.
    AddState("slide", "exit",
             {.enter = [this](TState&) { SetTimer(400); },
              .update = [this](TState&, int) { Slide(TimerFraction()); },
              .condition = TimerElapsed});
    // Exit has no condition and an empty next name, so the scenario ends one step after this runs.
    AddState("exit", "", {.enter = [this](TState&) { finished = true; }});
  }
  // The target's left anchor is 200 times the fraction, so a capped fraction of 1.0 leaves it at
  // exactly 200; each value set is recorded for the test.
  void Slide(double f) {
    // "../target" is a sibling in the root; if it is not found, the step changes nothing.
    if (Ref<IWidget> total = FindWidget("../target")) {
      total->SetAnchorLeft(200 * f);
      lefts.push_back(total->GetAnchorLeft());
    }
  }
  std::vector<double> lefts;
  bool finished = false;
};

TEST_F(Scenarios, AGameScenarioWaitsForItsCoinsThenSlidesWithoutOvershooting) {
  Ref<TCoinShower> shower = NewObject<TCoinShower>();
  shower->SetName("shower");
  root->GetChildren()->Add(shower);
  // The first frame enters "enter", spawns the three coins and moves on to "wait".
  screen->Frame(10);
  EXPECT_EQ(shower->GetWaitList(), "coin0;coin1;coin2;");
  for (int i = 0; i < 3; ++i) {
    screen->Frame(10);
    EXPECT_EQ(shower->GetCurrentStateName(), "wait");
    // The coin is killed after the check, so the state is still "wait" until all three coins are
    // dead.
    shower->FindWidget("coin" + FormatInt(i))->SetDead(true);
  }
  // The frame after the last coin dies passes the NoneAlive check and enters "slide".
  screen->Frame(10);
  EXPECT_EQ(shower->GetCurrentStateName(), "slide");
  // Worked numbers: 150/400 gives 75, 300/400 gives 150, and 450 ms is past 400, so the fraction
  // is capped at 1 and gives 200. The same frame leaves "slide" and enters "exit".
  for (int i = 0; i < 3; ++i) screen->Frame(150);  // 150, 300, 450 ms of 400
  EXPECT_TRUE(shower->finished);
  EXPECT_TRUE(Present("shower"));
  screen->Frame(10);
  EXPECT_FALSE(Present("shower")) << "\"exit\" is left one step after it was entered";
  EXPECT_EQ(shower->lefts, (std::vector<double>{75, 150, 200}));
  EXPECT_EQ(target->GetAnchorLeft(), 200);
}

}  // namespace
}  // namespace lumessa
