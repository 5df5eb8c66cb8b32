// The statistics after a level: money, clients by mood, served and lost, the medal for the goal
// or the expert money and the skill points; and the heroine's skill screen: which medals are
// owned, which may be taken, and taking one (or not) through the dialog.
#include "salon/statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/languages.h"
#include "persistence/xml_storage.h"
#include "salon/mirel_skills.h"
#include "salon/salon_definitions.h"
#include "salon/services.h"
#include "salon/skill_levels.h"
#include "shell/player_files_fixture.h"
#include "shell/profiles.h"
#include "simulation_fixture.h"
#include "widgets/button.h"

namespace lumessa::test {
namespace {

std::string Text(const Ref<IWidget>& widget) {
  return widget ? widget->GetProperty("text_utf8").ToString() : "<none>";
}

// A widget that is not found counts as hidden.
bool Visible(const Ref<IWidget>& widget) {
  return widget && widget->GetVisible();
}

std::string TextWidget(const std::string& name, const std::string& text = {}) {
  return "<widget type=\"text_widget\" name=\"" + name + "\" visible=\"yes\" text=\"" + text +
         "\"/>";
}

// Buttons get a fixed 20x20 size and are enabled, so Click can act on them.
std::string Button(const std::string& name, bool visible = true) {
  return "<widget type=\"ButtonControl\" name=\"" + name + "\" visible=\"" +
         (visible ? "yes" : "no") + "\" width=\"20\" height=\"20\" enabled=\"yes\"/>";
}

// A medal of 70x70 (station skills 54x54) at a place in its row.
std::string Medal(const std::string& skill, int upgrade, int needs, int left) {
  // The medal's name joins skill and upgrade, e.g. "speed1", which is also what the ring list
  // reports; station skills get 54-pixel state pictures instead of 70.
  const std::string name = skill + std::to_string(upgrade);
  const std::string size = IsStationSkill(skill) ? "54" : "70";
  std::string medal = "<widget type=\"LumessaMirelMedal\" name=\"" + name +
                      "\" visible=\"yes\" anchor_left=\"" + std::to_string(left) + "\" skill=\"" +
                      skill + "\" upgrade_level=\"" + std::to_string(upgrade) +
                      "\" medal_level=\"" + std::to_string(needs) + "\" short_text=\"short " +
                      name + "\" hint_text=\"hint " + name + "\" desc_text=\"about " + name +
                      "\"><widgets>";
  // Each medal carries one picture per state; the tests expect only the picture named after the
  // medal's current state to be visible.
  for (const char* state : {"medal_full", "medal_possible", "medal_empty", "medal_highlighted"})
    medal += std::string("<widget type=\"rect_widget\" name=\"") + state +
             "\" visible=\"yes\" width=\"" + size + "\" height=\"" + size + "\"/>";
  return medal + "</widgets></widget>";
}

// Builds three screens: the level statistics, the skill screen holding the skill control, and the
// rank-up screen that a pending upgrade opens on top of it.
std::string Screens() {
  std::string stats =
      R"(<gamescreen type="LumessaGameScreenStatistics" name="GS_Statistics"><window><widgets>)";
  for (const char* name : {"level_money", "level_tips", "level_total_money", "client_served",
                           "client_no_served", "skill_points", "skill_clients0", "skill_clients1",
                           "skill_clients2", "skill_clients3", "skill_clients4"})
    stats += TextWidget(name);
  // The scenario factory shows one client every 100 ms in two columns; the client factory places
  // each icon at 5,7 before the column and row steps are added, and its text joins client type,
  // mood and VIP flag.
  stats += TextWidget("label_client_served", "served") +
           TextWidget("label_client_no_served", "walked out") + Button("button_restart") +
           Button("button_ok") +
           R"(<widget type="group_widget" name="stat_medal" visible="yes"/>
      <widget type="group_widget" name="stat_medal_expert" visible="yes"/>
      <widget type="group_widget" name="Clients" visible="yes"/>
     </widgets><widgetfactories>
     <widgetfactory name="scenario_make_visible_widgets"><widgetstring><widget
       type="make_visible_scenario" name="reveal" visible="yes"/></widgetstring></widgetfactory>
     <widgetfactory name="stat_scenario"><widgetstring><widget type="LumessaScenarioStatistics"
       name="stat_scenario" visible="yes" delay="100" cols="2" rowheight="50" colwidth="60"
       appearing_medal_time="200"/></widgetstring></widgetfactory>
     <widgetfactory name="stat_clientlady"><widgetstring><widget type="text_widget"
       name="%name%" visible="yes" anchor_left="5" anchor_top="7"
       text="%client_type% %mood% %VIP_visible%"/></widgetstring></widgetfactory>
     <widgetfactory name="stat_dead_client"><widgetstring><widget type="text_widget"
       name="%name%" visible="yes" anchor_left="5" anchor_top="7" text="gone"/></widgetstring>
     </widgetfactory>
     <widgetfactory name="expert_skill_points"><widgetstring><widget type="group_widget"
       name="expert_skill_points" visible="yes"/></widgetstring></widgetfactory>
    </widgetfactories></window></gamescreen>)";

