// Controls: mouse dispatch and hit area, pictures by state, hover through the engine's cursor,
// button actions and events, check boxes, progress bars, number labels, radio groups,
// sequences and the letter-by-letter text.
#include <string>
#include <vector>

#include "control_screen.h"
#include "persistence/languages.h"
#include "persistence/param_collection.h"
#include "widgets/button.h"
#include "widgets/check_box.h"
#include "widgets/num_label.h"
#include "widgets/radio_group.h"
#include "widgets/sequence_control.h"
#include "widgets/text_vizualization.h"
#include "widgets/text_widget.h"

namespace lumessa::test {
namespace {

// Stands in for the fade scenario the letters of a text visualization get: it keeps the widget
// it was given.
class TTestFader : public TVisualGroupWidget {
 public:
  // Holds the widget passed in through the "widget" property, so tests can check which letter each
  // fader was built for; Detach drops it.
  Ref<IWidget> target;
  void SetProperty(std::string_view name, const TVariant& value) override {
    TVisualGroupWidget::SetProperty(name, value);
    if (name == "widget") target = value.ToInterface<IWidget>();
  }
  void Detach() override {
    target.reset();
    TVisualGroupWidget::Detach();
  }
};

// The controls are registered with the widget classes (EnsureWidgetClasses); the fader is the
// tests' own.
class TFaderClass : public ::testing::Environment {
 public:
  void SetUp() override {
    // Registers the class only when the lookup finds no constructor, so running this SetUp again
    // does not register it twice.
    if (!FindObjectClass("test_fader").construct) RegisterObjectClass<TTestFader>("test_fader");
  }
};
// gtest takes ownership of the environment and runs its SetUp before any test.
[[maybe_unused]] ::testing::Environment* const kFaderClass =
    ::testing::AddGlobalTestEnvironment(new TFaderClass);

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureWidgetClasses(); }
  // ReleaseAll drops capture and focus and then releases the widget tree, so no widget from one
  // test survives into the next.
  void TearDown() override { screen->ReleaseAll(); }

  template <class T = IWidget>
  Ref<T> Attach(std::string_view xml) {
    Ref<IWidget> widget = LoadWidget(xml);
    screen->SetRoot(widget);
    return Query<T>(widget);
  }
  // The names of the visible children of w, in order.
  static std::string Shown(const Ref<IWidget>& w) {
    std::string names;
    Ref<IWidgetCollection> children = w->GetChildren();
    for (int i = 0; i < children->Count(); ++i) {
      Ref<IWidget> c = children->GetByIndex(i);
      // Names are joined with commas in child order, e.g. "image_normal" or "a,b"; the result is
      // empty when nothing is shown.
      if (c->GetVisible()) names += (names.empty() ? "" : ",") + c->GetName();
    }
    return names;
  }
  // The cursor placed at p, then one time step.
  void HoverAt(TPoint p) {
    // Hover is read from the engine's cursor, so a new position counts only after the time step
    // that follows.
    screen->engine->cursorPos = p;
    screen->root->AdvanceTime(10);
  }
  bool Mouse(uint32_t message, TPoint p) { return screen->Mouse(message, p); }

  // Each test gets its own screen, whose engine records the sounds played and the URLs and
  // documents opened.
  Ref<TControlScreen> screen = NewObject<TControlScreen>();
};

TEST_F(ControlsTest, HitAreaIsOwnRectangleWithInclusiveEdgesAndMask) {
  Ref<IWidget> c = Attach(R"(
    <widget type="Control" visible="yes" mousestop="yes" anchor_left="10.4" anchor_top="20"
            width="30" height="10"/>)");
  struct Case {
    TPoint p;
    bool inside;
  } cases[] = {
      {{10, 20}, true}, {{40, 30}, true}, {{41, 30}, false}, {{9, 25}, false}, {{25, 31}, false}};
  for (const Case& k : cases) {
    EXPECT_EQ(c->ContainsPoint(k.p, false), k.inside) << k.p.x << "," << k.p.y;
    EXPECT_EQ(c->WidgetAtPos(k.p).get() == c.get(), k.inside) << k.p.x << "," << k.p.y;
  }
  EXPECT_EQ(c->GetBounds(), (TRect{10, 20, 40, 30}));
  c->SetVisible(false);
  EXPECT_FALSE(c->ContainsPoint({20, 25}, false));
  // With true as the second argument, visibility is ignored and the hidden control still contains
  // the point.
  EXPECT_TRUE(c->ContainsPoint({20, 25}, true));

  // An invisible mask child limits the area to its own shape.
  Ref<IWidget> masked = LoadWidget(R"(
    <widget type="Control" visible="yes" anchor_left="10" anchor_top="20" width="30" height="10"
            maskwidget="shape">
      <widgets><widget type="rect_widget" name="shape" width="5" height="5"/></widgets>
    </widget>)");
  // The 5x5 mask sits at the control's origin, so (12, 22) is inside it and (30, 28) is inside the
  // rectangle but outside the mask.
  EXPECT_TRUE(masked->ContainsPoint({12, 22}, false));
  EXPECT_FALSE(masked->ContainsPoint({30, 28}, false));
  // masked was never attached to the screen, so it is released here by hand.
  ReleaseWidget(masked);
}

