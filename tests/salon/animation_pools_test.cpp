// Animation pools: which factory a filter chooses, and that shown-and-hidden animations are
// reused instead of built again.
#include "salon/animation_pools.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "salon_test_util.h"
#include "widget_fakes.h"
#include "widgets/surface_widgets.h"

namespace lumessa::test {
namespace {

// Counts the widgets built.
class TCountedWidget : public TRectWidget {
 public:
  static inline int built = 0;
  TCountedWidget() { ++built; }
};

std::string Factory(const char* name) {
  return std::string("<widgetfactory name=\"") + name +
         "\"><widgetstring><widget type=\"test_counted_widget\" width=\"4\" height=\"4\"/>"
         "</widgetstring></widgetfactory>";
}

// Poses by client type (optional), pose and mood (optional); icons by kind and service.
const std::string kPools =
    "<animation_pools><animation_pool name=\"Pose\"><properties>"
    "<param name=\"client_type\" value=\"no\"/><param name=\"pose\" value=\"yes\"/>"
    "<param name=\"mood\" value=\"no\"/></properties>" +
    Factory("lady_sit_angry") + Factory("sit_angry") + Factory("sit") + Factory("lady_stand") +
    "</animation_pool><animation_pool name=\"Icon\"><properties>"
    "<param name=\"icon_type\" value=\"yes\"/><param name=\"name\" value=\"yes\"/></properties>" +
    Factory("service_massage") + Factory("service_cash") + "</animation_pool></animation_pools>";

class AnimationPools : public testing::Test {
 protected:
  void SetUp() override {
    EnsureWidgetClasses();
    if (!FindObjectClass("test_counted_widget").construct)
      RegisterObjectClass<TCountedWidget>("test_counted_widget");
    TCountedWidget::built = 0;
    pools = LoadFromXml<TAnimationPoolCollection>(kPools);
  }
  Ref<TAnimationPoolCollection> pools;
};

TEST_F(AnimationPools, AFilterFallsBackToNamesWithoutOptionalValuesOneMoreEachTime) {
  Ref<TAnimationPool> pose = pools->GetPool(TVariant("pose"));
  ASSERT_TRUE(pose);
  struct Case {
    const char* filter;
    const char* factory;  // empty: none
  } const cases[] = {
      {"\\type=Pose\\client_type=lady\\pose=sit\\mood=angry", "lady_sit_angry"},
      {"\\type=Pose\\client_type=girl\\pose=sit\\mood=angry", "sit_angry"},
      {"\\type=Pose\\client_type=girl\\pose=sit\\mood=happy", "sit"},
      // A key the filter does not give adds nothing to the name.
      {"\\type=Pose\\client_type=lady\\pose=stand", "lady_stand"},
      {"\\type=Pose\\pose=sit", "sit"},
      // The full name first: "lady_sit" is not tried before "lady_sit_angry".
      {"\\type=Pose\\mood=angry\\pose=sit\\client_type=lady", "lady_sit_angry"},
      {"\\type=Pose\\client_type=girl\\pose=stand", ""},
      // A required value is never left out.
      {"\\type=Pose\\client_type=lady\\mood=angry", ""},
  };
  for (const Case& c : cases) {
    Ref<IWidgetFactory> factory = pose->ChooseFactory(c.filter);
    EXPECT_EQ(factory ? factory->GetName() : std::string(), c.factory) << c.filter;
  }
}

TEST_F(AnimationPools, TakeReusesAReturnedWidgetOfTheSameNameRestarted) {
  TLogCapture log;
  const char* massage = "\\type=Icon\\icon_type=service\\name=massage";
  Ref<IWidget> first = pools->Take(massage);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetName(), "service_massage");
  EXPECT_FALSE(first->GetOwner()) << "the caller adds it where it is shown";

  first->AdvanceTime(500);
  pools->Return(first, massage);
  EXPECT_TRUE(first->GetPaused());
  pools->Return(first, massage);  // twice: still one free widget
  EXPECT_EQ(pools->GetPool(TVariant("Icon"))->FreeCount(), 1);

  EXPECT_NE(pools->Take("\\type=Icon\\icon_type=service\\name=cash"), first);
  Ref<IWidget> again = pools->Take(massage);
  EXPECT_EQ(again, first);
  EXPECT_FALSE(again->GetPaused());
  EXPECT_EQ(again->GetProperty("currenttime").ToInt(-1), 0) << "plays from its start";
  EXPECT_EQ(TCountedWidget::built, 2) << "one massage icon and one cash icon";

  // No pool, no factory: none, and the log says which.
  EXPECT_FALSE(pools->Take("\\type=Hair\\name=bob"));
  EXPECT_FALSE(pools->Take("\\type=Icon\\icon_type=service\\name=sauna"));
  pools->Return(again, "\\type=Hair");
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("no pool \"Hair\""), std::string::npos) << lines;
  EXPECT_NE(lines.find("animation pool \"Icon\": no factory fits"), std::string::npos) << lines;
}

TEST_F(AnimationPools, ShowingAndHidingThousandsOfTimesBuildsNoMoreThanWereShownAtOnce) {
  const char* filters[] = {"\\type=Icon\\icon_type=service\\name=massage",
                           "\\type=Icon\\icon_type=service\\name=cash",
                           "\\type=Pose\\client_type=lady\\pose=sit\\mood=angry"};
  std::map<std::string, int> peak;
  for (int frame = 0; frame < 3000; ++frame) {
    // A changing crowd: up to four clients wish the same thing at once.
    std::vector<std::pair<Ref<IWidget>, const char*>> shown;
    std::map<std::string, int> now;
    for (int i = 0; i < 1 + frame % 4; ++i) {
      const char* filter = filters[(frame / 4 + i) % 3];
      Ref<IWidget> w = pools->Take(filter);
      ASSERT_TRUE(w);
      peak[w->GetName()] = std::max(peak[w->GetName()], ++now[w->GetName()]);
      shown.emplace_back(w, filter);
    }
    for (const auto& [w, filter] : shown) pools->Return(w, filter);
  }
  ASSERT_EQ(peak.size(), 3u);
  int most = 0;
  for (const auto& [name, count] : peak) most += count;
  EXPECT_EQ(TCountedWidget::built, most);
}

}  // namespace
}  // namespace lumessa::test