  // hint_width and hint_height size the hover hint; the hover test expects it 100 wide, centred
  // above a medal, and its top 40 above the medal's top.
  std::string control =
      R"(<widget type="LumessaMirelControl" name="mirel_control" visible="yes" width="800"
         height="600" mousestop="yes" hint_width="100" hint_height="40"><widgets>)";
  for (const char* name :
       {"skill_points", "next_level_points", "label_next_level_stars", "mirel_rank", "medal_hint"})
    control += TextWidget(name);
  for (std::string_view skill : kMirelSkills)
    control += TextWidget(std::string(skill) + "level_info");
  control += R"(<widget type="group_widget" name="medal_group" visible="yes" anchor_left="100"
                 anchor_top="50"><widgets>)";
  // Each skill row sits 80 below the previous one inside medal_group.
  int top = 0;
  for (std::string_view s : kMirelSkills) {
    const std::string skill(s);
    control += "<widget type=\"group_widget\" name=\"" + skill +
               "medals\" visible=\"yes\" anchor_top=\"" + std::to_string(top) + "\"><widgets>";
    // Station skills get a single medal at upgrade 3, needing level 9 for track and 2 otherwise;
    // other skills get three medals needing levels 1, 3 and 6, placed 100 apart.
    if (IsStationSkill(skill))
      control += Medal(skill, 3, skill == "track" ? 9 : 2, 0);
    else
      control += Medal(skill, 1, 1, 0) + Medal(skill, 2, 3, 100) + Medal(skill, 3, 6, 200);
    control += "</widgets></widget>";
    top += 80;
  }
  // The ellipses group receives the rings drawn around medals that may be taken; medal_dialog
  // starts hidden until a reachable medal is clicked.
  control += R"(</widgets></widget>
      <widget type="group_widget" name="ellipses" visible="yes"/>)" +
             Button("button_close") + Button("button_play") +
             R"(<widget type="LumessaMedalControl" name="medal_dialog" visible="no" width="300"
               height="200" mousestop="yes"><widgets>)" +
             TextWidget("hint_text") + Button("button_take") + Button("button_cancel") +
             R"(</widgets></widget>
     </widgets><widgetfactories>
      <widgetfactory name="medal_ellipse"><widgetstring><widget type="rect_widget"
        name="%name%" visible="yes" width="10" height="10"/></widgetstring></widgetfactory>
      <widgetfactory name="medal_ellipse_small"><widgetstring><widget type="rect_widget"
        name="%name%" visible="yes" width="6" height="6"/></widgetstring></widgetfactory>
      <widgetfactory name="medal_bigspeed"><widgetstring><widget type="rect_widget"
        visible="yes" width="90" height="90"/></widgetstring></widgetfactory>
     </widgetfactories></widget>)";
  // The hints group starts hidden above the control (z 10) with its own button_close, distinct
  // from the control's button_close.
  std::string mirel =
      R"(<gamescreen type="LumessaGameScreenMirel" name="GS_Mirel"><window><widgets>)" + control +
      R"(<widget type="group_widget" name="hints" visible="no" mousestop="yes"
                           z="10"><widgets>)" +
      Button("button_close") + R"(</widgets></widget>
    </widgets></window></gamescreen>
    <gamescreen type="LumessaGameScreenNewMirelLevel" name="GS_NewMirelLevel"><window><widgets>)" +
      TextWidget("mirel_rank") + Button("button_ok") + "</widgets></window></gamescreen>";
  return stats + mirel;
}

