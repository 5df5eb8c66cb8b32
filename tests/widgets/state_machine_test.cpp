// The one-child-at-a-time groups: the weighted pick at its boundaries (weights compared with >=),
// the draw from the program's generator, the state machine's actions over time and on
// attaching and detaching, its storage, and the states widget's index.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/random.h"
#include "widget_test_util.h"
#include "widgets/state_machine.h"

namespace lumessa {
namespace {

using test::LoadAs;
using test::ScreenFixture;

// Duration, next state and widget name default to 0, 0 and empty, so most table rows give only a
// name, a state and a weight.
Ref<TActionDef> Action(const char* name, int state, int probability, int duration = 0, int next = 0,
                       const char* widget = "") {
  Ref<TActionDef> action = NewObject<TActionDef>();
  action->SetName(name);
  action->SetState(state);
  action->SetProbability(probability);
  action->SetDuration(duration);
  action->SetNextState(next);
  action->SetWidgetName(widget);
  return action;
}

// State 0: weights 3 and 7. State 1: one action of weight 0. State 2: weight 0 before weight 5.
// State 3: weight 5 before weight 0. State 4 is interleaved with state 0's actions.
Ref<TActionDefCollection> Actions() {
  // The order of the actions matters because picks walk the collection in insertion order; "x" of
  // state 4 sits between "a" and "b" to show other states' actions are skipped.
  Ref<TActionDefCollection> actions = NewObject<TActionDefCollection>();
  for (const Ref<TActionDef>& a :
       {Action("a", 0, 3), Action("x", 4, 2), Action("b", 0, 7), Action("c", 1, 0),
        Action("d", 2, 0), Action("e", 2, 5), Action("f", 3, 5), Action("g", 3, 0)})
    actions->Add(a);
  return actions;
}

// A draw r picks the first action of the state whose running sum of weights is at least r.
TEST(WeightedPick, EveryDrawPicksByTheGreaterOrEqualRule) {
  Ref<TActionDefCollection> actions = Actions();
  struct TCase {
    int state;
    int64_t total;
    std::string picks;  // the action picked for r = 0, 1, ... total - 1 (r = 0 alone at total 0)
  };
  // Worked numbers for state 0: the sums are 3 for "a" and 10 for "b", so r = 0..3 gives "a" (four
  // draws) and r = 4..9 gives "b". In state 2, "d" has a sum of 0, which covers r = 0 alone.
  const TCase cases[] = {
      {0, 10, "aaaabbbbbb"},  // 3 takes r = 0..3 (the boundary 3 itself), 7 takes 4..9
      {1, 0, "c"},            // a lone weight-0 action is always picked
      {2, 5, "deeee"},        // a weight-0 action first takes r = 0
      {3, 5, "fffff"},        // a weight-0 action after a positive one is never picked
      {4, 2, "xx"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state);
    EXPECT_EQ(actions->TotalProbability(c.state), c.total);
    std::string picks;
    // The loop runs at least once, so a state whose total is 0 still tries r = 0.
    for (int64_t r = 0; r < std::max<int64_t>(c.total, 1); ++r) {
      Ref<IActionDef> picked = actions->PickWith(c.state, r);
      picks += picked ? picked->GetName() : "-";
    }
    EXPECT_EQ(picks, c.picks);
  }
  EXPECT_FALSE(actions->PickWith(9, 0)) << "a state without actions";
  // 11 is past the total of 10 for state 0, so no sum reaches it.
  EXPECT_FALSE(actions->PickWith(0, 11)) << "a draw past every weight";
}

TEST(WeightedPick, PickActionDrawsFromTheProgramGenerator) {
  Ref<TActionDefCollection> actions = Actions();
  // The program generator and a local TRandom share a seed, so each PickAction(0) is expected to
  // match a draw below the total of 10 for state 0.
  SeedProgramRandom(42);
  TRandom draws(42);
  for (int i = 0; i < 50; ++i) {
    const int64_t r = draws.NextInt(10);
    EXPECT_EQ(actions->PickAction(0), actions->PickWith(0, r)) << "draw " << i;
  }
  // State 1's total is 0, yet its lone action is still picked.
  EXPECT_EQ(actions->PickAction(1)->GetName(), "c");

  // A generator can be handed in instead; its draw decides.
  TRandom injected(5), mirror(5);
  // The handed-in generator draws below state 2's total of 5, matched by a mirror generator with
  // the same seed.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(actions->PickAction(2, injected), actions->PickWith(2, mirror.NextInt(5)))
        << "draw " << i;
}

TEST(ActionDefs, LoadKeepsEveryActionInOrderAndSavesAllKeys) {
  Ref<TActionDefCollection> actions = NewObject<TActionDefCollection>();
  Ref<IHierStorage> node = LoadStorageFromText(R"(
    <actiondefs>
      <actiondef name="idle" state="0" probability="2" duration="100" nextstate="1" widgetname="w"/>
      <actiondef name="idle" state="0" probability="1"/>
      <actiondef state="0" probability="-4"/>
    </actiondefs>)");
  ASSERT_TRUE(node);
  // The duplicate "idle" and the nameless action are both kept, in source order.
  actions->Load(node);
  ASSERT_EQ(actions->Count(), 3) << "a taken or missing name does not drop an action";
  EXPECT_EQ(actions->TotalProbability(0), 3) << "a negative weight counts as 0";
  // Worked number: the sums for state 0 are 2 and 3, then 3 again for the weight clamped to 0, so
  // r = 3 picks the second action.
  EXPECT_EQ(actions->PickWith(0, 3), actions->Get(1));
  // Get by a name that occurs twice finds the first action loaded with it.
  Ref<IActionDef> first = actions->Get("idle");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetDuration(), 100);
  EXPECT_EQ(first->GetNextState(), 1);
  EXPECT_EQ(first->GetWidgetName(), "w");

  Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("actiondefs"));
  actions->Save(saved);
  ASSERT_EQ(saved->GetChildCount("actiondef"), 3);
  Ref<IHierStorage> second = saved->GetChild("actiondef", 1);
  EXPECT_EQ(ReadString(second, "name"), "idle");
  // Every key is written for the second action, though its source gave only name, state and
  // probability.
  for (const char* key : {"state", "probability", "duration", "nextstate", "widgetname"})
    EXPECT_TRUE(second->ReadValueView(key, TVariant())) << key;
}

