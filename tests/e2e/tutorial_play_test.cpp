// The tutorial played on the built data set through the engine's own input, as a new player
// meets it: the first start of day 1 opens the tutorial over it; she reads how the salon works,
// follows the bubbles with the mouse (drag the client, let her go, click the station, then the
// cash desk, twice), sees the tutorial's end and comes back to day 1 with the tutorial marked as
// seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/register_classes.h"
#include "core/geometry.h"
#include "e2e_harness.h"
#include "engine/engine.h"
#include "engine/screenshot.h"
#include "platform/platform.h"
#include "salon/tutorial.h"
#include "shell/game.h"
#include "shell/profiles.h"
#include "support/test_files.h"

namespace lumessa::e2e {
namespace {

namespace fs = std::filesystem;

struct TMouseStep {
  uint32_t message;
  TPoint at;
};

TPoint Centre(const TRect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class TutorialPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FindObjectClass("Engine").construct) RegisterAllClasses();
    folder_ = test::MakeTestFolder();
    engine_ = Query<TEngine>(CreateObjectByType("Engine"));
    ASSERT_TRUE(engine_);
    TEngineOptions options;
    options.platform = TPlatformKind::Headless;
    options.applicationFolder = std::string(LUMESSA_GAME_DIR) + "/";
    options.userDataFolder = (folder_ / "user").string() + "/";
    options.headlessFrameMs = 40;
    options.frames = 100000;
    options.seed = 7;
    options.mute = true;
    engine_->Configure(std::move(options));
    ASSERT_TRUE(engine_->Init(kGameDefinitionFile)) << engine_->StartupError();
    ASSERT_TRUE(engine_->BeginRun()) << engine_->StartupError();
    game_ = Query<TGame>(engine_->GetGame());
    ASSERT_TRUE(game_);
  }
  void TearDown() override {
    if (engine_) engine_->Done();
  }

  void Frame() {
    const int frame = engine_->FrameCount();
    for (int guard = 0; engine_->FrameCount() == frame && guard < 1000; ++guard) engine_->Step();
  }
  void Send(uint32_t message, TPoint at) {
    const bool held = message == WM_LBUTTONDOWN || (message == WM_MOUSEMOVE && dragging_);
    engine_->SetCursorPos(at);
    engine_->Platform()->PostMessage({message, held ? MK_LBUTTON : 0u, MakePointParam(at.x, at.y)});
  }
  void Click(TPoint at) {
    mouse_.push_back({WM_MOUSEMOVE, at});
    mouse_.push_back({WM_LBUTTONDOWN, at});
    mouse_.push_back({WM_LBUTTONUP, at});
  }
  void ClickWidget(std::string_view path) {
    Click(Centre(GetScreenRect(game_->TopScreen()->GetWindow()->FindWidget(path).get())));
  }
  std::string Top() const {
    Ref<IGameScreenSlave> top = game_->TopScreen();
    return top ? top->GetName() : std::string();
  }
  Ref<TGameBoardControlTutorial> Board() const {
    Ref<IGameScreenSlave> screen = game_->GetScreens()->Get("GS_Tutorial");
    return screen ? Query<TGameBoardControlTutorial>(screen->GetWindow()->FindWidget("gameboard"))
                  : nullptr;
  }
  Ref<IUserProfile> Player() const {
    Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(game_, kProfilesPart);
    return profiles ? profiles->GetCurrent() : nullptr;
  }

  // What the new player does with the screen on top.
  void Act() {
    const std::string top = Top();
    if (top == "GS_Logos") {
      Click({400, 300});
    } else if (top == "GS_Splash") {
      Click({400, 540});
    } else if (top == "GS_NewUser") {
      for (uint32_t c : {'A', 'n', 'n'}) engine_->Platform()->PostMessage({WM_CHAR, c, 1});
      engine_->Platform()->PostMessage({WM_KEYDOWN, VK_RETURN, 1});
      engine_->Platform()->PostMessage({WM_KEYUP, VK_RETURN, 1});
    } else if (top == "GS_MainMenu" && !sawTutorial_) {
      ClickWidget("button_play");
    } else if (top == "GS_TutorialBasics") {
      ClickWidget("button_ok");
    } else if (top == "GS_Tutorial") {
      Work(*Board());
    }
  }