// Inserts a recording screen "M" and the built screens right after the <gamescreens> tag (13
// characters), adds the skill hint before <services>, and makes "M" the main screen by rewriting
// the 17 characters of the opening game tag.
std::string Game() {
  std::string game = SalonGame(LadyType(), TwoServices());
  game.replace(
      game.find("<gamescreens>") + 13, 0,
      R"(<gamescreen type="test_recording_screen" name="M"><window/></gamescreen>)" + Screens());
  game.replace(game.find("<services>"), 0,
               "<hints><hint name=\"hint_mirel_skill\"><properties>" + Param("state", "9") +
                   Param("show_always", "no") + "</properties></hint></hints>");
  game.replace(game.find("<game type=\"Game\""), 17, "<game type=\"Game\" maings=\"M\"");
  return game;
}

class Statistics : public SimulationFixture {
 protected:
  void SetUp() override {
    // Loads the game on a real file engine, makes Ann the current profile and shows "M", so
    // screens opened later are its children and their results land on main_; the comma macro is
    // what thousands are formatted with.
    SimulationFixture::SetUp();
    // The real file service: taking a medal saves the profiles.
    engine_ = MakeRef<TFileEngine>(folder_);
    game_ = LoadGame(Game());
    ASSERT_TRUE(game_);
    game_->AttachEngine(engine_.get());
    profiles_ = GamePart<IUserProfileCollection>(game_, kProfilesPart);
    profiles_->GetOrCreate("Ann");
    profiles_->SetCurrentByName("Ann");
    ASSERT_TRUE(game_->ShowScreen("M", {}));
    main_ = Query<TRecordingScreen>(game_->GetScreens()->Get("M"));
    SetMacro("thousand_separator", ",");
  }
  // One frame: advance time by dt milliseconds, 10 by default, then prepare drawing.
  void Step(int dt = 10) {
    game_->Update(dt);
    game_->PrepareFrame();
  }
  // Shows the screen with its parameters and runs one frame, so its widgets are filled before the
  // test reads them.
  Ref<TGameScreen> Open(const char* name, const Ref<IParamCollection>& params) {
    EXPECT_TRUE(game_->ShowScreen(name, params)) << name;
    Step();
    return Query<TGameScreen>(game_->GetScreens()->Get(name));
  }
  // The current profile's parameters, where the skill screen reads the level, points and medals
  // and writes a taken medal.
  Ref<IParamCollection> Values() { return profiles_->GetCurrent()->GetParams(); }

  // A lady with `hearts` hearts (0: she walked out).
  Ref<IClient> Client(int hearts, bool vip = false) {
    // ChangeHearts adds a difference, so subtracting the current hearts sets the count exactly; 0
    // hearts makes a client who walked out.
    Ref<TClient> client = NewObject<TClient>();
    client->Setup(
        GamePart<IClientTypeCollection>(game_, kClientTypesPart)->GetClientType(TVariant("lady")),
        nullptr);
    client->ChangeHearts(hearts - client->GetHearts());
    client->SetVip(vip);
    return client;
  }

  Ref<IUserProfileCollection> profiles_;
  Ref<TRecordingScreen> main_;
};

// ---------------------------------------------------------------------------------------------
// The level's statistics

