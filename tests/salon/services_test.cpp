/*
 * Loads services, client types and station types from XML text with LoadFromXml and checks what
 * their getters return, including defaults for missing keys. Lookups go by name, where a different
 * letter case still finds an entry, and per-level values go by keys carrying a level suffix.
 * ResetCosts and ResetCurrentValues copy the default keys over a day's values, and a save and
 * reload shows that client types keep their service probabilities.
 */
#include "salon/services.h"

#include <gtest/gtest.h>

#include <string>

#include "salon_test_util.h"

namespace lumessa::test {
namespace {

// The "haircut" service sets every key and gives durations for levels 1 and 3 only. The "cash"
// service has a station type and a duration1 that is not a number.
constexpr std::string_view kServices = R"(<services>
  <service name="haircut"><properties>
    <param name="cost_def" value="25"/><param name="cost" value="40"/>
    <param name="station_type_name" value="chair"/>
    <param name="duration1" value="3000"/><param name="duration3" value="1500"/>
    <param name="mini_game" value="true"/><param name="mini_game_type" value="volume"/>
    <param name="worker_animation_name" value="cut"/><param name="worker_animation_top" value="yes"/>
  </properties></service>
  <service name="cash"><properties><param name="station_type_name" value="cash"/>
    <param name="duration1" value="soon"/></properties></service>
</services>)";

TEST(Services, ReadEveryKeyWithItsDefault) {
  Ref<TServiceCollection> services = LoadFromXml<TServiceCollection>(kServices);
  ASSERT_EQ(services->Count(), 2);
  // "HairCut" finds the service named "haircut", so this lookup ignores letter case, while an
  // unknown name like "massage" gives null.
  Ref<IService> haircut = services->GetService(TVariant("HairCut"));
  // kCashServiceName has to find the service named "cash" in this list.
  Ref<IService> cash = services->GetService(TVariant(kCashServiceName));
  ASSERT_TRUE(haircut && cash);
  EXPECT_FALSE(services->GetService(TVariant("massage")));

  EXPECT_EQ(haircut->GetDefaultCost(), 25);
  EXPECT_EQ(haircut->GetCost(), 40);
  EXPECT_EQ(haircut->GetStationTypeName(), "chair");
  EXPECT_TRUE(haircut->IsMiniGame());
  EXPECT_EQ(haircut->GetMiniGameType(), "volume");
  EXPECT_EQ(haircut->GetWorkerAnimationName(), "cut");
  EXPECT_TRUE(haircut->IsWorkerAnimationTop());

  // With none of its keys set, cash reads 0 for both costs, empty texts and false flags.
  EXPECT_EQ(cash->GetDefaultCost(), 0);
  EXPECT_EQ(cash->GetCost(), 0);
  EXPECT_EQ(cash->GetStationTypeName(), "cash");
  EXPECT_FALSE(cash->IsMiniGame());
  EXPECT_EQ(cash->GetMiniGameType(), "");
  EXPECT_EQ(cash->GetWorkerAnimationName(), "");
  EXPECT_FALSE(cash->IsWorkerAnimationTop());
}

TEST(Services, DurationOfAnUpgradeLevelWithoutItsKeyIs2000Ms) {
  // The capture collects the log lines written during loading and during the duration lookups.
  TLogCapture log;
  Ref<TServiceCollection> services = LoadFromXml<TServiceCollection>(kServices);
  struct Case {
    const char* service;
    int level;
    int ms;
  } const cases[] = {
      {"haircut", 1, 3000}, {"haircut", 2, 2000}, {"haircut", 3, 1500},
      {"haircut", 0, 2000}, {"cash", 1, 2000},  // "soon" is not a number
      {"cash", 2, 2000},
  };
  // Each duration comes from the key "duration" plus the level. Level 2 and level 0 have no such
  // key, and cash's "soon" does not parse, so all three give 2000 ms.
  for (const Case& c : cases)
    EXPECT_EQ(services->GetService(TVariant(c.service))->GetDuration(c.level), c.ms)
        << c.service << " " << c.level;
  const std::string lines = log.Take();
  // The warning names the service, the key and the value that failed to parse.
  EXPECT_NE(lines.find("cash: \"duration1\" is \"soon\", not a number"), std::string::npos)
      << lines;
}

TEST(Services, ResetSetsTheCostFromItsDefaultAndUndoesADaysPrice) {
  Ref<TServiceCollection> services = LoadFromXml<TServiceCollection>(kServices);
  Ref<IService> haircut = services->GetService(TVariant("haircut"));
  Ref<IService> cash = services->GetService(TVariant("cash"));
  // ResetCosts copies cost_def into cost, so haircut's 40 becomes 25. Cash has no cost_def and
  // gets 0.
  services->ResetCosts();
  EXPECT_EQ(haircut->GetCost(), 25);
  EXPECT_EQ(cash->GetCost(), 0);
  // The "cost" property is really written as "0", because the "absent" fallback is not returned.
  EXPECT_EQ(cash->GetPropertyDef("cost", "absent").ToString(), "0");
  // A price set as text during a day is undone by the next reset, which restores the 25 from
  // cost_def.
  haircut->SetProperty("cost", TVariant("60"));  // a day's price
  services->ResetCosts();
  EXPECT_EQ(haircut->GetCost(), 25);
}

// The student type has "_def" patience keys and probabilities with a default attribute of 15. The
// tourist type has probabilities without a default, and the lady type has nothing.
constexpr std::string_view kClientTypes = R"(<client_types>
  <client_type name="student"><properties>
      <param name="init_patience_value_def" value="4"/><param name="patience_rate_def" value="7.5"/>
      <param name="tip2" value="10"/></properties>
    <service_probabilities default="15">
      <param name="haircut" value="80"/><param name="manicure" value="0"/>
    </service_probabilities>
  </client_type>
  <client_type name="tourist">
    <service_probabilities><param name="haircut" value="30"/></service_probabilities>
  </client_type>
  <client_type name="lady"/>
</client_types>)";