TEST_F(ControlsTest, ButtonPicturesFollowEnabledAndHover) {
  Ref<TButtonControl> b = Attach<TButtonControl>(ButtonXml(
      "", "", R"(<widget type="rect_widget" name="image_disabled" width="30" height="10"/>)"));
  EXPECT_EQ(Shown(b), "image_normal");
  HoverAt({15, 25});
  // (15, 25) lies inside the button at (10, 20). The selected picture shows and runs, while the
  // normal one is paused.
  EXPECT_EQ(Shown(b), "image_selected");
  EXPECT_FALSE(b->GetChild("image_selected")->GetPaused());
  EXPECT_TRUE(b->GetChild("image_normal")->GetPaused());
  HoverAt({0, 0});
  EXPECT_EQ(Shown(b), "image_normal");
  b->SetEnabled(false);
  EXPECT_EQ(Shown(b), "image_disabled");
  // Without a disabled picture the normal one stands in.
  b->GetChildren()->Delete("image_disabled");
  // Switching enabled off and on again makes the button choose its pictures anew after the delete.
  b->SetEnabled(true);
  b->SetEnabled(false);
  EXPECT_EQ(Shown(b), "image_normal");
}

TEST_F(ControlsTest, ButtonClickSendsEventAndPlaysSound) {
  Ref<TButtonControl> b = Attach<TButtonControl>(ButtonXml("Custom"));
  Ref<TFakeSoundCollection> sounds = NewObject<TFakeSoundCollection>();
  sounds->AddSound("sound_buttonclick");
  b->SetSounds(sounds);
  EXPECT_EQ(b->GetActionType(), "custom");

  // The press plays the click sound and captures the mouse, so the release at (16, 26) reaches the
  // button through the capture. That release sends one click event and frees the capture.
  EXPECT_TRUE(Mouse(kMsgLeftDown, {15, 25}));
  EXPECT_TRUE(b->GetPressed());
  EXPECT_EQ(screen->capture.get(), b.get());
  EXPECT_TRUE(Mouse(kMsgLeftUp, {16, 26}));
  EXPECT_FALSE(b->GetPressed());
  EXPECT_FALSE(screen->capture);
  ASSERT_EQ(screen->events.size(), 1u);
  EXPECT_EQ(screen->events[0].sender, "ok");
  EXPECT_EQ(screen->events[0].code, kEventClick);
  EXPECT_EQ(screen->engine->plays.size(), 2u);  // on press and on release
}

TEST_F(ControlsTest, ButtonReleasedOffItOrDisabledDoesNothing) {
  Ref<TButtonControl> b = Attach<TButtonControl>(ButtonXml(""));
  EXPECT_TRUE(Mouse(kMsgLeftDown, {15, 25}));
  // While captured, the button receives the release even at (100, 100); the release ends the press
  // but sends nothing.
  EXPECT_TRUE(Mouse(kMsgLeftUp, {100, 100}));  // handled, but no action
  EXPECT_FALSE(screen->capture);
  EXPECT_FALSE(b->GetPressed());
  // A release without a press, and the right button, are not the button's.
  EXPECT_FALSE(Mouse(kMsgLeftUp, {15, 25}));
  EXPECT_FALSE(Mouse(kMsgLeftDown + 3, {15, 25}));
  b->SetEnabled(false);
  // A disabled button neither takes the press nor becomes pressed.
  EXPECT_FALSE(Mouse(kMsgLeftDown, {15, 25}));
  EXPECT_FALSE(b->GetPressed());
  EXPECT_TRUE(screen->events.empty());
}

