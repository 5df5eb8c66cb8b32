// The widget tree: time, life, the advance/reap/resort passes, z order, paths, the property
// protocol, geometry, the dirty pass, drawing, hit testing, sounds, the driver function and the
// breaking of owner cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "persistence/param_collection.h"
#include "widget_test_util.h"
#include "widgets/decorate_widget.h"
#include "widgets/surface_widgets.h"

namespace lumessa {
namespace {

using test::FilledSurface;
using test::LoadAs;
using test::LoadWidget;
using test::Picture;
using test::ScreenFixture;

// Colours written as alpha, red, green, blue with full alpha, matching the "$AARRGGBB" values used
// in the XML.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
// Maps these colours to the letters Picture prints for them, so each expected row reads as a strip
// of the surface.
const std::map<uint32_t, char> kLegend = {{kRed, 'R'}, {kBlue, 'B'}, {kGreen, 'G'}};

// Child names in collection order, which after sorting is z order from front to back.
std::vector<std::string> Names(const IWidgetCollection& children) {
  std::vector<std::string> names;
  for (int i = 0; i < children.Count(); ++i) names.push_back(children.GetByIndex(i)->GetName());
  return names;
}

// ---------------------------------------------------------------------------------------------
// Time

TEST(WidgetTime, TimeRateScalesEveryStepRoundingHalvesToEven) {
  struct TCase {
    double rate;
    int dt;
    int64_t advanced;
  };
  const TCase cases[] = {
      {1.5, 5, 8},  // 7.5 -> 8
      {1.5, 3, 4},  // 4.5 -> 4
      {0.5, 3, 2},  // 1.5 -> 2
      {0.5, 1, 0},  // 0.5 -> 0
      {2.5, 1, 2},  // 2.5 -> 2
      {1.0, 7, 7}, {0.0, 40, 0},
  };
  // Each case starts from a new widget at time 100, so cases do not add up. The expected advance
  // is rate times dt rounded half to even, as the case comments trace.
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", dt " << c.dt);
    Ref<IWidget> w = LoadWidget(R"(<widget type="rect_widget" currenttime="100"/>)");
    w->SetProperty("time_rate", c.rate);
    w->AdvanceTime(c.dt);
    EXPECT_EQ(w->GetProperty("currenttime").ToInt(), 100 + c.advanced);
  }
}

// A widget's time to live counts its scaled time, not frame time, and its removal invalidates the
// area it covered.
TEST_F(ScreenFixture, TimeToLiveCountsScaledTimeAndRedrawsTheAreaWhenReaped) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" visible="yes">
      <widgets>
        <widget type="rect_widget" name="spark" visible="yes" anchor_left="5" anchor_top="5"
                width="10" height="10" timetolive="1000" time_rate="0.5"/>
      </widgets>
    </widget>)");
  // This makes 199 frames of 10 ms. At rate 0.5 each adds 5 scaled ms, giving 995, which is still
  // short of timetolive 1000.
  for (int ms = 10; ms < 2000; ms += 10) screen->Frame(10);
  ASSERT_EQ(root->GetChildren()->Count(), 1) << "alive after 1990 ms at half rate";
  // Drops the rectangles from the earlier frames so only those of the removal are checked.
  screen->TakeInvalidated();

  // This frame brings the scaled time to 1000, and the widget is removed within the same frame.
  screen->Frame(10);
  EXPECT_EQ(root->GetChildren()->Count(), 0);
  std::vector<TRect> redrawn = screen->TakeInvalidated();
  // The rectangle is left, top, right, bottom: anchors 5 and 5 plus size 10 give 5, 5, 15, 15.
  EXPECT_NE(std::find(redrawn.begin(), redrawn.end(), TRect{5, 5, 15, 15}), redrawn.end())
      << "the area the widget covered is redrawn when it is removed";
}

TEST(WidgetTime, RestartStartsFromZeroNotFromTheLoadedTime) {
  Ref<IWidget> w = LoadWidget(R"(<widget type="rect_widget" currenttime="500" paused="yes"/>)");
  EXPECT_EQ(w->GetProperty("currenttime").ToInt(), 500);
  // Restart sets the time to 0 whatever was loaded, and it also clears paused.
  w->Restart();
  EXPECT_EQ(w->GetProperty("currenttime").ToInt(), 0);
  EXPECT_FALSE(w->GetPaused());
}

TEST(WidgetTime, PausedChildrenAreNotAdvanced) {
  Ref<IWidget> root = LoadWidget(R"(
    <widget type="group_widget">
      <widgets>
        <widget type="rect_widget" name="running"/>
        <widget type="rect_widget" name="paused" paused="yes"/>
      </widgets>
    </widget>)");
  root->AdvanceTime(10);
  EXPECT_EQ(root->GetProperty("running/currenttime").ToInt(), 10);
  EXPECT_EQ(root->GetProperty("paused/currenttime").ToInt(), 0);
  // The tree was loaded without a screen, so Detach is what drops its owner links before it goes
  // out of scope.
  root->Detach();
}

// Adds two siblings on its first step: one in front of itself (z -1, so the walk has passed its
// place already) and one behind.
class TSpawner : public TRectWidget {
 public:
  // Holds references to the widgets added on the first step; it is non-empty from then on, so
  // spawning happens once.
  std::vector<Ref<IWidget>> spawned;

 protected:
  // The base step runs first, so the spawner's own time advances like any rect.
  void DoAdvanceTime(int dt) override {
    TRectWidget::DoAdvanceTime(dt);
    if (!spawned.empty()) return;
    // The spawner must sit in a group, since its owner is used as that group.
    Ref<IWidget> group = Query<IWidget>(GetOwner());
    // z -1 sorts ahead of every child at z 0, placing "front" at a position the walk has already
    // passed. z 5 sorts after "last" at z 1.
    for (int z : {-1, 5}) {
      Ref<TRectWidget> w = NewObject<TRectWidget>();
      w->SetName(z < 0 ? "front" : "back");
      w->SetZ(z);
      group->GetChildren()->Add(w);
      spawned.push_back(w);
    }
  }
};

// Expected order front, first, spawner, last, back, each at time 10. "front" was added behind the
// walk yet still advanced once, and "back" was reached in the same walk and not advanced again.
TEST(WidgetTime, ChildrenAddedDuringThePassAdvanceInTheSameFrameAndNoneTwice) {
  // TSpawner is made with NewObject and is not loaded, so the classes are registered here before
  // anything is built.
  test::EnsureWidgetClasses();
  Ref<IWidget> root = LoadWidget(R"(
    <widget type="group_widget">
      <widgets>
        <widget type="rect_widget" name="first"/>
        <widget type="rect_widget" name="last" z="1"/>
      </widgets>
    </widget>)");
  Ref<TSpawner> spawner = NewObject<TSpawner>();
  spawner->SetName("spawner");
  root->GetChildren()->Add(spawner);

  root->AdvanceTime(10);
  EXPECT_EQ(Names(*root->GetChildren()),
            (std::vector<std::string>{"front", "first", "spawner", "last", "back"}));
  for (const char* name : {"front", "first", "spawner", "last", "back"})
    EXPECT_EQ(root->GetProperty(std::string(name) + "/currenttime").ToInt(), 10) << name;

  root->UpdateDirty(false, false);  // clears the advanced flags
  // "front" reads 20 after the second step, meaning one advance per step.
  root->AdvanceTime(10);
  EXPECT_EQ(root->GetProperty("front/currenttime").ToInt(), 20);
  // Drops the spawner's references to its siblings before the tree is detached.
  spawner->spawned.clear();
  root->Detach();
}

