// The main menu's salon collections: loaded from its definition element, published as the game's
// parts while the screen is attached, gone once it is detached.
#include "salon/salon_definitions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archives/cipher.h"
#include "archives/data_file.h"
#include "archives/program_keys.h"
#include "persistence/test_support.h"
#include "salon/salon_classes.h"
#include "shell/shell_fakes.h"
#include "support/log_capture.h"
#include "support/test_files.h"

namespace lumessa::test {
namespace {

namespace fs = std::filesystem;

// A main menu screen that defines every collection: one level with a display name, two station
// types, one service, and two hints, one with level_max and show_always set and one left bare.
constexpr std::string_view kGame = R"(<game type="Game" maings="GS_MainMenu"><gamescreens>
  <gamescreen type="LumessaGameScreenMain" name="GS_MainMenu"><window/>
    <salons><salon_def name="1"><properties><param name="resources" value="salon1"/></properties>
      </salon_def></salons>
    <levels><level level="1"><properties><param name="DisplayName" value="Opening day"/>
      <param name="filename" value="data\levels\1.xml"/></properties></level></levels>
    <station_types><station_type name="cash"/><station_type name="bath"/></station_types>
    <client_types><client_type name="lady"/></client_types>
    <services><service name="cash"><properties><param name="station_type_name" value="cash"/>
      </properties></service></services>
    <hints><hint name="hint_drag"><properties><param name="level_max" value="3"/>
      <param name="show_always" value="no"/></properties></hint><hint name="hint_pay"/></hints>
  </gamescreen>
</gamescreens></game>)";

// The skill table comes from a separate file, not the game element; the first test writes it
// encoded before Start.
constexpr std::string_view kSkills =
    R"(<mirel_skill_levels><skilllevel name="1"><param name="skill_points" value="0"/>
       </skilllevel></mirel_skill_levels>)";

// The seven parts that Detach must remove; the level display names part is checked separately.
const std::string_view kAllParts[] = {kSkillLevelsPart,  kSalonsPart,      kLevelDefRefsPart,
                                      kStationTypesPart, kClientTypesPart, kServicesPart,
                                      kHintsPart};

class SalonDefinitionsTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureShellClasses();
    // The salon classes are registered once per process, detected by whether the default level
    // definition type already has a constructor.
    if (!FindObjectClass(kDefaultLevelDefType).construct) RegisterSalonClasses();
    folder_ = MakeTestFolder();
    SetApplicationFolder(folder_.string());
    // The fresh test folder serves as both the application folder and the user data folder, with a
    // trailing slash for the latter.
    GlobalOptions().SetUserDataFolder(folder_.string() + "/");
  }
  void TearDown() override {
    // Detaching here mirrors what the tests check, so no published part outlives a test.
    if (game_) game_->Detach();
    GlobalOptions().SetUserDataFolder({});
  }
  void Start(std::string_view definition) {
    game_ = LoadGame(definition);
    ASSERT_TRUE(game_);
    game_->AttachEngine(engine_.get());
  }

  // guard_ is declared first, so it is destroyed after every other member.
  TDataFileStateGuard guard_;
  fs::path folder_;
  Ref<TShellEngine> engine_ = MakeRef<TShellEngine>();
  Ref<TGame> game_;
};

