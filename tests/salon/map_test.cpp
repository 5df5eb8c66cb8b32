// The map between levels: what a level's result does to the player's profile (best results kept,
// first completions paid and counted, the level moved on), the buttons' and salons' states, the
// step after a completed level (the walk on the map, or straight into the next level), a new
// skill level shown before anything else, and damaged profiles taken back to a playable state.
#include "salon/map_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "persistence/languages.h"
#include "salon/salon_definitions.h"
#include "salon_test_util.h"
#include "shell/player_files_fixture.h"
#include "simulation_fixture.h"
#include "support/log_capture.h"
#include "widgets/scenario.h"

namespace lumessa::test {
namespace {

using TPairs = std::map<std::string, std::string>;

// Every value is stored as text, so the code under test has to parse numbers out of strings.
Ref<IParamCollection> ParamsOf(const TPairs& pairs) {
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  for (const auto& [name, value] : pairs) params->SetValue(name, TVariant(value));
  return params;
}

// Every parameter as text, by its name as stored.
TPairs PairsOf(const IParamCollection& params) {
  // The result is a std::map, so comparisons are case-sensitive on names. A key written back in a
  // different case from the one stored would fail the comparison.
  TPairs pairs;
  for (int i = 0; i < params.Count(); ++i) {
    // Parameters are fetched by position, passing the index as an integer variant.
    Ref<IParam> param = params.Get(TVariant(int64_t(i)));
    pairs[param->GetName()] = param->GetValue().ToString();
  }
  return pairs;
}

// ---------------------------------------------------------------------------------------------
// The bookkeeping on its own

TEST(MapProgress, ALevelsResultIsRecordedAsTheProfileExpects) {
  // The result of a finished level as the level screen hands it back.
  const TPairs won = {{"level_completed", "yes"},
                      {"Replay", "no"},
                      {"level", "2"},
                      {"level_money", "500"},
                      {"total_level_money", "650"},
                      {"skills", "7"},
                      {"clients", "12"},
                      {"died_clients", "1"},
                      {"bottles_one_client", "2"},
                      {"bottles_all_clients", "1"}};
  // Copies the won result and overrides only the given keys, so each case states just what differs
  // from a normal win.
  auto with = [&](TPairs changes) {
    TPairs r = won;
    for (auto& [k, v] : changes) r[k] = v;
    return r;
  };
  // "prev" and "next" are checked only for replays; other kinds leave them at 0.
  struct Case {
    const char* what;
    TPairs profile;
    TPairs result;
    int current;
    TLevelOutcome::TKind kind;
    TPairs expected;  // the whole profile afterwards
    int64_t prev = 0, next = 0;
  } const cases[] = {
      {"a first completion pays, counts and moves the level on",
       {{"Level", "2"}, {"money", "100"}, {"earnings", "300"}, {"skills", "4"}},
       won,
       2,
       TLevelOutcome::kFirstCompletion,
       {{"Level", "3"},
        {"money", "750"},
        {"earnings", "950"},
        {"skills", "11"},
        {"total_level_money2", "650"},
        {"level_money2", "500"},
        {"skills2", "7"},
        {"clients2", "12"},
        {"died_clients2", "1"},
        {"bottles_one_client", "2"},
        {"bottles_all_clients", "1"}}},
      {"names keep their own case and are found in any",
       {{"LEVEL", "2"}, {"Money", "100"}, {"EARNINGS", "0"}},
       won,
       2,
       TLevelOutcome::kFirstCompletion,
       {{"LEVEL", "3"},
        {"Money", "750"},
        {"EARNINGS", "650"},
        {"skills", "7"},
        {"total_level_money2", "650"},
        {"level_money2", "500"},
        {"skills2", "7"},
        {"clients2", "12"},
        {"died_clients2", "1"},
        {"bottles_one_client", "2"},
        {"bottles_all_clients", "1"}}},
      {"the last level leads past the end",
       {{"Level", "50"}},
       with({{"level", "50"}}),
       50,
       TLevelOutcome::kFirstCompletion,
       {{"Level", "51"},
        {"money", "650"},
        {"earnings", "650"},
        {"skills", "7"},
        {"total_level_money50", "650"},
        {"level_money50", "500"},
        {"skills50", "7"},
        {"clients50", "12"},
        {"died_clients50", "1"},
        {"bottles_one_client", "2"},
        {"bottles_all_clients", "1"}}},
      {"a better replay pays the difference and keeps the new best",
       {{"Level", "5"},
        {"money", "10"},
        {"earnings", "1000"},
        {"total_level_money2", "400"},
        {"level_money2", "380"},
        {"skills2", "3"}},
       with({{"Replay", "yes"}}),
       5,
       TLevelOutcome::kReplay,
       {{"Level", "5"},
        {"money", "260"},
        {"earnings", "1250"},
        {"total_level_money2", "650"},
        {"level_money2", "500"},
        {"skills2", "3"},
        {"clients2", "12"},
        {"died_clients2", "1"}},
       400,
       650},
      {"a weaker replay changes nothing but tells both totals",
       {{"Level", "5"}, {"money", "10"}, {"total_level_money2", "900"}, {"level_money2", "880"}},
       with({{"Replay", "yes"}}),
       5,
       TLevelOutcome::kReplay,
       {{"Level", "5"}, {"money", "10"}, {"total_level_money2", "900"}, {"level_money2", "880"}},
       900,
       650},
      {"a replay of a level not yet reached is not recorded",
       {{"Level", "2"}},
       with({{"Replay", "yes"}, {"level", "4"}}),
       2,
       TLevelOutcome::kNothing,
       {{"Level", "2"}}},
      {"a lost level records nothing",
       {{"Level", "2"}},
       with({{"level_completed", "no"}}),
       2,
       TLevelOutcome::kNothing,
       {{"Level", "2"}}},
      {"a quit records nothing",
       {{"Level", "2"}},
       {{"force_quit", "yes"}},
       2,
       TLevelOutcome::kForceQuit,
       {{"Level", "2"}}},
      {"damaged result figures count as nothing",
       {{"Level", "1"}},
       with({{"total_level_money", "-70"}, {"level_money", "lots"}, {"skills", "1e30"}}),
       1,
       TLevelOutcome::kFirstCompletion,
       {{"Level", "2"},
        {"money", "0"},
        {"earnings", "0"},
        {"skills", "1000000000"},
        {"total_level_money1", "0"},
        {"level_money1", "0"},
        {"skills1", "1000000000"},
        {"clients1", "12"},
        {"died_clients1", "1"},
        {"bottles_one_client", "2"},
        {"bottles_all_clients", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<IParamCollection> profile = ParamsOf(c.profile);
    Ref<IParamCollection> result = ParamsOf(c.result);
    // The profile is changed in place; the outcome reports what kind of result was recorded.
    const TLevelOutcome outcome = RecordLevelResult(*profile, result.get(), c.current);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(PairsOf(*profile), c.expected);
    // For a replay, "improved" must agree with the totals. The 400 to 650 case pays the 250
    // difference (money 10 to 260, earnings 1000 to 1250). The 900 to 650 case leaves everything
    // untouched.
    if (c.kind == TLevelOutcome::kReplay) {
      EXPECT_EQ(outcome.prevIncome, c.prev);
      EXPECT_EQ(outcome.newIncome, c.next);
      EXPECT_EQ(outcome.improved, c.prev < c.next);
      EXPECT_EQ(outcome.currentLevel, c.current) << "a replay never moves the level";
    }
  }
}

// Clamping raises the level to at least 1 and caps it at 51. It zeroes negative or unreadable
// money and earnings, caps per-level skills at 1000000000 and truncates "2.5" to 2. It leaves keys
// outside the map's counters alone even when they look damaged. It logs a "profile:" line only
// when it changed an existing value; creating "Level" for a new profile is not logged.
TEST(MapProgress, DamagedProfilesAreTakenBackToAPlayableState) {
  struct Case {
    TPairs profile;
    int level;
    TPairs expected;
    bool logged;
  } const cases[] = {
      {{}, 1, {{"Level", "1"}}, false},  // a new player starts at the first level
      {{{"Level", "7"}, {"money", "300"}, {"level_money3", "12"}},
       7,
       {{"Level", "7"}, {"money", "300"}, {"level_money3", "12"}},
       false},
      {{{"level", "9999"}, {"money", "-5"}}, 51, {{"level", "51"}, {"money", "0"}}, true},
      {{{"Level", "-3"}, {"earnings", "lots"}, {"skills4", "2e12"}},
       1,
       {{"Level", "1"}, {"earnings", "0"}, {"skills4", "1000000000"}},
       true},
      {{{"Level", "six"}, {"showing_history", "maybe"}, {"clients_total", "-1"}},
       1,
       {{"Level", "1"}, {"showing_history", "maybe"}, {"clients_total", "-1"}},
       true},  // only the map's own counters are its business
      {{{"Level", "2.5"}}, 2, {{"Level", "2"}}, true},
  };
  for (const Case& c : cases) {
    Ref<IParamCollection> profile = ParamsOf(c.profile);
    SCOPED_TRACE(testing::PrintToString(c.profile));
    TLogCapture log;
    // ClampProgressCounters runs before ReadCurrentLevel, so the level read back is the clamped
    // one.
    ClampProgressCounters(*profile);
    EXPECT_EQ(ReadCurrentLevel(*profile), c.level);
    EXPECT_EQ(PairsOf(*profile), c.expected);
    // Only the presence of the "profile:" marker is checked, not the wording around it.
    EXPECT_EQ(log.Take().find("profile:") != std::string::npos, c.logged);
  }
}

// Thresholds: level 1 at 40 points, level 2 at 100, level 3 with none.
TEST(MapProgress, TheHeroineRisesWhenHerSkillsReachTheNextLevel) {
  Ref<TMirelSkillLevelCollection> table = LoadFromXml<TMirelSkillLevelCollection>(
      R"(<mirel_skill_levels><skilllevel name="0"><param name="skill_points" value="0"/></skilllevel>
      <skilllevel name="1"><param name="skill_points" value="40"/></skilllevel>
      <skilllevel name="2"><param name="skill_points" value="100"/></skilllevel>
      <skilllevel name="3"/></mirel_skill_levels>)");
  struct Case {
    TPairs profile;
    bool raised;
    const char* level;  // "mirel_level" afterwards
  } const cases[] = {
      {{{"skills", "39"}}, false, ""},  // one short of level 1
      {{{"skills", "40"}}, true, "1"},  // reached exactly; one level at a time
      {{{"skills", "500"}, {"mirel_level", "1"}}, true, "2"},
      {{{"skills", "500"}, {"Mirel_Level", "2"}}, false, "2"},  // level 3 names no points
      {{{"skills", "500"}, {"mirel_level", "3"}}, false, "3"},  // the table ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.profile));
    Ref<IParamCollection> profile = ParamsOf(c.profile);
    // 500 points from level 1 rise only to 2, one level per call, even though 500 would also clear
    // later thresholds. A next level without "skill_points" stops the rise. "Mirel_Level" is found
    // despite its case.
    EXPECT_EQ(RaiseSkillLevel(*profile, table.get()), c.raised);
    EXPECT_EQ(profile->GetValue("mirel_level").ToString(), c.level);
  }
  Ref<IParamCollection> profile = ParamsOf({{"skills", "500"}});
  // With a null table the call returns false rather than raising the level.
  EXPECT_FALSE(RaiseSkillLevel(*profile, nullptr)) << "no table, no rise";
}

// ---------------------------------------------------------------------------------------------
// The map screen

// One level button at (left, top) of its salon; level 0 writes none.
std::string LevelButton(int level, int left, int top) {
  // Every button is 40 by 40 and starts with state -1, so any state the tests read back was set by
  // the map. A level of 0 writes no "level" parameter, leaving a button the map cannot tie to a
  // level.
  return "<widget type=\"ButtonControl\" name=\"button_level\" visible=\"yes\" enabled=\"yes\" "
         "width=\"40\" height=\"40\" anchor_left=\"" +
         std::to_string(left) + "\" anchor_top=\"" + std::to_string(top) + "\" extraparams=\"" +
         (level > 0 ? "\\level=" + std::to_string(level) : "") + "\\state=-1\"/>";
}

// Buttons sit at "<salon>/inner/levels", the path the tests use to reach a button by name.
std::string Salon(const char* name, const char* extra, const std::string& buttons) {
  return std::string("<widget type=\"group_widget\" name=\"") + name +
         "\" visible=\"yes\" extraparams=\"" + extra +
         "\"><widgets><widget type=\"group_widget\" name=\"inner\" visible=\"yes\"><widgets>"
         "<widget type=\"group_widget\" name=\"levels\" visible=\"yes\"><widgets>" +
         buttons + "</widgets></widget></widgets></widget></widgets></widget>";
}

// Salon "1" holds levels 1..3 at the bottom of the map, salon "2" levels 4..6 above it; a button
// of level 7 (which the game lacks) and one without a level stand in salon 2 as well.
std::string MapScreen() {
  // Salon 1 sits at (0, 400) and shows with map shift -400. Salon 2 sits at (10, 0) with shift 0.
  // A figure's place is the button's anchor plus its salon's position: level 3 gives (300, 800)
  // and level 4 gives (410, 350).
  const std::string salon1 =
      Salon("salon1",
            "\\level_min=1\\level_max=3\\map_x=0\\map_y=400\\mapshift=-400\\SalonName=1"
            "\\state=-1",
            LevelButton(1, 100, 500) + LevelButton(2, 200, 450) + LevelButton(3, 300, 400));
  const std::string salon2 =
      Salon("salon2",
            "\\level_min=4\\level_max=6\\map_x=10\\map_y=0\\mapshift=0\\SalonName=2"
            "\\state=-1",
            LevelButton(4, 400, 350) + LevelButton(5, 500, 300) + LevelButton(6, 600, 250) +
                LevelButton(7, 700, 200) + LevelButton(0, 700, 100));
  // The background aliases "mapshift" to "anchor_top", so the map shift appears as the
  // background's top (-400 for salon 1). The scroll scenario's speed of 1000 and its limits of
  // -400 to 0 set how far and how fast "button_mapup" can move it.
  return R"(
    <gamescreen type="LumessaGameScreenMap" name="GS_Map"><window width="800" height="600">
     <widgets>
      <widget type="group_widget" name="background" visible="yes" extraparams="\mapshift=0"
              aliases="\mapshift=anchor_top"><widgets>)" +
         salon1 + salon2 + R"(
        <widget type="group_widget" name="personage" visible="yes" extraparams="\map_x=0\map_y=0"/>
        <widget type="group_widget" name="ps_ellipse" visible="no"/>
      </widgets></widget>
      <widget type="text_widget" name="stars" visible="yes"/>
      <widget type="text_widget" name="earnings" visible="yes"/>
      <widget type="group_widget" name="buttons" visible="yes"><widgets>
        <widget type="ButtonControl" name="button_start" visible="yes" enabled="no"/>
      </widgets></widget>
      <widget type="ButtonControl" name="button_mapup" visible="yes" extraparams="\scrollstep=200"/>
      <widget type="ButtonControl" name="button_menu" visible="yes"/>
      <widget type="ButtonControl" name="button_mirel" visible="yes"/>
      <widget type="ButtonControl" name="salon_sign" visible="yes" extraparams="\SalonName=2"/>
      <widget type="group_widget" name="map_scroll_group" visible="yes"><widgets>
        <widget type="LumessaMapScrollScenario" name="scenario_scroll" visible="yes" speed="1000"
                minshift="-400" maxshift="0"/>
      </widgets></widget>
      <widget type="group_widget" name="scenario_group" visible="yes"/>
     </widgets>
     <widgetfactories><widgetfactory name="scenario_leveltransfer"><widgetstring>
       <widget type="LumessaMapLevelTransferScenario" name="transfer" visible="yes"/>
     </widgetstring></widgetfactory></widgetfactories>
    </window></gamescreen>)";
}

// The salon game with the map, six levels (4 and 6 return to the map first) and every screen
// the map opens as a recording screen over it.
std::string GameWithMap() {
  // Only six levels are declared, although the tests reach levels 50 and 51.
  std::string game = SalonGame(LadyType(), TwoServices());
  std::string levels;
  for (int level = 1; level <= 6; ++level)
    levels += "<level level=\"" + std::to_string(level) + "\"><properties>" +
              Param("filename", "data\\levels\\" + std::to_string(level) + ".xml") +
              "</properties></level>";
  // The whole body of "<levels>" is replaced, so only levels 1 to 6 exist in the game.
  game.replace(game.find("<levels>") + 8, game.find("</levels>") - game.find("<levels>") - 8,
               levels);
  std::string screens =
      "<gamescreen type=\"test_recording_screen\" name=\"M\"><window/></gamescreen>";
  // Each screen the map opens is a recording screen, so the tests can see which screen is on top
  // and read what it was opened with.
  for (const char* name :
       {"GS_Game", "GS_Replay", "GS_ReplayUpdate", "GS_Map_NewSalon", "GS_Map_HintReplay",
        "GS_SelectLevel", "GS_Mirel", "GS_History", "GS_FinalHistory"})
    screens += std::string("<gamescreen type=\"test_recording_screen\" name=\"") + name +
               "\"><window/></gamescreen>";
  game.replace(game.find("<gamescreens>") + 13, 0, screens + MapScreen());
  game.replace(game.find("<game type=\"Game\""), 17, "<game type=\"Game\" maings=\"M\"");
  return game;
}

// Each test has levels 1 to 6 on disk, a current profile "Ann" whose story counts as already
// shown, and a file engine whose saved profile can be read back.
class MapScreenTest : public SimulationFixture {
 protected:
  void SetUp() override {
    // Expert money is 100 times the level, the bar a level's money must reach for state 3. Levels
    // 1 to 3 belong to salon 1, the rest to salon 2.
    SimulationFixture::SetUp();
    // Expert money 100 * level; levels 4 and 6 show the map before they start.
    for (int level = 1; level <= 6; ++level)
      WriteFile(folder_ / "data" / "levels" / (std::to_string(level) + ".xml"),
                "<level><properties>" + Param("SalonName", level <= 3 ? "1" : "2") +
                    Param("expert_money", std::to_string(100 * level)) +
                    (level == 4 || level == 6 ? Param("show_map", "1") : "") +
                    "</properties></level>");
    // Profiles are saved and read back through the engine's own file service.
    files_ = MakeRef<TFileEngine>(folder_ / "files");
    // The fixture's engine is replaced by the file engine before the game attaches it. Profile
    // saves therefore land under "files", where Saved() reads them.
    engine_ = files_;
    SetApplicationFolder(folder_.string());
    game_ = LoadGame(GameWithMap());
    ASSERT_TRUE(game_);
    game_->AttachEngine(engine_.get());
    profiles_ = GamePart<IUserProfileCollection>(game_, kProfilesPart);
    profiles_->GetOrCreate("Ann");
    profiles_->SetCurrentByName("Ann");
    // Marking the story as shown keeps the history screen from opening over the map in every test
    // but the one that deletes this key.
    Profile()->SetValue("showing_history", TVariant("yes"));
    ASSERT_TRUE(game_->ShowScreen("M", {}));
    SetMacro("thousand_separator", ",");
  }
  Ref<IParamCollection> Profile() const { return profiles_->GetCurrent()->GetParams(); }
  // Opens the map for the current profile.
  Ref<TLumessaGameScreenMap> OpenMap() {
    // One step after showing lets the map finish opening, including any screen it opens over
    // itself.
    EXPECT_TRUE(game_->ShowScreen("GS_Map", {}));
    Step();
    return Query<TLumessaGameScreenMap>(game_->GetScreens()->Get("GS_Map"));
  }
  void Step(int dt = 10) {
    game_->Update(dt);
    game_->PrepareFrame();
  }
  std::string Top() const {
    Ref<IGameScreenSlave> top = game_->TopScreen();
    return top ? top->GetName() : "";
  }
  // The parameter of the screen's opening.
  std::string OpenedWith(const char* screen, const char* key) const {
    Ref<TGameScreen> s = Query<TGameScreen>(game_->GetScreens()->Get(screen));
    return s && s->Params() ? s->Params()->GetValue(key).ToString() : "<none>";
  }
  // The top screen closes with that result.
  void Close(const TPairs& result) { game_->CloseScreen(game_->TopScreen(), ParamsOf(result)); }
  // The level screen closes with the current level won with that money and skills.
  void Win(int level, int money, int skills = 1, bool replay = false) {
    // Guards against closing some other screen with a level result when the level screen is not on
    // top.
    ASSERT_EQ(Top(), "GS_Game");
    // The total equals the level money here, so the replay figures in the tests follow from
    // "money" alone.
    Close({{"level_completed", "yes"},
           {"Replay", replay ? "yes" : "no"},
           {"level", std::to_string(level)},
           {"level_money", std::to_string(money)},
           {"total_level_money", std::to_string(money)},
           {"skills", std::to_string(skills)}});
  }
  // The profile as the file on disk has it.
  Ref<IParamCollection> Saved() {
    // A fresh collection loaded from the engine shows what was written to disk, not the in-memory
    // profile. An unknown player yields an empty collection.
    Ref<TUserProfileCollection> saved = NewObject<TUserProfileCollection>();
    EXPECT_TRUE(saved->Load(engine_.get()));
    Ref<IUserProfile> ann = saved->GetByKey("Ann");
    return ann ? ann->GetParams() : NewObject<TParamCollection>();
  }
  std::vector<int> ButtonStates(const TLumessaGameScreenMap& map) {
    std::vector<int> states;
    for (int level = 1; level <= 7; ++level)
      states.push_back(int(map.GetLevelButton(level)->GetProperty("state").ToInt(-9)));
    return states;
  }

  Ref<TFileEngine> files_;
  Ref<IUserProfileCollection> profiles_;
};

// The states are 3 for expert money reached, 2 for completed below it, 1 for current and 0 for
// locked. Level 1 has 100 against an expert bar of 100 and gets 3. Level 2 has 199 against 200 and
// gets 2. Mixed-case keys ("level", "LEVEL_MONEY2") are read as well.
TEST_F(MapScreenTest, ButtonsAndSalonsShowTheProfilesProgress) {
  // Level 1 above its expert money (100), level 2 below it (200), level 3 current.
  Profile()->SetValue("level", TVariant("3"));
  Profile()->SetValue("level_money1", TVariant(int64_t(100)));
  Profile()->SetValue("LEVEL_MONEY2", TVariant(int64_t(199)));
  Profile()->SetValue("skills", TVariant(int64_t(1234)));
  Profile()->SetValue("earnings", TVariant(int64_t(56789)));
  Ref<TLumessaGameScreenMap> map = OpenMap();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->GetCurrentLevel(), 3);
  EXPECT_EQ(ButtonStates(*map), (std::vector<int>{3, 2, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(map->GetLevelButton(4)->GetEnabled()) << "a locked level takes no clicks";
  EXPECT_EQ(map->FindWidget("stars")->GetProperty("text_utf8").ToString(), "1,234");
  EXPECT_EQ(map->FindWidget("earnings")->GetProperty("text_utf8").ToString(), "56,789");
  EXPECT_TRUE(map->FindWidget("buttons/button_start")->GetEnabled());
  // The figure stands at level 3's button: its salon at (0, 400), the button at (300, 400).
  Ref<IWidget> figure = map->GetPersonage();
  EXPECT_EQ(figure->GetProperty("map_x").ToInt(), 300);
  EXPECT_EQ(figure->GetProperty("map_y").ToInt(), 800);
  EXPECT_EQ(map->GetMapShift(), -400) << "the map shows the current level's salon";
  EXPECT_EQ(map->FindWidget("background")->GetAnchorTop(), -400);
  EXPECT_TRUE(map->FindWidget("background/ps_ellipse")->GetVisible());
  EXPECT_EQ(map->Salons().size(), 2u);
  EXPECT_EQ(map->Salons()[0]->GetProperty("state").ToInt(), 0) << "level 3 is still open";

  // All of salon 1 done, and a level button the game has no level for stays locked.
  game_->CloseScreen(map, {});
  Profile()->SetValue("Level", TVariant("8"));
  map = OpenMap();
  EXPECT_EQ(map->Salons()[0]->GetProperty("state").ToInt(), 1);
  EXPECT_EQ(map->Salons()[1]->GetProperty("state").ToInt(), 1);
  EXPECT_EQ(ButtonStates(*map), (std::vector<int>{3, 2, 2, 2, 2, 2, 0}));
  EXPECT_EQ(map->GetPersonage()->GetProperty("map_x").ToInt(), 280) << "no button of level 8";
  EXPECT_EQ(map->GetPersonage()->GetProperty("map_y").ToInt(), 310);
}

TEST_F(MapScreenTest, ANewPlayerStartsAtTheFirstLevelAndTheStoryOpensOnce) {
  // Without "showing_history" the map treats the player as new: it opens the story, writes "Level"
  // as 1 and saves both keys.
  Profile()->Delete("showing_history");
  Ref<TLumessaGameScreenMap> map = OpenMap();
  EXPECT_EQ(map->GetCurrentLevel(), 1);
  EXPECT_EQ(Top(), "GS_History");
  EXPECT_EQ(Saved()->GetValue("Level").ToString(), "1") << "written and saved";
  EXPECT_EQ(Saved()->GetValue("showing_history").ToString(), "yes");
  Close({});
  game_->CloseScreen(map, {});
  // The saved flag keeps the story from opening a second time.
  OpenMap();
  EXPECT_EQ(Top(), "GS_Map") << "the story comes only once";
}

TEST_F(MapScreenTest, ClicksStartReplayScrollAndLeave) {
  Profile()->SetValue("Level", TVariant("3"));
  Ref<TLumessaGameScreenMap> map = OpenMap();
  auto click = [&](const Ref<IWidget>& w) { map->HandleEvent(w, 1, {}); };

  // Clicking a locked button, whether found by level or by path, leaves the map on top.
  click(map->GetLevelButton(4));
  EXPECT_EQ(Top(), "GS_Map") << "a locked level does nothing";
  click(map->FindWidget("background/salon2/inner/levels/button_level"));  // level 4 again
  EXPECT_EQ(Top(), "GS_Map");

  // A completed level opens the replay summary first. Only a "button_replay" result goes on to the
  // level, opened with "Replay" yes.
  click(map->GetLevelButton(1));
  ASSERT_EQ(Top(), "GS_Replay");
  EXPECT_EQ(OpenedWith("GS_Replay", "level"), "1");
  Close({{"Button", "button_close"}, {"Level", "1"}});
  EXPECT_EQ(Top(), "GS_Map") << "only the replay button plays";
  click(map->GetLevelButton(1));
  Close({{"Button", "button_replay"}, {"Level", "1"}});
  ASSERT_EQ(Top(), "GS_Game");
  EXPECT_EQ(OpenedWith("GS_Game", "Level"), "1");
  EXPECT_EQ(OpenedWith("GS_Game", "Replay"), "yes");
  Close({{"level_completed", "no"}});

  // The start button plays the current level, with "Replay" no.
  click(map->FindWidget("buttons/button_start"));
  ASSERT_EQ(Top(), "GS_Game");
  EXPECT_EQ(OpenedWith("GS_Game", "Level"), "3");
  EXPECT_EQ(OpenedWith("GS_Game", "Replay"), "no");
  Close({});

  // The sign opens the new-salon screen with its own "SalonName" from its extraparams.
  click(map->FindWidget("salon_sign"));
  ASSERT_EQ(Top(), "GS_Map_NewSalon");
  EXPECT_EQ(OpenedWith("GS_Map_NewSalon", "SalonName"), "2");
  Close({});

  // One click scrolls by the scroll step of 200. At 1000 pixels a second that takes 200 ms, or 20
  // steps.
  click(map->FindWidget("button_mapup"));
  EXPECT_TRUE(map->IsScrolling());
  for (int i = 0; i < 30 && map->IsScrolling(); ++i) Step();
  EXPECT_FALSE(map->IsScrolling());
  EXPECT_EQ(map->GetMapShift(), -200) << "200 up, at 1000 pixels a second";
  // Two more steps of 200 from -200 would pass the top; the shift stops at the scenario's maximum
  // of 0.
  click(map->FindWidget("button_mapup"));
  click(map->FindWidget("button_mapup"));
  for (int i = 0; i < 50; ++i) Step();
  EXPECT_EQ(map->GetMapShift(), 0) << "never past the top";

  // The menu button closes the map itself.
  click(map->FindWidget("button_menu"));
  EXPECT_FALSE(game_->IsOpen("GS_Map"));
}

TEST_F(MapScreenTest, AfterAFirstCompletionTheNextLevelFollowsOrTheMapShowsTheWay) {
  // Money 10 plus the 150 won gives the saved 160. "earnings" starts absent, so it shows just 150.
  Profile()->SetValue("Level", TVariant("2"));
  Profile()->SetValue("money", TVariant("10"));
  Ref<TLumessaGameScreenMap> map = OpenMap();
  map->HandleEvent(map->FindWidget("buttons/button_start"), 1, {});

  // Level 3 does not ask for the map: it starts at once.
  Win(2, 150);
  ASSERT_EQ(Top(), "GS_Game");
  EXPECT_EQ(OpenedWith("GS_Game", "Level"), "3");
  EXPECT_EQ(OpenedWith("GS_Game", "Replay"), "no");
  EXPECT_EQ(Saved()->GetValue("Level").ToString(), "3");
  EXPECT_EQ(Saved()->GetValue("money").ToString(), "160");
  EXPECT_EQ(map->FindWidget("earnings")->GetProperty("text_utf8").ToString(), "150");

  // Level 4 does: the figure walks on, the map scrolls up to salon 2, which is new.
  Win(3, 500);
  EXPECT_EQ(Top(), "GS_Map");
  EXPECT_EQ(map->GetCurrentLevel(), 4);
  ASSERT_EQ(map->RunningScenarios(), std::vector<std::string>{"transfer"});
  Step();
  // Level 3's 500 is over its expert 300, giving 3. Level 1, never played here, is 2. Level 4 is
  // current.
  EXPECT_EQ(ButtonStates(*map), (std::vector<int>{2, 2, 3, 1, 0, 0, 0}));
  EXPECT_EQ(map->GetPersonage()->GetProperty("map_x").ToInt(), 410) << "salon 2 at x 10";
  EXPECT_EQ(map->GetPersonage()->GetProperty("map_y").ToInt(), 350);
  EXPECT_TRUE(map->IsScrolling());
  // The loop ends as soon as another screen takes the top. That is the new-salon notice once the
  // scroll reaches shift 0.
  for (int i = 0; i < 60 && Top() == "GS_Map"; ++i) Step();
  EXPECT_EQ(map->GetMapShift(), 0);
  ASSERT_EQ(Top(), "GS_Map_NewSalon");
  EXPECT_EQ(OpenedWith("GS_Map_NewSalon", "SalonName"), "2");
  EXPECT_EQ(OpenedWith("GS_Map_NewSalon", "newsalon"), "yes");
  Close({});
  Step();
  EXPECT_TRUE(map->RunningScenarios().empty()) << "a finished scenario is dropped";

  // Level 5 straight on; level 6 shows the map with the replay hint.
  map->HandleEvent(map->FindWidget("buttons/button_start"), 1, {});
  Win(4, 500);
  Win(5, 500);
  EXPECT_EQ(Top(), "GS_Map_HintReplay");
  EXPECT_EQ(map->RunningScenarios(), std::vector<std::string>{"transfer"});
  Close({});
  for (int i = 0; i < 5; ++i) Step();
  // Levels 5 and 6 share salon 2, so no new-salon screen follows. The figure ends at 600 + 10 =
  // 610.
  EXPECT_EQ(Top(), "GS_Map") << "same salon: nothing new to show";
  EXPECT_EQ(map->GetPersonage()->GetProperty("map_x").ToInt(), 610);

  // Past the last level the game has, the map stays.
  map->HandleEvent(map->FindWidget("buttons/button_start"), 1, {});
  Win(6, 500);
  EXPECT_EQ(Top(), "GS_Map");
  EXPECT_EQ(map->GetCurrentLevel(), 7);
  EXPECT_EQ(Saved()->GetValue("Level").ToString(), "7");
}

TEST_F(MapScreenTest, ReplaysKeepTheBestAndShowBothIncomes) {
  // A total of 400 and a level money of 50 (under the expert 100) make level 1 state 2.
  Profile()->SetValue("Level", TVariant("3"));
  Profile()->SetValue("total_level_money1", TVariant("400"));
  Profile()->SetValue("level_money1", TVariant("50"));
  Ref<TLumessaGameScreenMap> map = OpenMap();
  EXPECT_EQ(map->GetLevelButton(1)->GetProperty("state").ToInt(), 2);
  map->HandleEvent(map->GetLevelButton(1), 1, {});
  Close({{"Button", "button_replay"}, {"Level", "1"}});

  // A replay worth 300 opens the income update with both totals but leaves the saved best at 400.
  Win(1, 300, 1, true);
  ASSERT_EQ(Top(), "GS_ReplayUpdate");
  EXPECT_EQ(OpenedWith("GS_ReplayUpdate", "prev_income"), "400");
  EXPECT_EQ(OpenedWith("GS_ReplayUpdate", "new_income"), "300");
  EXPECT_EQ(Saved()->GetValue("total_level_money1").ToString(), "400");
  Close({});

  map->HandleEvent(map->GetLevelButton(1), 1, {});
  Close({{"Button", "button_replay"}, {"Level", "1"}});
  // 450 beats 400: the best becomes 450 and money rises by the 50 difference from nothing. The
  // level stays 3, and level 1 becomes state 3 because its recorded money now clears its expert
  // bar of 100.
  Win(1, 450, 1, true);
  EXPECT_EQ(OpenedWith("GS_ReplayUpdate", "new_income"), "450");
  EXPECT_EQ(Saved()->GetValue("total_level_money1").ToString(), "450");
  EXPECT_EQ(Saved()->GetValue("money").ToString(), "50");
  EXPECT_EQ(Saved()->GetValue("Level").ToString(), "3");
  EXPECT_EQ(map->GetLevelButton(1)->GetProperty("state").ToInt(), 3) << "now an expert's level";
}

TEST_F(MapScreenTest, ANewSkillLevelIsShownBeforeTheNextLevelStarts) {
  // One threshold: 10 skill points for level 1.
  Ref<TMirelSkillLevelCollection> table = LoadFromXml<TMirelSkillLevelCollection>(
      R"(<mirel_skill_levels><skilllevel name="1"><param name="skill_points" value="10"/>
      </skilllevel></mirel_skill_levels>)");
  game_->SetPart(kSkillLevelsPart, table);
  Profile()->SetValue("skills", TVariant("5"));
  Ref<TLumessaGameScreenMap> map = OpenMap();
  map->HandleEvent(map->FindWidget("buttons/button_start"), 1, {});

  // Starting from 5, level 1 adds 4 for 9, below 10, so level 2 starts at once. Level 2 adds 1 for
  // exactly 10, so the heroine's screen opens first with "mirel_need_to_upgrade" yes.
  Win(1, 100, 4);  // 9 points: not yet
  ASSERT_EQ(Top(), "GS_Game");
  EXPECT_EQ(OpenedWith("GS_Game", "Level"), "2");
  Win(2, 100, 1);  // 10 points
  ASSERT_EQ(Top(), "GS_Mirel");
  EXPECT_EQ(OpenedWith("GS_Mirel", "mirel_need_to_upgrade"), "yes");
  EXPECT_EQ(Saved()->GetValue("mirel_level").ToString(), "1");
  // The next level is held back until the heroine's screen closes; only then does level 3 open.
  EXPECT_FALSE(game_->IsOpen("GS_Game")) << "the next level waits for the heroine's screen";
  Close({});
  ASSERT_EQ(Top(), "GS_Game");
  EXPECT_EQ(OpenedWith("GS_Game", "Level"), "3");
  Close({});

  // Opened by the player, the heroine's screen only shows her.
  map->HandleEvent(map->FindWidget("button_mirel"), 1, {});
  ASSERT_EQ(Top(), "GS_Mirel");
  EXPECT_EQ(OpenedWith("GS_Mirel", "mirel_need_to_upgrade"), "no");
  Close({});
  EXPECT_EQ(Top(), "GS_Map") << "closing it starts nothing";
}

TEST_F(MapScreenTest, TheLastLevelEndsWithTheFinalStoryOnceAndThenTheSelection) {
  Profile()->SetValue("Level", TVariant("50"));
  Ref<TLumessaGameScreenMap> map = OpenMap();
  // The level screen is shown directly with level 50, since the game declares no level buttons
  // that far.
  ASSERT_TRUE(game_->ShowScreen("GS_Game", ParamsOf({{"Level", "50"}})));
  // Winning level 50 moves the saved level to 51, sets "show_final_history" and opens the final
  // story. After it closes, the figure's ellipse is hidden.
  Win(50, 900);
  EXPECT_EQ(Top(), "GS_FinalHistory");
  EXPECT_EQ(Saved()->GetValue("Level").ToString(), "51");
  EXPECT_EQ(Saved()->GetValue("show_final_history").ToString(), "yes");
  Close({});
  EXPECT_FALSE(map->FindWidget("background/ps_ellipse")->GetVisible());

  // At level 51 the start button opens the level selection instead of a level. A "button_replay"
  // result from it plays the named level as a replay.
  map->HandleEvent(map->FindWidget("buttons/button_start"), 1, {});
  ASSERT_EQ(Top(), "GS_SelectLevel");
  Close({{"Button", "button_replay"}, {"Level", "2"}});
  ASSERT_EQ(Top(), "GS_Game");
  EXPECT_EQ(OpenedWith("GS_Game", "Replay"), "yes");
  Win(2, 10, 1, true);
  // Closes whatever screen the replay left on top, returning to the map.
  Close({});
  map->HandleEvent(map->FindWidget("buttons/button_start"), 1, {});
  // "button_level51" names a level that does not exist, so nothing opens. "button_level4" takes
  // its level from the button name.
  Close({{"Button", "button_level51"}});
  EXPECT_EQ(Top(), "GS_Map") << "there is no level 51 to play";
  map->HandleEvent(map->FindWidget("buttons/button_start"), 1, {});
  Close({{"Button", "button_level4"}});
  ASSERT_EQ(Top(), "GS_Game") << "a plain button of the selection names its level";
  EXPECT_EQ(OpenedWith("GS_Game", "Level"), "4");
  Close({});

  // A quit from the level goes back past the map.
  map->HandleEvent(map->FindWidget("buttons/button_start"), 1, {});
  Close({{"Button", "button_replay"}, {"Level", "3"}});
  Close({{"force_quit", "yes"}});
  EXPECT_FALSE(game_->IsOpen("GS_Map"));
  EXPECT_EQ(Saved()->GetValue("show_final_history").ToString(), "yes");
}

TEST_F(MapScreenTest, AnAbsurdProfileOpensAPlayableMapAndSaysSo) {
  Profile()->SetValue("Level", TVariant("9999"));
  Profile()->SetValue("money", TVariant("-5"));
  Profile()->SetValue("earnings", TVariant("a lot"));
  TLogCapture log;
  Ref<TLumessaGameScreenMap> map = OpenMap();
  const std::string said = log.Take();
  // The log quotes each damaged key and its old value.
  EXPECT_NE(said.find("\"Level\" \"9999\""), std::string::npos) << said;
  EXPECT_NE(said.find("\"money\" \"-5\""), std::string::npos) << said;
  EXPECT_EQ(map->GetCurrentLevel(), 51);
  EXPECT_EQ(Saved()->GetValue("Level").ToString(), "51");
  EXPECT_EQ(Saved()->GetValue("money").ToString(), "0");
  EXPECT_EQ(map->FindWidget("earnings")->GetProperty("text_utf8").ToString(), "0");
  // The clamped level 51 marks levels 1 to 6 as done. Level 7, which the game lacks, stays locked.
  EXPECT_EQ(ButtonStates(*map), (std::vector<int>{2, 2, 2, 2, 2, 2, 0}));
  // Index 4 among salon 2's buttons is the one written with level 0.
  const Ref<IWidget> unnamed =
      map->FindWidget("background/salon2/inner/levels")->GetChildren()->GetByIndex(4);
  EXPECT_EQ(unnamed->GetProperty("state").ToInt(-9), 0) << "a button without a level is locked";
}

}  // namespace
}  // namespace lumessa::test