TEST_F(ControlsTest, ButtonOpensUrlsAndDocumentsThroughTheEngine) {
  struct Case {
    const char* action;
    const char* extra;
    std::vector<std::string> urls, documents;
  } cases[] = {
      {"URL", R"(url="http://x/")", {"http://x/"}, {}},
      {"run_file", R"(file_to_run="readme.txt")", {}, {"readme.txt"}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty screen and cleared engine lists, so only that case's URL or
    // document is recorded. The action types are written in different letter cases.
    screen->ReleaseAll();
    screen->engine->urls.clear();
    screen->engine->documents.clear();
    Attach(ButtonXml(c.action, c.extra));
    Mouse(kMsgLeftDown, {15, 25});
    Mouse(kMsgLeftUp, {15, 25});
    EXPECT_EQ(screen->engine->urls, c.urls) << c.action;
    EXPECT_EQ(screen->engine->documents, c.documents) << c.action;
    // Opening a URL or a document sends no event to the screen.
    EXPECT_TRUE(screen->events.empty()) << c.action;
  }
}

TEST_F(ControlsTest, TabStopControlTakesFocusOnLeftPress) {
  Ref<TButtonControl> b = Attach<TButtonControl>(ButtonXml("", R"(tabstop="yes")"));
  Mouse(kMsgLeftDown + 3, {15, 25});  // right button: no focus
  EXPECT_FALSE(screen->focus);
  Mouse(kMsgLeftDown, {15, 25});
  EXPECT_EQ(screen->focus.get(), b.get());
  EXPECT_TRUE(b->GetFocused());
  // Losing the capture ends the press without any release.
  b->OnCaptureLost();
  EXPECT_FALSE(b->GetPressed());
}

TEST_F(ControlsTest, TabMovesFocusAmongChildTabStopsAndWraps) {
  Ref<TControlWidget> panel = Attach<TControlWidget>(R"(
    <widget type="Control" visible="yes">
      <widgets>
        <widget type="Control" name="a" visible="yes" tabstop="yes"/>
        <widget type="Control" name="hidden" tabstop="yes"/>
        <widget type="Control" name="b" visible="yes" tabstop="yes"/>
        <widget type="Control" name="c" visible="yes"/>
      </widgets>
    </widget>)");
  auto focused = [&] {
    std::string names;
    for (const char* n : {"a", "hidden", "b", "c"})
      if (Query<TControlWidget>(panel->GetChild(n))->GetFocused()) names += n;
    return names;
  };
  // Tab is acted on only while the panel has focus.
  EXPECT_FALSE(panel->HandleKey(kMsgKeyUp, kKeyTab, 0));  // not focused: nothing
  panel->OnFocus();
  // "hidden" is skipped because it is invisible and "c" has no tabstop, so Tab alternates between
  // a and b, wrapping at the end.
  EXPECT_TRUE(panel->HandleKey(kMsgKeyUp, kKeyTab, 0));
  EXPECT_EQ(focused(), "b");
  EXPECT_TRUE(panel->HandleKey(kMsgKeyUp, kKeyTab, 0));
  EXPECT_EQ(focused(), "a");
  EXPECT_FALSE(panel->HandleKey(kMsgKeyUp, 'X', 0));
  panel->OnBlur();
  // Blurring the panel clears focus from all of its children.
  EXPECT_EQ(focused(), "");
}

TEST_F(ControlsTest, LabelLightsUpOnlyWhenEnabled) {
  Ref<IWidget> l = Attach(R"(
    <widget type="LabelControl" visible="yes" enabled="yes" width="10" height="10">
      <widgets>
        <widget type="rect_widget" name="image_normal"/>
        <widget type="rect_widget" name="image_selected"/>
      </widgets>
    </widget>)");
  EXPECT_EQ(Shown(l), "image_normal");
  HoverAt({5, 5});
  EXPECT_EQ(Shown(l), "image_selected");
  l->SetEnabled(false);
  HoverAt({50, 50});
  // A disabled label stops following hover and keeps the picture it last showed.
  EXPECT_EQ(Shown(l), "image_selected");  // kept as it was
  EXPECT_FALSE(Mouse(kMsgLeftDown, {5, 5}));
}

TEST_F(ControlsTest, CheckBoxPicturesAndToggle) {
  Ref<TCheckBoxControl> cb = Attach<TCheckBoxControl>(R"(
    <widget type="CheckBoxControl" name="cb" visible="yes" enabled="yes" mousestop="yes" width="10"
            height="10">
      <widgets>
        <widget type="rect_widget" name="image_check_normal"/>
        <widget type="rect_widget" name="image_check_selected"/>
        <widget type="rect_widget" name="image_uncheck_normal"/>
        <widget type="rect_widget" name="image_uncheck_disabled"/>
      </widgets>
    </widget>)");
  struct Case {
    bool checked, enabled;
    TPoint cursor;
    const char* shown;
  } cases[] = {
      {false, true, {50, 50}, "image_uncheck_normal"},
      {false, true, {5, 5}, "image_uncheck_normal"},  // no selected picture: normal
      {true, true, {5, 5}, "image_check_selected"},
      {true, false, {5, 5}, "image_check_normal"},  // no disabled picture: normal
      {false, false, {5, 5}, "image_uncheck_disabled"},
  };
  // Each case sets the state, enabled flag and cursor, then runs one time step. A missing selected
  // or disabled picture falls back to the normal picture of the same checked state.
  for (const Case& c : cases) {
    cb->SetProperty("CheckBoxState", c.checked);
    cb->SetEnabled(c.enabled);
    HoverAt(c.cursor);
    EXPECT_EQ(Shown(cb), c.shown) << c.checked << c.enabled << c.cursor.x;
  }
  EXPECT_TRUE(screen->events.empty());  // setting the state sends nothing

  cb->SetEnabled(true);
  cb->SetProperty("CheckBoxState", false);
  Ref<TFakeSoundCollection> sounds = NewObject<TFakeSoundCollection>();
  sounds->AddSound("sound_check");
  cb->SetSounds(sounds);
  EXPECT_TRUE(Mouse(kMsgLeftDown, {5, 5}));
  EXPECT_TRUE(screen->engine->plays.empty()) << "the press makes no sound";
  // The state toggles on a release inside the box, which sends kEventCheckToggled and plays
  // sound_check once.
  EXPECT_TRUE(Mouse(kMsgLeftUp, {5, 5}));
  EXPECT_TRUE(cb->GetProperty("CheckBoxState").ToBool());
  ASSERT_EQ(screen->events.size(), 1u);
  EXPECT_EQ(screen->events[0].code, kEventCheckToggled);
  EXPECT_EQ(screen->engine->plays.size(), 1u) << "the toggle sounds";
  Mouse(kMsgLeftDown, {5, 5});
  // The capture delivers the release at (50, 5) to the box, but because it lies outside, the
  // state, events and sounds stay as they were.
  Mouse(kMsgLeftUp, {50, 5});  // released outside: unchanged, and silent
  EXPECT_TRUE(cb->GetChecked());
  EXPECT_EQ(screen->events.size(), 1u);
  EXPECT_EQ(screen->engine->plays.size(), 1u);
}

TEST_F(ControlsTest, ProgressBarClampsAndCutsItsBar) {
  struct Case {
    bool vertical;
    double position;
    int width, height, top, resourceTop;
  } cases[] = {
      {false, 0.5, 50, 20, 4, 3},   {false, 1.5, 100, 20, 4, 3}, {false, -1, 0, 20, 4, 3},
      {true, 0.25, 100, 5, 19, 18}, {true, 2, 100, 20, 4, 3},    {true, -1, 100, 0, 24, 23},
  };
  // Worked cases: horizontal at 0.5 cuts the width to 50 of 100. Vertical at 0.25 keeps the bottom
  // quarter: the height becomes 5 of 20, the top moves down by 15 from 4 to 19, and resourcetop
  // moves from 3 to 18, so the lower part of the picture stays in place. At -1 the height is 0 and
  // both values move by the full 20.
  for (const Case& c : cases) {
    screen->ReleaseAll();
    Ref<IWidget> bar = Attach(std::string(R"(
      <widget type="ProgressBarControl" visible="yes" vertical=")") +
                              (c.vertical ? "yes" : "no") + R"(">
        <widgets>
          <widget type="image_widget" name="bar" anchor_top="4" width="100" height="20"
                  resourcetop="3"/>
        </widgets>
      </widget>)");
    bar->SetProperty("position", c.position);
    // Positions read back clamped into 0..1, so 1.5 and 2 both give a full bar.
    const double clamped = c.position < 0 ? 0 : c.position > 1 ? 1 : c.position;
    EXPECT_EQ(bar->GetProperty("position").ToFloat(), clamped);
    Ref<IWidget> picture = bar->GetChild("bar");
    EXPECT_EQ(picture->GetWidth(), c.width) << c.vertical << c.position;
    EXPECT_EQ(picture->GetHeight(), c.height) << c.vertical << c.position;
    EXPECT_EQ(picture->GetAnchorTop(), c.top) << c.vertical << c.position;
    EXPECT_EQ(picture->GetProperty("resourcetop").ToInt(), c.resourceTop);
  }
}

TEST_F(ControlsTest, MaskNarrowsTheHitButChildrenAreAskedFirst) {
  // The mask "shape" is invisible and covers the control's top-left 5x5; "icon" lies outside it.
  Ref<IWidget> c = Attach(R"(
    <widget type="Control" name="c" visible="yes" mousestop="yes" anchor_left="10"
            anchor_top="20" width="30" height="10" maskwidget="shape">
      <widgets>
        <widget type="rect_widget" name="shape" width="5" height="5"/>
        <widget type="rect_widget" name="icon" visible="yes" mousestop="yes" anchor_left="20"
                anchor_top="5" width="4" height="4"/>
      </widgets>
    </widget>)");
  struct Case {
    TPoint p;
    const char* hit;
  } cases[] = {
      {{12, 22}, "c"},     // inside the mask
      {{15, 25}, "c"},     // the mask's edges count
      {{16, 22}, ""},      // in the rectangle, outside the mask
      {{32, 27}, "icon"},  // a child is asked before the mask
      {{9, 22}, ""},       // outside the rectangle
  };
  for (const Case& k : cases) {
    Ref<IWidget> hit = c->WidgetAtPos(k.p);
    EXPECT_EQ(hit ? hit->GetName() : "", k.hit) << k.p.x << "," << k.p.y;
  }
  // A mask path that names nothing leaves the whole rectangle.
  c->SetProperty("maskwidget", "nothing");
  EXPECT_EQ(c->WidgetAtPos({16, 22}).get(), c.get());
}

// ---------------------------------------------------------------------------------------------
// Number label

class NumLabelTest : public ControlsTest {
 protected:
  void TearDown() override {
    ControlsTest::TearDown();
    ResetLanguages();
  }
  Ref<TNumLabelControl> Label(std::string_view attributes = {}) {
    return Attach<TNumLabelControl>(std::string(R"(<widget type="NumLabelControl" )") +
                                    std::string(attributes) + R"(>
        <widgets><widget type="text_widget" name="text"/></widgets></widget>)");
  }
  std::string Shown(const Ref<TNumLabelControl>& label) {
    return label->GetChild("text")->GetProperty("text_utf8").ToString();
  }
  // Sets the current value without counting.
  static void Jump(const Ref<TNumLabelControl>& label, int value) {
    // With animation off, a new value is taken on the next time step. AdvanceTime(0) applies it at
    // once, and animation is switched back on for the count that follows.
    label->SetAnimation(false);
    label->SetValue(value);
    label->AdvanceTime(0);
    label->SetAnimation(true);
  }
};

TEST_F(NumLabelTest, CountsProportionallyOrByTheMinimalStepAndStopsOnTheTarget) {
  struct Case {
    const char* name;
    int from, to, maxDuration, minSpeed, dt;
    bool animation;
    std::vector<int> values;  // after each step, until the target
  } cases[] = {
      {"proportional, truncated", 0, 7, 30, 0, 10, true, {2, 4, 7}},
      {"downwards", 0, -7, 30, 0, 10, true, {-2, -4, -7}},
      {"minimal step, clamped at the target", 0, 25, 10000, 1000, 10, true, {10, 20, 25}},
      {"minimal step downwards", 25, 0, 10000, 1000, 10, true, {15, 5, 0}},
      {"a step longer than the time left", 0, 7, 15, 0, 10, true, {4, 7}},
      {"no duration", 0, 7, 0, 0, 10, true, {7}},
      {"no animation", 0, 7, 1000, 0, 10, false, {7}},
      {"the full 32-bit range", -2147483647 - 1, 2147483647, 20, 0, 10, true, {-1, 2147483647}},
  };
  // Worked cases: from 0 to 7 over 30 ms in 10 ms steps, the value moves by 7 * elapsed / 30,
  // truncated, giving 2 (of 2.33), then 4 (of 4.67), then 7. With a minimal speed of 1000 per
  // second, each 10 ms step moves at least 10, so 25 is reached as 10, then 20, then 25 clamped. A
  // 15 ms duration gives 4 (of 4.67) after 10 ms and 7 after the rest. The full int range spans
  // 4294967295, more than an int holds; half of it, after 10 of 20 ms, lands on -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen->ReleaseAll();
    Ref<TNumLabelControl> label = Label();
    Jump(label, c.from);
    label->SetMaxDuration(c.maxDuration);
    label->SetMinSpeed(c.minSpeed);
    label->SetAnimation(c.animation);
    label->SetProperty("value", c.to);
    std::vector<int> values;
    // At most ten steps are taken, so a count that never reaches the target fails through its
    // values instead of looping forever.
    for (int i = 0; i < 10 && label->GetCurrentValue() != c.to; ++i) {
      label->AdvanceTime(c.dt);
      values.push_back(label->GetCurrentValue());
    }
    EXPECT_EQ(values, c.values);
    // Every case must end complete, on the target.
    EXPECT_TRUE(label->GetProperty("animation_complete").ToBool());
  }
}

TEST_F(NumLabelTest, ReachesOneThousandExactlyAfterTwoSecondsWithoutOvershooting) {
  Ref<TNumLabelControl> label =
      Label(R"(maxincrementaldurationtime="2000" minincrementalvaluepersecond="100")");
  label->SetProperty("value", 1000);
  int previous = 0;
  for (int t = 10; t <= 2000; t += 10) {
    label->AdvanceTime(10);
    const int current = int(label->GetProperty("current_value").ToInt());
    ASSERT_GE(current, previous) << t;
    ASSERT_LE(current, 1000) << t;
    if (t < 2000) {
      ASSERT_LT(current, 1000) << t;
    }
    previous = current;
  }
  EXPECT_EQ(previous, 1000);
  EXPECT_TRUE(label->GetProperty("animation_complete").ToBool());
}

TEST_F(NumLabelTest, SettingTheValueRestartsTheCount) {
  Ref<TNumLabelControl> label = Label(R"(maxincrementaldurationtime="100")");
  label->SetProperty("value", 100);
  for (int i = 0; i < 5; ++i) label->AdvanceTime(10);
  // 100 over 100 ms, after five 10 ms steps, gives 50.
  ASSERT_EQ(label->GetCurrentValue(), 50);
  EXPECT_FALSE(label->GetProperty("animation_complete").ToBool());
  // The full duration again: -50 over 100 ms, not over the 50 ms that were left.
  label->SetProperty("value", 0);
  label->AdvanceTime(10);
  EXPECT_EQ(label->GetCurrentValue(), 45);
  // A negative minimal speed would count away from the target: it reads as none.
  label->SetProperty("minincrementalvaluepersecond", -1000);
  // The speed reads back as 0, so the count stays proportional: from 50 toward 0 over 100 ms, 20
  // ms in gives 40.
  EXPECT_EQ(label->GetProperty("minincrementalvaluepersecond").ToInt(), 0);
  label->AdvanceTime(10);
  EXPECT_EQ(label->GetCurrentValue(), 40);
}

TEST_F(NumLabelTest, ShowsThousandGroupsWithTheLocalizedSeparator) {
  // The separator comes from a localized macro; ResetLanguages in TearDown undoes it for later
  // tests.
  SetMacro("thousand_separator", ",");
  Ref<TNumLabelControl> label = Label(R"(animation="no")");
  EXPECT_EQ(Shown(label), "0");
  struct Case {
    int value;
    const char* text;
  } cases[] = {{999, "999"},      {1000, "1,000"}, {1234567, "1,234,567"},
               {-1234, "-1,234"}, {-100, "-100"},  {-2147483647 - 1, "-2,147,483,648"}};
  for (const Case& c : cases) {
    label->SetProperty("value", c.value);
    label->AdvanceTime(10);
    EXPECT_EQ(Shown(label), c.text);
  }
}

TEST_F(NumLabelTest, TurningAnimationOnJumpsToTheTarget) {
  Ref<TNumLabelControl> label = Label(R"(animation="no")");
  label->SetProperty("value", 500);
  EXPECT_EQ(label->GetCurrentValue(), 0);
  EXPECT_FALSE(label->GetProperty("animation").ToBool());
  // Switching animation on jumps straight to the target and updates the text as well.
  label->SetProperty("animation", true);
  EXPECT_EQ(label->GetCurrentValue(), 500);
  EXPECT_EQ(Shown(label), "500");
}

// ---------------------------------------------------------------------------------------------
// Radio group

class RadioGroupTest : public ControlsTest {
 protected:
  // Three check boxes 10 wide side by side; the data checks "b" and "c".
  Ref<TRadioGroupControl> Group() {
    // Builds the XML for one check box, whose CheckBoxState attribute sets its state at load.
    auto box = [](const char* name, int left, bool checked) {
      return std::string(R"(<widget type="CheckBoxControl" visible="yes" enabled="yes"
          mousestop="yes" width="10" height="10" name=")") +
             name + R"(" anchor_left=")" + std::to_string(left) + R"(" CheckBoxState=")" +
             (checked ? "yes" : "no") + R"("/>)";
    };
    return Attach<TRadioGroupControl>(
        R"(<widget type="RadioGroupControl" name="radio" visible="yes" mousestop="yes"><widgets>)" +
        box("a", 0, false) + box("b", 20, true) + box("c", 40, true) +
        R"(<widget type="ButtonControl" name="ok" visible="yes" enabled="yes" mousestop="yes"
            anchor_top="20" width="10" height="10"/></widgets></widget>)");
  }
  static std::string Checked(const Ref<TRadioGroupControl>& g) {
    std::string names;
    for (const char* n : {"a", "b", "c"})
      if (g->GetChild(n)->GetProperty("CheckBoxState").ToBool()) names += n;
    return names;
  }
  // A press and then a release at the same point; the release reaches its target through the
  // capture the press took.
  void Click(TPoint p) {
    Mouse(kMsgLeftDown, p);
    Mouse(kMsgLeftUp, p);
  }
};

