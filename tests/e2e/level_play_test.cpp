// A day in the salon played on the built data set through the engine's own input, as a player
// with a mouse plays it (the salon driver of the balance tool): the level's information, then
// the day. A greedy player drags every client who must go elsewhere to a station that does her
// wish and clicks every station that waits for the heroine; she makes the goal, and the panel
// shows exactly the board's money. A player who does nothing sees every client leave and the
// level fail. The day is the same twice from the same seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "balance/salon_driver.h"
#include "core/geometry.h"
#include "e2e_harness.h"
#include "engine/engine.h"
#include "engine/screenshot.h"
#include "persistence/languages.h"
#include "platform/platform.h"
#include "salon/level_board.h"
#include "salon/salon_screens.h"
#include "salon/services.h"
#include "shell/game.h"
#include "support/test_files.h"

namespace lumessa::e2e {
namespace {

namespace fs = std::filesystem;
using balance::TPolicy;

class LevelPlay : public ::testing::Test {
 protected:
  // Headless, 40 ms frames (a day of 90 s is 2,250 frames), the built data set, a user folder
  // of its own.
  void Start(uint64_t seed, const char* user = "user", bool window = false) {
    if (folder_.empty()) folder_ = test::MakeTestFolder();
    balance::TDriverOptions options;
    options.gameFolder = LUMESSA_GAME_DIR;
    options.userFolder = (folder_ / user).string();
    options.seed = seed;
    options.window = window;
    const std::string why = driver_.Start(options);
    ASSERT_TRUE(why.empty()) << why;
  }

  std::string Top() const { return driver_.Top(); }
  Ref<TGameBoardControlGame> Board() const { return driver_.Board(); }
  Ref<TLumessaInfoControl> Panel() const {
    Ref<IGameScreenSlave> screen = driver_.Game().GetScreens()->Get("GS_Game");
    return Query<TLumessaInfoControl>(screen->GetWindow()->FindWidget("info_control"));
  }
  // Opens the level screen on `level` and plays until `stop` says so.
  void PlayUntil(int level, TPolicy policy, int frames, const std::function<bool()>& stop) {
    ASSERT_TRUE(driver_.OpenLevel(level)) << "on top: " << Top();
    driver_.StepUntil(policy, frames, stop);
  }
  // Clicks a button of the screen on top once it is there and has made its entrance.
  void Press(const char* screen, const char* button) {
    for (int i = 0; i < 100 && Top() != screen; ++i) driver_.Frame();
    ASSERT_EQ(Top(), screen);
    for (int i = 0; i < 40; ++i) driver_.Frame();
    ASSERT_TRUE(driver_.ClickWidget(button)) << button;
    driver_.StepUntil(TPolicy::Idle, 10, [&] { return driver_.MouseIdle(); });
  }

  fs::path folder_;
  balance::TSalonDriver driver_;
};

// The board as it was when the day was done.
struct TDay {
  bool completed = false;
  int money = -1;
  int panelMoney = -2;
  int goal = 0;
  uint64_t hash = 0;
};

TEST_F(LevelPlay, AGreedyPlayerMakesTheGoalAndThePanelShowsTheBoardsMoney) {
  Start(11);
  TDay day;
  std::string shown;  // the panel's money as the player last saw it in the level
  bool left = false;
  PlayUntil(1, TPolicy::Greedy, 6000, [&] {
    Ref<TGameBoardControlGame> board = Board();
    if (!driver_.Game().IsOpen("GS_Game")) return left = true;
    shown = Panel()->FindWidget("money/text")->GetProperty("text_utf8").ToString();
    if (day.completed || board->GetBoardState() != kBoardCompleted) return false;
    day.completed = true;
    day.money = board->GetLevelMoney();
    day.panelMoney = Panel()->GetMoney();
    day.goal = board->GetLevelDef() ? ParamInt32(*board->GetLevelDef(), "goal_money", 0) : 0;
    day.hash = board->StateHash();
    const fs::path shot = folder_ / "completed.png";
    EXPECT_TRUE(WriteScreenshot(*driver_.Engine().ScreenSurface(), shot.string()));
    ExpectMatchesGolden(shot, "level1_completed");
    return false;
  });
  ASSERT_TRUE(day.completed) << "the day never ended; on top: " << Top() << " at frame "
                             << driver_.Engine().FrameCount() << ", board state "
                             << (Board() ? int(Board()->GetBoardState()) : -1) << ", money "
                             << (Board() ? Board()->GetLevelMoney() : -1);
  EXPECT_GE(day.money, day.goal);
  EXPECT_GT(day.goal, 0);
  EXPECT_EQ(day.panelMoney, day.money) << "the panel shows what the board took";
  EXPECT_EQ(shown, FormatThousands(day.money)) << "the count on the panel ends on it";
  EXPECT_TRUE(left) << "the level screen closes with its result; on top: " << Top();

  // The simulation's state when the day is done, as it was when the data last changed (a change
  // of the data or the rules updates it with the goldens).
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(day.hash));
  ExpectMatchesGoldenText(std::string(hex) + "\n", "level1_completed_state");