// The panel has no visible attribute and so is hidden, yet its clock still gains 10 each frame,
// reaching 3 × 10 = 30.
TEST(WidgetTime, HiddenSubtreesKeepAdvancingFromFrameToFrame) {
  Ref<IWidget> root = LoadWidget(R"(
    <widget type="group_widget" visible="yes">
      <widgets>
        <widget type="group_widget" name="panel">
          <widgets><widget type="rect_widget" name="clock"/></widgets>
        </widget>
      </widgets>
    </widget>)");
  for (int i = 0; i < 3; ++i) {
    root->AdvanceTime(10);
    root->UpdateDirty(false, false);
  }
  EXPECT_EQ(root->GetProperty("panel/clock/currenttime").ToInt(), 30);
  root->Detach();
}

// ---------------------------------------------------------------------------------------------
// Z order

TEST(WidgetZOrder, EqualZKeepInsertionOrderAndALowerZMovesForwardAtTheNextStep) {
  Ref<IWidget> root = LoadWidget(R"(
    <widget type="group_widget">
      <widgets>
        <widget type="rect_widget" name="c" z="1"/>
        <widget type="rect_widget" name="a"/>
        <widget type="rect_widget" name="b"/>
      </widgets>
    </widget>)");
  // c was loaded first but has z 1, so it sorts after a and b, which are at z 0 and keep their
  // load order.
  EXPECT_EQ(Names(*root->GetChildren()), (std::vector<std::string>{"a", "b", "c"}));

  Ref<TRectWidget> d = NewObject<TRectWidget>();
  d->SetName("d");
  // d is at z 0 and goes after b, the last child whose z is not greater, and before c.
  root->GetChildren()->Add(d);
  EXPECT_EQ(Names(*root->GetChildren()), (std::vector<std::string>{"a", "b", "d", "c"}))
      << "inserted after the last child whose z is not greater";

  root->FindWidget("c")->SetZ(-1);
  EXPECT_EQ(Names(*root->GetChildren()), (std::vector<std::string>{"a", "b", "d", "c"}))
      << "the order changes only at the group's next step";
  // A step of 0 advances no time but still re-sorts the group, moving c with z -1 to the front.
  root->AdvanceTime(0);
  EXPECT_EQ(Names(*root->GetChildren()), (std::vector<std::string>{"c", "a", "b", "d"}));

  // With sorting off, z changes no longer move children, even at a step.
  root->GetChildren()->SetSorted(false);
  root->FindWidget("d")->SetZ(-5);
  root->AdvanceTime(0);
  EXPECT_EQ(Names(*root->GetChildren()), (std::vector<std::string>{"c", "a", "b", "d"}))
      << "an unsorted collection keeps its order";
  root->Detach();
}

TEST(WidgetCollection, AddingAWidgetOfAnotherGroupMovesIt) {
  Ref<IWidget> root = LoadWidget(R"(
    <widget type="group_widget">
      <widgets>
        <widget type="group_widget" name="from"><widgets>
          <widget type="rect_widget" name="item"/></widgets></widget>
        <widget type="group_widget" name="to"/>
      </widgets>
    </widget>)");
  Ref<IWidget> item = root->FindWidget("from/item");
  Ref<IWidget> to = root->FindWidget("to");
  // Adding a widget that belongs to another group takes it out of that group and makes the new
  // group its owner.
  EXPECT_TRUE(to->GetChildren()->Add(item));
  EXPECT_EQ(root->FindWidget("from")->GetChildren()->Count(), 0);
  EXPECT_EQ(root->FindWidget("to/item"), item);
  EXPECT_EQ(Query<IWidget>(item->GetOwner()), to);
  // The second add of the same widget to the same group fails.
  EXPECT_FALSE(to->GetChildren()->Add(item)) << "a widget is in a collection once";
  root->Detach();
}

// Names are not required to be unique or present. The lookup of "coin" reaches the child named
// "coin" before the one named "COIN".
TEST(WidgetCollection, DuplicateAndEmptyNamesAreKeptAndLookupFindsTheFirst) {
  Ref<IWidget> root = LoadWidget(R"(
    <widget type="group_widget">
      <widgets>
        <widget type="rect_widget" name="coin" currenttime="1"/>
        <widget type="rect_widget" name="COIN" currenttime="2"/>
        <widget type="rect_widget"/>
        <widget type="rect_widget"/>
      </widgets>
    </widget>)");
  EXPECT_EQ(root->GetChildren()->Count(), 4);
  EXPECT_EQ(root->GetProperty("coin/currenttime").ToInt(), 1);
  // Deleting by name removes the first match, "coin". The same lookup then finds "COIN", showing
  // that lookup ignores case.
  root->GetChildren()->Delete(TVariant("coin"));
  EXPECT_EQ(root->GetProperty("coin/currenttime").ToInt(), 2);
  root->Detach();
}

// ---------------------------------------------------------------------------------------------
// Paths and properties

class WidgetPaths : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // Tree used by the path tests: root holds a (with b of width 3 and c of width 4) and d of
    // width 5.
    Attach(R"(
      <widget type="group_widget" name="root" visible="yes">
        <widgets>
          <widget type="group_widget" name="a" visible="yes">
            <widgets>
              <widget type="rect_widget" name="b" width="3"/>
              <widget type="rect_widget" name="c" width="4"/>
            </widgets>
          </widget>
          <widget type="rect_widget" name="d" width="5"/>
        </widgets>
      </widget>)");
  }
};

// "" and "." answer the widget itself and ".." its owner. "window:" starts at the screen's root. A
// leading "/" finds nothing, and climbing past the root reaches the screen, which hands back the
// root.
TEST_F(WidgetPaths, ResolveRelativeToTheWidget) {
  Ref<IWidget> b = screen->root->FindWidget("a/b");
  ASSERT_TRUE(b);
  struct TCase {
    const char* path;
    const char* found;  // nullptr: nothing
  };
  const TCase cases[] = {
      {"", "b"},
      {".", "b"},
      {"./.", "b"},
      {"..", "a"},
      {"../c", "c"},
      {"../../d", "d"},
      {"window:", "root"},
      {"window:/d", "d"},
      {"window:/a/c", "c"},
      {"/a", nullptr},
      {"x", nullptr},
      {"../x/y", nullptr},
      {"../../..", "root"},  // the screen answers "" with its root
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    // Every path is resolved from b.
    Ref<IWidget> w = b->FindWidget(c.path);
    if (!c.found) {
      EXPECT_FALSE(w);
    } else {
      ASSERT_TRUE(w);
      EXPECT_EQ(w->GetName(), c.found);
    }
  }
}