// ---------------------------------------------------------------------------------------------
// State machine widget

// Idle for 100 ms, then blink for 50 ms (state 1), then idle again; "sleep" is never picked.
constexpr const char* kMachine = R"(
  <widget type="group_widget" name="root" visible="yes">
    <widgets>
      <widget type="statemachine_widget" name="sm" visible="yes">
        <widgets>
          <widget type="rect_widget" name="idle" visible="yes" width="4" height="4"/>
          <widget type="rect_widget" name="blink" visible="yes" width="4" height="4"/>
          <widget type="rect_widget" name="sleep" visible="yes" width="4" height="4"/>
        </widgets>
        <actiondefs>
          <actiondef name="idle" state="0" probability="1" duration="100" nextstate="1"
                     widgetname="idle"/>
          <actiondef name="sleep" state="0" probability="0" duration="500" widgetname="sleep"/>
          <actiondef name="blink" state="1" probability="5" duration="50" nextstate="%s"
                     widgetname="blink"/>
        </actiondefs>
      </widget>
    </widgets>
  </widget>)";

// Each test loads kMachine with blink's next state filled in, then drives the screen in 10 ms
// frames.
class StateMachine : public ScreenFixture {
 protected:
  // The machine; blink's next state is `afterBlink`.
  Ref<TStateMachineWidget> Load(int afterBlink = 0) {
    std::string xml = kMachine;
    // The "%s" in kMachine is replaced by the number, so each test chooses which state follows
    // blink.
    xml.replace(xml.find("%s"), 2, std::to_string(afterBlink));
    Attach(xml);
    return Find<TStateMachineWidget>("sm");
  }
  // Which children are visible, as "ibs" letters ('.' for hidden).
  std::string Shown(const TStateMachineWidget& sm) {
    std::string shown;
    for (const char* name : {"idle", "blink", "sleep"})
      shown += sm.FindWidget(name)->GetVisible() ? name[0] : '.';
    return shown;
  }
  // The loop runs one 10 ms frame per 10 ms of ms, so Run(90) is nine frames.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 10) screen->Frame(10);
  }
};

