// The tutorial played on the built data set through the engine's own input, as a new player
// meets it: Play, the story's introduction, the map's start button, and the first start of
// day 1 opens the tutorial over it; she reads how the salon works,
// follows the bubbles with the mouse (drag the client, let her go, click the station, then the
// cash desk, twice), sees the tutorial's end and comes back to day 1 with the tutorial marked as
// seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "balance/salon_driver.h"
#include "e2e_harness.h"
#include "engine/engine.h"
#include "engine/screenshot.h"
#include "salon/tutorial.h"
#include "shell/game.h"
#include "shell/profiles.h"
#include "support/test_files.h"

namespace lumessa::e2e {
namespace {

namespace fs = std::filesystem;
using balance::TPolicy;

class TutorialPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::MakeTestFolder();
    balance::TDriverOptions options;
    options.gameFolder = LUMESSA_GAME_DIR;
    options.userFolder = (folder_ / "user").string();
    options.seed = 7;
    ASSERT_EQ(driver_.Start(options), "");
    // Play, until the map comes; the story's introduction and the map come before the day.
    driver_.onScreen = [&](const std::string& top) {
      sawMap_ = sawMap_ || top == "GS_Map";
      return top == "GS_MainMenu" && !sawMap_ && driver_.ClickWidget("button_play");
    };
  }

  std::string Top() const { return driver_.Top(); }
  Ref<TGameBoardControlTutorial> Board() const {
    Ref<IGameScreenSlave> screen = driver_.Game().GetScreens()->Get("GS_Tutorial");
    return screen ? Query<TGameBoardControlTutorial>(screen->GetWindow()->FindWidget("gameboard"))
                  : nullptr;
  }
  // Frames until `stop` says so after a frame (or `frames` have run).
  bool Play(int frames, const std::function<bool()>& stop) {
    return driver_.StepUntil(TPolicy::Greedy, frames, stop);
  }

  fs::path folder_;
  balance::TSalonDriver driver_;
  bool sawMap_ = false;
};

TEST_F(TutorialPlay, ANewPlayerFollowsTheTutorialToItsEndAndComesBackToDayOne) {
  // The first bubble, once the basics are read and the salon stands still.
  ASSERT_TRUE(Play(3000, [&] { return Top() == "GS_Tutorial" && Board()->GetStep() == 0; }))
      << "no tutorial; on top: " << Top();
  EXPECT_EQ(Board()->GetLevelNumber(), 0);
  EXPECT_TRUE(driver_.Game().IsOpen("GS_Game")) << "the tutorial runs over day 1";
  for (int i = 0; i < 30; ++i) driver_.Frame();
  const fs::path shot = folder_ / "tutorial_step0.png";
  ASSERT_TRUE(WriteScreenshot(*driver_.Engine().ScreenSurface(), shot.string()));
  ExpectMatchesGolden(shot, "tutorial_step0");

  std::vector<int> steps;  // each step the bubbles showed, in order
  ASSERT_TRUE(Play(6000,
                   [&] {
                     if (Ref<TGameBoardControlTutorial> board = Board();
                         board && (steps.empty() || steps.back() != board->GetStep()))
                       steps.push_back(board->GetStep());
                     return Top() == "GS_TutorialComplete";
                   }))
      << "the tutorial never ended; on top: " << Top() << ", step " << Board()->GetStep()
      << ", board state " << int(Board()->GetBoardState());
  std::vector<int> expected;
  // The last, 16, is the cash desk finishing while the day's end shows.
  for (int step = 0; step <= 16; ++step) expected.push_back(step);
  EXPECT_EQ(steps, expected) << "one step forward at a time, none back";
  EXPECT_EQ(Board()->GetBoardState(), kBoardCompleted);
  EXPECT_EQ(Board()->Clients().Count(), 2);
  EXPECT_EQ(driver_.Player()->GetParams()->GetValue("showing_tutorial").ToString(), "yes");

  ASSERT_TRUE(Play(200, [&] { return !driver_.Game().IsOpen("GS_Tutorial"); }));
  for (int i = 0; i < 40 && Top() != "GS_LevelInfo"; ++i) driver_.Frame();
  EXPECT_EQ(Top(), "GS_LevelInfo") << "day 1 goes on where it was";
  EXPECT_EQ(Board()->Stations().Count(), 0) << "the tutorial's board is cleared";
}

}  // namespace
}  // namespace lumessa::e2e