TEST_F(WidgetPaths, PropertyNamesMayCarryAPath) {
  Ref<IWidget> root = screen->root;
  // A property name may be a path: the last segment is the property and the rest is a widget path
  // resolved from the reader.
  EXPECT_EQ(root->GetProperty("a/c/width").ToInt(), 4);
  root->SetProperty("a/b/visible", true);
  EXPECT_TRUE(root->FindWidget("a/b")->GetVisible());
  EXPECT_EQ(root->FindWidget("a/b")->GetProperty("../../d/width").ToInt(), 5);
  // A path to a missing widget reads as null, and a write through it is ignored.
  EXPECT_TRUE(root->GetProperty("a/missing/width").IsNull());
  root->SetProperty("a/missing/width", 9);  // nothing to write to
  EXPECT_TRUE(FindWidget<TRectWidget>(root, "window:/d"));
  // FindWidget<T> answers empty when the widget found is of another kind, and also when it starts
  // from null.
  EXPECT_FALSE(FindWidget<TSurfaceWidget>(root, "d")) << "another kind answers empty";
  EXPECT_EQ(root->Find<TRectWidget>("a/c")->GetWidth(), 4);
  EXPECT_FALSE(root->Find<TRectWidget>("a"));
  EXPECT_FALSE(FindWidget<TRectWidget>(nullptr, "a"));
}

TEST(WidgetProperties, AnAliasIsFollowedOnlyAfterABackslash) {
  struct TCase {
    const char* aliases;
    int64_t expected;  // reading "x"
  };
  const TCase cases[] = {
      {"x=z", 7},         // first entry without "\": x is the extra parameter
      {"\\x=z", 3},       // the target "z" is read
      {"\\y=w\\x=z", 3},  // any entry after a backslash
      {"\\ x = z", 7},    // the name must follow the backslash directly
      {"\\x={z}", 3},     // braces around the value are dropped
      {"\\x=x", 7},       // an alias to itself is no alias
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.aliases);
    // "z" is the built-in property; "x" is also an extra parameter.
    Ref<IWidget> w = LoadWidget(R"(<widget type="rect_widget" z="3" extraparams="\x=7"/>)");
    // Aliases set after loading replace any loaded ones. "x" then reads 3 when the alias to z is
    // followed, or 7 when it falls back to the extra parameter "x".
    Query<TAbstractWidget>(w)->SetAliases(c.aliases);
    EXPECT_EQ(w->GetProperty("x").ToInt(), c.expected);
  }
}

TEST(WidgetProperties, WritingThroughAnAliasStopsThere) {
  Ref<IWidget> w = LoadWidget(R"(<widget type="rect_widget" aliases="\pos=anchor_left"
                                   extraparams="\pos=1"/>)");
  // The alias takes precedence over the extra parameter of the same name. The write lands on
  // anchor_left, and the extra parameter keeps its loaded 1.
  w->SetProperty("pos", 42);
  EXPECT_EQ(w->GetAnchorLeft(), 42);
  EXPECT_EQ(Query<TAbstractWidget>(w)->GetExtraParams()->GetValue("pos").ToInt(), 1);
}

TEST(WidgetProperties, AliasCyclesEndInNull) {
  // a names b and b names a. Reading must end with null and writing must return, rather than
  // following the chain forever.
  Ref<IWidget> w = LoadWidget(R"(<widget type="rect_widget" aliases="\a=b\b=a"/>)");
  EXPECT_TRUE(w->GetProperty("a").IsNull());
  w->SetProperty("a", 1);  // must return
}

TEST(WidgetProperties, ReadsAndWritesFollowTheTable) {
  struct TCase {
    const char* name;
    TVariant written;
    TVariant expected;
  };
  const TCase cases[] = {
      {"z", TVariant(4), TVariant(4)},
      {"z", TVariant("abc"), TVariant(2)},  // a value that does not convert is ignored
      {"anchor_left", TVariant("12.5"), TVariant(12.5)},
      {"visible", TVariant("yes"), TVariant(true)},
      {"visible", TVariant("maybe"), TVariant(false)},
      {"transparentlevel", TVariant(300), TVariant(255)},
      {"transparentlevel", TVariant(-4), TVariant(0)},
      {"time_rate", TVariant(0.25), TVariant(0.25)},
      {"timetolive", TVariant("900"), TVariant(900)},
      {"mousestop", TVariant(1), TVariant(true)},
      {"enabled", TVariant(true), TVariant(false)},  // not at this level
      {"left", TVariant(9), TVariant(1.0)},          // read-only
      {"width", TVariant(6), TVariant(6)},           // a single widget sets its size
      {"nonsense", TVariant(1), TVariant(TVariant::Null)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " := " << c.written.ToString());
    // Each case starts from a new widget with z 2 and anchor_left 1. That is why a rejected z
    // write reads back 2 and the read-only "left" reads 1.0.
    Ref<IWidget> w = LoadWidget(R"(<widget type="rect_widget" z="2" anchor_left="1"/>)");
    w->SetProperty(c.name, c.written);
    EXPECT_EQ(w->GetProperty(c.name), c.expected);
  }
}

TEST(WidgetProperties, ExtraParametersAreLoadedWrittenOnlyWhenPresentAndCreatedByCode) {
  Ref<IWidget> w =
      LoadWidget(R"(<widget type="rect_widget" extraparams="\score=10\tag={a=b\c}"/>)");
  EXPECT_EQ(w->GetProperty("score"), TVariant("10"));
  EXPECT_EQ(w->GetProperty("tag"), TVariant("a=b\\c"));
  w->SetProperty("score", 11);
  // SetProperty only writes extra parameters that already exist; SetExtraParam is what creates
  // one.
  w->SetProperty("bonus", 5);  // unknown: ignored
  EXPECT_EQ(w->GetProperty("score").ToInt(), 11);
  EXPECT_TRUE(w->GetProperty("bonus").IsNull());
  w->SetExtraParam("bonus", 5);
  EXPECT_EQ(w->GetProperty("bonus").ToInt(), 5);

  Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("widget"));
  Query<IStorable>(w)->Save(saved);
  Ref<IWidget> again = Query<IWidget>(CreateFromNode(saved));
  EXPECT_EQ(again->GetProperty("tag"), TVariant("a=b\\c"));
  // After a save and reload, bonus, set as the number 5, reads back as the text "5".
  EXPECT_EQ(again->GetProperty("bonus"), TVariant("5"));
}

