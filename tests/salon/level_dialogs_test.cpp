// The small screens around a level: the services in demand placed and centred, the day choice
// with its prices and its OK only after a choice, a failed level's money, a replay's summary
// from the profile, and the income update revealing its figures one after another.
#include "salon/level_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/languages.h"
#include "simulation_fixture.h"
#include "widgets/scenario.h"

namespace lumessa::test {
namespace {

std::string Text(const Ref<IWidget>& widget) {
  return widget ? widget->GetProperty("text_utf8").ToString() : "<none>";
}

// The salon game with the dialogs declared, a recording screen "M" under them and two levels.
std::string GameWithDialogs() {
  // The find locates the first "</properties>" in the services. Replacing zero characters there
  // inserts a cost of 40, which the day-choice test reads back as today's price in "old_cost1".
  std::string services = TwoServices();
  services.replace(services.find("</properties>"), 0, Param("cost", "40"));
  // The level list is then emptied between the tags (8 is the length of "<levels>") and refilled
  // with one level. That level's DisplayName "Monday" becomes "Level Monday" through the macro set
  // in SetUp, and its filename matches the file SetUp writes.
  std::string game = SalonGame(LadyType(), services);
  game.replace(game.find("<levels>") + 8, game.find("</levels>") - game.find("<levels>") - 8,
               "<level level=\"1\"><properties>" + Param("filename", "data\\levels\\1.xml") +
                   Param("DisplayName", "Monday") + "</properties></level>");
  // The level-info window is 800 wide. The icon lefts expected in the first test are derived from
  // that width and the 37-pixel icon factories. The "picture_new" factory is what
  // "level_info_images" asks for.
  const std::string screens =
      R"(
    <gamescreen type="test_recording_screen" name="M"><window/></gamescreen>
    <gamescreen type="LumessaGameScreenLevelInfo" name="GS_LevelInfo"><window width="800"
        height="600"><widgets>
      <widget type="text_widget" name="level" visible="yes"/>
      <widget type="text_widget" name="goal_money" visible="yes"/>
      <widget type="text_widget" name="expert_money" visible="yes"/>
      <widget type="text_widget" name="level_info" visible="yes"/>
      <widget type="text_widget" name="label_preferences" visible="yes"/>
      <widget type="group_widget" name="icons" visible="yes"/>
      <widget type="group_widget" name="images" visible="yes"/>
     </widgets><widgetfactories>
     <widgetfactory name="service_haircut"><widgetstring><widget type="image_widget"
       name="haircut" visible="yes" width="37" height="37"/></widgetstring></widgetfactory>
     <widgetfactory name="service_wash"><widgetstring><widget type="image_widget"
       name="wash" visible="yes" width="37" height="37"/></widgetstring></widgetfactory>
     <widgetfactory name="picture_new"><widgetstring><widget type="image_widget"
       visible="yes"/></widgetstring></widgetfactory>
    </widgetfactories></window></gamescreen>
    <gamescreen type="LumessaGameScreenUserCustoms" name="GS_UserCustoms"><window><widgets>
      <widget type="text_widget" name="level" visible="yes"/>
      <widget type="text_widget" name="goal_money" visible="yes"/>
      <widget type="text_widget" name="expert_money" visible="yes"/>
      <widget type="ButtonControl" name="button_ok" visible="yes"/>
      <widget type="RadioGroupControl" name="customs" visible="yes"><widgets>)" +
      [] {
        // Builds the radio group's two check boxes, "0" and "1", one per offered day.
        std::string boxes;
        for (const char* box : {"0", "1"}) {
          // Each box carries an "icon" child that the day-choice test reads "resourcename" from.
          boxes += std::string("<widget type=\"CheckBoxControl\" name=\"") + box +
                   "\" visible=\"yes\" aliases=\"\\resourcename=icon/resourcename\">"
                   "<widgets><widget type=\"image_widget\" name=\"icon\" "
                   "visible=\"yes\"/>";
          // Each box holds eight text rows: an old and a new label and cost for up to two
          // services, suffixed 1 and 2. The second set is what gets hidden when a day changes only
          // one price.
          for (const char* part : {"old_label1", "old_cost1", "new_label1", "new_cost1",
                                   "old_label2", "old_cost2", "new_label2", "new_cost2"})
            boxes +=
                std::string("<widget type=\"text_widget\" name=\"") + part + "\" visible=\"yes\"/>";
          boxes += "</widgets></widget>";
        }
        return boxes;
      }() +
      R"(</widgets></widget>
     </widgets></window></gamescreen>
    <gamescreen type="LumessaGameScreenLevelFailed" name="GS_LevelFailed"><window><widgets>
      <widget type="text_widget" name="level_money" visible="yes"/>
      <widget type="text_widget" name="goal_money" visible="yes"/>
      <widget type="ButtonControl" name="button_shop" visible="yes"/>
      <widget type="ButtonControl" name="button_exit" visible="no"/>
     </widgets></window></gamescreen>
    <gamescreen type="LumessaGameScreenReplayLevel" name="GS_Replay"><window><widgets>
      <widget type="text_widget" name="TitleText" visible="yes"/>
      <widget type="text_widget" name="level_total_money" visible="yes"/>
      <widget type="text_widget" name="skill_points" visible="yes"/>
      <widget type="text_widget" name="client_served" visible="yes"/>
      <widget type="text_widget" name="client_no_served" visible="yes"/>
     </widgets></window></gamescreen>
    <gamescreen type="LumessaGameScreenReplayUpdate" name="GS_ReplayUpdate" delay="300"><window>
     <widgets>
      <widget type="text_widget" name="prev_income" visible="yes"/>
      <widget type="text_widget" name="new_income" visible="yes"/>
      <widget type="text_widget" name="extra_income" visible="yes"/>
     </widgets><widgetfactories>
     <widgetfactory name="scenario_make_visible_widgets"><widgetstring><widget
       type="make_visible_scenario" name="reveal" visible="yes"/></widgetstring></widgetfactory>
    </widgetfactories></window></gamescreen>)";
  // Inserting after "<gamescreens>" (13 characters) puts the dialogs ahead of whatever screens the
  // base game already declares.
  game.replace(game.find("<gamescreens>") + 13, 0, screens);
  // Replaces exactly the 17 characters of `<game type="Game"` with the same text plus
  // `maings="M"`, leaving the rest of the tag intact.
  game.replace(game.find("<game type=\"Game\""), 17, "<game type=\"Game\" maings=\"M\"");
  return game;
}

