// The map of the built data set as a player who has come to day 4 sees it: the first salon's
// garden with its ten days along the route (two completed, one of them at expert level, the
// current one ringed by sparkles with the heroine beside it), the next salon in the mist above.
// A click on the start button opens the level screen with that day.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/register_classes.h"
#include "e2e_harness.h"
#include "engine/engine.h"
#include "engine/screenshot.h"
#include "platform/platform.h"
#include "salon/map_screen.h"
#include "shell/game.h"
#include "shell/profiles.h"
#include "support/test_files.h"

namespace lumessa::e2e {
namespace {

class MapE2E : public ::testing::Test {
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
  std::string Top() const {
    Ref<IGameScreenSlave> top = game_->TopScreen();
    return top ? top->GetName() : "";
  }
  void Click(TPoint at) {
    for (uint32_t message :
         {uint32_t(WM_MOUSEMOVE), uint32_t(WM_LBUTTONDOWN), uint32_t(WM_LBUTTONUP)}) {
      engine_->SetCursorPos(at);
      engine_->Platform()->PostMessage(
          {message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0u, MakePointParam(at.x, at.y)});
      Frame();
    }
  }
  // From the logos to the main menu with a player "Ann".
  void ToMainMenu() {
    Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(game_, kProfilesPart);
    for (int i = 0; i < 2000 && (Top() != "GS_MainMenu" || !profiles->GetCurrent()); ++i) {
      if (Top() == "GS_Logos") Click({400, 300});
      if (Top() == "GS_Splash") Click({400, 540});
      if (Top() == "GS_NewUser") {
        for (uint32_t c : {'A', 'n', 'n'}) engine_->Platform()->PostMessage({WM_CHAR, c, 0});
        engine_->Platform()->PostMessage({WM_KEYDOWN, VK_RETURN, 0});
        engine_->Platform()->PostMessage({WM_KEYUP, VK_RETURN, 0});
      }
      Frame();
    }
    for (int i = 0; i < 50; ++i) Frame();
  }

  std::filesystem::path folder_;
  Ref<TEngine> engine_;
  Ref<TGame> game_;
};

TEST_F(MapE2E, APlayerAtDayFourSeesTheFirstSalonAndStartsHerDay) {
  ToMainMenu();
  ASSERT_EQ(Top(), "GS_MainMenu");
  Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(game_, kProfilesPart);
  Ref<IParamCollection> ann = profiles->GetCurrent()->GetParams();
  ann->SetValue("Level", TVariant("4"));
  ann->SetValue("showing_history", TVariant("yes"));
  ann->SetValue("level_money1", TVariant("300"));  // above day 1's expert money
  ann->SetValue("level_money2", TVariant("260"));
  ann->SetValue("level_money3", TVariant("380"));
  ann->SetValue("skills", TVariant("57"));
  ann->SetValue("earnings", TVariant("1340"));
  ASSERT_TRUE(game_->ShowScreen("GS_Map", {}));
  for (int i = 0; i < 60; ++i) Frame();
  ASSERT_EQ(Top(), "GS_Map");
  auto* map = dynamic_cast<TLumessaGameScreenMap*>(game_->TopScreen().get());
  ASSERT_TRUE(map);
  std::vector<int> states;
  for (int level = 1; level <= 10; ++level)
    states.push_back(int(map->GetLevelButton(level)->GetProperty("state").ToInt(-1)));
  EXPECT_EQ(states, (std::vector<int>{3, 2, 2, 1, 0, 0, 0, 0, 0, 0}));

  const std::filesystem::path shot = folder_ / "map.png";
  ASSERT_TRUE(WriteScreenshot(*engine_->ScreenSurface(), shot.string()));
  ExpectMatchesGolden(shot, "map_day4");

  Ref<IWidget> start = map->FindWidget("buttons/button_start");
  const TRect r = GetScreenRect(start.get());
  Click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});

  for (int i = 0; i < 30 && !game_->IsOpen("GS_Game"); ++i) Frame();
  ASSERT_TRUE(game_->IsOpen("GS_Game"));
}

}  // namespace
}  // namespace lumessa::e2e