TEST(ClientTypes, ServiceProbabilityIsTheListedValueElseTheDefaultAttribute) {
  Ref<TClientTypeCollection> types = LoadFromXml<TClientTypeCollection>(kClientTypes);
  ASSERT_EQ(types->Count(), 3);
  struct Case {
    const char* type;
    const char* service;
    int percent;
  } const cases[] = {
      {"student", "haircut", 80}, {"student", "Manicure", 0}, {"student", "massage", 15},
      {"tourist", "haircut", 30}, {"tourist", "massage", 0},  {"lady", "haircut", 0},
  };
  // A listed value wins: "Manicure" matches the listed manicure 0 rather than the default 15,
  // because names ignore case. An unlisted service takes the default attribute, or 0 when there is
  // none, as for tourist or lady.
  for (const Case& c : cases)
    EXPECT_EQ(types->GetClientType(TVariant(c.type))->GetServiceProbability(c.service), c.percent)
        << c.type << " " << c.service;
  EXPECT_EQ(types->GetClientType(TVariant("student"))->GetDefaultServiceProbability(), 15);

  // Saved and loaded again, the probabilities and the default stay.
  Ref<TClientTypeCollection> again =
      LoadFromXml<TClientTypeCollection>(SavedXml(types, "client_types"));
  // Massage still gives 15 after the round trip, so the default attribute is saved along with the
  // listed values.
  EXPECT_EQ(again->GetClientType(TVariant("student"))->GetServiceProbability("massage"), 15);
  EXPECT_EQ(again->GetClientType(TVariant("student"))->GetServiceProbability("haircut"), 80);
  EXPECT_EQ(again->GetClientType(TVariant("tourist"))->GetServiceProbability("haircut"), 30);
}

TEST(ClientTypes, ResetCopiesTheDefKeysOverTheDaysValues) {
  Ref<TClientTypeCollection> types = LoadFromXml<TClientTypeCollection>(kClientTypes);
  Ref<IClientType> student = types->GetClientType(TVariant("student"));
  Ref<IClientType> lady = types->GetClientType(TVariant("lady"));
  // ResetCurrentValues copies each "_def" key to the same name without the suffix. Both values
  // read back as the text given in the XML, for example "7.5".
  types->ResetCurrentValues();
  EXPECT_EQ(student->GetProperty("init_patience_value").ToString(), "4");
  EXPECT_EQ(student->GetProperty("patience_rate").ToString(), "7.5");
  // A day makes clients less patient; the next level start undoes it.
  student->SetProperty("init_patience_value", TVariant("2"));
  student->SetProperty("patience_rate", TVariant("3"));
  // A second reset overwrites the day's lower values 2 and 3 again from the "_def" keys.
  types->ResetCurrentValues();
  EXPECT_EQ(student->GetProperty("init_patience_value").ToString(), "4");
  EXPECT_EQ(student->GetProperty("patience_rate").ToString(), "7.5");
  // Without "_def" keys nothing is made up.
  EXPECT_TRUE(lady->GetProperty("init_patience_value").IsNull());
}

TEST(StationTypes, ReadTheirKeysWithDefaults) {
  // The chair sets z, the level 2 patience multiplier and the client animation. The aquarium lists
  // stations by name, and the bottles type sets the bottle count for level 1.
  Ref<TStationTypeCollection> types = LoadFromXml<TStationTypeCollection>(R"(<station_types>
    <station_type name="chair"><properties><param name="z" value="12.5"/>
      <param name="BaseClientPatienceRateMultiplier2" value="80"/>
      <param name="client_animation_name" value="sit"/></properties></station_type>
    <station_type name="aquarium"><properties><param name="stations" value="chair;sofa"/>
      </properties></station_type>
    <station_type name="bottles"><properties><param name="max_bottles1" value="3"/>
      </properties></station_type>
  </station_types>)");
  ASSERT_EQ(types->Count(), 3);
  Ref<TStationType> chair = types->GetStationType(TVariant("chair"));
  Ref<TStationType> aquarium = types->GetStationType(TVariant("aquarium"));
  Ref<TStationType> bottles = types->GetStationType(TVariant("bottles"));
  ASSERT_TRUE(chair && aquarium && bottles);
  // "sofa" only appears inside the aquarium's stations text, which stays a plain string, so no
  // station type of that name exists.
  EXPECT_FALSE(types->GetStationType(TVariant("sofa")));
  EXPECT_DOUBLE_EQ(chair->GetZ(), 12.5);
  // Missing keys give the defaults: z 0, a multiplier of 100, the "stand" animation, empty
  // stations and 0 bottles.
  EXPECT_DOUBLE_EQ(aquarium->GetZ(), 0);
  // The multiplier key carries the level as a suffix, so level 2 reads 80 and level 1, with no
  // key, falls back to 100.
  EXPECT_EQ(chair->GetPatienceRateMultiplier(2), 80);
  EXPECT_EQ(chair->GetPatienceRateMultiplier(1), 100);
  EXPECT_EQ(chair->GetClientAnimationName(), "sit");
  EXPECT_EQ(aquarium->GetClientAnimationName(), "stand");
  EXPECT_EQ(aquarium->GetStations(), "chair;sofa");
  EXPECT_EQ(chair->GetStations(), "");
  EXPECT_EQ(bottles->GetMaxBottles(1), 3);
  EXPECT_EQ(bottles->GetMaxBottles(2), 0);
}

}  // namespace
}  // namespace lumessa::test
