// The minibar: how many bottles of each kind it shows, finding and consuming the one under the
// mouse, and its highlights.
#include "salon/tool_stations.h"

#include <gtest/gtest.h>

#include <string>

#include "salon/level_def.h"
#include "salon/salon_classes.h"
#include "salon_test_util.h"
#include "widget_test_util.h"

namespace lumessa::test {
namespace {

// Eight spots in two rows of four: "bottle_one1".."bottle_one4" at y 0 and
// "bottle_all1".."bottle_all4" at y 30. Each row steps x by 12 (0, 12, 24, 36) and takes z from
// the index, so a later bottle stands in front of an earlier one.
std::string Spots() {
  std::string spots = "<spots>";
  for (int i = 1; i <= 4; ++i) {
    spots += "<spot name=\"bottle_one" + std::to_string(i) + "\" posx=\"" +
             std::to_string(12 * (i - 1)) + "\" posy=\"0\" z=\"" + std::to_string(i) + "\"/>";
    spots += "<spot name=\"bottle_all" + std::to_string(i) + "\" posx=\"" +
             std::to_string(12 * (i - 1)) + "\" posy=\"30\" z=\"" + std::to_string(i) + "\"/>";
  }
  return spots + "</spots>";
}

// Each bottle is a group holding a 10 x 20 rect; the tests find the second bottle of a row under
// the name "b2".
std::string BottleFactory(const char* name) {
  return std::string("<widgetfactory name=\"") + name +
         "\"><widgetstring><widget type=\"group_widget\" name=\"b%name%\" visible=\"yes\">"
         "<widgets><widget type=\"rect_widget\" name=\"bottle\" visible=\"yes\" width=\"10\" "
         "height=\"20\"/></widgets></widget></widgetstring></widgetfactory>";
}

// A group with its two fixed children; "normal" covers the row (so the row takes the point).
std::string Group(const char* name, int top) {
  // The anchor_top values given here (0 and 30) match the y of the two spot rows.
  return std::string("<widget type=\"group_widget\" name=\"") + name +
         "\" visible=\"yes\"><widgets>"
         "<widget type=\"rect_widget\" name=\"highlight\" z=\"100\"/>"
         "<widget type=\"rect_widget\" name=\"normal\" visible=\"yes\" z=\"101\" anchor_top=\"" +
         std::to_string(top) + "\" width=\"48\" height=\"20\"/></widgets></widget>";
}

// Anchored at (100, 50) in its owner's space: a point there is local (0, 0). The bar's own
// "highlight", "closed_minibar" and "normal" sit beside the two row groups.
const std::string kMinibar =
    "<widget type=\"lumessa_tool_station_bottles\" name=\"bottles\" visible=\"yes\" "
    "anchor_left=\"100\" anchor_top=\"50\" upgrade_level=\"2\">" +
    Spots() + "<widgetfactories>" + BottleFactory("tool_bottle_one_client") +
    BottleFactory("tool_bottle_all_clients") + "</widgetfactories><widgets>" +
    Group("bottles_one_client", 0) + Group("bottles_all_clients", 30) +
    "<widget type=\"rect_widget\" name=\"highlight\" width=\"5\" height=\"5\"/>"
    "<widget type=\"rect_widget\" name=\"closed_minibar\" visible=\"yes\"/>"
    "<widget type=\"rect_widget\" name=\"normal\"/></widgets></widget>";

class Minibar : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // Salon classes are registered only while the level-definition class has no constructor yet,
    // so later SetUp calls skip it.
    if (!FindObjectClass(kDefaultLevelDefType).construct) RegisterSalonClasses();
    bar = Attach<TToolStationBottles>(kMinibar);
    ASSERT_TRUE(bar);
  }
  // The bottles shown of a type.
  int Shown(const char* group) { return bar->FindWidget(group)->GetChildren()->Count() - 2; }
  // Paths are relative to the bar, e.g. "bottles_all_clients/normal" is that row's own child.
  bool Visible(const char* path) { return bar->FindWidget(path)->GetVisible(); }

  Ref<TToolStationBottles> bar;
};

TEST_F(Minibar, LoadsItsUpgradeLevelAndSpots) {
  EXPECT_EQ(bar->GetUpgradeLevel(), 2);
  // Four spots per row, two rows.
  EXPECT_EQ(bar->GetSpots()->Count(), 8);
}