// Each test gets a game with one level (goal 1200, expert 25000), a current profile "Ann" and the
// recording screen "M" already shown beneath the dialogs.
class LevelDialogs : public SimulationFixture {
 protected:
  void SetUp() override {
    SimulationFixture::SetUp();
    // The level file sits at the path the level's "filename" names. Goal and expert money come
    // from it, not from the dialog parameters.
    std::string level = LevelFile(Appearance(0, 0, 0));
    level.replace(level.find("</properties>"), 0,
                  Param("goal_money", "1200") + Param("expert_money", "25000"));
    WriteFile(folder_ / "data" / "levels" / "1.xml", level);
    game_ = LoadGame(GameWithDialogs());
    // Asserting in SetUp stops the test before any use of a null game.
    ASSERT_TRUE(game_);
    game_->AttachEngine(engine_.get());
    // A current profile is needed because the replay summary reads its figures from the current
    // profile.
    Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(game_, kProfilesPart);
    profiles->GetOrCreate("Ann");
    profiles->SetCurrentByName("Ann");
    // "M" must be open first so that every dialog opens over it. Its "calls" and "lastChildResult"
    // then record what each dialog reports when it closes.
    ASSERT_TRUE(game_->ShowScreen("M", {}));
    main_ = Query<TRecordingScreen>(game_->GetScreens()->Get("M"));
    // The separator gives the "1,200" style figures. The level-info pattern turns DisplayName
    // "Monday" into "Level Monday".
    SetMacro("thousand_separator", ",");
    SetMacro("text_level_info", "Level %pattern_level%");
  }
  // Shows the screen, then runs one frame so it can set itself up. It returns the screen object
  // even if the screen closed itself.
  Ref<TGameScreen> Open(const char* name, const Ref<IParamCollection>& params) {
    EXPECT_TRUE(game_->ShowScreen(name, params)) << name;
    Step();
    return Query<TGameScreen>(game_->GetScreens()->Get(name));
  }
  // One update and one frame of 10 ms by default. The reveal test counts its 300 ms as 30 of
  // these.
  void Step(int dt = 10) {
    game_->Update(dt);
    game_->PrepareFrame();
  }