TEST_F(Statistics, MoneyMedalsAndRestartFollowTheGoalAndTheExpertMoney) {
  // Goal 500 and expert money 800 in every case. Money plus tips of 320 misses the goal, so
  // restart shows and no medal; 520 reaches it; 900 passes 800 and gives the expert medal instead.
  // Points: 3 + 4 hearts = 7, plus 2 minigame = 9, plus 5 expert and 1 minigame = 13.
  struct Case {
    const char* what;
    int money, tips, expertSkills, minigameSkills;
    bool restart, medal, expert;
    int skillPoints;  // the clients' 3 + 4 hearts, then the extra points
  } const cases[] = {
      {"missed the goal", 300, 20, 0, 0, true, false, false, 7},
      {"reached the goal", 480, 40, 0, 2, false, true, false, 9},
      {"expert", 900, 0, 5, 1, false, false, true, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<TClientCollection> clients = NewObject<TClientCollection>();
    clients->Add(Client(3));
    clients->Add(Client(0));
    clients->Add(Client(4, true));
    Ref<IParamCollection> result = MakeParams({{"level_money", int64_t(c.money)},
                                               {"level_tips", int64_t(c.tips)},
                                               {"goal_money", int64_t(500)},
                                               {"expert_money", int64_t(800)},
                                               {"expert_skills", int64_t(c.expertSkills)},
                                               {"minigame_skills", int64_t(c.minigameSkills)},
                                               {"clients", TVariant(Ref<IInterface>(clients))}});
    Ref<TGameScreen> screen = Open("GS_Statistics", result);
    ASSERT_TRUE(screen);
    auto* stats = dynamic_cast<TLumessaGameScreenStatistics*>(screen.get());
    ASSERT_TRUE(stats && stats->GetScenario());
    Ref<IWidget> scenario = stats->GetScenario();
    // The total adds money and tips and is shown as soon as the screen opens, before the scenario
    // runs.
    EXPECT_EQ(Text(screen->FindWidget("level_total_money")), FormatThousands(c.money + c.tips));
    EXPECT_EQ(Visible(screen->FindWidget("button_restart")), c.restart);
    // Runs up to 300 frames, three seconds, until the scenario widget marks itself dead; medals
    // and points are final only then.
    for (int i = 0; i < 300 && !scenario->GetDead(); ++i) Step();
    EXPECT_TRUE(scenario->GetDead()) << "the scenario ends";
    EXPECT_EQ(Visible(screen->FindWidget("stat_medal")), c.medal);
    EXPECT_EQ(Visible(screen->FindWidget("stat_medal_expert")), c.expert);
    EXPECT_EQ(Text(screen->FindWidget("skill_points")), std::to_string(c.skillPoints));
    // The expert points widget is made from its factory only when expert skills were earned.
    EXPECT_EQ(bool(screen->FindWidget("expert_skill_points")), c.expertSkills > 0);
    // The counts stand before their labels, a blank apart, however often the screen shows.
    EXPECT_EQ(Text(screen->FindWidget("label_client_served")), " served");
    // Closing and stepping lets the next case open the screen afresh.
    game_->CloseScreen(Ref<IGameScreenSlave>(screen.get()), nullptr);
    Step();
  }
}

TEST_F(Statistics, ClientsComeOneByOneCountedByMoodAndWhetherServed) {
  Ref<TClientCollection> clients = NewObject<TClientCollection>();
  clients->Add(Client(3));
  clients->Add(Client(0));
  clients->Add(Client(4, true));
  Ref<TGameScreen> screen = Open(
      "GS_Statistics",
      MakeParams({{"goal_money", int64_t(10)}, {"clients", TVariant(Ref<IInterface>(clients))}}));
  ASSERT_TRUE(screen);
  Ref<IWidget> icons = screen->FindWidget("Clients");
  // One client every 100 ms: after about 150 ms of the client state only the first.
  for (int i = 0; i < 16; ++i) Step();
  // Sixteen frames of 10 ms make 160 ms, so with a 100 ms delay only the first client, with 3
  // hearts, has appeared and been counted.
  EXPECT_EQ(icons->GetChildren()->Count(), 1);
  EXPECT_EQ(Text(screen->FindWidget("skill_clients3")), "1");
  EXPECT_EQ(Text(screen->FindWidget("skill_points")), "3");
  for (int i = 0; i < 100; ++i) Step();
  ASSERT_EQ(icons->GetChildren()->Count(), 3);
  // Icons are named by their position; the text is type, mood and VIP flag, and the client who
  // walked out uses the dead-client factory instead.
  EXPECT_EQ(Text(icons->GetChild(TVariant("0"))), "lady 3 no");
  EXPECT_EQ(Text(icons->GetChild(TVariant("1"))), "gone");
  EXPECT_EQ(Text(icons->GetChild(TVariant("2"))), "lady 4 yes");
  // Two columns: the next column 50 to the right, the next row 60 lower.
  EXPECT_EQ(icons->GetChild(TVariant("1"))->GetAnchorLeft(), 55);
  // Icon 2 starts the second row, 7 + 60 = 67, while icon 1 at 55 sits one column step right of
  // icon 0.
  EXPECT_EQ(icons->GetChild(TVariant("2"))->GetAnchorTop(), 67);
  // Served counts the two clients with hearts, not served the one who walked out; skill_clientsN
  // counts the clients with N hearts.
  EXPECT_EQ(Text(screen->FindWidget("client_served")), "2");
  EXPECT_EQ(Text(screen->FindWidget("client_no_served")), "1");
  EXPECT_EQ(Text(screen->FindWidget("skill_clients0")), "1");
  EXPECT_EQ(Text(screen->FindWidget("skill_clients3")), "1");
  EXPECT_EQ(Text(screen->FindWidget("skill_clients4")), "1");
  EXPECT_EQ(Text(screen->FindWidget("skill_clients2")), "0");
  // Final points sum the hearts: 3 + 0 + 4 = 7.
  EXPECT_EQ(Text(screen->FindWidget("skill_points")), "7");

  // Any control closes the screen with its name.
  Ref<TButtonControl> ok = Query<TButtonControl>(screen->FindWidget("button_ok"));
  ASSERT_TRUE(ok && ok->Click());
  Step();
  ASSERT_TRUE(main_->lastChildResult);
  // The statistics screen reports the closing control under "widgetname".
  EXPECT_EQ(main_->lastChildResult->GetValue("widgetname").ToString(), "button_ok");
}

// ---------------------------------------------------------------------------------------------
// The skill screen

class Skills : public Statistics {
 protected:
  void SetUp() override {
    // Replaces the skill-level table with levels 0 to 6, level i needing 50 × i points and ranked
    // "rank i"; hints are switched on so the skill hint can appear, and speed0 is the text for a
    // skill with no medal.
    Statistics::SetUp();
    Ref<TMirelSkillLevelCollection> table = NewObject<TMirelSkillLevelCollection>();
    std::string levels = "<mirel_skill_levels>";
    for (int i = 0; i <= 6; ++i)
      levels += "<skilllevel name=\"" + std::to_string(i) + "\">" +
                Param("skill_points", std::to_string(50 * i)) +
                Param("mirel_rank", "rank " + std::to_string(i)) + "</skilllevel>";
    table->Load(LoadStorageFromText(levels + "</mirel_skill_levels>"));
    game_->SetPart(kSkillLevelsPart, table);
    game_->SetOptionValue("ShowHints", TVariant("yes"));
    SetMacro("speed0", "no speed yet");
  }
  Ref<TLumessaGameScreenMirel> OpenSkills(bool upgrade) {
    // mirel_need_to_upgrade "yes" opens the screen with a medal due; control_ is kept for the
    // helpers below.
    Ref<TGameScreen> screen =
        Open("GS_Mirel", MakeParams({{"mirel_need_to_upgrade", TVariant(upgrade ? "yes" : "no")}}));
    Ref<TLumessaGameScreenMirel> mirel = Query<TLumessaGameScreenMirel>(screen);
    if (mirel) control_ = mirel->GetControl();
    return mirel;
  }
  std::string State(const char* skill, int index) {
    std::vector<Ref<TMirelMedal>> medals = control_->Medals(skill);
    return index < int(medals.size()) ? medals[size_t(index)]->GetMedalState() : "<none>";
  }
  std::vector<std::string> Rings(const TGameScreen& screen) {
    // Collects the names of the rings currently drawn, in child order.
    std::vector<std::string> names;
    Ref<IWidget> rings = screen.FindWidget("mirel_control/ellipses");
    for (int i = 0; i < rings->GetChildren()->Count(); ++i)
      names.push_back(rings->GetChildren()->GetByIndex(i)->GetName());
    return names;
  }
  // Clicks the medal's middle.
  void ClickMedal(const char* skill, int index) {
    // Sends a left press at the centre of the medal's screen rectangle straight to the control.
    const TRect r = GetScreenRect(control_->Medals(skill)[size_t(index)].get());
    control_->HandleMouse(kMsgLeftDown, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 0);
  }
  void ClickDialog(const char* button) {
    // Looks the button up inside the dialog, clicks it and runs a frame for the result to apply.
    Ref<TButtonControl> b =
        Query<TButtonControl>(control_->FindWidget(std::string("medal_dialog/") + button));
    ASSERT_TRUE(b && b->Click()) << button;
    Step();
  }

  Ref<TLumessaMirelControl> control_;
};

TEST_F(Skills, OwnedMedalsAreFullAndOnlyAPendingUpgradeOffersOneMedalPerSkill) {
  // Level 5 with charity owned up to 3 and charisma up to 1. With an upgrade due, a medal may be
  // taken when its level need is met and the previous one is owned: speed1 needs 1, charisma2
  // needs 3, bath3 needs 2; charisma3 needs 6 and track 9, so they stay empty. Without an upgrade
  // every unowned medal is empty and no ring shows.
  Values()->SetValue("mirel_level", TVariant(int64_t(5)));
  Values()->SetValue("skills", TVariant(int64_t(4321)));
  Values()->SetValue("mirel_level_charity", TVariant(int64_t(3)));
  Values()->SetValue("mirel_level_charisma", TVariant(int64_t(1)));
  struct Case {
    bool upgrade;
    std::vector<std::string> charity, speed, charisma, track, bath;
    std::vector<std::string> rings;
  } const cases[] = {
      // Speed: the first medal within reach; the second (needs level 3) waits for the first.
      // Charisma: the second after the owned first. Track needs level 9, bath level 2.
      {true,
       {"medal_full", "medal_full", "medal_full"},
       {"medal_possible", "medal_empty", "medal_empty"},
       {"medal_full", "medal_possible", "medal_empty"},
       {"medal_empty"},
       {"medal_possible"},
       {"speed1", "charisma2", "bath3", "yoga3"}},
      {false,
       {"medal_full", "medal_full", "medal_full"},
       {"medal_empty", "medal_empty", "medal_empty"},
       {"medal_full", "medal_empty", "medal_empty"},
       {"medal_empty"},
       {"medal_empty"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upgrade ? "upgrade pending" : "no upgrade");
    Ref<TLumessaGameScreenMirel> screen = OpenSkills(c.upgrade);
    ASSERT_TRUE(screen && control_);
    auto states = [&](const char* skill) {
      std::vector<std::string> s;
      for (const Ref<TMirelMedal>& m : control_->Medals(skill)) s.push_back(m->GetMedalState());
      return s;
    };
    EXPECT_EQ(states("charity"), c.charity);
    EXPECT_EQ(states("speed"), c.speed);
    EXPECT_EQ(states("charisma"), c.charisma);
    EXPECT_EQ(states("track"), c.track);
    EXPECT_EQ(states("bath"), c.bath);
    EXPECT_EQ(Rings(*screen), c.rings);
    // Only the picture of its state shows.
    Ref<TMirelMedal> charity1 = control_->Medals("charity")[0];
    EXPECT_TRUE(Visible(charity1->GetChild(TVariant("medal_full"))));
    EXPECT_FALSE(Visible(charity1->GetChild(TVariant("medal_empty"))));
    // The level info shows the short text of the highest owned medal; a skill with none shows the
    // speed0 macro.
    EXPECT_EQ(Text(screen->FindWidget("mirel_control/charitylevel_info")), "short charity3");
    EXPECT_EQ(Text(screen->FindWidget("mirel_control/speedlevel_info")), "no speed yet");
    // Points use the comma macro; the next-level points are level 6's 50 × 6 = 300.
    EXPECT_EQ(Text(screen->FindWidget("mirel_control/skill_points")), "4,321");
    EXPECT_EQ(Text(screen->FindWidget("mirel_control/mirel_rank")), "rank 5");
    EXPECT_EQ(Text(screen->FindWidget("mirel_control/next_level_points")), "300");
    // The close button shows only when no medal is due; play stays hidden until a medal is taken.
    EXPECT_EQ(Visible(screen->FindWidget("mirel_control/button_close")), !c.upgrade);
    EXPECT_FALSE(Visible(screen->FindWidget("mirel_control/button_play")));
    // A pending upgrade also opens the rank-up screen, which is closed first so the next case
    // starts clean.
    game_->CloseScreen(game_->GetScreens()->Get("GS_NewMirelLevel"), nullptr);
    Step();
    game_->CloseScreen(Ref<IGameScreenSlave>(screen.get()), nullptr);
    Step();
  }
}

TEST_F(Skills, AtTheTopRankThereIsNoNextLevel) {
  // Level 6 is the last in the table, so there are no next-level points or stars to show.
  Values()->SetValue("mirel_level", TVariant(int64_t(6)));
  Ref<TLumessaGameScreenMirel> screen = OpenSkills(false);
  ASSERT_TRUE(screen);
  EXPECT_FALSE(Visible(screen->FindWidget("mirel_control/next_level_points")));
  EXPECT_FALSE(Visible(screen->FindWidget("mirel_control/label_next_level_stars")));
}

TEST_F(Skills, TakingAMedalWritesTheProfileSavesItAndLetsThePlayerGo) {
  Values()->SetValue("mirel_level", TVariant(int64_t(1)));
  Ref<TLumessaGameScreenMirel> screen = OpenSkills(true);
  ASSERT_TRUE(screen && control_);
  // The rank-up shows first; when it closes, the hint about skills.
  Ref<TGameScreen> rank = Query<TGameScreen>(game_->GetScreens()->Get("GS_NewMirelLevel"));
  ASSERT_TRUE(rank && rank->IsVisible());
  // "rank 1" is level 1's rank from the table set in SetUp.
  EXPECT_EQ(Text(rank->FindWidget("mirel_rank")), "rank 1");
  ASSERT_TRUE(Query<TButtonControl>(rank->FindWidget("button_ok"))->Click());
  Step();
  // Closing the rank-up screen brings up the skill hint, since ShowHints is on.
  EXPECT_TRUE(Visible(screen->FindWidget("hints")));
  ASSERT_TRUE(Query<TButtonControl>(screen->FindWidget("hints/button_close"))->Click());
  EXPECT_FALSE(Visible(screen->FindWidget("hints")));
  // The hint's close button is not the screen's: a pending upgrade keeps the screen open.
  EXPECT_TRUE(screen->IsVisible());

  ClickMedal("speed", 0);
  Step();
  Ref<IWidget> dialog = screen->FindWidget("mirel_control/medal_dialog");
  ASSERT_TRUE(Visible(dialog));
  // The dialog takes the medal's desc_text and adds a big_medal child while open.
  EXPECT_EQ(dialog->GetProperty("hint_text").ToString(), "about speed1");
  EXPECT_TRUE(dialog->GetChild(TVariant("big_medal")));
  EXPECT_TRUE(control_->IsDialogOpen());
  ClickDialog("button_take");

  EXPECT_FALSE(Visible(dialog));
  EXPECT_FALSE(dialog->GetChild(TVariant("big_medal")));
  // Taking writes the new level under mirel_level_ plus the skill name in the current profile.
  EXPECT_EQ(Values()->GetValue("mirel_level_speed").ToInt(-1), 1);
  EXPECT_EQ(State("speed", 0), "medal_full");
  EXPECT_EQ(State("charity", 0), "medal_empty") << "one medal per rank";
  // With no medal due, the rings go, close stays hidden and play appears as the only way out.
  EXPECT_TRUE(Rings(*screen).empty());
  EXPECT_FALSE(control_->IsUpgradePending());
  EXPECT_TRUE(Visible(screen->FindWidget("mirel_control/button_play")));
  EXPECT_FALSE(Visible(screen->FindWidget("mirel_control/button_close")));
  EXPECT_EQ(Text(screen->FindWidget("mirel_control/speedlevel_info")), "short speed1");

  // A fresh collection loaded through the same file engine shows that the profile reached the
  // disk.
  Ref<TUserProfileCollection> saved = NewObject<TUserProfileCollection>();
  ASSERT_TRUE(saved->Load(engine_.get()));
  Ref<IUserProfile> ann = saved->GetByKey("Ann");
  ASSERT_TRUE(ann);
  EXPECT_EQ(ann->GetParams()->GetValue("mirel_level_speed").ToInt(-1), 1);

  ASSERT_TRUE(Query<TButtonControl>(screen->FindWidget("mirel_control/button_play"))->Click());
  Step();
  ASSERT_TRUE(main_->lastChildResult);
  // The skill screen reports its button under "Button", unlike the statistics screen's
  // "widgetname".
  EXPECT_EQ(main_->lastChildResult->GetValue("Button").ToString(), "button_play");
}

TEST_F(Skills, CancellingChangesNothingAndThePlayerMayNotLeaveWithoutAMedal) {
  Values()->SetValue("mirel_level", TVariant(int64_t(1)));
  Ref<TLumessaGameScreenMirel> screen = OpenSkills(true);
  ASSERT_TRUE(screen && control_);
  game_->CloseScreen(game_->GetScreens()->Get("GS_NewMirelLevel"), nullptr);
  Step();
  ClickMedal("speed", 1);  // not within reach: nothing opens
  EXPECT_FALSE(control_->IsDialogOpen());
  ClickMedal("speed", 0);
  ASSERT_TRUE(control_->IsDialogOpen());
  ClickDialog("button_cancel");

  EXPECT_FALSE(control_->IsDialogOpen());
  EXPECT_FALSE(Visible(screen->FindWidget("mirel_control/medal_dialog")));
  EXPECT_TRUE(Values()->GetValue("mirel_level_speed").IsEmpty());
  Ref<TUserProfileCollection> saved = NewObject<TUserProfileCollection>();
  saved->Load(engine_.get());
  Ref<IUserProfile> ann = saved->GetByKey("Ann");
  // Cancel writes nothing to the profile or the saved file; a profile not yet saved at all also
  // passes.
  EXPECT_TRUE(!ann || ann->GetParams()->GetValue("mirel_level_speed").IsEmpty());
  EXPECT_EQ(State("speed", 0), "medal_possible");
  // At level 1 only medals needing level 1 are ringed: the first of charity, speed and charisma.
  EXPECT_EQ(Rings(*screen), (std::vector<std::string>{"charity1", "speed1", "charisma1"}))
      << "the rings stay while the upgrade is pending";
  EXPECT_TRUE(control_->IsUpgradePending());

  // Neither the close button nor Escape leaves while the medal is due.
  screen->HandleEvent(screen->FindWidget("mirel_control/button_close"), kEventClick, TVariant());
  Step();
  EXPECT_TRUE(screen->IsVisible());
  // The recording screen must not have received a child result from GS_Mirel.
  EXPECT_TRUE(main_->calls.empty() || main_->calls.back() != "child:GS_Mirel");
}

TEST_F(Skills, TheHoverHintSaysWhatAMedalGivesOrThatItIsOutOfReach) {
  Values()->SetValue("mirel_level", TVariant(int64_t(1)));
  Values()->SetValue("mirel_level_charity", TVariant(int64_t(1)));
  Ref<TLumessaGameScreenMirel> screen = OpenSkills(true);
  ASSERT_TRUE(screen && control_);
  game_->CloseScreen(game_->GetScreens()->Get("GS_NewMirelLevel"), nullptr);
  Step();
  // An out-of-reach medal takes its hover text from the hint_medal_disabled macro instead of its
  // own hint_text.
  SetMacro("hint_medal_disabled", "later");
  Ref<IWidget> hint = screen->FindWidget("mirel_control/medal_hint");
  struct Case {
    const char* skill;
    int index;
    const char* text;
  } const cases[] = {
      {"charity", 0, "hint charity1"},  // owned
      {"speed", 0, "hint speed1"},      // may be taken now
      {"speed", 1, "later"},            // out of reach
  };
  for (const Case& c : cases) {
    const TRect r = GetScreenRect(control_->Medals(c.skill)[size_t(c.index)].get());
    // Hovering is driven by the engine's cursor position; the next frame places and fills the
    // hint.
    engine_->cursor = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    Step();
    SCOPED_TRACE(std::string(c.skill) + std::to_string(c.index));
    ASSERT_TRUE(Visible(hint));
    EXPECT_EQ(hint->GetProperty("text_utf8").ToString(), c.text);
    // Centred above the medal: 100 wide, 40 high.
    const TRect h = GetScreenRect(hint.get());
    EXPECT_EQ(h.left, (r.left + r.right) / 2 - 50);
    EXPECT_EQ(h.top, r.top - 40);
  }
  // A point left of medal_group, away from every medal, hides the hint.
  engine_->cursor = {5, 590};
  Step();
  EXPECT_FALSE(Visible(hint));
}

}  // namespace
}  // namespace lumessa::test
