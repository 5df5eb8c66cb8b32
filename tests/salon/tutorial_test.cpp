// The guided first day played with the mouse: two clients one after the other, the steps the
// player's moves count and the clock they alone move; the tutorial's screen and the story
// screens; the tutorial's hearts game.
#include "salon/tutorial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "salon/mini_games.h"
#include "simulation_fixture.h"
#include "widgets/scenario.h"

namespace lumessa::test {
namespace {

// Integer midpoint: a rect from 0 to 11 gives 5.
TPoint Centre(const TRect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class Tutorial : public SimulationFixture {
 protected:
  // The tutorial's board beside its picture sequence "states", the day started.
  void StartTutorial(const std::string& appearance = Appearance(0, 0, 0),
                     const std::string& services = TwoServices()) {
    // The level file is written before the game loads, and StartLevel(1) below plays it.
    WriteFile(folder_ / "data" / "levels" / "1.xml", LevelFile(appearance));
    game_ = LoadGame(SalonGame(LadyType(), services));
    ASSERT_TRUE(game_);
    game_->AttachEngine(engine_.get());
    // The day is played for a current profile: "Ann" is created if absent, then selected.
    Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(game_, kProfilesPart);
    profiles->GetOrCreate("Ann");
    profiles->SetCurrentByName("Ann");
    // A fixed seed gives the same random draws each run, e.g. where the hearts game puts its first
    // heart.
    SeedProgramRandom(1);
    // The scenario group is drawn above the board at z 1000. The states widget loads at -7 so the
    // test sees StartLevel change it. extraWidgets_ is appended last, e.g. the hearts game.
    screen_->SetRoot(LoadWidget(
        R"(<widget type="group_widget" name="window" visible="yes"><widgets>
          <widget type="GameBoardControlTutorial" name="gameboard" visible="yes" width="800"
                  height="600"/>
          <widget type="group_widget" name="scenario_group" visible="yes" z="1000"/>
          <widget type="states_widget" name="states" visible="yes" state="-7"/>)" +
        extraWidgets_ + "</widgets></widget>"));
    tutorial_ = FindWidget<TGameBoardControlTutorial>(screen_->root, "gameboard");
    ASSERT_TRUE(tutorial_);
    tutorial_->BindGame(game_.get());
    tutorial_->StartLevel(1, false);
    EXPECT_EQ(Shown(), -1) << "no picture before the first step";
    // One frame starts the day; after it one client waits at "wait1".
    Run(1);
  }
  void Run(int frames) {
    // Each frame passes 10 to the screen; the loops below count frames in `frames`.
    for (int i = 0; i < frames; ++i) screen_->Frame(10);
  }
  int Shown() const {
    // -99 means the state could not be read.
    return int(FindWidget<IWidget>(screen_->root, "states")->GetProperty("state").ToInt(-99));
  }
  Ref<TStation> At(std::string_view name) {
    // Stations are searched by name; an empty Ref means none matched or the match is no TStation.
    for (int i = 0; i < tutorial_->Stations().Count(); ++i)
      if (tutorial_->Stations().Get(i)->GetName() == name)
        return Query<TStation>(tutorial_->Stations().Get(i));
    return {};
  }
  TPoint StationPoint(std::string_view name) {
    // A station is aimed at through the screen centre of its "normal" child.
    return Centre(GetScreenRect(At(name)->GetChild(TVariant("normal")).get()));
  }
  TPoint ClientPoint(const Ref<IClient>& client) {
    // The client is taken to be a widget for its screen rect.
    return Centre(GetScreenRect(dynamic_cast<IWidget*>(client.get())));
  }
  // The mouse goes there for a frame, then presses or releases the left button.
  void Press(TPoint at) {
    // A frame runs with the cursor already there before the press, so the board sees the mouse
    // over the target first.
    screen_->engine->cursorPos = at;
    Run(1);
    tutorial_->OnMouseDown(at, 0, 0);
  }
  void Release(TPoint at) {
    screen_->engine->cursorPos = at;
    Run(1);
    tutorial_->OnMouseUp(at, 0, 0);
  }
  // What a watchful player does next: a client who must go elsewhere is dragged to a station
  // that does her wish, else a station waiting for the heroine is clicked. False when there is
  // nothing to do.
  bool Act() {
    // Dragging a client comes before clicking, and each call does at most one move and returns.
    const IStationCollection& stations = tutorial_->Stations();
    for (int i = 0; i < stations.Count(); ++i) {
      Ref<IStation> from = stations.Get(i);
      Ref<IClient> client = from->GetFirstClient();
      // Only a station whose first client must go elsewhere can give a drag.
      if (from->GetState() != kStationElsewhere || !client) continue;
      for (int j = 0; j < stations.Count(); ++j) {
        Ref<IStation> to = stations.Get(j);
        // The first other station that can serve her takes her.
        if (to == from || !to->CanServe(client.get())) continue;
        Press(ClientPoint(client));
        Release(StationPoint(to->GetName()));
        return true;
      }
    }
    Ref<IWorker> heroine = tutorial_->GetMainWorker();
    for (int i = 0; heroine && i < stations.Count(); ++i) {
      Ref<IStation> station = stations.Get(i);
      // A station already in the heroine's tasks is skipped, so the same station is not queued
      // twice.
      if (station->GetState() != kStationReady || !station->MainWorkerMayQueue() ||
          heroine->GetTasks().IndexOf(station.get()) >= 0)
        continue;
      Press(StationPoint(station->GetName()));
      Release(StationPoint(station->GetName()));
      return true;
    }
    return false;
  }
  bool Raised(int code) const {
    // Looks for the code among the codes the screen has recorded.
    for (int c : screen_->Codes())
      if (c == code) return true;
    return false;
  }

  Ref<TGameBoardControlTutorial> tutorial_;
};

TEST_F(Tutorial, TheSecondClientComesWhenTheFirstReachesTheCashDeskAndTheDayEndsWithBoth) {
  StartTutorial();
  // The tutorial opens with one seated client, not the level board's opening.
  ASSERT_EQ(tutorial_->GetBoardState(), kBoardOpen) << "one client instead of the opening";
  EXPECT_EQ(tutorial_->GetSeated(), 1);
  EXPECT_EQ(tutorial_->Clients().Count(), 1);
  EXPECT_EQ(At("wait1")->Clients().Count(), 1);
  EXPECT_EQ(tutorial_->GetStep(), 0);
  EXPECT_EQ(Shown(), 0);
  EXPECT_FALSE(At("cash1")->MainWorkerMayQueue()) << "no cash desk before the first service";
  EXPECT_TRUE(screen_->Hints().empty());
  for (int i = 0; i < tutorial_->Stations().Count(); ++i)
    EXPECT_EQ(tutorial_->Stations().Get(i)->GetMultiplier(), 0) << "nobody loses patience";

  // The first client, until she is at the cash desk.
  int frames = 0;
  // At most 3000 frames, so a stuck day fails the ASSERT below instead of looping forever.
  for (; tutorial_->GetSeated() == 1 && frames < 3000; frames += 10) {
    // Once she sits at the hair station (step 2) the heroine may go to the cash desk.
    EXPECT_EQ(At("cash1")->MainWorkerMayQueue(), tutorial_->GetStep() >= 2);
    EXPECT_EQ(tutorial_->GetBoardState(), kBoardOpen);
    Act();
    Run(10);
  }
  // The second client is seated as soon as the first reaches the cash desk.
  ASSERT_EQ(tutorial_->GetSeated(), 2);
  EXPECT_EQ(tutorial_->GetBoardState(), kBoardClosed) << "the second client is the last";
  EXPECT_EQ(At("cash1")->Clients().Count(), 1);
  EXPECT_EQ(At("wait1")->Clients().Count(), 1) << "the second one waits";
  EXPECT_EQ(tutorial_->Clients().Count(), 2);

  // Both loops share one budget: 6000 frames in all.
  for (; !Raised(kEventLevelCompleted) && frames < 6000; frames += 10) {
    Act();
    Run(10);
  }
  ASSERT_TRUE(Raised(kEventLevelCompleted));
  EXPECT_FALSE(Raised(kEventLevelFailed));
  for (int i = 0; i < tutorial_->Clients().Count(); ++i)
    EXPECT_EQ(tutorial_->Clients().Get(i)->GetState(), kClientPaying) << "both paid";
  EXPECT_EQ(tutorial_->Clients().Count(), 2) << "nobody else came in";
  // Each client: picked up, dropped at the hair station, served (start, end), picked up,
  // dropped at the cash desk, paid (start, end); the day is done as soon as the second one
  // pays, before her service at the desk ends.
  EXPECT_EQ(tutorial_->GetStep(), 15);
  // Eight steps per client, less the second one's unfinished desk service: 8 + 7 = 15, and the
  // picture follows the step.
  EXPECT_EQ(Shown(), 15);
  // Only the six steps taken while the salon was open took time off the clock.
  EXPECT_EQ(tutorial_->GetTimeLeft(), 60000 - 6000);
}

TEST_F(Tutorial, ADropNoStationTakesIsAStepBackAndTheClockMovesOnlyWithSteps) {
  struct Case {
    const char* what;
    const char* station;  // where she is let go; none: on the floor
  } const cases[] = {
      {"on the floor", nullptr},
      {"the cash desk, which does not do her wish", "cash1"},
      {"back where she waited", "wait1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case after the first gets a fresh fixture, since StartTutorial loads the game only
    // once per fixture.
    if (tutorial_) TearDown(), SetUp();
    // Clients would walk in every 100 ms on a level board.
    StartTutorial(Appearance(100, 100, 100));
    Run(300);
    EXPECT_EQ(tutorial_->GetTimeLeft(), 60000) << "the clock stands still";
    EXPECT_EQ(tutorial_->Clients().Count(), 1) << "nobody walks in by herself";
    EXPECT_GT(tutorial_->GetCounter(kCounterPlayTime), 0) << "the day's play time still counts";
    Ref<IClient> client = At("wait1")->GetFirstClient();
    ASSERT_TRUE(client);
    Press(ClientPoint(client));
    // Pressing on a client starts dragging her: step 1, and 1000 comes off the clock.
    ASSERT_EQ(tutorial_->GetInteractionMode(), kModeDragging);
    EXPECT_EQ(tutorial_->GetStep(), 1);
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(tutorial_->GetTimeLeft(), 59000);
    // (700, 520) is used as a point with no station under it.
    Release(c.station ? StationPoint(c.station) : TPoint{700, 520});
    EXPECT_EQ(tutorial_->GetInteractionMode(), kModeFree);
    // The drop undoes the pick-up step, and its 1000 goes back on the clock.
    EXPECT_EQ(tutorial_->GetStep(), 0);
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(tutorial_->GetTimeLeft(), 60000) << "the second comes back";
    EXPECT_EQ(At("wait1")->GetFirstClient(), client) << "she is back in her place";
    // The step is below 2 again, so the cash desk stays closed to the heroine.
    EXPECT_FALSE(At("cash1")->MainWorkerMayQueue());
  }
}

TEST_F(Tutorial, AStationStartingFinishingOrPlayingAServiceIsAStepOn) {
  StartTutorial();
  // Every state from 0 to 6 is set by hand; only serving, mini game and finishing move the step.
  for (uint8_t state = 0; state <= 6; ++state) {
    SCOPED_TRACE(int(state));
    const int before = tutorial_->GetStep();
    At("hair1")->SetState(state);
    const bool moves =
        state == kStationServing || state == kStationMiniGame || state == kStationFinishing;
    EXPECT_EQ(tutorial_->GetStep(), before + (moves ? 1 : 0));
  }
}

// A 3 x 3 hearts grid of the tutorial's kind, and a haircut played as that game.
std::string TutorialHearts() {
  // Nine 10 x 10 cells named "0".."8" take the mouse, each with a heart factory of its own.
  std::string cells, factories;
  for (int i = 0; i < 9; ++i) {
    cells += "<widget type=\"LumessaButtonControl\" name=\"" + std::to_string(i) +
             "\" visible=\"yes\" mousestop=\"yes\" width=\"10\" height=\"10\"/>";
    factories += "<widgetfactory name=\"heart" + std::to_string(i) +
                 "\"><widgetstring><widget type=\"rect_widget\" name=\"%name%\"/></widgetstring>"
                 "</widgetfactory>";
  }
  // A 3 x 3 grid with 3 bad hearts; the cells and button_ok live in the "default" group, which
  // GetGridPanel returns.
  return "<widget type=\"ControlMiniGame2Tutorial\" name=\"minigame_control\" rows=\"3\" "
         "cols=\"3\" bad_hearts_count=\"3\"><widgets><widget type=\"group_widget\" "
         "name=\"default\"><widgetfactories>" +
         factories + "</widgetfactories><widgets>" + cells +
         "<widget type=\"LumessaButtonControl\" name=\"button_ok\"/></widgets></widget>"
         "</widgets></widget>";
}

TEST_F(Tutorial, TheTutorialHeartsGamePlaysTheFirstRowAloneUntilItsHeartIsFound) {
  extraWidgets_ = TutorialHearts();
  std::string services = TwoServices();
  // A zero-length replace puts the mini_game parameter just before "duration1", so the haircut is
  // played as the game.
  services.replace(services.find(Param("duration1", "1000")), 0, Param("mini_game", "true"));
  StartTutorial(Appearance(0, 0, 0), services);
  // At most 400 frames to reach the game.
  for (int f = 0; f < 400 && tutorial_->GetInteractionMode() != kModeMiniGame; f += 10) {
    Act();
    Run(10);
  }
  ASSERT_EQ(tutorial_->GetInteractionMode(), kModeMiniGame);
  auto hearts = FindWidget<TLumessaControlMiniGame2>(screen_->root, "minigame_control");
  ASSERT_TRUE(hearts && hearts->GetVisible());
  // With seed 1 the first row's heart is in cell 0.
  EXPECT_TRUE(hearts->IsMarked(0, 0)) << "the first row's heart is in its first cell";
  // Cells are named by index, row × 3 + column: row 1, column 2 is "5".
  auto cell = [&](int i) { return hearts->GetGridPanel()->GetChild(TVariant(std::to_string(i))); };
  auto takingMouse = [&] {
    std::vector<int> cells;
    for (int i = 0; i < 9; ++i)
      if (cell(i)->GetMouseStop()) cells.push_back(i);
    return cells;
  };
  auto ok = [&] { return hearts->GetGridPanel()->GetChild(TVariant("button_ok"))->GetEnabled(); };
  auto right = [&](int row) {
    for (int column = 0; column < 3; ++column)
      if (hearts->IsMarked(row, column)) return row * 3 + column;
    return -1;
  };
  EXPECT_EQ(takingMouse(), (std::vector<int>{0, 1, 2})) << "only the first row can be played";
  const int opened = tutorial_->GetStep();
  EXPECT_EQ(opened, 3) << "picked up, dropped, the game opened";

  // Event code 1 on a cell counts as choosing it.
  hearts->HandleEvent(cell(0), 1, TVariant());
  EXPECT_EQ(tutorial_->GetStep(), opened + 1) << "the first heart is a step";
  EXPECT_EQ(takingMouse().size(), 9u) << "then every row can be played";
  EXPECT_FALSE(ok()) << "not before every row's heart is found";
  // A middle row's heart is no step.
  hearts->HandleEvent(cell(right(1)), 1, TVariant());
  EXPECT_EQ(tutorial_->GetStep(), opened + 1);
  EXPECT_FALSE(ok());
  hearts->HandleEvent(cell(right(2)), 1, TVariant());
  // The last heart is a step, and the service it won starts: another.
  EXPECT_EQ(tutorial_->GetStep(), opened + 3);
  EXPECT_FALSE(hearts->GetVisible());
  // Finding every heart wins the game: the counter goes up and the grid hides.
  EXPECT_EQ(tutorial_->GetCounter(kCounterMiniGamesWon), 1);
}

// ---------------------------------------------------------------------------------------------
// The screens

// The salon game with the tutorial's and the story's screens over a recording screen "M".
std::string GameWithStoryScreens(bool withComplete) {
  // Levels 0 and 1 both point to the one level file written in StartScreens.
  std::string game = SalonGame(LadyType(), TwoServices());
  std::string levels;
  for (int n = 0; n <= 1; ++n)
    levels += "<level level=\"" + std::to_string(n) + "\"><properties>" +
              Param("filename", "data\\levels\\1.xml") + "</properties></level>";
  // 8 is the length of "<levels>": the text between the tags becomes the two levels.
  game.replace(game.find("<levels>") + 8, game.find("</levels>") - game.find("<levels>") - 8,
               levels);
  // "M" and the screens the tutorial opens are recording screens. Story event 4 loads hidden and 3
  // and 6 visible, so a shown child proves the screen chose it. The reveal uses p1=100 and p2=300.
  std::string screens = R"(<gamescreen type="test_recording_screen" name="M"><window/></gamescreen>
    <gamescreen type="LumessaGameScreenTutorial" name="GS_Tutorial"><window><widgets>
      <widget type="GameBoardControlTutorial" name="gameboard" visible="yes" mousestop="yes"
              width="800" height="600"/>
      <widget type="group_widget" name="scenario_group" visible="yes"/>
      <widget type="states_widget" name="states" visible="yes"/>
    </widgets></window></gamescreen>
    <gamescreen type="test_recording_screen" name="GS_TutorialBasics"><window/></gamescreen>
    <gamescreen type="LumessaGameScreenHistoryEvent" name="GS_HistoryEvent"><window><widgets>
      <widget type="group_widget" name="events" visible="yes"><widgets>
        <widget type="rect_widget" name="3" visible="yes"/>
        <widget type="rect_widget" name="4" visible="no"/>
        <widget type="rect_widget" name="6" visible="yes"/>
      </widgets></widget>
      <widget type="ButtonControl" name="button_ok" visible="yes"/>
    </widgets></window></gamescreen>
    <gamescreen type="LumessaGameScreenHistory" name="GS_History"><window><widgets>
      <widget type="rect_widget" name="p1" visible="yes"/>
      <widget type="rect_widget" name="p2" visible="yes"/>
     </widgets><widgetfactories>
     <widgetfactory name="scenario_make_visible_widgets"><widgetstring><widget
       type="make_visible_scenario" name="reveal" visible="yes"
       extraparams="\window:/p1=100\window:/p2=300"/></widgetstring></widgetfactory>
    </widgetfactories></window></gamescreen>)";
  if (withComplete)
    screens +=
        R"(<gamescreen type="test_recording_screen" name="GS_TutorialComplete"><window/></gamescreen>)";
  // 13 is the length of "<gamescreens>": the screens go right after the tag.
  game.replace(game.find("<gamescreens>") + 13, 0, screens);
  // 17 is the length of `<game type="Game"`, which is replaced by itself plus maings="M".
  game.replace(game.find("<game type=\"Game\""), 17, "<game type=\"Game\" maings=\"M\"");
  return game;
}

class StoryScreens : public SimulationFixture {
 protected:
  void StartScreens(bool withComplete) {
    WriteFile(folder_ / "data" / "levels" / "1.xml", LevelFile(Appearance(0, 0, 0)));
    game_ = LoadGame(GameWithStoryScreens(withComplete));
    ASSERT_TRUE(game_);
    game_->AttachEngine(engine_.get());
    Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(game_, kProfilesPart);
    profiles->GetOrCreate("Ann");
    profiles->SetCurrentByName("Ann");
    profile_ = profiles->GetCurrent();
    // "M" is shown first, so the screens shown later are its children and it records their calls.
    ASSERT_TRUE(game_->ShowScreen("M", {}));
    main_ = Query<TRecordingScreen>(game_->GetScreens()->Get("M"));
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      // Update then PrepareFrame, 10 per step.
      game_->Update(10);
      game_->PrepareFrame();
    }
  }
  std::string Top() {
    // The last open screen is the top one.
    return game_->OpenScreens()->Get(game_->OpenScreens()->Count() - 1)->GetName();
  }
  void Close(const char* name) {
    // A step follows the close so the game acts on it.
    game_->CloseScreen(game_->GetScreens()->Get(name), {});
    Step();
  }