  Ref<TRecordingScreen> main_;
};

// The lefts follow from the 800-wide window and 37-wide icons. One icon: (800 - 37) / 2 = 381.5,
// expected as 382. Two icons take 93: (800 - 93) / 2 = 353.5, expected as 354, and the second sits
// 56 further at 410. Preferences of 1 or 0.5 give no icon, while 1.25 and 1.5 do.
TEST_F(LevelDialogs, LevelInformationCentresTheServicesInDemandAndShowsTheGoals) {
  struct Case {
    const char* preferences;
    std::vector<int> lefts;  // the icons' anchors, in order
  } const cases[] = {
      {"", {}},
      {"\\haircut=1\\wash=0.5", {}},
      {"\\haircut=1.5", {382}},                // (800 - 37) / 2, rounded
      {"\\wash=2\\haircut=1.25", {354, 410}},  // 93 wide: 353.5 rounds up, then 56 on
      {"\\nails=3\\wash=2", {354}},            // a service without an icon leaves its place empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferences);
    // The same single extra image is requested on every pass. The later count of 1 shows the
    // images group is not appended to again on reopening.
    Ref<IParamCollection> params = MakeParams({{"level", 1},
                                               {"day_preferences", c.preferences},
                                               {"level_info_images", "\\n=picture_new"}});
    Ref<TGameScreen> info = Open("GS_LevelInfo", params);
    ASSERT_TRUE(game_->IsOpen("GS_LevelInfo"));
    Ref<IWidget> icons = info->FindWidget("icons");
    // Asserting the count first keeps the index loop below within the children that exist.
    ASSERT_EQ(icons->GetChildren()->Count(), int(c.lefts.size()));
    for (size_t i = 0; i < c.lefts.size(); ++i)
      EXPECT_EQ(icons->GetChildren()->GetByIndex(int(i))->GetAnchorLeft(), c.lefts[i]);
    // The preferences label is visible exactly when at least one icon was placed.
    EXPECT_EQ(info->FindWidget("label_preferences")->GetVisible(), !c.lefts.empty());
    EXPECT_EQ(info->FindWidget("images")->GetChildren()->Count(), 1) << "shown again: not twice";
    EXPECT_EQ(Text(info->FindWidget("level")), "Level Monday");
    EXPECT_EQ(Text(info->FindWidget("goal_money")), "1,200");
    EXPECT_EQ(Text(info->FindWidget("expert_money")), "25,000");
    // Closing and stepping before the next case makes each case open the screen afresh rather than
    // reuse its state.
    game_->CloseScreen(info, {});
    Step();
  }
}