TEST_F(RadioGroupTest, KeepsOnlyTheFirstCheckedChildOfTheData) {
  Ref<TRadioGroupControl> g = Group();
  EXPECT_EQ(Checked(g), "b");
  // Of b and c, only the first, b, stays checked; the index counts from 0.
  EXPECT_EQ(g->GetProperty("RadioGroupItemIndex").ToInt(), 1);
}

TEST_F(RadioGroupTest, AClickSelectsTheChildAndReportsTheGroupOnly) {
  Ref<TRadioGroupControl> g = Group();
  // (45, 5) hits c at left 40. The group sends one kEventRadioChanged under its own name in place
  // of the box's own toggle event.
  Click({45, 5});
  EXPECT_EQ(Checked(g), "c");
  EXPECT_EQ(g->GetItemIndex(), 2);
  ASSERT_EQ(screen->events.size(), 1u);
  EXPECT_EQ(screen->events[0].sender, "radio");
  EXPECT_EQ(screen->events[0].code, kEventRadioChanged);
  // Clicking the checked child keeps it checked (the toggle is undone by the selection).
  Click({45, 5});
  EXPECT_EQ(Checked(g), "c");
  EXPECT_EQ(screen->events.size(), 2u);
  // Other events pass through unchanged.
  Click({5, 25});
  // (5, 25) hits the button "ok" at top 20.
  ASSERT_EQ(screen->events.size(), 3u);
  EXPECT_EQ(screen->events[2].sender, "ok");
  EXPECT_EQ(screen->events[2].code, kEventClick);
}

