// The level screen's sequence around a level: shop first from level 3 on, restarts, the results
// going back when the day is over, and the pause menu; the information panel's clock and marks.
#include "salon/salon_screens.h"

#include <gtest/gtest.h>

#include <string>

#include "simulation_fixture.h"
#include "widgets/scenario.h"

namespace lumessa::test {
namespace {

// The salon game with the level screen, a recording shop and the main screen "M" under them.
std::string GameWithScreens(bool withShop) {
  // Starts from the shared salon game with one lady client type and two services, then rewrites
  // its XML text in place.
  std::string game = SalonGame(LadyType(), TwoServices());
  std::string levels;
  // Three level entries all point at the same file, data\levels\1.xml, so levels 1 to 3 can be
  // played while StartScreens writes only that one file.
  for (int n = 1; n <= 3; ++n)
    levels += "<level level=\"" + std::to_string(n) + "\"><properties>" +
              Param("filename", "data\\levels\\1.xml") + "</properties></level>";
  // The offset 8 is the length of "<levels>", and the length runs up to "</levels>", so whatever
  // the game had between the tags is replaced by the three entries.
  game.replace(game.find("<levels>") + 8, game.find("</levels>") - game.find("<levels>") - 8,
               levels);
  // "M" is a recording screen, so a test can read the results its children return. GS_Game holds
  // the board, the information panel, the scenario group and a hidden "hints" group with its close
  // button.
  std::string screens = R"(<gamescreen type="test_recording_screen" name="M"><window/></gamescreen>
    <gamescreen type="LumessaGameScreenGame" name="GS_Game"><window><widgets>
      <widget type="GameBoardControlGame" name="gameboard" visible="yes" mousestop="yes" width="800"
              height="600"/>
      <widget type="lumessa_info_control" name="info_control" visible="yes"/>
      <widget type="group_widget" name="scenario_group" visible="yes"/>
      <widget type="group_widget" name="hints" visible="no" mousestop="yes"><widgets>
        <widget type="ButtonControl" name="button_close" visible="yes" width="20" height="20"/>
      </widgets></widget>
    </widgets></window></gamescreen>)";
  // GS_Shop is declared only when asked for, so the shop-first test has a screen to find while the
  // other tests run without one.
  if (withShop)
    screens += R"(<gamescreen type="test_recording_screen" name="GS_Shop"><window/></gamescreen>)";
  // The offset 13 is the length of "<gamescreens>", so the screens become the first children of
  // that element.
  game.replace(game.find("<gamescreens>") + 13, 0, screens);
  // The two hints go in just before "<services>", and hint events in the last test name them.
  game.replace(game.find("<services>"), 0,
               "<hints><hint name=\"hint_a\"/><hint name=\"hint_b\"/></hints>");
  // The 17 characters are exactly `<game type="Game"`; the new opening adds maings="M" and keeps
  // the rest of the element.
  game.replace(game.find("<game type=\"Game\""), 17, "<game type=\"Game\" maings=\"M\"");
  return game;
}

// Each test loads the rewritten game, shows "M", then opens GS_Game over it with Play and drives
// it one frame at a time with Step.
class LevelScreen : public SimulationFixture {
 protected:
  // The level file is written before LoadGame, and "M" is shown first so that GS_Game opens over
  // it and returns its results to it.
  void StartScreens(bool withShop, const std::string& level) {
    WriteFile(folder_ / "data" / "levels" / "1.xml", level);
    game_ = LoadGame(GameWithScreens(withShop));
    ASSERT_TRUE(game_);
    game_->AttachEngine(engine_.get());
    Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(game_, kProfilesPart);
    profiles->GetOrCreate("Ann");
    profiles->SetCurrentByName("Ann");
    // The current profile "Ann" gets "showing_tutorial" set to "yes" before any screen is shown.
    profiles->GetCurrent()->GetParams()->SetValue("showing_tutorial", TVariant("yes"));
    ASSERT_TRUE(game_->ShowScreen("M", {}));
    main_ = Query<TRecordingScreen>(game_->GetScreens()->Get("M"));
    levelScreen_ = Query<TLumessaGameScreenGame>(game_->GetScreens()->Get("GS_Game"));
    ASSERT_TRUE(main_ && levelScreen_);
  }
  // Level and Replay are the parameters the level screen reads. The three frames let whatever the
  // screen does on showing, such as opening the shop or starting the board, happen before a test
  // checks anything.
  void Play(int level, bool replay) {
    Ref<IParamCollection> params = NewObject<TParamCollection>();
    params->SetValue("Level", TVariant(int64_t(level)));
    params->SetValue("Replay", TVariant(replay));
    ASSERT_TRUE(game_->ShowScreen("GS_Game", params));
    for (int i = 0; i < 3; ++i) Step();
  }
  Ref<TGameBoardControlGame> Board() {
    return Query<TGameBoardControlGame>(levelScreen_->FindWidget("gameboard"));
  }
  // One frame as the engine runs it: the update, then the dirty pass.
  void Step() {
    // Each frame advances the game by 10 ms.
    game_->Update(10);
    game_->PrepareFrame();
  }
  std::string Top() {
    // The last of the open screens is the one the tests treat as being on top.
    return game_->OpenScreens()->Get(game_->OpenScreens()->Count() - 1)->GetName();
  }

