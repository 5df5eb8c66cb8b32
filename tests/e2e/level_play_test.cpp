// A day in the salon played on the built data set through the engine's own input, as a player
// with a mouse plays it: from the logos through the new player's name and the main menu's Play
// to the level's information, then the day. A watchful player drags every client who must go
// elsewhere to a station that does her wish and clicks every station that waits for the heroine;
// she makes the goal, and the panel shows exactly the board's money. A player who does nothing
// sees every client leave and the level fail. The day is the same twice from the same seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/register_classes.h"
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
#include "shell/profiles.h"
#include "support/test_files.h"

namespace lumessa::e2e {
namespace {

namespace fs = std::filesystem;

// Whoever comes next in the player's mouse: a place and a button change, one per frame.
struct TMouseStep {
  uint32_t message;
  TPoint at;
};

TPoint Centre(const TRect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class LevelPlay : public ::testing::Test {
 protected:
  // Headless, 40 ms frames (a day of 90 s is 2,250 frames), the built data set, a user folder
  // of its own.
  void Start(uint64_t seed) {
    if (!FindObjectClass("Engine").construct) RegisterAllClasses();
    folder_ = test::MakeTestFolder();
    engine_ = Query<TEngine>(CreateObjectByType("Engine"));
    ASSERT_TRUE(engine_);
    TEngineOptions options;
    options.platform = TPlatformKind::Headless;
    options.applicationFolder = std::string(LUMESSA_GAME_DIR) + "/";
    options.userDataFolder = (folder_ / "user").string() + "/";
    options.headlessFrameMs = 40;
    options.frames = 100000;  // an end: frames run whatever the focus
    options.seed = seed;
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
  // Through the platform's queue, as the window's own input comes.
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
  void Key(uint32_t message, uint32_t code) {
    engine_->Platform()->PostMessage({message, code, 1});
  }
  std::string Top() const {
    Ref<IGameScreenSlave> top = game_->TopScreen();
    return top ? top->GetName() : std::string();
  }
  Ref<TGameBoardControlGame> Board() const {
    Ref<IGameScreenSlave> screen = game_->GetScreens()->Get("GS_Game");
    return screen ? Query<TGameBoardControlGame>(screen->GetWindow()->FindWidget("gameboard"))
                  : nullptr;
  }
  Ref<TLumessaInfoControl> Panel() const {
    Ref<IGameScreenSlave> screen = game_->GetScreens()->Get("GS_Game");
    return Query<TLumessaInfoControl>(screen->GetWindow()->FindWidget("info_control"));
  }

  // What a player does with the screen on top; `play` chooses whether she works in the salon.
  void Act(bool play) {
    const std::string top = Top();
    if (top == "GS_Logos") {
      Click({400, 300});
    } else if (top == "GS_Splash") {
      Click({400, 540});
    } else if (top == "GS_NewUser") {
      for (uint32_t c : {'A', 'n', 'n'}) Key(WM_CHAR, c);
      Key(WM_KEYDOWN, VK_RETURN);
      Key(WM_KEYUP, VK_RETURN);
    } else if (top == "GS_MainMenu" && !leftLevel_) {
      Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(game_, kProfilesPart);
      // The day the player has come to, past the tutorial.
      if (Ref<IUserProfile> player = profiles ? profiles->GetCurrent() : nullptr) {
        player->GetParams()->SetValue("Level", TVariant(int64_t(level_)));
        player->GetParams()->SetValue("showing_tutorial", TVariant("yes"));
      }
      Click(
          Centre(GetScreenRect(game_->TopScreen()->GetWindow()->FindWidget("button_play").get())));
    } else if (top == "GS_UserCustoms") {
      // The second day, then OK.
      Ref<IWindow> window = game_->TopScreen()->GetWindow();
      Click(Centre(GetScreenRect(window->FindWidget("customs/1").get())));
      Click(Centre(GetScreenRect(window->FindWidget("button_ok").get())));
    } else if (top == "GS_LevelInfo") {
      Click(Centre(GetScreenRect(game_->TopScreen()->GetWindow()->FindWidget("button_ok").get())));
    } else if (top == "GS_Game") {
      // A hint bubble holds the day until it is closed.
      Ref<IWidget> hints = game_->TopScreen()->GetWindow()->FindWidget("hints");
      if (hints && hints->GetVisible())
        Click(Centre(GetScreenRect(hints->FindWidget("bubble_place/button_close").get())));
      else if (play)
        Work(*Board());
    }
  }

  // One decision in the salon: a client to take elsewhere, else a station for the heroine.
  void Work(TGameBoardControlGame& board) {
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

  // Frames until the level screen has closed, `frames` have run or `stop` says so after a frame.
  // The mouse plays one step a frame; a new decision comes when the last one is done.
  void Play(bool play, int frames, const std::function<void()>& eachFrame = {},
            const std::function<bool()>& stop = {}) {
    for (int f = 0; f < frames; ++f) {
      if (mouse_.empty() && f % 3 == 0) Act(play);
      if (!mouse_.empty()) {
        const TMouseStep step = mouse_.front();
        mouse_.erase(mouse_.begin());
        if (step.message == WM_LBUTTONDOWN) dragging_ = true;
        if (step.message == WM_LBUTTONUP) dragging_ = false;
        Send(step.message, step.at);
      }
      Frame();
      if (eachFrame) eachFrame();
      if (stop && stop()) return;
      if (game_->IsOpen("GS_Game")) enteredLevel_ = true;
      if (enteredLevel_ && !game_->IsOpen("GS_Game")) leftLevel_ = true;
      if (leftLevel_ && mouse_.empty()) return;
    }
  }

  fs::path folder_;
  Ref<TEngine> engine_;
  Ref<TGame> game_;
  std::vector<TMouseStep> mouse_;
  bool dragging_ = false;
  bool enteredLevel_ = false;
  bool leftLevel_ = false;
  int level_ = 1;
};

// The board as it was when the day was done.
struct TDay {
  bool completed = false;
  int money = -1;
  int panelMoney = -2;
  int goal = 0;
  uint64_t hash = 0;
};

TEST_F(LevelPlay, AWatchfulPlayerMakesTheGoalAndThePanelShowsTheBoardsMoney) {
  Start(11);
  TDay day;
  std::string shown;  // the panel's money as the player last saw it in the level
  Play(true, 6000, [&] {
    Ref<TGameBoardControlGame> board = Board();
    if (game_->IsOpen("GS_Game"))
      shown = Panel()->FindWidget("money/text")->GetProperty("text_utf8").ToString();
    if (!board || day.completed || board->GetBoardState() != kBoardCompleted) return;
    day.completed = true;
    day.money = board->GetLevelMoney();
    day.panelMoney = Panel()->GetMoney();
    day.goal = board->GetLevelDef() ? ParamInt32(*board->GetLevelDef(), "goal_money", 0) : 0;
    day.hash = board->StateHash();
    const fs::path shot = folder_ / "completed.png";
    ASSERT_TRUE(WriteScreenshot(*engine_->ScreenSurface(), shot.string()));
    ExpectMatchesGolden(shot, "level1_completed");
  });
  ASSERT_TRUE(day.completed) << "the day never ended; on top: " << Top() << " at frame "
                             << engine_->FrameCount() << ", board state "
                             << (Board() ? int(Board()->GetBoardState()) : -1) << ", level "
                             << (Board() ? Board()->GetLevelNumber() : -1) << ", money "
                             << (Board() ? Board()->GetLevelMoney() : -1);
  EXPECT_GE(day.money, day.goal);
  EXPECT_GT(day.goal, 0);
  EXPECT_EQ(day.panelMoney, day.money) << "the panel shows what the board took";
  EXPECT_EQ(shown, FormatThousands(day.money)) << "the count on the panel ends on it";
  EXPECT_TRUE(leftLevel_) << "no statistics yet: the level screen closes with its result; on top: "
                          << Top() << ", board state "
                          << (Board() ? int(Board()->GetBoardState()) : -1);

  // The simulation's state when the day is done, as it was when the data last changed (a change
  // of the data or the rules updates it with the goldens).
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(day.hash));
  ExpectMatchesGoldenText(std::string(hex) + "\n", "level1_completed_state");

  // The same seed and the same player: the same day.
  const uint64_t first = day.hash;
  engine_->Done();
  engine_.reset();
  game_.reset();
  mouse_.clear();
  enteredLevel_ = leftLevel_ = dragging_ = false;
  Start(11);
  uint64_t second = 0;
  Play(true, 6000, [&] {
    Ref<TGameBoardControlGame> board = Board();
    if (board && !second && board->GetBoardState() == kBoardCompleted) second = board->StateHash();
  });
  EXPECT_EQ(second, first);
}

TEST_F(LevelPlay, LosingTheFocusPausesAndThePauseMenuRestartsTheDay) {
  Start(11);
  Play(true, 6000, {}, [&] { return Board() && Board()->GetLevelMoney() > 0; });
  ASSERT_GT(Board()->GetLevelMoney(), 0);
  engine_->Platform()->PostMessage({WM_KILLFOCUS, 0, 0});
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(Top(), "GS_MiniMenu") << "switching away pauses the day";
  const int timeLeft = Board()->GetTimeLeft();
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(Board()->GetTimeLeft(), timeLeft) << "the day stands still under the menu";

  // Restart the day, yes: the money is gone and the day starts over.
  engine_->Platform()->PostMessage({WM_SETFOCUS, 0, 0});
  auto press = [&](const char* screen, const char* button) {
    for (int i = 0; i < 100 && Top() != screen; ++i) Frame();
    ASSERT_EQ(Top(), screen);
    for (int i = 0; i < 40; ++i) Frame();  // the dialog's entrance
    Click(Centre(GetScreenRect(game_->TopScreen()->GetWindow()->FindWidget(button).get())));
    for (; !mouse_.empty(); Frame()) {
      const TMouseStep step = mouse_.front();
      mouse_.erase(mouse_.begin());
      Send(step.message, step.at);
    }
  };
  press("GS_MiniMenu", "buttons/button_restart");
  press("GS_QueryRestart", "button_yes");
  for (int i = 0; i < 40 && Top() != "GS_LevelInfo"; ++i) Frame();
  EXPECT_EQ(Top(), "GS_LevelInfo") << "the day begins again with what it asks for";
  EXPECT_EQ(Board()->GetLevelMoney(), 0);
  EXPECT_GT(Board()->GetTimeLeft(), timeLeft) << "a whole day again";
}

TEST_F(LevelPlay, TheDayChosenBeforeALevelSetsItsPrices) {
  Start(3);
  level_ = 4;
  bool chose = false;
  Play(
      true, 3000, [&] { chose = chose || Top() == "GS_UserCustoms"; },
      [&] { return Board() && Board()->GetBoardState() == kBoardOpen; });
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
  Play(false, 4000);
  EXPECT_EQ(Top(), "GS_LevelFailed");
  Ref<IWidget> money = game_->TopScreen()->GetWindow()->FindWidget("level_money");
  ASSERT_TRUE(money);
  EXPECT_EQ(money->GetProperty("text_utf8").ToString(), "0");
}

}  // namespace
}  // namespace lumessa::e2e