TEST(WidgetProperties, SettingADifferentCurrentTimeMarksTheWidgetChanged) {
  Ref<IWidget> w = LoadWidget(R"(<widget type="rect_widget" currenttime="5"/>)");
  // Writing the same time again leaves the widget unchanged; only a different value marks it
  // changed.
  w->SetProperty("currenttime", 5);
  EXPECT_FALSE(w->GetChanged());
  w->SetProperty("currenttime", 6);
  EXPECT_TRUE(w->GetChanged());
}

TEST_F(ScreenFixture, RedefinedParametersCopySourcesIntoTargetsWhenAttached) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" extraparams="\startx=40">
      <widgets>
        <widget type="rect_widget" name="r" width="7"
                redefinedparams="\anchor_left=../startx\nosuch/x=width\height=width"/>
      </widgets>
    </widget>)");
  // The entries are copied when the widget is attached. anchor_left takes ../startx, which is 40
  // on the parent. nosuch/x fails, and height still takes width's 7.
  Ref<IWidget> r = root->FindWidget("r");
  EXPECT_EQ(r->GetAnchorLeft(), 40);
  EXPECT_EQ(r->GetHeight(), 7) << "a failing entry does not stop the ones after it";
}

TEST(WidgetStorage, SavesKeysThatDifferFromTheirDefaultsAndTheVisualKeysAlways) {
  Ref<IWidget> w = LoadWidget(
      R"(<widget type="rect_widget" name="r" paused="yes" time_rate="1" width="4" color="$FF00FF00"/>)");
  Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("widget"));
  Query<IStorable>(w)->Save(saved);
  EXPECT_EQ(ReadString(saved, "type"), "rect_widget");
  EXPECT_EQ(ReadString(saved, "paused"), "yes");
  EXPECT_FALSE(saved->ReadValueView("time_rate", TVariant()));
  EXPECT_FALSE(saved->ReadValueView("timetolive", TVariant()));
  for (const char* key :
       {"visible", "z", "anchor_left", "anchor_top", "mousestop", "width", "height"})
    EXPECT_TRUE(saved->ReadValueView(key, TVariant())) << key;
  // color is read back as an int, and its 32-bit value must be the loaded green.
  EXPECT_EQ(uint32_t(ReadInt(saved, "color", 0)), kGreen);
}

// ---------------------------------------------------------------------------------------------
// Geometry and hit testing

TEST_F(ScreenFixture, GroupBoundsAreTheUnionOfVisibleChildrenAtTheRoundedAnchors) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" visible="yes" anchor_left="10.5" anchor_top="20">
      <widgets>
        <widget type="group_widget" name="inner" visible="yes" anchor_left="5" anchor_top="5">
          <widgets>
            <widget type="rect_widget" name="r" visible="yes" anchor_left="1" anchor_top="1"
                    width="2" height="2"/>
            <widget type="rect_widget" name="hidden" anchor_left="50" width="2" height="2"/>
          </widgets>
        </widget>
        <widget type="group_widget" name="empty" visible="yes" anchor_left="3.5" anchor_top="4"/>
      </widgets>
    </widget>)");
  // An empty group's bounds are a single point at its rounded anchor: 3.5 rounds to 4.
  EXPECT_EQ(root->FindWidget("empty")->GetBounds(), (TRect{4, 4, 4, 4}));
  // inner at 5,5 holds r at 1,1 with size 2, giving 6, 6, 8, 8. The hidden rect is left out.
  EXPECT_EQ(root->FindWidget("inner")->GetBounds(), (TRect{6, 6, 8, 8}));
  // 10.5 rounds to 10 (halves to even); the empty group's point joins the union.
  EXPECT_EQ(root->GetBounds(), (TRect{14, 24, 18, 28}));
  EXPECT_EQ(root->GetLeft(), 14);
  EXPECT_EQ(root->GetWidth(), 4);

  Ref<IWidget> r = root->FindWidget("inner/r");
  EXPECT_EQ(GetScreenRect(r.get()), (TRect{16, 26, 18, 28}));
  // Local points of r are measured from its group's origin, 10 + 5 and 20 + 5, not from r's own
  // anchor. So 0,0 maps to 15,25 and 20,30 maps back to 5,5.
  EXPECT_EQ(LocalToScreen(r.get(), {0, 0}), (TPoint{15, 25}));
  EXPECT_EQ(r->ScreenToLocal({20, 30}), (TPoint{5, 5}));
  // A null widget has an empty screen rectangle.
  EXPECT_EQ(GetScreenRect(nullptr), TRect{});
}

TEST_F(ScreenFixture, MouseFindsOnlyWidgetsWhoseGroupsAllStopTheMouse) {
  struct TCase {
    const char* outer;  // mousestop of the outer group
    const char* inner;
    const char* leaf;
    const char* found;
  };
  const TCase cases[] = {
      {"yes", "yes", "yes", "leaf"},
      {"no", "yes", "yes", ""},  // a group without mouse stop hides all its children
      {"yes", "no", "yes", ""},
      {"yes", "yes", "no", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.outer << c.inner << c.leaf);
    // Builds a chain of outer group, inner at x 10, then leaf 5 by 5. The point 12,2 lies on the
    // leaf only if each level lets the mouse through.
    std::string xml = std::string(R"(<widget type="group_widget" visible="yes" mousestop=")") +
                      c.outer + R"("><widgets><widget type="group_widget" name="inner"
      visible="yes" anchor_left="10" mousestop=")" +
                      c.inner + R"("><widgets>
      <widget type="rect_widget" name="leaf" visible="yes" width="5" height="5" mousestop=")" +
                      c.leaf + R"("/></widgets></widget></widgets></widget>)";
    // The previous case's tree is released before the next one is attached.
    screen->ReleaseTree();
    Ref<IWidget> root = Attach(xml);
    Ref<IWidget> hit = root->WidgetAtPos({12, 2});
    EXPECT_EQ(hit ? hit->GetName() : "", c.found);
    // 2,2 is inside the outer group but outside every child, and nothing answers there.
    EXPECT_FALSE(root->WidgetAtPos({2, 2})) << "outside every child";
  }
}