TEST_F(RadioGroupTest, SettingTheIndexSelectsWithoutEvents) {
  Ref<TRadioGroupControl> g = Group();
  struct Case {
    int index;
    const char* checked;
    int readBack;
  } cases[] = {{0, "a", 0}, {2, "c", 2}, {-1, "", -1}, {7, "", -1}};
  // Out-of-range indexes, whether negative or past the last box, leave nothing checked and read
  // back as -1.
  for (const Case& c : cases) {
    g->SetProperty("RadioGroupItemIndex", c.index);
    EXPECT_EQ(Checked(g), c.checked) << c.index;
    EXPECT_EQ(g->GetItemIndex(), c.readBack) << c.index;
  }
  // Selecting by property sends no events.
  EXPECT_TRUE(screen->events.empty());
}

// ---------------------------------------------------------------------------------------------
// Sequence

class SequenceTest : public ControlsTest {
 protected:
  Ref<TSequenceControl> Sequence(std::string_view attributes, int steps) {
    // The steps are named s0, s1 and so on, in order, each a visible rectangle; the control hides
    // them all at load.
    std::string xml = std::string(R"(<widget type="SequenceControl" name="seq" visible="yes"
        mousestop="yes" width="50" height="50" )") +
                      std::string(attributes) + "><widgets>";
    for (int i = 0; i < steps; ++i)
      xml += R"(<widget type="rect_widget" visible="yes" name="s)" + std::to_string(i) + "\"/>";
    return Attach<TSequenceControl>(xml + "</widgets></widget>");
  }
  // Counts the kEventSequenceEnd reports among all recorded events.
  int Ends() const {
    int n = 0;
    for (const auto& e : screen->events) n += e.code == kEventSequenceEnd;
    return n;
  }
  void Run(int ms) {
    // Time runs in 10 ms steps, the same size HoverAt uses.
    for (int t = 0; t < ms; t += 10) screen->root->AdvanceTime(10);
  }
};