TEST_F(Minibar, ShowsItsBottlesOrTheRoomSharedInProportion) {
  // Across these cases "closed_minibar" shows only at a total of 0 and "normal" only above 1. Over
  // capacity, the shown bottles are scaled: 5 all-clients bottles in capacity 2 show 2, and
  // capacity 0 shows none of 6.
  struct Case {
    int one, all, capacity;
    int shownOne, shownAll;
    bool closed, normal;
  } const cases[] = {
      {4, 2, 3, 2, 1, false, true},   // 4 × 3 div 6 = 2, and the rest
      {1, 0, 3, 1, 0, false, false},  // exactly one bottle: neither picture
      {0, 0, 3, 0, 0, true, false},  {2, 1, 4, 2, 1, false, true},  // room enough: as they are
      {0, 5, 2, 0, 2, false, true},  {3, 3, 0, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.one << "+" << c.all << " in " << c.capacity);
    bar->SetCount(kBottleOneClient, c.one);
    bar->SetCount(kBottleAllClients, c.all);
    bar->SetCapacity(c.capacity);
    // The total counts every bottle, including those the capacity hides.
    EXPECT_EQ(bar->GetTotal(), c.one + c.all);
    EXPECT_EQ(Shown("bottles_one_client"), c.shownOne);
    EXPECT_EQ(Shown("bottles_all_clients"), c.shownAll);
    EXPECT_EQ(Visible("closed_minibar"), c.closed);
    EXPECT_EQ(Visible("normal"), c.normal);
  }
  // Other types and negative counts change nothing.
  bar->SetCount(7, 3);
  bar->SetCount(kBottleOneClient, -4);
  // Type 7 is neither bottle kind, so nothing is stored for it.
  EXPECT_EQ(bar->GetCount(7), 0);
  EXPECT_EQ(bar->GetCount(kBottleOneClient), 0);
}

TEST_F(Minibar, BottlesStandAtTheirSpotsAndTheFrontOneIsFoundAndConsumed) {
  bar->SetCount(kBottleOneClient, 2);
  bar->SetCount(kBottleAllClients, 1);
  // Three bottles in capacity 3: all are shown, none scaled.
  bar->SetCapacity(3);
  Ref<IWidget> second = bar->FindWidget("bottles_one_client/b2");
  ASSERT_TRUE(second);
  // b2 stands on spot "bottle_one2": x 12 × (2 − 1) = 12, z 2.
  EXPECT_EQ(second->GetAnchorLeft(), 12);
  EXPECT_EQ(second->GetZ(), 2);
  // Each bottle carries its kind, which Consume and the highlight rely on.
  EXPECT_EQ(second->GetProperty("bottle_type").ToInt(-1), kBottleOneClient);

  // Points in the minibar's owner's space: it stands at (100, 50).
  EXPECT_EQ(bar->BottleAtPoint({105, 55}), second) << "the front bottle of the row";
  // (105, 85) is local (5, 35), inside the all-clients row (top 30, height 20), which holds one
  // bottle.
  Ref<IWidget> all = bar->BottleAtPoint({105, 85});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->GetProperty("bottle_type").ToInt(-1), kBottleAllClients);
  // (5, 5) lies above and left of the bar at (100, 50).
  EXPECT_FALSE(bar->BottleAtPoint({5, 5}));

  // Consuming lowers the count and removes one shown bottle from the row.
  EXPECT_TRUE(bar->Consume(second));
  EXPECT_EQ(bar->GetCount(kBottleOneClient), 1);
  EXPECT_EQ(Shown("bottles_one_client"), 1);
  // After the consume the row's front bottle is a different widget.
  EXPECT_NE(bar->BottleAtPoint({105, 55}), second);
  // The bar's own "highlight" has no bottle kind, so it is refused and no count changes.
  EXPECT_FALSE(bar->Consume(bar->FindWidget("highlight"))) << "not a bottle";

  EXPECT_TRUE(bar->Consume(bar->BottleAtPoint({105, 55})));
  // The row's "normal" still covers the point, but with no bottles nothing is returned.
  EXPECT_FALSE(bar->BottleAtPoint({105, 55})) << "a row without bottles gives none";
}

TEST_F(Minibar, HighlightsABottleAndItsRowAndDrawsTheEyeOnlyWithBottles) {
  bar->StartHighlight();
  // StartHighlight leaves the bar's highlight hidden while every count is 0.
  EXPECT_FALSE(Visible("highlight")) << "no bottles";

  bar->SetCount(kBottleAllClients, 2);
  bar->SetCapacity(2);
  // Local (10, 35) falls in the all-clients row.
  Ref<IWidget> bottle = bar->BottleAtPoint({110, 85});
  ASSERT_TRUE(bottle);
  // Highlighting a bottle swaps its row's "highlight" and "normal" visibility; false swaps them
  // back.
  bar->HighlightBottle(bottle, true);
  EXPECT_TRUE(Visible("bottles_all_clients/highlight"));
  EXPECT_FALSE(Visible("bottles_all_clients/normal"));
  bar->HighlightBottle(bottle, false);
  EXPECT_FALSE(Visible("bottles_all_clients/highlight"));
  EXPECT_TRUE(Visible("bottles_all_clients/normal"));

  bar->StartHighlight();
  // With two bottles, the same call now shows the bar's highlight.
  EXPECT_TRUE(Visible("highlight"));
}

TEST_F(Minibar, ADamagedCountShowsABoundedNumberOfBottles) {
  TLogCapture log;
  bar->SetCount(kBottleOneClient, 1'000'000'000);
  // Capacity above the count means no scaling, yet only 64 bottles are shown and the log names
  // both numbers.
  bar->SetCapacity(2'000'000'000);
  EXPECT_EQ(Shown("bottles_one_client"), 64);
  EXPECT_NE(log.Take().find("1000000000 bottles of a kind; 64 are shown"), std::string::npos);
}

}  // namespace
}  // namespace lumessa::test