TEST_F(ScreenFixture, ReturnSelfByPositionAnswersOnlyWhereAChildCoversThePoint) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" name="g" visible="yes" mousestop="yes" returnselfbypos="yes">
      <widgets>
        <widget type="rect_widget" name="a" visible="yes" width="10" height="10"/>
        <widget type="rect_widget" name="b" visible="yes" anchor_left="20" width="10"
                height="10"/>
        <widget type="rect_widget" name="hot" visible="yes" mousestop="yes" anchor_left="40"
                width="10" height="10"/>
      </widgets>
    </widget>)");
  struct TCase {
    TPoint point;
    const char* found;
  };
  // a covers 0 to 10 and b covers 20 to 30, neither stopping the mouse, so g answers where they
  // are. 10,10 is on a's far corner and still counts. 15,5 is between children and finds nothing.
  // hot stops the mouse itself and answers for itself.
  const TCase cases[] = {
      {{5, 5}, "g"}, {{10, 10}, "g"},  // edges count
      {{15, 5}, ""}, {{25, 5}, "g"},  {{45, 5}, "hot"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    Ref<IWidget> hit = root->WidgetAtPos(c.point);
    EXPECT_EQ(hit ? hit->GetName() : "", c.found);
  }
  EXPECT_TRUE(root->ContainsPoint({25, 5}, false));
  root->SetVisible(false);
  EXPECT_FALSE(root->ContainsPoint({25, 5}, false));
  // The second argument true makes the hidden group still report the point.
  EXPECT_TRUE(root->ContainsPoint({25, 5}, true));
}

// ---------------------------------------------------------------------------------------------
// Dirty rectangles

class WidgetDirty : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    Attach(R"(
      <widget type="group_widget" name="root" visible="yes">
        <widgets>
          <widget type="rect_widget" name="a" visible="yes" anchor_left="10" anchor_top="20"
                  width="5" height="5"/>
          <widget type="group_widget" name="g" visible="yes" anchor_left="100">
            <widgets>
              <widget type="rect_widget" name="b" visible="yes" width="2" height="2"/>
            </widgets>
          </widget>
        </widgets>
      </widget>)");
    // One frame, then clearing the record, so every dirty test starts from an idle tree.
    screen->Frame(10);
    screen->TakeInvalidated();
  }
  // The distinct rectangles the next frame invalidates.
  std::set<std::tuple<int, int, int, int>> NextFrame() {
    screen->Frame(10);
    std::set<std::tuple<int, int, int, int>> rects;
    for (const TRect& r : screen->TakeInvalidated())
      rects.insert({r.left, r.top, r.right, r.bottom});
    return rects;
  }
  IWidget& W(const char* path) { return *screen->root->FindWidget(path); }
};

TEST_F(WidgetDirty, InvalidatesWhatMovedChangedAppearedOrDisappeared) {
  using R = std::tuple<int, int, int, int>;
  EXPECT_TRUE(NextFrame().empty()) << "an idle frame invalidates nothing";

  W("a").SetAnchorLeft(30);
  // A move invalidates both the old area at 10 and the new one at 30.
  EXPECT_EQ(NextFrame(), (std::set<R>{{10, 20, 15, 25}, {30, 20, 35, 25}}));

  W("a").SetTransparentLevel(100);
  // A change that does not move the widget invalidates only where it is now.
  EXPECT_EQ(NextFrame(), (std::set<R>{{30, 20, 35, 25}}));

  W("a").SetVisible(false);
  EXPECT_EQ(NextFrame(), (std::set<R>{{30, 20, 35, 25}}));
  // The frame that hides a widget redraws its area once, and later frames skip it.
  EXPECT_TRUE(NextFrame().empty()) << "a hidden widget is then skipped";
  W("a").SetVisible(true);
  EXPECT_EQ(NextFrame(), (std::set<R>{{30, 20, 35, 25}}));

  W("g").SetAnchorTop(50);  // a moved group redraws its children's old and new places
  // b lies inside g at 100, with size 2. Moving g to top 50 redraws b at 0 and at 50, not g's own
  // empty area.
  EXPECT_EQ(NextFrame(), (std::set<R>{{100, 0, 102, 2}, {100, 50, 102, 52}}));

  W("a").SetDead(true);
  // A dead widget is removed during the frame, and its last area is redrawn.
  EXPECT_EQ(NextFrame(), (std::set<R>{{30, 20, 35, 25}}));
  EXPECT_FALSE(screen->root->FindWidget("a"));
}

TEST_F(WidgetDirty, AddingAndRemovingAChildRedrawsItsArea) {
  Ref<TRectWidget> c = NewObject<TRectWidget>();
  c->SetVisible(true);
  c->SetAnchorLeft(1);
  c->SetWidth(3);
  c->SetHeight(3);
  W("g").GetChildren()->Add(c);
  std::vector<TRect> added = screen->TakeInvalidated();
  // Adding invalidates at once, without waiting for a frame. c at anchor 1 inside g at 100 gives
  // 101, 0, 104, 3.
  EXPECT_EQ(added, (std::vector<TRect>{{101, 0, 104, 3}})) << "at once, through the owners";
  EXPECT_TRUE(NextFrame().empty());
  W("g").GetChildren()->Remove(c.get());
  // Removing also invalidates at once, and the removed widget loses its owner.
  EXPECT_EQ(screen->TakeInvalidated(), (std::vector<TRect>{{101, 0, 104, 3}}));
  EXPECT_FALSE(c->GetOwner());
  EXPECT_TRUE(NextFrame().empty());
}

// The decorated widget is not in the tree, so its change reaches the screen only through the
// behaviour widget that draws it.
TEST_F(WidgetDirty, ABehaviourWidgetRedrawsItselfWhenItsDecoratedWidgetChanges) {
  using R = std::tuple<int, int, int, int>;
  Ref<TRectWidget> inner = NewObject<TRectWidget>();
  inner->SetVisible(true);
  inner->SetWidth(4);
  inner->SetHeight(4);
  Ref<TBehaviourWidget> behaviour = NewObject<TBehaviourWidget>();
  behaviour->SetVisible(true);
  behaviour->SetAnchorTop(60);
  behaviour->SetDecorated(inner);
  screen->root->GetChildren()->Add(behaviour);
  // Clears the rectangles from adding the behaviour widget.
  NextFrame();

  inner->SetColor(kRed);
  // inner is 4 by 4 at the origin, drawn at the behaviour widget's top 60.
  EXPECT_EQ(NextFrame(), (std::set<R>{{0, 60, 4, 64}}));
  EXPECT_TRUE(behaviour->GetInvalidated()) << "the behaviour widget redrew itself";
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(ScreenFixture, AGroupDrawsItsVisibleChildrenInZOrderAtTheirRoundedAnchors) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" visible="yes" anchor_left="1">
      <widgets>
        <widget type="rect_widget" visible="yes" z="1" width="2" height="2" color="$FFFF0000"/>
        <widget type="rect_widget" visible="yes" anchor_left="1.5" anchor_top="1" width="2"
                height="2" color="$FF0000FF"/>
        <widget type="rect_widget" anchor_left="3" width="2" height="2" color="$FF00FF00"/>
      </widgets>
    </widget>)");
  Ref<TSurface> s = MakeSurface(6, 3, true);
  // In the expected picture, children land at the draw offset plus their own rounded anchors. Red
  // goes to 0 + 1 = 1, and blue goes to round(1.5) = 2 plus 1 = 3. Red has z 1 and is drawn last,
  // and the green rect is hidden and left out.
  root->Draw(s.get(), 1, 0);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{".RR...", ".RRBB.", "...BB."}));
}