TEST_F(SequenceTest, StepsByTimeAndByClickThenReportsTheEnd) {
  Ref<TSequenceControl> seq = Sequence(R"(step_duration_time="100")", 3);
  EXPECT_EQ(Shown(seq), "");  // every step hidden at load
  EXPECT_TRUE(seq->GetChild("s0")->GetPaused());
  // The first 10 ms step shows s0 and starts it. s1 appears only once the total passes 100 ms, at
  // 110, and s0 is then paused.
  Run(10);
  EXPECT_EQ(Shown(seq), "s0");
  EXPECT_FALSE(seq->GetChild("s0")->GetPaused());
  Run(90);
  EXPECT_EQ(Shown(seq), "s0");
  Run(10);
  EXPECT_EQ(Shown(seq), "s1");
  EXPECT_TRUE(seq->GetChild("s0")->GetPaused());
  EXPECT_TRUE(Mouse(kMsgLeftDown + 3, {5, 5}));  // any button steps
  EXPECT_EQ(Shown(seq), "s2");
  // Stepping by click restarts both the control's time and the new step's own time at 0.
  EXPECT_EQ(seq->GetCurrentTime(), 0);
  EXPECT_EQ(seq->GetChild("s2")->GetProperty("currenttime").ToInt(), 0);
  EXPECT_EQ(Ends(), 0);
  // On the last step, a press reports the end instead of stepping.
  Mouse(kMsgLeftDown, {5, 5});
  EXPECT_EQ(Ends(), 1);
  EXPECT_EQ(Shown(seq), "s2");  // nothing else changes
  // The time runs past the last step: the end is reported once, not every frame.
  Run(300);
  EXPECT_EQ(Ends(), 2);
  EXPECT_EQ(Shown(seq), "s2");
}

