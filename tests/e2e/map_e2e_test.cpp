// The map on the built data set: a player at day 4 sees days 1 to 3 done (day 1 at the expert
// mark), day 4 as the current one and the rest locked, and the start button opens her day.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "balance/salon_driver.h"
#include "e2e_harness.h"
#include "engine/engine.h"
#include "engine/screenshot.h"
#include "salon/map_screen.h"
#include "shell/game.h"
#include "shell/profiles.h"
#include "support/test_files.h"

namespace lumessa::e2e {
namespace {

TEST(MapE2E, APlayerAtDayFourSeesTheFirstSalonAndStartsHerDay) {
  const std::filesystem::path folder = test::MakeTestFolder();
  balance::TSalonDriver driver;
  balance::TDriverOptions options;
  options.gameFolder = LUMESSA_GAME_DIR;
  options.userFolder = (folder / "user").string();
  options.seed = 7;
  ASSERT_EQ(driver.Start(options), "");
  ASSERT_TRUE(driver.ToMainMenu()) << "on top: " << driver.Top();
  for (int i = 0; i < 50; ++i) driver.Frame();
  Ref<IParamCollection> ann = driver.Player()->GetParams();
  ann->SetValue("Level", TVariant("4"));
  ann->SetValue("showing_history", TVariant("yes"));
  ann->SetValue("level_money1", TVariant("400"));  // above day 1's expert money
  ann->SetValue("level_money2", TVariant("260"));
  ann->SetValue("level_money3", TVariant("380"));
  ann->SetValue("skills", TVariant("57"));
  ann->SetValue("earnings", TVariant("1340"));
  ASSERT_TRUE(driver.Game().ShowScreen("GS_Map", {}));
  for (int i = 0; i < 60; ++i) driver.Frame();
  ASSERT_EQ(driver.Top(), "GS_Map");
  auto* map = dynamic_cast<TLumessaGameScreenMap*>(driver.Game().TopScreen().get());
  ASSERT_TRUE(map);
  std::vector<int> states;
  for (int level = 1; level <= 10; ++level)
    states.push_back(int(map->GetLevelButton(level)->GetProperty("state").ToInt(-1)));
  EXPECT_EQ(states, (std::vector<int>{3, 2, 2, 1, 0, 0, 0, 0, 0, 0}));

  const std::filesystem::path shot = folder / "map.png";
  ASSERT_TRUE(WriteScreenshot(*driver.Engine().ScreenSurface(), shot.string()));
  ExpectMatchesGolden(shot, "map_day4");

  ASSERT_TRUE(driver.ClickWidget("buttons/button_start"));
  driver.StepUntil(balance::TPolicy::Idle, 40, [&] { return driver.Game().IsOpen("GS_Game"); });
  ASSERT_TRUE(driver.Game().IsOpen("GS_Game"));
}

}  // namespace
}  // namespace lumessa::e2e