// Each case lacks what its screen needs. Level 7 is not in the game, the day choice has no
// parameters, the replay has no level, and the income update has null parameters. ShowScreen still
// returns true, but the screen never becomes open or visible.
TEST_F(LevelDialogs, ScreensWithNothingToShowCloseWithoutAppearing) {
  struct Case {
    const char* screen;
    Ref<IParamCollection> params;
  } const cases[] = {
      {"GS_LevelInfo", MakeParams({{"level", 7}})},
      {"GS_UserCustoms", MakeParams({})},
      {"GS_Replay", MakeParams({{"Button", "x"}})},
      {"GS_ReplayUpdate", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    // Cleared per case so the expectation sees only the one "child:" notice this case caused.
    main_->calls.clear();
    EXPECT_TRUE(game_->ShowScreen(c.screen, c.params));
    EXPECT_FALSE(game_->IsOpen(c.screen));
    EXPECT_EQ(main_->calls, std::vector<std::string>{"child:" + std::string(c.screen)})
        << "the screen below hears of it";
    EXPECT_FALSE(game_->GetScreens()->Get(c.screen)->IsVisible());
    Step();
  }
}

// Day 1 changes one price (haircut 60); day 2 changes two (haircut 25, wash 1500). The boxes'
// second rows therefore differ in visibility.
TEST_F(LevelDialogs, TheDayChoiceShowsBothDaysPricesAndAnswersTheChosenOne) {
  Ref<TGameScreen> choice =
      Open("GS_UserCustoms", MakeParams({{"level", 1},
                                         {"icon1", "img_day_sun"},
                                         {"icon2", "img_day_rain"},
                                         {"day_costs1", "\\haircut=60"},
                                         {"day_costs2", "\\haircut=25\\wash=1500"}}));
  // Set after the screen has opened; no expectation below depends on the label text.
  SetMacro("service_haircut", "Haircut");
  auto in = [&](const char* path) { return choice->FindWidget(path); };
  EXPECT_EQ(in("customs/0/icon")->GetProperty("resourcename").ToString(), "img_day_sun");
  EXPECT_EQ(Text(in("customs/0/old_cost1")), "40") << "today's price of the service";
  EXPECT_EQ(Text(in("customs/0/new_cost1")), "60");
  EXPECT_FALSE(in("customs/0/new_cost2")->GetVisible()) << "one pair: the second row is hidden";
  EXPECT_TRUE(in("customs/1/new_cost2")->GetVisible());
  EXPECT_EQ(Text(in("customs/1/new_cost2")), "1,500");
  Ref<IWidget> ok = in("button_ok");
  EXPECT_FALSE(ok->GetEnabled()) << "nothing chosen yet";
  // The click is delivered even though OK is disabled. The screen stays open, so the handler
  // itself refuses to close without a choice.
  choice->HandleEvent(ok, 1, {});
  EXPECT_TRUE(game_->IsOpen("GS_UserCustoms")) << "OK without a choice does nothing";

  Ref<IWidget> customs = in("customs");
  // The selection is set directly on the group, and the group is then sent an event with code 9.
  // After that, OK reports enabled.
  customs->SetProperty("RadioGroupItemIndex", TVariant(int64_t(1)));
  choice->HandleEvent(customs, 9, {});
  EXPECT_TRUE(ok->GetEnabled());
  choice->HandleEvent(ok, 1, {});
  EXPECT_FALSE(game_->IsOpen("GS_UserCustoms"));
  ASSERT_TRUE(main_->lastChildResult);
  // The chosen index comes back to the screen below as text under "custom_choice".
  EXPECT_EQ(main_->lastChildResult->GetValue("custom_choice").ToString(), "1");
}

// 980 is below the goal of 1200. With "first_level" yes, the shop button, visible in the markup,
// ends hidden, and the exit button, hidden in the markup, ends visible.
TEST_F(LevelDialogs, AFailedLevelShowsTheMoneyAndOffersOnlyTheWayOut) {
  Ref<TGameScreen> failed = Open(
      "GS_LevelFailed",
      MakeParams(
          {{"level_money", 980}, {"goal_money", 1200}, {"Replay", "no"}, {"first_level", "yes"}}));
  auto* screen = dynamic_cast<TLumessaGameScreenLevelFailed*>(failed.get());
  ASSERT_TRUE(screen);
  EXPECT_EQ(Text(failed->FindWidget("level_money")), "980");
  EXPECT_EQ(Text(failed->FindWidget("goal_money")), "1,200");
  EXPECT_TRUE(screen->IsFirstLevel());
  EXPECT_FALSE(failed->FindWidget("button_shop")->GetVisible());
  EXPECT_TRUE(failed->FindWidget("button_exit")->GetVisible());
  // The result names the clicked button under "Button", so the screen below can tell which way out
  // was taken.
  failed->HandleEvent(failed->FindWidget("button_exit"), 1, {});
  ASSERT_TRUE(main_->lastChildResult);
  EXPECT_EQ(main_->lastChildResult->GetValue("Button").ToString(), "button_exit");
}

// The profile keys carry the level number as a suffix ("1" here). "client_served" is derived: 14
// clients minus 2 that "died" gives 12.
TEST_F(LevelDialogs, TheReplaySummaryReadsThePlayersRecordOfTheLevel) {
  Ref<IParamCollection> profile =
      GamePart<IUserProfileCollection>(game_, kProfilesPart)->GetCurrent()->GetParams();
  profile->SetValue("total_level_money1", TVariant(int64_t(12345)));
  profile->SetValue("skills1", TVariant(int64_t(3)));
  profile->SetValue("clients1", TVariant(int64_t(14)));
  profile->SetValue("died_clients1", TVariant(int64_t(2)));
  SetMacro("label_title_replay", "Again: %pattern_level%");
  Ref<TGameScreen> replay = Open("GS_Replay", MakeParams({{"Level", 1}}));
  EXPECT_EQ(Text(replay->FindWidget("TitleText")), "Again: Monday");
  EXPECT_EQ(Text(replay->FindWidget("level_total_money")), "12,345");
  EXPECT_EQ(Text(replay->FindWidget("skill_points")), "3");
  EXPECT_EQ(Text(replay->FindWidget("client_served")), "12");
  EXPECT_EQ(Text(replay->FindWidget("client_no_served")), "2");
  // A click on the title text is enough to close the summary. The result carries back the level it
  // was opened with.
  replay->HandleEvent(replay->FindWidget("TitleText"), 1, {});
  ASSERT_TRUE(main_->lastChildResult);
  EXPECT_EQ(main_->lastChildResult->GetValue("Level").ToInt(0), 1);
}

// The new income (1200) is below the previous one (1500). The difference of -300 is shown as 0 in
// "extra_income".
TEST_F(LevelDialogs, TheIncomeUpdateRevealsItsFiguresOneAfterAnother) {
  Ref<TGameScreen> update =
      Open("GS_ReplayUpdate", MakeParams({{"prev_income", 1500}, {"new_income", 1200}}));
  // The order of this array is the order in which the figures are expected to appear.
  const char* names[] = {"prev_income", "new_income", "extra_income"};
  EXPECT_EQ(Text(update->FindWidget("prev_income")), "1,500");
  EXPECT_EQ(Text(update->FindWidget("extra_income")), "0") << "never below nothing";
  // Counts how many of the three figures are visible at the moment.
  auto shown = [&] {
    int n = 0;
    for (const char* name : names) n += update->FindWidget(name)->GetVisible() ? 1 : 0;
    return n;
  };
  // 10 ms have passed since the scenario entered; each figure comes 300 ms after the one before.
  EXPECT_EQ(shown(), 0);
  // After t periods of 300 ms, t figures are visible. Each period is 30 steps of 10 ms, matching
  // the screen's delay="300".
  const int expected[] = {0, 1, 2, 3};
  for (int t = 1; t <= 3; ++t) {
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_EQ(shown(), expected[t]) << "after " << 300 * t << " ms";
    // The figure revealed in period t is the t-th name, confirming the order as well as the count.
    EXPECT_TRUE(update->FindWidget(names[t - 1])->GetVisible());
  }
  // Three more steps after the last figure is enough for the "reveal" scenario widget to be gone
  // from the screen.
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_FALSE(update->FindWidget("reveal")) << "the scenario ends when all are shown";
}

}  // namespace
}  // namespace lumessa::test