TEST_F(SequenceTest, ANegativeTimeDelaysTheFirstStep) {
  // A time of -50 holds back s0 until 50 ms have run.
  Ref<TSequenceControl> seq = Sequence(R"(currenttime="-50")", 2);
  Run(40);
  EXPECT_EQ(Shown(seq), "");
  Run(10);
  EXPECT_EQ(Shown(seq), "s0");
  Run(1000);  // no step duration: only clicks step
  EXPECT_EQ(Shown(seq), "s0");
  Mouse(kMsgLeftDown, {5, 5});
  EXPECT_EQ(Shown(seq), "s1");
}

TEST_F(SequenceTest, WithoutStepsOnlyAClickReportsTheEnd) {
  Sequence(R"(step_duration_time="10")", 0);
  // Without steps, time alone never reports an end, however long it runs.
  Run(100);
  EXPECT_EQ(Ends(), 0);
  Mouse(kMsgLeftDown, {5, 5});
  EXPECT_EQ(Ends(), 1);
}

// ---------------------------------------------------------------------------------------------
// Text visualization

class TextVizualizationTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // A font of size 8 with glyphs only for A, 4 wide and 6 high, and B, 3 wide and 6 high.
    Ref<TFakeFont> font = MakeRef<TFakeFont>(8);
    font->AddGlyph('A', 4, 6);
    font->AddGlyph('B', 3, 6);
    screen->engine->AddResource("font", font);
    // The text "AxB" at (5, 2): "x" has no glyph, so only letters 1 and 3 appear. The letters
    // start 100 ms after the start, 50 ms apart.
    viz = Attach<TControlTextVizualization>(R"(
      <widget type="control_text_vizualization" name="viz" visible="yes" mousestop="yes"
              width="50" height="20" startdelaytime="100" letterdelaytime="50">
        <widgetfactories>
          <widgetfactory name="vizualization_letter"><widgetstring>
            <widget type="text_widget" name="%name%" resourcename="font" visible="yes"
                    anchor_left="%anchor_left%" anchor_top="%anchor_top%" width="%width%"
                    height="%height%" text="%text%"/>
          </widgetstring></widgetfactory>
          <widgetfactory name="transparent_widget"><widgetstring>
            <widget type="test_fader" name="%name%" visible="yes"/>
          </widgetstring></widgetfactory>
        </widgetfactories>
        <widgets>
          <widget type="text_widget" name="line" resourcename="font" visible="yes"
                  anchor_left="5" anchor_top="2" width="40" height="10" text="AxB"/>
          <widget type="group_widget" name="letters_group"/>
        </widgets>
      </widget>)");
    ASSERT_TRUE(viz);
    // letters_group is the group the control fills with the letters and their faders.
    letters = viz->GetChild("letters_group");
  }
  std::string LetterNames() const {
    std::string names;
    for (int i = 0; i < letters->GetChildren()->Count(); ++i)
      names += (names.empty() ? "" : ",") + letters->GetChildren()->GetByIndex(i)->GetName();
    return names;
  }
  int Count(int code) const {
    int n = 0;
    for (const auto& e : screen->events) n += e.code == code;
    return n;
  }

  Ref<TControlTextVizualization> viz;
  Ref<IWidget> letters;
};

