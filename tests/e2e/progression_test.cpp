// The whole loop on the built data set, played with the mouse by the salon driver's greedy
// player: a new player presses Play, reads the story's introduction, starts day 1 from the map
// and follows the tutorial, plays days 1 to 3 with the statistics after each, buys an upgrade in
// the shop before day 3 and takes a medal when her rank rises. Started again on the same user
// folder, the game finds her on the map at day 4 with her money, upgrade and medal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "balance/salon_driver.h"
#include "e2e_harness.h"
#include "engine/engine.h"
#include "engine/screenshot.h"
#include "persistence/xml_storage.h"
#include "salon/groups_storage.h"
#include "salon/map_screen.h"
#include "salon/shop.h"
#include "shell/game.h"
#include "shell/profiles.h"
#include "support/test_files.h"

namespace lumessa::e2e {
namespace {

namespace fs = std::filesystem;
using balance::TPolicy;

constexpr const char* kSkills[] = {"mirel_level_charity",  "mirel_level_speed",
                                   "mirel_level_charisma", "mirel_leveltrack",
                                   "mirel_levelbath",      "mirel_levelyoga"};

class Progression : public ::testing::Test {
 protected:
  void Start() {
    balance::TDriverOptions options;
    options.gameFolder = LUMESSA_GAME_DIR;
    options.userFolder = (folder_ / "user").string();
    options.seed = 5;
    options.window = window_;
    ASSERT_EQ(driver_.Start(options), "");
    sawMap_ = false;
    driver_.onScreen = [this](const std::string& top) { return Answer(top); };
  }
  int64_t Profile(const char* key) const {
    Ref<IUserProfile> player = driver_.Player();
    return player ? player->GetParams()->GetValue(key).ToInt(0) : 0;
  }
  int MedalsTaken() const {
    int taken = 0;
    for (const char* skill : kSkills) taken += Profile(skill) > 0;
    return taken;
  }
  // The level the player owns of an item, from the item store in her profile.
  int Owned(const std::string& group, const std::string& type, const std::string& item) const {
    Ref<TGroupsStorage> store = NewObject<TGroupsStorage>();
    if (Ref<IHierStorage> root = LoadStorageFromText(driver_.Player()->GetStoreText()))
      store->Load(root);
    Ref<IParamCollection> params = store->GetItem(group, type, item);
    return params ? int(params->GetValue("upgrade_level").ToInt(0)) : 0;
  }
  void Shoot(const char* golden) {
    const fs::path shot = folder_ / (std::string(golden) + ".png");
    ASSERT_TRUE(WriteScreenshot(*driver_.Engine().ScreenSurface(), shot.string()));
    // A window runs on the wall clock: its pictures are not the same twice.
    if (!window_) ExpectMatchesGolden(shot, golden);
  }
  // Holds a screen for `frames` frames after it first came, then shoots it once.
  bool HoldAndShoot(const std::string& top, const char* golden, int frames, bool& shot) {
    // (`top` names what is held: a screen, or a dialog on it.)
    if (shot) return false;
    if (heldScreen_ != top) {
      heldScreen_ = top;
      heldSince_ = driver_.Engine().FrameCount();
    }
    if (driver_.Engine().FrameCount() - heldSince_ < frames) return true;
    if (golden) Shoot(golden);
    shot = true;
    return true;
  }

  // What this player does beyond the driver's ways.
  bool Answer(const std::string& top) {
    sawMap_ = sawMap_ || top == "GS_Map";
    if (top == "GS_MainMenu") return !sawMap_ && driver_.ClickWidget("button_play");
    if (top == "GS_Statistics") return HoldAndShoot(top, "progression_statistics", 200, statsShot_);
    if (top != "GS_Shop" || bought_) return false;
    if (HoldAndShoot(top, "progression_shop", 120, shopShot_)) return true;
    auto shop = Query<TGameBoardControlShop>(
        driver_.Game().TopScreen()->GetWindow()->FindWidget("gameboard"));
    if (!shop) return false;
    if (shop->GetMode() == 1) {
      // Buy, once the dialog has come in.
      if (HoldAndShoot("upgrade dialog", nullptr, 30, pressedBuy_)) return true;
      return driver_.ClickWidget("lumessa_upgrade_control/buttons1/button_buy");
    }
    if (pressedBuy_ && !boughtItem_.empty()) {
      bought_ = true;  // the dialog closed on the purchase
      return false;
    }
    // The first upgrade she can pay for.
    for (const Ref<TShopItemWidget>& item : shop->Upgradable()) {
      if (item->GetCost() > shop->GetMoney()) continue;
      boughtGroup_ = item->GetGroupName();
      boughtType_ = item->GetItemTypeName();
      boughtItem_ = item->GetItemName();
      boughtLevel_ = item->GetUpgradeLevel() + 1;
      const TRect r = GetScreenRect(item.get());
      driver_.Click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      return true;
    }
    return false;
  }