  Ref<IUserProfile> profile_;
  Ref<TRecordingScreen> main_;
};

TEST_F(StoryScreens, TheTutorialDayOverEitherWayMarksItSeenAndEndsWithTheCompleteScreen) {
  struct Case {
    const char* what;
    bool completed;
    bool withComplete;
  } const cases[] = {
      {"completed", true, true},
      {"failed", false, true},
      {"failed, no complete screen", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh game, since StartScreens loads one per fixture.
    if (game_) TearDown(), SetUp();
    StartScreens(c.withComplete);
    ASSERT_TRUE(game_->ShowScreen("GS_Tutorial", {}));
    Step();
    // Showing the tutorial first opens its lesson screen on top.
    EXPECT_EQ(Top(), "GS_TutorialBasics") << "the tutorial opens with what it teaches";
    auto screen = Query<TLumessaGameScreenTutorial>(game_->GetScreens()->Get("GS_Tutorial"));
    Ref<TGameBoardControlTutorial> board = screen->Board();
    ASSERT_TRUE(board);
    EXPECT_EQ(board->GetLevelNumber(), 0);
    EXPECT_FALSE(board->IsReplay());
    Close("GS_TutorialBasics");
    // After the lesson closes, three steps start the tutorial's day.
    Step(3);
    EXPECT_EQ(board->GetBoardState(), kBoardOpen);
    EXPECT_EQ(profile_->GetParams()->GetValue("showing_tutorial").ToString(), "");
    board->EndLevel(c.completed);
    Step();
    // "showing_tutorial" becomes "yes" whether the day was won or lost.
    EXPECT_EQ(profile_->GetParams()->GetValue("showing_tutorial").ToString(), "yes");
    if (c.withComplete) {
      EXPECT_EQ(Top(), "GS_TutorialComplete");
      Close("GS_TutorialComplete");
    }
    // With no complete screen the tutorial still closes itself.
    EXPECT_FALSE(game_->IsOpen("GS_Tutorial")) << "the tutorial ends with its complete screen";
    // The last call "M" recorded is about its child GS_Tutorial.
    EXPECT_EQ(main_->calls.back(), "child:GS_Tutorial");
    EXPECT_EQ(board->Stations().Count(), 0) << "hidden: the board is cleared";
  }
}

TEST_F(StoryScreens, AStoryEventShowsItsOwnPictureAndOnlyIt) {
  StartScreens(true);
  struct Case {
    TVariant event;
    const char* visible;  // the one child of "events" shown; none: ""
  } const cases[] = {
      {TVariant(int64_t(4)), "4"},
      {TVariant("6"), "6"},
      {TVariant(int64_t(7)), ""},
      {TVariant(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.ToString());
    ASSERT_TRUE(game_->ShowScreen(
        "GS_HistoryEvent",
        c.event.IsEmpty() ? MakeParams({}) : MakeParams({{"history_event", c.event}})));
    Step();
    Ref<IGameScreenSlave> screen = game_->GetScreens()->Get("GS_HistoryEvent");
    Ref<IWidget> events = screen->GetWindow()->FindWidget("events");
    std::string shown;
    // The names of the visible children are joined; "" when none shows.
    for (int i = 0; i < events->GetChildren()->Count(); ++i)
      if (events->GetChildren()->GetByIndex(i)->GetVisible())
        shown += events->GetChildren()->GetByIndex(i)->GetName();
    EXPECT_EQ(shown, c.visible);
    auto handler = Query<IEventHandler>(screen);
    // Code 1 on button_ok closes the screen, and "M" receives the button's name as its result.
    handler->HandleEvent(screen->GetWindow()->FindWidget("button_ok"), 1, TVariant());
    Step();
    EXPECT_FALSE(game_->IsOpen("GS_HistoryEvent"));
    ASSERT_TRUE(main_->lastChildResult);
    EXPECT_EQ(main_->lastChildResult->GetValue("Button").ToString(), "button_ok");
  }
}

TEST_F(StoryScreens, TheStoryRevealsItsPanelsOneByOneEachTimeItIsShown) {
  StartScreens(true);
  // The second showing checks that the panels start hidden again.
  for (int shown = 0; shown < 2; ++shown) {
    SCOPED_TRACE(shown);
    ASSERT_TRUE(game_->ShowScreen("GS_History", {}));
    Ref<IWindow> window = game_->GetScreens()->Get("GS_History")->GetWindow();
    auto visible = [&] {
      return std::string(window->FindWidget("p1")->GetVisible() ? "1" : "") +
             (window->FindWidget("p2")->GetVisible() ? "2" : "");
    };
    Step();
    EXPECT_EQ(visible(), "");
    // With 10 per step, 16 steps (160) pass p1=100 but not p2=300; 36 steps (360) pass both.
    Step(15);
    EXPECT_EQ(visible(), "1");
    Step(20);
    EXPECT_EQ(visible(), "12");
    Close("GS_History");
  }
}

}  // namespace
}  // namespace lumessa::test