TEST_F(ScreenFixture, DrawingRespectsTheDirtyRectanglesOfTheSurface) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" visible="yes">
      <widgets>
        <widget type="rect_widget" visible="yes" width="6" height="2" color="$FFFF0000"/>
      </widgets>
    </widget>)");
  Ref<TSurface> s = MakeSurface(6, 2, true);
  // Only these two rectangles are drawn into, so the red rect 6 wide shows just three pixels.
  s->AddDirtyRect({1, 0, 3, 1});
  s->AddDirtyRect({4, 1, 5, 2});
  root->Draw(s.get(), 0, 0);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{".RR...", "....R."}));
}

TEST_F(ScreenFixture, SurfaceWidgetCopiesItsShiftedPartOrPaintsThroughItsShape) {
  Ref<TSurfaceWidget> w =
      Attach<TSurfaceWidget>(R"(<widget type="surface_widget" visible="yes"/>)");
  Ref<TSurface> source = MakeSurface(4, 1, true);
  source->SetPixel(0, 0, kRed);
  source->SetPixel(1, 0, kBlue);
  source->SetPixel(2, 0, 0x00000000);
  source->SetPixel(3, 0, kRed);
  w->SetProperty("shiftleft", 3);
  // Setting a surface resets the shifts and sizes the widget to it, which is why the shift of 3
  // set before is gone.
  w->SetProperty("surface", TVariant(Ref<ISurface>(source)));
  EXPECT_EQ(w->GetProperty("shiftleft").ToInt(), 0) << "a new surface clears the shifts";
  EXPECT_EQ(w->GetWidth(), 4);
  w->SetProperty("shiftleft", 1);
  // Shift 1 and width 3 copy source columns 1 to 3: blue, transparent, red. At offset 1 this gives
  // ".B.R.".
  w->SetProperty("width", 3);

  Ref<TSurface> s = MakeSurface(5, 1, true);
  w->Draw(s.get(), 1, 0);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{".B.R."}));

  // In draw mode 1 the fill colour is painted where the source is opaque and nothing where it is
  // transparent, which gives ".G.G.".
  w->SetProperty("drawmode", 1);
  w->SetProperty("fillcolor", "$FF00FF00");
  s->ClearAll();
  w->Draw(s.get(), 1, 0);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{".G.G."}));
  EXPECT_EQ(uint32_t(w->GetProperty("fillcolor").ToInt()), kGreen);
  w->SetProperty("fillcolor", "green");
  // Colour text that does not parse stores 0.
  EXPECT_EQ(w->GetProperty("fillcolor").ToInt(), 0) << "colour text that does not parse is 0";
}

TEST_F(ScreenFixture, LinkedSurfaceWidgetShowsALiveCopyOfAnotherWidget) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" visible="yes">
      <widgets>
        <widget type="rect_widget" name="src" visible="yes" width="2" height="1"
                color="$FFFF0000"/>
        <widget type="linked_surface_widget" name="copy" visible="yes" anchor_left="3"
                linked_widget_name="../src"/>
      </widgets>
    </widget>)");
  screen->Frame(10);
  Ref<TRectWidget> src = FindWidget<TRectWidget>(root, "src");
  src->SetColor(kBlue);
  // The copy is taken during frames, so a frame has to pass after the colour change before both
  // halves draw blue.
  screen->Frame(10);
  Ref<TSurface> s = MakeSurface(5, 1, true);
  root->Draw(s.get(), 0, 0);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{"BB.BB"}));
}

TEST_F(ScreenFixture, DecoratorsDrawTheirWidgetAtTheirPositionOrInAGrid) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" visible="yes">
      <widgets>
        <widget type="replicator_widget" name="grid" visible="yes" anchor_left="1" cols="3"
                rows="2">
          <widgets>
            <widget type="rect_widget" visible="yes" anchor_left="9" width="1" height="1"
                    color="$FFFF0000"/>
          </widgets>
        </widget>
      </widgets>
    </widget>)");
  Ref<TRectWidget> inner = NewObject<TRectWidget>();
  inner->SetAnchorLeft(1);
  inner->SetAnchorTop(1);
  inner->SetWidth(2);
  inner->SetHeight(1);
  inner->SetColor(kBlue);
  Ref<TBehaviourWidget> behaviour = NewObject<TBehaviourWidget>();
  behaviour->SetVisible(true);
  behaviour->SetAnchorLeft(4);
  behaviour->SetDecorated(inner);
  root->GetChildren()->Add(behaviour);

  // The grid lays out its copies from its own origin: 3 by 2 cells of size 1 from anchor 1. The
  // inner widget's anchor 9 plays no part in this.
  EXPECT_EQ(root->FindWidget("grid")->GetBounds(), (TRect{1, 0, 4, 2}));
  // The behaviour widget at 4 draws inner at inner's own anchors 1,1, covering 5 to 7 across and
  // row 1.
  EXPECT_EQ(behaviour->GetBounds(), (TRect{5, 1, 7, 2}));
  // Any child key given to a decorator answers its one decorated widget.
  EXPECT_EQ(root->FindWidget("grid/anything"), root->FindWidget("grid")->GetChild(TVariant(0)))
      << "a decorator answers its widget whatever the key";

  Ref<TSurface> s = MakeSurface(8, 3, true);
  root->Draw(s.get(), 0, 0);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{".RRR....", ".RRR.BB.", "........"}));
}

TEST_F(ScreenFixture, ADecoratorHitAnswersItsWidgetWhenThatOneIsHitToo) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" visible="yes" mousestop="yes">
      <widgets>
        <widget type="replicator_widget" name="rep" visible="yes" mousestop="yes"
                anchor_left="10" cols="4">
          <widgets>
            <widget type="rect_widget" name="cell" visible="yes" mousestop="yes" width="5"
                    height="5"/>
          </widgets>
        </widget>
      </widgets>
    </widget>)");
  struct TCase {
    TPoint point;
    const char* found;
  };
  // The replicator at 10 holds 4 copies of width 5, covering 10 to 30. 12 is in the first copy,
  // which answers the cell. 22 is in a later copy, which answers the replicator, and 35 is past
  // all of them.
  const TCase cases[] = {
      {{12, 2}, "cell"},  // the first copy is where the widget itself is
      {{22, 2}, "rep"},   // the other copies are the decorator's
      {{35, 2}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.found);
    Ref<IWidget> hit = root->WidgetAtPos(c.point);
    EXPECT_EQ(hit ? hit->GetName() : "", c.found);
  }
  root->FindWidget("rep/cell")->SetMouseStop(false);
  // Once the cell no longer stops the mouse, even the first copy answers the replicator.
  EXPECT_EQ(root->WidgetAtPos({12, 2})->GetName(), "rep");
}