TEST_F(SalonDefinitionsTest, PublishesTheCollectionsWhileAttachedAndRemovesThemWhenDetached) {
  // The file must exist before Start: without it the skill part is not published, as the next test
  // shows.
  WriteFile(folder_ / "data" / "ini" / "skills.dat",
            EncodeText(kSkills, kSkillsFileKey, kTextFormatHex));
  Start(kGame);

  Ref<ISalonDefCollection> salons = GamePart<ISalonDefCollection>(game_, kSalonsPart);
  ASSERT_TRUE(salons);
  EXPECT_TRUE(salons->GetSalonDef(TVariant("1")));
  Ref<IStationTypeCollection> stations = GamePart<IStationTypeCollection>(game_, kStationTypesPart);
  ASSERT_TRUE(stations);
  EXPECT_EQ(stations->Count(), 2);
  Ref<IClientTypeCollection> clients = GamePart<IClientTypeCollection>(game_, kClientTypesPart);
  ASSERT_TRUE(clients);
  EXPECT_TRUE(clients->GetClientType(TVariant("lady")));
  Ref<IServiceCollection> services = GamePart<IServiceCollection>(game_, kServicesPart);
  ASSERT_TRUE(services);
  EXPECT_EQ(services->GetService(TVariant("cash"))->GetStationTypeName(), "cash");
  Ref<IMirelSkillLevelCollection> skills =
      GamePart<IMirelSkillLevelCollection>(game_, kSkillLevelsPart);
  ASSERT_TRUE(skills);
  EXPECT_TRUE(skills->GetSkillLevel(TVariant("1")));

  // The level list answers the high-score screen's question by the shell's own interface.
  Ref<ILevelDisplayNames> names = GamePart<ILevelDisplayNames>(game_, kLevelDisplayNamesPart);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->GetDisplayName(1), "Opening day");
  // An unknown level number gives an empty name rather than a failure.
  EXPECT_EQ(names->GetDisplayName(2), "");

  Ref<IHintCollection> hints = GamePart<IHintCollection>(game_, kHintsPart);
  ASSERT_TRUE(hints);
  Ref<IHint> drag = hints->GetHint(TVariant("hint_drag"));
  Ref<IHint> pay = hints->GetHint(TVariant("hint_pay"));
  ASSERT_TRUE(drag && pay);
  // drag sets only level_max, so level_min defaults to 1 and the state to -1; pay sets nothing and
  // gets a level_max of 61 and shown-always, so it covers level 61 while drag stops at 3.
  EXPECT_EQ((std::vector<int>{drag->GetLevelMin(), drag->GetLevelMax(), drag->GetState()}),
            (std::vector<int>{1, 3, -1}));
  EXPECT_FALSE(drag->IsShownAlways());
  EXPECT_EQ(pay->GetLevelMax(), 61);
  EXPECT_TRUE(pay->IsShownAlways());
  EXPECT_TRUE(pay->CoversLevel(61));
  EXPECT_FALSE(drag->CoversLevel(4));

  game_->Detach();
  for (std::string_view part : kAllParts) EXPECT_FALSE(game_->GetPart(part)) << part;
}

TEST_F(SalonDefinitionsTest, WithoutASkillTableTheOtherSixAreStillPublished) {
  Start(kGame);
  EXPECT_FALSE(game_->GetPart(kSkillLevelsPart));
  for (std::string_view part : kAllParts) {
    if (part == kSkillLevelsPart) continue;
    EXPECT_TRUE(game_->GetPart(part)) << part;
  }
}

TEST_F(SalonDefinitionsTest, AMissingChildGivesAnEmptyCollectionAndALogLine) {
  TLogCapture log;
  // Only salons are defined, so every other child is missing and gives an empty collection.
  Start(R"(<game type="Game"><gamescreens>
    <gamescreen type="LumessaGameScreenMain" name="GS_MainMenu"><window/>
      <salons><salon_def name="1"/></salons></gamescreen></gamescreens></game>)");
  Ref<IServiceCollection> services = GamePart<IServiceCollection>(game_, kServicesPart);
  ASSERT_TRUE(services);
  EXPECT_EQ(services->Count(), 0);
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("screen \"GS_MainMenu\": no <services>"), std::string::npos) << lines;
  // The log names the screen and each missing child, and is silent about salons, which are
  // present.
  EXPECT_EQ(lines.find("no <salons>"), std::string::npos) << lines;
}

TEST_F(SalonDefinitionsTest, WhenTheScreenIsDoneAPartPublishedSinceByAnotherStays) {
  Start(kGame);
  Ref<IInterface> other = NewObject<TParamCollection>();
  // Replacing the hints part after attaching makes it another object's part.
  game_->SetPart(kHintsPart, other);
  Ref<IGameScreenSlave> menu = game_->GetScreens()->Get("GS_MainMenu");
  ASSERT_TRUE(menu);
  // Done removes only the parts that are still the screen's own, so the replaced hints part stays
  // while salons and services go.
  menu->Done();
  EXPECT_EQ(game_->GetPart(kHintsPart), other);
  EXPECT_FALSE(game_->GetPart(kSalonsPart));
  EXPECT_FALSE(game_->GetPart(kServicesPart));
}

}  // namespace
}  // namespace lumessa::test