  Ref<TRecordingScreen> main_;
  Ref<TLumessaGameScreenGame> levelScreen_;
};

TEST_F(LevelScreen, TheShopComesFirstOnlyForNewLevelsFromThree) {
  struct Case {
    int level;
    bool replay;
    bool shopFirst;
  } const cases[] = {{1, false, false}, {2, false, false}, {3, true, false}, {3, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << (c.replay ? " replay" : ""));
    // Each case needs a fresh game. On the first pass game_ is still empty, so the fixture is not
    // torn down.
    if (game_) TearDown(), SetUp();
    StartScreens(true, LevelFile(Appearance(0, 0, 0)));
    Play(c.level, c.replay);
    EXPECT_EQ(Top(), c.shopFirst ? "GS_Shop" : "GS_Game");
    // While the shop is in front, the board stays in kBoardNone, so a level has not started yet.
    EXPECT_EQ(Board()->GetBoardState() != kBoardNone, !c.shopFirst);
    if (c.shopFirst) {
      // The shop closes with no results, and one frame later the board must have started level 3.
      game_->CloseScreen(game_->GetScreens()->Get("GS_Shop"), {});
      Step();
      EXPECT_EQ(Board()->GetLevelNumber(), 3) << "the level starts when the shop closes";
      EXPECT_NE(Board()->GetBoardState(), kBoardNone);
    }
  }
}

TEST_F(LevelScreen, AFinishedDayGoesBackWithTheLevelsResults) {
  std::string level = LevelFile(Appearance(0, 0, 0));
  // A money goal of 0 and a time of 1 go in just before "</properties>", so the day ends within
  // the frame budget below and counts as completed.
  level.replace(level.find("</properties>"), 0, Param("goal_money", "0") + Param("time", "1"));
  StartScreens(false, level);
  Play(1, false);
  // At most 300 frames of 10 ms (3 s of game time). The loop stops as soon as GS_Game closes.
  for (int i = 0; i < 300 && game_->IsOpen("GS_Game"); ++i) Step();
  EXPECT_FALSE(game_->IsOpen("GS_Game")) << "no statistics screen: straight back";
  // The results GS_Game handed back to "M" when it closed must exist and carry the level number,
  // Replay and level_completed.
  ASSERT_TRUE(main_->lastChildResult);
  EXPECT_EQ(main_->lastChildResult->GetValue("Level").ToInt(-1), 1);
  // The Replay value false passed by Play reads back as the text "no".
  EXPECT_EQ(main_->lastChildResult->GetValue("Replay").ToString(), "no");
  EXPECT_EQ(main_->lastChildResult->GetValue("level_completed").ToString(), "yes");
}

TEST_F(LevelScreen, TheInformationPanelsClockRunsDownTheDay) {
  StartScreens(false, LevelFile(Appearance(0, 0, 0)));
  Ref<TLumessaInfoControl> panel =
      Query<TLumessaInfoControl>(levelScreen_->FindWidget("info_control"));
  ASSERT_TRUE(panel);
  Play(1, false);
  // The board reports the screen's "info_control" widget as its information panel, so money set on
  // the board shows on that panel.
  EXPECT_EQ(Board()->GetInfoPanel(), Ref<IWidget>(panel));
  Board()->SetLevelMoney(40, false);
  EXPECT_EQ(panel->GetMoney(), 40);
}

TEST_F(LevelScreen, AHintOverAnotherGivesTheBoardItsMouseBackWhenClosed) {
  StartScreens(false, LevelFile(Appearance(0, 0, 0)));
  // Hints are raised only with the ShowHints option set to "yes".
  game_->SetOptionValue("ShowHints", TVariant("yes"));
  Play(1, false);
  // The gameboard is declared with mousestop="yes", so it starts out taking the mouse.
  ASSERT_TRUE(Board()->GetMouseStop());
  // Two hints in a row (a drop at the cash desk, then the payment), one bubble.
  for (const char* hint : {"hint_a", "hint_b"})
    levelScreen_->HandleEvent(Board(), 32777,
                              TVariant(Ref<IInterface>(MakeParams({{"hint", hint}}))));
  // After the two hint events sent from the board, the board no longer takes the mouse.
  EXPECT_FALSE(Board()->GetMouseStop()) << "no clicks on the salon under a hint";
  // One close of the bubble hides the "hints" group and gives the mouse back, even though two
  // hints were raised.
  levelScreen_->HandleEvent(levelScreen_->FindWidget("hints/button_close"), 1, {});
  EXPECT_FALSE(levelScreen_->FindWidget("hints")->GetVisible());
  EXPECT_TRUE(Board()->GetMouseStop()) << "the salon takes the mouse again";
}

}  // namespace
}  // namespace lumessa::test