TEST_F(StateMachine, AttachingShowsAnActionOfStateZeroAndHidesTheRest) {
  // With weights 1 and 0, "sleep" comes after a positive weight and is never picked, so the seed
  // only makes the draw repeatable.
  SeedProgramRandom(1);
  Ref<TStateMachineWidget> sm = Load();
  ASSERT_TRUE(sm->GetCurrentAction());
  EXPECT_EQ(sm->GetCurrentAction()->GetName(), "idle");
  EXPECT_EQ(Shown(*sm), "i..");
  EXPECT_EQ(sm->GetDuration(), 100);
}

TEST_F(StateMachine, EachActionLastsItsDurationThenTheNextStatesActionRestarts) {
  SeedProgramRandom(1);
  Ref<TStateMachineWidget> sm = Load();
  Ref<IWidget> idle = sm->FindWidget("idle");
  // After 90 of idle's 100 ms, idle is still the action shown.
  Run(90);
  EXPECT_EQ(Shown(*sm), "i..");
  EXPECT_GT(idle->GetProperty("currenttime").ToInt(), 0) << "the shown child runs";
  // The tenth frame ends idle's 100 ms, and state 1's only action, "blink", is shown for 50 ms.
  Run(10);
  EXPECT_EQ(Shown(*sm), ".b.");
  EXPECT_TRUE(idle->GetPaused()) << "the finished action's child is paused";
  EXPECT_EQ(sm->GetDuration(), 50);
  // After blink's 50 ms its next state, 0, gives idle again, and idle is restarted from time 0.
  Run(50);
  EXPECT_EQ(Shown(*sm), "i..");
  EXPECT_FALSE(idle->GetPaused());
  EXPECT_EQ(idle->GetProperty("currenttime").ToInt(), 0) << "restarted when shown again";
}

TEST_F(StateMachine, WithoutAnActionNothingIsShownForThePreviousDurationThenStateZeroFollows) {
  SeedProgramRandom(1);
  Ref<TStateMachineWidget> sm = Load(/*afterBlink=*/7);
  // 100 ms of idle and 50 ms of blink lead to state 7, which has no action, so every child is
  // hidden.
  Run(150);  // idle, then blink, whose next state 7 has no action
  EXPECT_FALSE(sm->GetCurrentAction());
  EXPECT_EQ(Shown(*sm), "...");
  // The empty gap lasts the previous action's 50 ms, so after 40 ms nothing is shown yet and after
  // 50 state 0's idle returns.
  Run(40);
  EXPECT_EQ(Shown(*sm), "...");
  Run(10);
  EXPECT_EQ(Shown(*sm), "i..");
}

TEST_F(StateMachine, DetachingPausesAndHidesTheShownChild) {
  SeedProgramRandom(1);
  Ref<TStateMachineWidget> sm = Load();
  Ref<IWidget> idle = sm->FindWidget("idle");
  // Removing the machine from the root detaches it, which clears the action and hides and pauses
  // the child that was shown.
  screen->root->GetChildren()->Remove(sm.get());
  EXPECT_FALSE(sm->GetCurrentAction());
  EXPECT_FALSE(idle->GetVisible());
  EXPECT_TRUE(idle->GetPaused());
  // The machine is no longer in the tree, so the test releases it itself.
  ReleaseWidget(sm);
}

TEST_F(StateMachine, SavesItsActions) {
  SeedProgramRandom(1);
  Ref<TStateMachineWidget> sm = Load();
  Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("widget"));
  sm->Save(saved);
  // A new widget is built from the saved node to show that the action definitions survive a save
  // and reload.
  Ref<TStateMachineWidget> again = Query<TStateMachineWidget>(CreateFromNode(saved));
  ASSERT_TRUE(again);
  ASSERT_EQ(again->GetActionDefs()->Count(), 3);
  EXPECT_EQ(again->GetActionDefs()->Get("blink")->GetDuration(), 50);
  ReleaseWidget(again);
}