  // Follows the tutorial: a client who must go elsewhere is dragged to the station that does her
  // wish, else a station waiting for the heroine is clicked.
  void Work(TGameBoardControlTutorial& board) {
    if (board.GetBoardState() != kBoardOpen && board.GetBoardState() != kBoardClosed) return;
    const IStationCollection& stations = board.Stations();
    for (int i = 0; i < stations.Count(); ++i) {
      Ref<IStation> from = stations.Get(i);
      Ref<IClient> client = from->GetFirstClient();
      if (from->GetState() != kStationElsewhere || !client) continue;
      for (int j = 0; j < stations.Count(); ++j) {
        Ref<IStation> to = stations.Get(j);
        if (to == from || !to->CanServe(client.get())) continue;
        auto* target = dynamic_cast<IWidget*>(to.get());
        const TPoint grab = Centre(GetScreenRect(dynamic_cast<IWidget*>(client.get())));
        const TPoint drop = Centre(GetScreenRect(target->GetChild(TVariant("contour")).get()));
        mouse_.push_back({WM_MOUSEMOVE, grab});
        mouse_.push_back({WM_LBUTTONDOWN, grab});
        for (int k = 1; k <= 4; ++k)
          mouse_.push_back(
              {WM_MOUSEMOVE,
               {grab.x + (drop.x - grab.x) * k / 4, grab.y + (drop.y - grab.y) * k / 4}});
        mouse_.push_back({WM_LBUTTONUP, drop});
        return;
      }
    }
    Ref<IWorker> heroine = board.GetMainWorker();
    for (int i = 0; heroine && i < stations.Count(); ++i) {
      Ref<IStation> station = stations.Get(i);
      if (station->GetState() != kStationReady || !station->MainWorkerMayQueue() ||
          heroine->GetTasks().IndexOf(station.get()) >= 0)
        continue;
      Click(Centre(GetScreenRect(dynamic_cast<IWidget*>(station.get()))));
      return;
    }
  }

  // Frames until `stop` says so after a frame (or `frames` have run); one mouse step a frame.
  bool Play(int frames, const std::function<bool()>& stop) {
    for (int f = 0; f < frames; ++f) {
      if (mouse_.empty() && f % 3 == 0) Act();
      if (!mouse_.empty()) {
        const TMouseStep step = mouse_.front();
        mouse_.erase(mouse_.begin());
        if (step.message == WM_LBUTTONDOWN) dragging_ = true;
        if (step.message == WM_LBUTTONUP) dragging_ = false;
        Send(step.message, step.at);
      }
      Frame();
      sawTutorial_ = sawTutorial_ || game_->IsOpen("GS_Tutorial");
      if (stop()) return true;
    }
    return false;
  }

  fs::path folder_;
  Ref<TEngine> engine_;
  Ref<TGame> game_;
  std::vector<TMouseStep> mouse_;
  bool dragging_ = false;
  bool sawTutorial_ = false;
};

TEST_F(TutorialPlay, ANewPlayerFollowsTheTutorialToItsEndAndComesBackToDayOne) {
  // The first bubble, once the basics are read and the salon stands still.
  ASSERT_TRUE(Play(3000, [&] { return Top() == "GS_Tutorial" && Board()->GetStep() == 0; }))
      << "no tutorial; on top: " << Top();
  EXPECT_EQ(Board()->GetLevelNumber(), 0);
  EXPECT_TRUE(game_->IsOpen("GS_Game")) << "the tutorial runs over day 1";
  for (int i = 0; i < 30; ++i) Frame();
  const fs::path shot = folder_ / "tutorial_step0.png";
  ASSERT_TRUE(WriteScreenshot(*engine_->ScreenSurface(), shot.string()));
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
  EXPECT_EQ(Player()->GetParams()->GetValue("showing_tutorial").ToString(), "yes");

  for (int i = 0; i < 40; ++i) Frame();  // the dialog's entrance
  ClickWidget("button_ok");
  ASSERT_TRUE(Play(200, [&] { return !game_->IsOpen("GS_Tutorial"); }));
  for (int i = 0; i < 40 && Top() != "GS_LevelInfo"; ++i) Frame();
  EXPECT_EQ(Top(), "GS_LevelInfo") << "day 1 goes on where it was";
  EXPECT_EQ(Board()->Stations().Count(), 0) << "the tutorial's board is cleared";
}

}  // namespace
}  // namespace lumessa::e2e