  fs::path folder_ = test::MakeTestFolder();
  // In a real window when asked (LUMESSA_PROGRESSION_WINDOW=1 with a display): some six minutes
  // on the wall clock, so not part of the test command.
  const bool window_ = std::getenv("LUMESSA_PROGRESSION_WINDOW") && std::getenv("DISPLAY");
  balance::TSalonDriver driver_;
  bool sawMap_ = false;
  bool bought_ = false;
  bool pressedBuy_ = false;
  bool shopShot_ = false;
  bool statsShot_ = false;
  std::string heldScreen_;
  int heldSince_ = 0;
  std::string boughtGroup_, boughtType_, boughtItem_;
  int boughtLevel_ = 0;
};

TEST_F(Progression, ANewPlayerPlaysThreeDaysFromTheMapAndFindsEverythingAgainOnDayFour) {
  Start();
  bool tutorial = false;
  const bool reached = driver_.StepUntil(TPolicy::Greedy, window_ ? 200000 : 60000, [&] {
    tutorial = tutorial || driver_.Game().IsOpen("GS_Tutorial");
    // Day 3 recorded, and the new rank's medal taken before day 4 begins.
    return Profile("Level") >= 4 && !driver_.Game().IsOpen("GS_Mirel") &&
           driver_.Game().IsOpen("GS_Game");
  });
  ASSERT_TRUE(reached) << "on top: " << driver_.Top() << ", level " << Profile("Level");
  for (int i = 0; i < 5; ++i) driver_.Frame();
  EXPECT_TRUE(tutorial) << "day 1 begins with the tutorial";
  EXPECT_EQ(Profile("showing_history"), 0) << "a yes, not a number";
  EXPECT_EQ(driver_.Player()->GetParams()->GetValue("showing_history").ToString(), "yes");
  EXPECT_EQ(driver_.Player()->GetParams()->GetValue("showing_tutorial").ToString(), "yes");
  ASSERT_TRUE(bought_) << "the shop before day 3 sold her an upgrade";
  EXPECT_EQ(Owned(boughtGroup_, boughtType_, boughtItem_), boughtLevel_);
  EXPECT_GE(MedalsTaken(), 1) << "her rank rose and she took a medal; skill points "
                              << Profile("skills") << ", rank " << Profile("mirel_level");
  for (int day = 1; day <= 3; ++day)
    EXPECT_GT(Profile(("total_level_money" + std::to_string(day)).c_str()), 0) << day;
  const int64_t money = Profile("money");
  const int64_t earnings = Profile("earnings");
  EXPECT_GT(earnings, money) << "what she spent in the shop is gone from her money";
  const int medals = MedalsTaken();
  EXPECT_TRUE(shopShot_ && statsShot_);

  // The game again, on the same folder: the map at day 4 with everything kept.
  driver_.Stop();
  Start();
  ASSERT_TRUE(driver_.StepUntil(TPolicy::Idle, 2000, [&] { return driver_.Top() == "GS_Map"; }))
      << "on top: " << driver_.Top();
  for (int i = 0; i < 60; ++i) driver_.Frame();
  auto* map = dynamic_cast<TLumessaGameScreenMap*>(driver_.Game().TopScreen().get());
  ASSERT_TRUE(map);
  EXPECT_EQ(map->GetCurrentLevel(), 4);
  EXPECT_EQ(Profile("money"), money);
  EXPECT_EQ(Profile("earnings"), earnings);
  EXPECT_EQ(Owned(boughtGroup_, boughtType_, boughtItem_), boughtLevel_);
  EXPECT_EQ(MedalsTaken(), medals);
  Shoot("progression_map_day4");
}

}  // namespace
}  // namespace lumessa::e2e