// ---------------------------------------------------------------------------------------------
// States widget

class StatesWidget : public ScreenFixture {
 protected:
  // The state attribute, possibly empty, is spliced into the states widget's tag; c2 starts hidden
  // in the XML.
  Ref<TStatesWdiget> Load(const char* state) {
    Attach(std::string(R"(
      <widget type="group_widget" name="root" visible="yes"><widgets>
        <widget type="states_widget" name="st" visible="yes" )") +
           state + R"(>
          <widgets>
            <widget type="rect_widget" name="c0" visible="yes"/>
            <widget type="rect_widget" name="c1" visible="yes"/>
            <widget type="rect_widget" name="c2"/>
          </widgets>
        </widget>
      </widgets></widget>)");
    return Find<TStatesWdiget>("st");
  }
  std::string Shown(const TStatesWdiget& st) {
    std::string shown;
    for (int i = 0; i < 3; ++i)
      shown += st.GetChildren()->GetByIndex(i)->GetVisible() ? char('0' + i) : '.';
    return shown;
  }
};

TEST_F(StatesWidget, LoadingShowsOnlyTheChildAtTheState) {
  struct TCase {
    const char* attribute;
    const char* shown;
  };
  // Without a state nothing is shown, and an index past the last child, 9 of 3, also shows
  // nothing; the count is 3 in every case.
  const TCase cases[] = {{"", "..."}, {R"(state="2")", "..2"}, {R"(state="9")", "..."}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attribute);
    // The previous case's tree is released before the next one is loaded.
    screen->ReleaseTree();
    Ref<TStatesWdiget> st = Load(c.attribute);
    EXPECT_EQ(Shown(*st), c.shown);
    EXPECT_EQ(st->GetProperty("states_count").ToInt(), 3);
  }
}

TEST_F(StatesWidget, SettingTheStateSwitchesAndRestartsOnlyOnAChange) {
  Ref<TStatesWdiget> st = Load(R"(state="1")");
  Ref<IWidget> c1 = st->FindWidget("c1");
  Ref<IWidget> c2 = st->FindWidget("c2");
  screen->Frame(30);
  // Setting the index already in place neither restarts c1 nor resets its 30 ms.
  st->SetProperty("state", 1);
  EXPECT_EQ(c1->GetProperty("currenttime").ToInt(), 30) << "the same index does nothing";

  // A string that converts to 2 switches to c2 and restarts it at time 0.
  st->SetProperty("state", "2");
  EXPECT_EQ(Shown(*st), "..2");
  EXPECT_EQ(c2->GetProperty("currenttime").ToInt(), 0);
  EXPECT_FALSE(c1->GetPaused()) << "the hidden child is not paused";
  // c1 was hidden but not paused, so this 10 ms frame takes it from 30 to 40.
  screen->Frame(10);
  EXPECT_EQ(c1->GetProperty("currenttime").ToInt(), 40);

  st->SetProperty("state", "two");
  EXPECT_EQ(st->GetProperty("state").ToInt(), 2) << "a value that does not convert is ignored";

  // An index with no child hides every child but is still stored as 5.
  st->SetProperty("state", 5);
  EXPECT_EQ(Shown(*st), "...");
  EXPECT_EQ(st->GetProperty("state").ToInt(), 5);
}

TEST_F(StatesWidget, SavesTheStateOnlyWhenSet) {
  for (const auto& [attribute, written] :
       std::map<std::string, bool>{{"", false}, {R"(state="0")", true}}) {
    Ref<TStatesWdiget> st = Load(attribute.c_str());
    Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("widget"));
    st->Save(saved);
    EXPECT_EQ(bool(saved->ReadValueView("state", TVariant())), written) << attribute;
    // The tree is released at the end of each pass so the next Load starts fresh.
    screen->ReleaseTree();
  }
}

}  // namespace
}  // namespace lumessa
