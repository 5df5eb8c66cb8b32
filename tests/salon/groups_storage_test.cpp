/*
 * Tests the store of locations, which is three levels deep: a group, then an item type, then a
 * named item holding parameters. Name lookups ignore case at every level. A merge creates any
 * group, type or item that is missing and copies the incoming parameters into an item the store
 * owns. Saving and loading again gives the same text. When a second item's name differs from an
 * earlier one only by case, it is skipped on load, the first is kept, and a log line names the
 * item that was skipped.
 */
#include "salon/groups_storage.h"

#include <gtest/gtest.h>

#include <string>

#include "salon_test_util.h"

namespace lumessa::test {
namespace {

// Two groups. The chair type holds two items, one with an empty name and one named "2", and the
// tests tell them apart by name alone. Only the unnamed chair has an upgrade_level, which the
// merge test checks survives.
constexpr std::string_view kLocations = R"(<locations>
  <group name="station_types">
    <item_type name="chair">
      <item name=""><param name="x" value="10"/><param name="upgrade_level" value="1"/></item>
      <item name="2"><param name="x" value="200"/></item>
    </item_type>
    <item_type name="cash"><item name=""><param name="x" value="5"/></item></item_type>
  </group>
  <group name="workers">
    <item_type name="main"><item name=""><param name="x" value="1"/></item></item_type>
  </group>
</locations>)";

// Reads one parameter as text. It gives "(absent)" when the item lacks the key and "(no item)"
// when the lookup found no item, so a single expected string covers both ways of failing.
std::string ParamText(const Ref<IItemCollection>& item, std::string_view key) {
  return item ? item->GetValue(key, TVariant("(absent)")).ToString() : "(no item)";
}

TEST(GroupsStorage, LooksUpGroupsAndItemsByNameIgnoringCase) {
  Ref<TGroupsStorage> store = LoadFromXml<TGroupsStorage>(kLocations);
  ASSERT_EQ(store->Count(), 2);
  // The group was loaded as "station_types", so this lookup proves that group names match in any
  // case.
  ASSERT_TRUE(store->GetGroup(TVariant("Station_Types")));
  EXPECT_EQ(store->GetGroup(TVariant("station_types"))->Count(), 2);
  // An unknown group gives a null reference, not an error.
  EXPECT_FALSE(store->GetGroup(TVariant("tools")));

  // The last four rows cover a missing item, a missing type, a missing group, and a type asked for
  // in a group that does not hold it. Each of these must give no item.
  struct Case {
    const char* group;
    const char* type;
    const char* item;
    const char* x;  // the item's "x", or "(no item)"
  } const cases[] = {
      {"station_types", "chair", "", "10"},
      {"station_types", "chair", "2", "200"},
      {"STATION_TYPES", "Chair", "2", "200"},
      {"station_types", "cash", "", "5"},
      {"workers", "main", "", "1"},
      {"station_types", "chair", "3", "(no item)"},
      {"station_types", "sofa", "", "(no item)"},
      {"tools", "chair", "", "(no item)"},
      {"workers", "chair", "", "(no item)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParamText(store->GetItem(c.group, c.type, c.item), "x"), c.x)
        << c.group << "/" << c.type << "/" << c.item;
}

TEST(GroupsStorage, MergeCreatesWhatIsMissingAndCopiesEveryParameterByName) {
  struct Case {
    const char* group;
    const char* type;
    const char* item;
    // The counts are taken after the merge. Only the level that had to be created grows: a new
    // item adds one item, a new type adds one type holding one item, and a new group adds a third
    // group.
    int groups, types, items;  // counts after the merge: groups, types of the group, items
    const char* x;             // "x" after the merge: kept, overwritten or new
  } const cases[] = {
      {"station_types", "chair", "", 2, 2, 2, "7"},   // existing item: overwritten
      {"station_types", "chair", "3", 2, 2, 3, "7"},  // new item
      {"station_types", "sofa", "", 2, 3, 1, "7"},    // new type
      {"tools", "aquarium", "", 3, 1, 1, "7"},        // new group
  };
  // Every case starts from a fresh load, so the effect of one merge never carries into the next
  // case.
  for (const Case& c : cases) {
    Ref<TGroupsStorage> store = LoadFromXml<TGroupsStorage>(kLocations);
    Ref<TItemCollection> incoming = NewObject<TItemCollection>();
    incoming->SetName(c.item);
    // The key is written as "X" but read back through "x". Matching keys by name therefore ignores
    // case too, and the merge overwrites the chair's loaded "x" of 10 with 7.
    incoming->SetValue("X", TVariant("7"));
    incoming->SetValue("new_key", TVariant("n"));
    Ref<IItemCollection> merged = store->MergeItem(c.group, c.type, incoming);
    ASSERT_TRUE(merged);
    // The merge returns the very item the store now finds at that path, not a separate copy.
    EXPECT_EQ(merged, store->GetItem(c.group, c.type, c.item)) << c.group << "/" << c.type;
    EXPECT_EQ(store->Count(), c.groups) << c.group << "/" << c.type;
    Ref<TGroupCollection> group = store->GetGroup(TVariant(c.group));
    EXPECT_EQ(group->Count(), c.types) << c.group << "/" << c.type;
    EXPECT_EQ(group->GetItemType(TVariant(c.type))->Count(), c.items) << c.group << "/" << c.type;
    EXPECT_EQ(ParamText(merged, "x"), c.x);
    EXPECT_EQ(ParamText(merged, "new_key"), "n");
    // The store's item is its own: changing the merged-in collection later changes nothing.
    incoming->SetValue("x", TVariant("8"));
    EXPECT_EQ(ParamText(merged, "x"), "7");
  }

  // An existing item keeps the parameters the merged one does not name.
  Ref<TGroupsStorage> store = LoadFromXml<TGroupsStorage>(kLocations);
  Ref<TItemCollection> incoming = NewObject<TItemCollection>();
  incoming->SetValue("x", TVariant("11"));
  store->MergeItem("station_types", "chair", incoming);
  EXPECT_EQ(ParamText(store->GetItem("station_types", "chair", ""), "upgrade_level"), "1");
  // A null incoming collection is refused, and the result is empty.
  EXPECT_FALSE(store->MergeItem("station_types", "chair", nullptr));
}

// The round trip compares saved text with saved text. Any order or formatting the saver produces
// must therefore stay the same after a load.
TEST(GroupsStorage, SavesWhatItLoadsAndLogsASecondItemOfOneName) {
  Ref<TGroupsStorage> store = LoadFromXml<TGroupsStorage>(kLocations);
  const std::string saved = SavedXml(store, "locations");
  Ref<TGroupsStorage> again = LoadFromXml<TGroupsStorage>(saved);
  EXPECT_EQ(SavedXml(again, "locations"), saved);
  EXPECT_NE(saved.find("<item_type name=\"chair\">"), std::string::npos) << saved;
  EXPECT_EQ(ParamText(again->GetItem("station_types", "chair", "2"), "x"), "200");

  TLogCapture log;
  // Items "a" and "A" clash because item names ignore case. The one loaded first keeps its value
  // "first".
  Ref<TGroupsStorage> twice = LoadFromXml<TGroupsStorage>(
      R"(<s><group name="g"><item_type name="t">
           <item name="a"><param name="v" value="first"/></item>
           <item name="A"><param name="v" value="second"/></item>
         </item_type></group></s>)");
  EXPECT_EQ(ParamText(twice->GetItem("g", "t", "a"), "v"), "first");
  EXPECT_NE(log.Take().find("item_type \"t\": a second item \"A\" is skipped"), std::string::npos);
}

}  // namespace
}  // namespace lumessa::test