TEST_F(ScreenFixture, ACachingGroupDrawsTheCacheRenewedOnlyByRefresh) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" visible="yes">
      <widgets>
        <widget type="group_widget" name="g" visible="yes" anchor_left="1" caching="yes">
          <widgets>
            <widget type="rect_widget" name="r" visible="yes" anchor_left="1" width="2"
                    height="1" color="$FFFF0000"/>
          </widgets>
        </widget>
      </widgets>
    </widget>)");
  Ref<IWidget> g = root->FindWidget("g");
  EXPECT_FALSE(g->GetProperty("cachesurface").ToInterface<ISurface>())
      << "no cache before the first refresh";
  g->Refresh();
  Ref<ISurface> cache = g->GetProperty("cachesurface").ToInterface<ISurface>();
  ASSERT_TRUE(cache);
  // The cache is as wide as the group's bounds, the red rect's 2 pixels.
  EXPECT_EQ(cache->GetWidth(), 2);

  FindWidget<TRectWidget>(root, "g/r")->SetColor(kBlue);
  Ref<TSurface> s = MakeSurface(5, 1, true);
  root->Draw(s.get(), 0, 0);
  // The colour change is not drawn, because the group draws its old cache. It lands at root 0 plus
  // g's 1 plus r's 1, at columns 2 and 3.
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{"..RR."}));

  // Setting caching again, even to the same value, renews the cache.
  g->SetProperty("caching", true);  // setting it refreshes
  s->ClearAll();
  root->Draw(s.get(), 0, 0);
  EXPECT_EQ(Picture(*s, kLegend), (std::vector<std::string>{"..BB."}));
}

TEST_F(ScreenFixture, ImagesArePicturesOfTheBoundsAndPixelsOverlapTestsTheirAlpha) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" visible="yes">
      <widgets>
        <widget type="surface_widget" name="a" visible="yes"/>
        <widget type="surface_widget" name="b" visible="yes"/>
      </widgets>
    </widget>)");
  Ref<TSurface> dotA = MakeSurface(2, 2, true);
  dotA->SetPixel(0, 0, kRed);
  Ref<TSurface> dotB = MakeSurface(2, 2, true);
  dotB->SetPixel(1, 1, kBlue);
  Ref<IWidget> a = root->FindWidget("a");
  Ref<IWidget> b = root->FindWidget("b");
  a->SetProperty("surface", TVariant(Ref<ISurface>(dotA)));
  b->SetProperty("surface", TVariant(Ref<ISurface>(dotB)));

  Ref<ISurface> image = root->GetImage();
  ASSERT_TRUE(image);
  // The root's image covers its bounds, 2 by 2 here, with both widgets drawn in.
  EXPECT_EQ(image->GetWidth(), 2);
  EXPECT_EQ(image->GetPixel(0, 0), kRed);
  EXPECT_EQ(image->GetPixel(1, 1), kBlue);

  // The rectangles place each widget's pixels. Here the only pixel they share is transparent in a,
  // so they do not overlap.
  EXPECT_FALSE(PixelsOverlap(a.get(), {0, 0, 2, 2}, b.get(), {1, 1, 3, 3}))
      << "the common pixel is transparent in A";
  // Moving b by -1 puts b's blue pixel on a's red one, so they overlap.
  EXPECT_TRUE(PixelsOverlap(a.get(), {0, 0, 2, 2}, b.get(), {-1, -1, 1, 1}));
  EXPECT_FALSE(PixelsOverlap(a.get(), {0, 0, 2, 2}, b.get(), {2, 0, 4, 2})) << "only touching";
  EXPECT_FALSE(PixelsOverlap(nullptr, {0, 0, 2, 2}, b.get(), {0, 0, 2, 2}));

  Ref<IWidget> loose = LoadWidget(R"(<widget type="rect_widget" width="2" height="2"/>)");
  // A widget without an owner has no engine to make a surface from, so it has no image.
  EXPECT_FALSE(loose->GetImage()) << "no engine without an owner";
}

// ---------------------------------------------------------------------------------------------
// Sounds

TEST_F(ScreenFixture, SoundsPlayThroughTheEngineAndAnOverrideHoldsForOnePlay) {
  Ref<TRectWidget> w = Attach<TRectWidget>(R"(
    <widget type="rect_widget">
      <sounds><sound name="click" resourcename="snd_click" volume="40"/></sounds>
    </widget>)");
  Ref<ISound> click = w->GetSounds()->Get(TVariant("click"));
  ASSERT_TRUE(click);

  // The override of volume 50 and pan 10 is recorded for this play only. The name lookup ignores
  // case, and an unknown name plays nothing and answers false.
  EXPECT_TRUE(w->PlaySound("click", true, 50, 10));
  EXPECT_TRUE(w->PlaySound("CLICK", false, 50, 10));
  EXPECT_FALSE(w->PlaySound("boom", false, 0, 0));
  ASSERT_EQ(screen->engine->plays.size(), 2u);
  EXPECT_EQ(screen->engine->plays[0].sound, "snd_click");
  EXPECT_EQ(screen->engine->plays[0].volume, 50);
  EXPECT_EQ(screen->engine->plays[0].pan, 10);
  // The second play passes no override, so the sound's loaded volume of 40 is recorded.
  EXPECT_EQ(screen->engine->plays[1].volume, 40) << "the sound's own settings are restored";
  EXPECT_EQ(click->GetPan(), -101);
  // Stopping records the sound's resource name, not the name it has in the widget.
  w->StopSound("click");
  EXPECT_EQ(screen->engine->stops, (std::vector<std::string>{"snd_click"}));

  Ref<TRectWidget> loose = NewObject<TRectWidget>();
  loose->SetSounds(w->GetSounds());
  // The sounds are shared, but a widget without an owner has no engine, so nothing plays.
  EXPECT_FALSE(loose->PlaySound("click", false, 0, 0)) << "no engine without an owner";
}

// ---------------------------------------------------------------------------------------------
// Driver function

constexpr const char* kDrivenRect = R"(
  <widget type="rect_widget" name="r">
    <function_widget type="function_linear_segment">
      <paramspace><paramdefs>
        <paramdef name="anchor_left" static="yes"/>
        <paramdef name="from" col="1" static="yes" value="0"/>
        <paramdef name="to" col="1" static="yes" value="100"/>
        <paramdef name="currenttime" col="1" static="yes"/>
        <paramdef name="length" col="1" static="yes" value="1000"/>
      </paramdefs></paramspace>
    </function_widget>
  </widget>)";