  // The same seed and the same player: the same day.
  Start(11, "again");
  const balance::TDayResult again = driver_.PlayLevel(1, TPolicy::Greedy);
  EXPECT_TRUE(again.completed);
  EXPECT_EQ(again.hash, day.hash);
}

// The same day in a real window (under a virtual display in the test command): the window's
// input, frames on the wall clock and presenting only what changed.
TEST_F(LevelPlay, AGreedyPlayerWinsInARealWindow) {
  if (!std::getenv("LUMESSA_WINDOWED_E2E") || !std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs a display (the test command runs it under a virtual one)";
  Start(11, "user", true);
  const balance::TDayResult day = driver_.PlayLevel(1, TPolicy::Greedy, 20000);
  ASSERT_TRUE(day.ended) << "on top: " << Top();
  EXPECT_TRUE(day.completed);
  EXPECT_GE(day.money, day.goal);
  EXPECT_GT(day.served, 0);
}

TEST_F(LevelPlay, LosingTheFocusPausesAndThePauseMenuRestartsTheDay) {
  Start(11);
  PlayUntil(1, TPolicy::Greedy, 6000, [&] { return Board() && Board()->GetLevelMoney() > 0; });
  ASSERT_GT(Board()->GetLevelMoney(), 0);
  driver_.Engine().Platform()->PostMessage({WM_KILLFOCUS, 0, 0});
  for (int i = 0; i < 3; ++i) driver_.Frame();
  ASSERT_EQ(Top(), "GS_MiniMenu") << "switching away pauses the day";
  const int timeLeft = Board()->GetTimeLeft();
  for (int i = 0; i < 50; ++i) driver_.Frame();
  EXPECT_EQ(Board()->GetTimeLeft(), timeLeft) << "the day stands still under the menu";

  // Restart the day, yes: the money is gone and the day starts over.
  driver_.Engine().Platform()->PostMessage({WM_SETFOCUS, 0, 0});
  Press("GS_MiniMenu", "buttons/button_restart");
  Press("GS_QueryRestart", "button_yes");
  for (int i = 0; i < 40 && Top() != "GS_LevelInfo"; ++i) driver_.Frame();
  EXPECT_EQ(Top(), "GS_LevelInfo") << "the day begins again with what it asks for";
  EXPECT_EQ(Board()->GetLevelMoney(), 0);
  EXPECT_GT(Board()->GetTimeLeft(), timeLeft) << "a whole day again";
}

TEST_F(LevelPlay, TheDayChosenBeforeALevelSetsItsPrices) {
  Start(3);
  bool chose = false;
  PlayUntil(4, TPolicy::Greedy, 3000, [&] {
    chose = chose || Top() == "GS_UserCustoms";
    return Board() && Board()->GetBoardState() == kBoardOpen;
  });
  ASSERT_TRUE(chose) << "day 4 offers a choice";
  ASSERT_EQ(Board()->GetLevelNumber(), 4);
  Ref<IServiceCollection> services = Board()->GetServices();
  // The second day of level 4: the treadmill for 15, yoga for 35; the bath keeps its price.
  EXPECT_EQ(services->GetService(TVariant("track"))->GetCost(), 15);
  EXPECT_EQ(services->GetService(TVariant("yoga"))->GetCost(), 35);
  EXPECT_EQ(services->GetService(TVariant("bath"))->GetCost(),
            services->GetService(TVariant("bath"))->GetDefaultCost());
  EXPECT_GT(Board()->Stations().Count(), 4) << "the salon has what the days before brought";
}

TEST_F(LevelPlay, APlayerWhoDoesNothingLosesEveryClientAndTheLevel) {
  Start(5);
  PlayUntil(1, TPolicy::Idle, 4000, [&] { return Top() == "GS_LevelFailed"; });
  ASSERT_EQ(Top(), "GS_LevelFailed");
  Ref<IWidget> money = driver_.Game().TopScreen()->GetWindow()->FindWidget("level_money");
  ASSERT_TRUE(money);
  EXPECT_EQ(money->GetProperty("text_utf8").ToString(), "0");
}

}  // namespace
}  // namespace lumessa::e2e