TEST_F(TextVizualizationTest, BuildsOneFadedLetterPerPlacedCharacter) {
  // The control's own time is 30 when the visualization starts, and the total checked below builds
  // on that.
  screen->root->AdvanceTime(30);
  viz->SetProperty("InitVizualization", true);
  EXPECT_EQ(viz->GetProperty("visualization_state").ToInt(), TControlTextVizualization::vsRunning);
  EXPECT_FALSE(viz->GetChild("line")->GetVisible());
  EXPECT_TRUE(letters->GetVisible());
  // Each placed character gets a fader named appear_letter_0_ plus its 1-based position, and a
  // letter named by the position alone. The "x" at position 2 gets neither.
  EXPECT_EQ(LetterNames(), "appear_letter_0_1,1,appear_letter_0_3,3");
  // Start delay + two letter delays, from the control's time at the start.
  EXPECT_EQ(viz->GetProperty("visualization_time").ToInt(), 30 + 100 + 2 * 50);

  Ref<IWidget> first = letters->GetChild("1");
  Ref<IWidget> third = letters->GetChild("3");
  EXPECT_EQ(first->GetProperty("text_utf8").ToString(), "A");
  EXPECT_EQ(third->GetProperty("text_utf8").ToString(), "B");
  // "A" sits at the line's (5, 2) and is 4 wide and 6 high, so its right and bottom edges are 9
  // and 8.
  EXPECT_EQ(GetScreenRect(first.get()), (TRect{5, 2, 9, 8}));
  EXPECT_EQ(third->GetAnchorLeft(), 9);  // after "A"; the "x" takes no room
  EXPECT_EQ(first->GetTransparentLevel(), 0);
  Ref<TTestFader> fader1 = Query<TTestFader>(letters->GetChild("appear_letter_0_1"));
  Ref<TTestFader> fader3 = Query<TTestFader>(letters->GetChild("appear_letter_0_3"));
  ASSERT_TRUE(fader1 && fader3);
  EXPECT_EQ(fader1->target.get(), first.get());
  EXPECT_EQ(fader3->target.get(), third.get());
  // Negative times hold each fader back: the first by the 100 ms start delay, and the third, being
  // the second placed letter, by that plus one 50 ms letter delay.
  EXPECT_EQ(fader1->GetCurrentTime(), -100);
  EXPECT_EQ(fader3->GetCurrentTime(), -150);
}

TEST_F(TextVizualizationTest, FinishesWhenTheTimeIsUpThenReportsClicks) {
  EXPECT_FALSE(Mouse(kMsgLeftUp, {5, 5}));  // idle: the release is not taken
  viz->SetProperty("InitVizualization", 1);
  // Started at time 0, the visualization runs until 0 + 100 + 2 * 50 = 200. After 200 ms of steps
  // it is still running, and the step to 210 finishes it.
  for (int t = 0; t < 200; t += 10) screen->root->AdvanceTime(10);
  EXPECT_EQ(viz->GetState(), TControlTextVizualization::vsRunning);
  screen->root->AdvanceTime(10);
  EXPECT_EQ(viz->GetState(), TControlTextVizualization::vsDone);
  EXPECT_EQ(Count(kEventTextShown), 1);
  // Once done, the letters are removed, their group is hidden, the original line is shown again,
  // and kEventTextShown is sent once.
  EXPECT_EQ(LetterNames(), "");
  EXPECT_FALSE(letters->GetVisible());
  EXPECT_TRUE(viz->GetChild("line")->GetVisible());
  EXPECT_TRUE(Mouse(kMsgLeftUp + 3, {5, 5}));  // any button
  // After the end, each release sends kEventTextClicked and no further kEventTextShown.
  EXPECT_EQ(Count(kEventTextClicked), 1);
  EXPECT_EQ(Count(kEventTextShown), 1);
}

TEST_F(TextVizualizationTest, AClickOrMessageThreeCutsTheAppearanceShort) {
  for (bool byClick : {true, false}) {
    SCOPED_TRACE(byClick ? "click" : "message");
    // Events are cleared so that each pass counts only its own; the second pass starts the
    // visualization again over the finished first one.
    screen->events.clear();
    viz->SetProperty("InitVizualization", 1);
    screen->root->AdvanceTime(10);
    ASSERT_EQ(LetterNames().empty(), false);
    if (byClick)
      EXPECT_TRUE(Mouse(kMsgLeftUp, {5, 5}));
    else
      viz->HandleMessage(3, {});
    EXPECT_EQ(viz->GetState(), TControlTextVizualization::vsDone);
    EXPECT_EQ(LetterNames(), "");
    EXPECT_TRUE(viz->GetChild("line")->GetVisible());
    EXPECT_EQ(Count(kEventTextShown), 1);
    // Cutting the appearance short counts as shown, not as clicked, because the release that ends
    // it is consumed.
    EXPECT_EQ(Count(kEventTextClicked), 0);
  }
}

}  // namespace
}  // namespace lumessa::test