TEST_F(ScreenFixture, TheDriverFunctionRunsAfterEveryStepAndStartsOverOnRestart) {
  // The linear segment drives anchor_left from 0 to 100 over a length of 1000, following
  // currenttime.
  Ref<IWidget> w = LoadWidget(kDrivenRect);
  w->AdvanceTime(500);
  // Before the widget has an owner its time still runs, here to 500, but the function is not bound
  // and anchor_left stays 0.
  EXPECT_EQ(w->GetAnchorLeft(), 0) << "the function is bound when the widget gets an owner";
  screen->SetRoot(w);
  w->AdvanceTime(250);
  // The time is now 500 + 250 = 750, giving 750 / 1000 × 100 = 75.
  EXPECT_DOUBLE_EQ(w->GetAnchorLeft(), 75);
  w->Restart();
  // Restart sets the time to 0 and runs the function, so anchor_left returns to 0 at once.
  EXPECT_DOUBLE_EQ(w->GetAnchorLeft(), 0);
  w->AdvanceTime(100);
  // 100 / 1000 × 100 = 10.
  EXPECT_DOUBLE_EQ(w->GetAnchorLeft(), 10);
}

TEST(WidgetFunction, AnUnknownFunctionKindIsSkipped) {
  Ref<IWidget> w = LoadWidget(R"(
    <widget type="rect_widget"><function_widget type="function_nonsense"/></widget>)");
  ASSERT_TRUE(w);
  // The widget still loads, with no function bound.
  EXPECT_FALSE(Query<TAbstractWidget>(w)->GetFunction());
}

// ---------------------------------------------------------------------------------------------
// Life of the tree

TEST_F(ScreenFixture, DetachLetsEveryChildGoOfItsOwner) {
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" visible="yes">
      <widgets>
        <widget type="group_widget" name="g"><widgets>
          <widget type="rect_widget" name="r"/></widgets></widget>
        <widget type="replicator_widget" name="rep"><widgets>
          <widget type="rect_widget" name="inner"/></widgets></widget>
      </widgets>
    </widget>)");
  Ref<IWidget> r = root->FindWidget("g/r");
  Ref<IWidget> inner = root->FindWidget("rep/inner");
  ASSERT_TRUE(r && inner);
  EXPECT_TRUE(r->GetOwner());
  // Detach also reaches children held by a decorator, such as the replicator's inner widget.
  root->Detach();
  EXPECT_FALSE(root->GetOwner());
  EXPECT_FALSE(r->GetOwner());
  EXPECT_FALSE(inner->GetOwner());
  // Reattaching gives the owners back.
  screen->SetRoot(root);
  EXPECT_EQ(Query<IWidget>(r->GetOwner()), root->FindWidget("g"));
  EXPECT_EQ(Query<IWidget>(inner->GetOwner()), root->FindWidget("rep"));
}

TEST(WidgetLoading, UnknownChildrenAreSkippedAndTheRestLoads) {
  Ref<IWidget> root = LoadWidget(R"(
    <widget type="group_widget">
      <widgets>
        <widget type="no_such_widget" name="x"/>
        <widget type="rect_widget" name="ok" visible="maybe" z="high"/>
      </widgets>
    </widget>)");
  // The child of an unknown kind is dropped and its sibling still loads.
  EXPECT_EQ(Names(*root->GetChildren()), (std::vector<std::string>{"ok"}));
  EXPECT_FALSE(root->FindWidget("ok")->GetVisible()) << "a bad value keeps the default";
  EXPECT_EQ(root->FindWidget("ok")->GetZ(), 0);
  root->Detach();
}

TEST(WidgetLoading, DeepNestingStopsInsteadOfExhaustingTheStack) {
  std::string xml;
  // The nesting is built 50 levels deeper than the load limit.
  const int depth = TSimpleWidgetCollection::kMaxLoadDepth + 50;
  for (int i = 0; i < depth; ++i) xml += R"(<widget type="group_widget"><widgets>)";
  for (int i = 0; i < depth; ++i) xml += "</widgets></widget>";
  Ref<IWidget> root = LoadWidget(xml);
  ASSERT_TRUE(root);
  int levels = 0;
  // Counts the widgets that have a child, following the first child downward. Loading stops adding
  // levels at the limit.
  for (Ref<IWidget> w = root; w && w->GetChildren()->Count() > 0; w = w->GetChild(TVariant(0)))
    ++levels;
  EXPECT_EQ(levels, TSimpleWidgetCollection::kMaxLoadDepth);
  root->Detach();
}

}  // namespace
}  // namespace lumessa

namespace lumessa {
namespace {

// Numbers far outside anything meaningful must neither crash (the sanitizers stop on any
// overflow) nor hang, whatever the widgets do with them.
TEST_F(ScreenFixture, AbsurdNumbersInTheDataNeitherCrashNorHang) {
  // A font with two glyphs and a 4 by 4 image are placed in the engine, so the text and animation
  // widgets below have resources to use.
  Ref<test::TFakeFont> font = MakeRef<test::TFakeFont>(8);
  font->AddGlyph('A', 4, 6);
  font->AddGlyph(' ', 2, 6);
  screen->engine->AddResource("font", font);
  screen->engine->AddResource("grid", MakeRef<test::TFakeImage>(MakeSurface(4, 4, true)));
  Ref<IWidget> root = Attach(R"(
    <widget type="group_widget" visible="yes" mousestop="yes" anchor_left="1e300"
            anchor_top="nan">
      <widgets>
        <widget type="replicator_widget" visible="yes" cols="99999999" rows="-5"
                anchor_left="-1e12" time_rate="1e300">
          <widgets>
            <widget type="rect_widget" visible="yes" width="2147483647" height="2147483647"
                    color="$FFFFFFFF"/>
          </widgets>
        </widget>
        <widget type="text_widget" visible="yes" mousestop="yes" resourcename="font"
                width="2147483647" height="2147483647" multiline="yes" usefixedwidth="yes"
                fixedwidth="2147483647" textvertalign="middle" textlineheight="-2147483648"
                text="A A A A"/>
        <widget type="animation_widget" visible="yes" resourcename="grid" width="1"
                height="1" resourcewidth="2147483647" framescount="2147483647"
                animationtime="1" startdelaytime="-2147483648" currenttime="2147483647"
                loop="yes"/>
        <widget type="blink_widget" visible="yes" firstperiod="-2147483648" secondperiod="0"
                loop="yes" loops_count="-1"/>
      </widgets>
    </widget>)");
  // Five frames at the largest int step push every timer and counter toward overflow.
  for (int i = 0; i < 5; ++i) screen->Frame(2147483647);
  Ref<TSurface> s = MakeSurface(64, 64, true);
  root->Draw(s.get(), 0, 0);
  const TRect bounds = root->GetBounds();
  // Bounds stay within ±2^30 despite anchors of 1e300, nan and -1e12 and sizes at the largest int.
  EXPECT_GE(bounds.left, -(1 << 30));
  EXPECT_LE(bounds.right, 1 << 30);
  // Hit tests only have to return; their answers are not checked.
  root->WidgetAtPos({1, 1});
  root->ContainsPoint({1, 1}, true);
  // The root's image is expected to be no wider than the largest side a surface may have.
  EXPECT_FALSE(root->GetImage()->GetWidth() > TSurface::kMaxSide);
}

}  // namespace
}  // namespace lumessa
