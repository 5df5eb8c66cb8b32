/*
 * These tests load salon definitions from a salons element and check the results. Each salon_def
 * reads its resource groups, a path graph of spots and segments, location items and widget
 * factories. The collection finds a salon by name or by index. A salon without worker_paths has no
 * graph and is logged by name. Saving writes every part back, and a reload saves to the same text.
 */
#include "salon/salon_def.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "salon_test_util.h"

namespace lumessa::test {
namespace {

// Three spots in an L: the way from a to c goes round by b.
constexpr std::string_view kSalons = R"(<salons>
  <salon_def name="1">
    <properties><param name="resources" value="salon1; clients ;;workers1"/></properties>
    <worker_paths>
      <spots>
        <spot name="a" posx="0" posy="0"/><spot name="b" posx="100" posy="0"/>
        <spot name="c" posx="100" posy="100"/>
      </spots>
      <segments><segment from="a" to="b"/><segment from="b" to="c"/></segments>
    </worker_paths>
    <locations>
      <group name="station_types">
        <item_type name="chair"><item name=""><param name="upgrade_level" value="2"/></item>
        </item_type>
      </group>
    </locations>
    <widgetfactory name="background"><widgetstring><image_widget name="bg"/></widgetstring>
    </widgetfactory>
    <widgetfactory name="station_chair"><widgetstring><group_widget name="%name%"/></widgetstring>
    </widgetfactory>
  </salon_def>
  <salon_def name="2"><properties><param name="resources" value="salon2"/></properties>
  </salon_def>
</salons>)";

// Joins the spot names in key order 0..Count-1 with single spaces; a null path gives "".
std::string Spots(const Ref<ISpotCollection>& path) {
  std::string text;
  for (int i = 0; path && i < path->Count(); ++i) {
    Ref<ISpot> spot = path->GetByKey(TVariant(int64_t(i)));
    text += (i ? " " : "") + spot->GetName();
  }
  return text;
}

TEST(SalonDef, LoadsParametersGraphLocationsAndFactoriesFromItsElement) {
  Ref<TSalonDefCollection> salons = LoadFromXml<TSalonDefCollection>(kSalons);
  ASSERT_EQ(salons->Count(), 2);
  Ref<ISalonDef> salon = salons->GetSalonDef(TVariant("1"));
  ASSERT_TRUE(salon);
  // An integer key is a zero-based index, so 1 gives the second salon, named "2"; a string key is
  // a name, and an unknown name gives null.
  EXPECT_EQ(salons->GetSalonDef(TVariant(int64_t(1)))->GetName(), "2");
  EXPECT_FALSE(salons->GetSalonDef(TVariant("3")));

  // The resource list is split on ';', trimmed, and its empty entries are dropped, while the raw
  // property keeps the text as written.
  EXPECT_EQ(Query<TSalonDef>(salon)->GetResourceGroups(),
            (std::vector<std::string>{"salon1", "clients", "workers1"}));
  EXPECT_EQ(salon->GetPropertyDef("resources", "").ToString(), "salon1; clients ;;workers1");

  ASSERT_TRUE(salon->GetPathGraph());
  EXPECT_EQ(salon->GetPathGraph()->Count(), 3);
  Ref<ISpotCollection> path;
  // No segment joins a and c, so the path from (0,0) at a to (100,100) at c runs through b.
  EXPECT_TRUE(salon->FindPath(0, 0, 100, 100, path));
  EXPECT_EQ(Spots(path), "a b c");

  // The chair item is named "", so it is looked up with an empty name.
  Ref<IItemCollection> chair = salon->GetLocations()->GetItem("station_types", "chair", "");
  ASSERT_TRUE(chair);
  EXPECT_EQ(chair->GetValue("upgrade_level").ToString(), "2");

  Ref<IWidgetFactoryCollection> factories = salon->GetWidgetFactories();
  ASSERT_EQ(factories->Count(), 2);
  ASSERT_TRUE(factories->Get(TVariant("station_chair")));
  EXPECT_EQ(factories->Get(TVariant("station_chair"))->GetWidgetString(),
            "<group_widget name=\"%name%\"/>");
}

TEST(SalonDef, WithoutWorkerPathsHasNoGraphAndFindsNoPath) {
  TLogCapture log;
  Ref<TSalonDefCollection> salons = LoadFromXml<TSalonDefCollection>(kSalons);
  Ref<ISalonDef> salon = salons->GetSalonDef(TVariant("2"));
  ASSERT_TRUE(salon);
  EXPECT_FALSE(salon->GetPathGraph());
  Ref<ISpotCollection> path = Query<ISpotCollection>(NewObject<TSpotCollection>());
  // A failed search also clears the path: it came in as a new collection and goes out null.
  EXPECT_FALSE(salon->FindPath(0, 0, 100, 100, path));
  EXPECT_FALSE(path);
  EXPECT_EQ(salon->GetLocations()->Count(), 0);
  EXPECT_EQ(salon->GetWidgetFactories()->Count(), 0);
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("salon \"2\": no \"worker_paths\""), std::string::npos) << lines;
  // Only salon "2" is logged; salon "1" has worker_paths and stays silent.
  EXPECT_EQ(lines.find("salon \"1\""), std::string::npos) << lines;

  // A graph without spots is still a graph: it answers, with no path.
  Ref<TSalonDef> empty = LoadFromXml<TSalonDef>("<salon_def name='e'><worker_paths/></salon_def>");
  ASSERT_TRUE(empty->GetPathGraph());
  // The graph exists but has no spot near either point, so FindPath fails.
  EXPECT_FALSE(empty->FindPath(0, 0, 100, 100, path));
}

TEST(SalonDef, SavesLocationsFactoriesAndWorkerPathsBack) {
  Ref<TSalonDefCollection> salons = LoadFromXml<TSalonDefCollection>(kSalons);
  const std::string saved = SavedXml(salons, "salons");
  for (const char* part : {"<worker_paths>", "<locations>", "<widgetfactory name=\"background\">",
                           "name=\"resources\""})
    EXPECT_NE(saved.find(part), std::string::npos) << part << "\n" << saved;
  Ref<TSalonDefCollection> again = LoadFromXml<TSalonDefCollection>(saved);
  // A second save of the reloaded text must equal the first, so the round trip loses nothing,
  // including the graph used below.
  EXPECT_EQ(SavedXml(again, "salons"), saved);
  Ref<ISpotCollection> path;
  EXPECT_TRUE(again->GetSalonDef(TVariant("1"))->FindPath(0, 0, 100, 100, path));
  EXPECT_EQ(Spots(path), "a b c");
  EXPECT_FALSE(again->GetSalonDef(TVariant("2"))->GetPathGraph());
}

}  // namespace
}  // namespace lumessa::test
