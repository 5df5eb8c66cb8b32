// A small salon in the data format, played on the level's board: a waiting area, a hair station
// and a cash desk joined by a walking graph, the heroine, one client type and two services. A
// scripted player moves clients on and gives the heroine her tasks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archives/data_file.h"
#include "persistence/test_support.h"
#include "salon/client.h"
#include "salon/client_manager.h"
#include "salon/game_board.h"
#include "salon/level_board.h"
#include "salon/salon_classes.h"
#include "salon/station.h"
#include "salon/worker.h"
#include "shell/shell_fakes.h"
#include "support/test_files.h"
#include "widget_fakes.h"
#include "widget_test_util.h"

namespace lumessa::test {

// Wraps one named value in the data format's param element; the value goes in as given, unescaped,
// so callers pass only text without quotes or angle brackets.
inline std::string Param(const char* name, const std::string& value) {
  return std::string("<param name=\"") + name + "\" value=\"" + value + "\"/>";
}

// A station factory: `clients` client spots in a row, a worker spot below them, a queue spot.
inline std::string StationFactory(const std::string& name, int clients, bool cash = false) {
  // Spots for the clients come first, so a station's capacity follows from `clients`; the waiting
  // area's three spots give it a capacity of 3.
  std::string spots;
  // Each client spot sits 24 px right of the one before, at depth i + 1; three clients give spots
  // at x 0, 24 and 48 with z 1, 2 and 3.
  for (int i = 0; i < clients; ++i)
    spots += "<spot name=\"client" + std::to_string(i) + "\" posx=\"" + std::to_string(24 * i) +
             "\" posy=\"0\" z=\"" + std::to_string(i + 1) + "\"/>";
  // The %name%, %anchor_...% and %upgrade_level% placeholders are left in the string for whoever
  // builds a widget from the factory; only cash stations get the is_cash_station attribute.
  return "<widgetfactory name=\"" + name +
         "\"><widgetstring><widget type=\"lumessa_station\" name=\"%name%\" visible=\"yes\" "
         "anchor_left=\"%anchor_left%\" anchor_top=\"%anchor_top%\" "
         "upgrade_level=\"%upgrade_level%\"" +
         (cash ? " is_cash_station=\"yes\"" : "") + "><spots>" + spots +
         "<spot name=\"worker\" posx=\"10\" posy=\"40\"/><spot name=\"queue\" posx=\"0\" "
         "posy=\"-20\"/></spots><widgets><widget type=\"rect_widget\" name=\"normal\" "
         "visible=\"yes\" width=\"60\" height=\"40\"/><widget type=\"rect_widget\" "
         "name=\"contour\" width=\"60\" height=\"40\"/></widgets></widget></widgetstring>"
         "</widgetfactory>";
}

// Wraps one store item, with its position and upgrade level, in an element for its type; the
// salon's collection and the level's new items are both built from it.
inline std::string StoreItem(const char* type, const char* item, int left, int top, int level) {
  // The three values go in as params, so a store item for "hair" at level 3 carries upgrade_level
  // 3.
  return std::string("<item_type name=\"") + type + "\"><item name=\"" + item + "\">" +
         Param("anchor_left", std::to_string(left)) + Param("anchor_top", std::to_string(top)) +
         Param("upgrade_level", std::to_string(level)) + "</item></item_type>";
}

// The game's definition: the main screen with the salon's collections.
inline std::string SalonGame(const std::string& clientType, const std::string& services) {
  // The walking graph is door (0,300), hall (200,300), lounge (110,100), hair (310,300) and desk
  // (510,300), joined door-hall, hall-lounge, hall-hair and hair-desk; a walk from the door to the
  // hair station runs 200 + 110 = 310 px.
  return R"(<game type="Game"><gamescreens>
  <gamescreen type="LumessaGameScreenMain" name="GS_MainMenu"><window/>
   <salons><salon_def name="1"><properties>)" +
         Param("resources", "salon_one") + R"(</properties>
    <worker_paths><spots>
      <spot name="door" posx="0" posy="300"/><spot name="hall" posx="200" posy="300"/>
      <spot name="lounge" posx="110" posy="100"/><spot name="hair" posx="310" posy="300"/>
      <spot name="desk" posx="510" posy="300"/></spots>
     <segments><segment from="door" to="hall"/><segment from="hall" to="lounge"/>
      <segment from="hall" to="hair"/><segment from="hair" to="desk"/></segments>
    </worker_paths>
    <locations><group name="station_types">)" +
         StoreItem("wait", "1", 100, 60, 1) + StoreItem("hair", "1", 300, 260, 3) +
         StoreItem("cash", "1", 500, 260, 1) + R"(</group><group name="workers">)" +
         StoreItem("main", "0", 0, 300, 1) + "</group></locations>" +
         StationFactory("station_wait1", 3) + StationFactory("station_hair1", 1) +
         StationFactory("station_hair2", 1) + StationFactory("station_cash1", 2, true) +
         R"(<widgetfactory name="worker_main1"><widgetstring>
      <widget type="lumessa_worker" name="%name%" visible="yes" anchor_left="%anchor_left%"
              anchor_top="%anchor_top%" speed="200" show_queue="yes"/></widgetstring>
    </widgetfactory>
    <widgetfactory name="client_lady"><widgetstring>
      <widget type="lumessa_client" name="client%name%" visible="yes"><widgets>
        <widget type="group_widget" name="client_animation" visible="yes"/>
        <widget type="rect_widget" name="contour" visible="yes" width="20" height="30"/>
      </widgets></widget></widgetstring></widgetfactory>
    <widgetfactory name="client_gent"><widgetstring>
      <widget type="lumessa_client" name="client%name%" visible="yes"/></widgetstring>
    </widgetfactory>
   </salon_def></salons>
   <levels><level level="1"><properties>)" +
         Param("filename", "data\\levels\\1.xml") + R"(</properties></level></levels>
   <station_types><station_type name="wait"/><station_type name="cash"/>
    <station_type name="hair"><properties>)" +
         Param("BaseClientPatienceRateMultiplier1", "50") + R"(</properties></station_type>
   </station_types>
   <client_types>)" +
         clientType + R"(</client_types>
   <services>)" +
         services + R"(</services>
  </gamescreen></gamescreens></game>)";
}

// `extra` is appended after the default params, so a param passed again there, such as
// patience_rate, appears twice, and the tests expect the later copy to take effect.
inline std::string LadyType(const std::string& extra = {}) {
  // Four hearts to start, tips of 20 and 10 for four and three hearts, a budget of 0 to 100, and
  // every wish is a haircut, since the default probability is 0 and haircut's is 100.
  return "<client_type name=\"lady\"><properties>" + Param("init_patience_value", "4") +
         Param("patience_rate", "10") + Param("tip4", "20") + Param("tip3", "10") +
         Param("budget_min", "0") + Param("budget_max", "100") + extra +
         "</properties><service_probabilities default=\"0\">" + Param("haircut", "100") +
         "</service_probabilities></client_type>";
}

// Only the haircut has a cost; the cash service has none and takes half the haircut's duration.
inline std::string TwoServices() {
  // haircut is done at "hair" stations, costs 30 and lasts 1000 ms; cash is done at "cash"
  // stations and lasts 500 ms.
  return "<service name=\"haircut\"><properties>" + Param("station_type_name", "hair") +
         Param("cost_def", "30") + Param("cost", "30") + Param("duration1", "1000") +
         "</properties></service><service name=\"cash\"><properties>" +
         Param("station_type_name", "cash") + Param("duration1", "500") + "</properties></service>";
}

// The level file Start writes to disk: the salon named "1", 60 s of play, a money goal of 50, and
// one item of each station type plus the heroine as new items.
inline std::string LevelFile(const std::string& appearance) {
  // Every new item is at level 1, below the salon's hair item at 3, which is why the built hair
  // station reads upgrade level 1.
  return "<level><properties>" + Param("SalonName", "1") + Param("time", "60") +
         Param("goal_money", "50") + "</properties><new_items><group name=\"station_types\">" +
         StoreItem("wait", "1", 0, 0, 1) + StoreItem("hair", "1", 0, 0, 1) +
         StoreItem("cash", "1", 0, 0, 1) + "</group><group name=\"workers\">" +
         StoreItem("main", "0", 0, 0, 1) + "</group></new_items><client_appearance>" + appearance +
         "</client_appearance></level>";
}

// The client-appearance block of a level: three rates, the lady as the only client type and the
// haircut as the only service offered.
inline std::string Appearance(int rateEmpty, int rateNormal, int rateFull) {
  // The three rates go in as given, so callers can pass negative or huge values to test bad data.
  return "<properties>" + Param("rate_empty", std::to_string(rateEmpty)) +
         Param("rate_normal", std::to_string(rateNormal)) +
         Param("rate_full", std::to_string(rateFull)) + "</properties><clients_probability>" +
         Param("lady", "1") + "</clients_probability><available_services>" + Param("haircut", "") +
         "</available_services>";
}

// The level's board, recording the payments it takes.
class TTestBoard : public TGameBoardControlGame {
 public:
  // One recorded call to TakePayment: the client's name and whether she paid at the cash desk.
  struct TPayment {
    std::string client;
    bool atCashDesk;
  };
  std::vector<TPayment> payments;

  // Records the payment before the base board handles it, so `payments` lists calls in order even
  // when the base call changes the client.
  void TakePayment(const Ref<IClient>& client, bool atCashDesk) override {
    payments.push_back({client->GetName(), atCashDesk});
    TGameBoardControlGame::TakePayment(client, atCashDesk);
  }
  // Linear search by station name; it returns an empty Ref when no station has that name, for
  // example when the level built no stations.
  Ref<IStation> StationNamed(std::string_view name) const {
    for (int i = 0; i < Stations().Count(); ++i)
      if (Stations().Get(i)->GetName() == name) return Stations().Get(i);
    return {};
  }
};

// What a player does, as plainly as possible: a client who must go elsewhere is dragged to the
// first station that does her wish and has room; a ready station the heroine has not queued
// becomes her task.
inline void PlayOneStep(TTestBoard& board) {
  // First pass: each station whose client has to go elsewhere hands its first client to the first
  // other station that can serve her. If no station can, she stays where she is.
  for (int i = 0; i < board.Stations().Count(); ++i) {
    Ref<IStation> from = board.Stations().Get(i);
    if (from->GetState() != kStationElsewhere) continue;
    Ref<IClient> first = from->GetFirstClient();
    for (int j = 0; j < board.Stations().Count(); ++j) {
      Ref<IStation> to = board.Stations().Get(j);
      // A station is never its own target, and CanServe is asked about the first client before she
      // is picked up.
      if (to == from || !to->CanServe(first.get())) continue;
      // The client walks through the dragged state to the in-station state, as a pointer drag
      // would, and is added to her new station before she is released from the old one.
      Ref<IClient> client = from->PickUpClient();
      client->SetState(kClientDragged);
      client->SetState(kClientInStation);
      to->AddClient(client, false);
      from->ReleaseClient(client);
      break;
    }
  }
  // Second pass: any ready station that the main worker is allowed to queue and has not queued
  // becomes her task. The worker is checked on each iteration, so a board without a heroine skips
  // this pass.
  for (int i = 0; board.GetMainWorker() && i < board.Stations().Count(); ++i) {
    Ref<IStation> station = board.Stations().Get(i);
    // IndexOf below zero means the station is not yet among her tasks, so a station is never
    // queued twice by the script.
    if (station->GetState() == kStationReady && station->MainWorkerMayQueue() &&
        board.GetMainWorker()->GetTasks().IndexOf(station.get()) < 0)
      board.GetMainWorker()->AddTask(station);
  }
}

// The screen the board raises its events to: it records them and shows every hint asked for
// while `showHints` is set.
class TEventScreen : public TTestScreen, public virtual IEventHandler {
 public:
  // One raised event: its code and, when the parameter is a param collection, that collection
  // (otherwise empty).
  struct TEvent {
    int code;
    Ref<IParamCollection> params;
  };
  std::vector<TEvent> events;
  // When set, each event with code 32777 and a param collection gets show_hint set to true before
  // it is recorded.
  bool showHints = false;

  // The screen is its own event handler; the const_cast only lets a const method hand out a
  // counted reference to itself.
  Ref<IEventHandler> GetEventHandler() const override {
    return Ref<IEventHandler>(const_cast<TEventScreen*>(this));
  }
  // Every event is recorded, including those with no param collection, and reported as handled by
  // returning true.
  bool HandleEvent(const Ref<IWidget>&, int code, const TVariant& parameter) override {
    Ref<IParamCollection> params = Query<IParamCollection>(parameter.ToInterface());
    if (code == 32777 && params && showHints) params->SetValue("show_hint", TVariant(true));
    events.push_back({code, params});
    return true;
  }
  Ref<IEngine> GetEngine() const override { return engine; }
  Ref<IScreenNavigator> GetScreenOwner() const override { return {}; }
  // The codes raised so far, in order.
  std::vector<int> Codes() const {
    // Event codes in the order HandleEvent received them, duplicates included.
    std::vector<int> codes;
    for (const TEvent& e : events) codes.push_back(e.code);
    return codes;
  }
  // The hints asked for, in order.
  std::vector<std::string> Hints() const {
    // The "hint" value of each 32777 event, read from the recorded param collection.
    std::vector<std::string> hints;
    for (const TEvent& e : events)
      if (e.code == 32777) hints.push_back(e.params->GetValue("hint").ToString());
    return hints;
  }
};

// Gives every simulation test a test folder, a shell engine, an event screen and, after Start, a
// loaded game and a board with level 1 running.
class SimulationFixture : public testing::Test {
 protected:
  // Shell and salon classes are registered only when not yet found, so repeated SetUp calls in one
  // process register each class once.
  void SetUp() override {
    EnsureShellClasses();
    if (!FindObjectClass(kDefaultLevelDefType).construct) RegisterSalonClasses();
    if (!FindObjectClass("test_game_board").construct)
      RegisterObjectClass<TTestBoard>("test_game_board");
    // Each fixture gets a new folder; it serves as the application folder, and with a trailing
    // slash as the user data folder.
    folder_ = MakeTestFolder();
    SetApplicationFolder(folder_.string());
    GlobalOptions().SetUserDataFolder(folder_.string() + "/");
  }
  // Tears down in reverse order: the widget tree first, then the game, if Start got that far, is
  // detached from the engine, then the user data folder is reset.
  void TearDown() override {
    screen_->ReleaseTree();
    if (game_) game_->Detach();
    GlobalOptions().SetUserDataFolder({});
  }

  // Loads the game, makes "Ann" the current player and starts level 1 on a fresh board.
  void Start(const std::string& game, const std::string& level, uint64_t seed = 1) {
    // The level goes where the game's level 1 entry points (data\levels\1.xml), so it must be
    // written before the game loads.
    WriteFile(folder_ / "data" / "levels" / "1.xml", level);
    // A failed ASSERT returns from Start at once, leaving board_ unset.
    game_ = LoadGame(game);
    ASSERT_TRUE(game_);
    game_->AttachEngine(engine_.get());
    // Profiles are a part of the game; "Ann" is created if missing and becomes the current player,
    // whose store the level then uses.
    Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(game_, kProfilesPart);
    profiles->GetOrCreate("Ann");
    profiles->SetCurrentByName("Ann");
    // Seeding before the widget tree and board are built means every random draw of the level
    // comes from `seed`.
    SeedProgramRandom(seed);
    // boardContent_ goes inside the board element and extraWidgets_ beside the scenario group, so
    // tests must set both before calling Start.
    screen_->SetRoot(
        LoadWidget(std::string(R"(<widget type="group_widget" name="window" visible="yes"><widgets>
             <widget type="test_game_board" name="gameboard" visible="yes" width="800"
                     height="600">)" +
                               boardContent_ + R"(</widget>
             <widget type="group_widget" name="scenario_group" visible="yes" z="1000"/>)") +
                   extraWidgets_ + "</widgets></widget>"));
    // The board is the test class registered in SetUp; an assert fails if the widget is missing or
    // of another class.
    board_ = FindWidget<TTestBoard>(screen_->root, "gameboard");
    ASSERT_TRUE(board_);
    // The board must be bound to the game before the level starts; StartLevel's false marks a
    // first play, the one that merges the level's new items.
    board_->BindGame(game_.get());
    board_->StartLevel(1, false);
  }
  // Each frame first lets the script play one step (unless `play` is false), then advances the
  // screen by `dt` ms; 100 frames at the default 10 ms are one second.
  void Frames(int count, int dt = 10, bool play = true) {
    for (int i = 0; i < count; ++i) {
      if (play) PlayOneStep(*board_);
      screen_->Frame(dt);
    }
  }
  // Empty when no station has that name or the station is not a TStation.
  Ref<TStation> Station(std::string_view name) {
    return Query<TStation>(board_->StationNamed(name));
  }

  TDataFileStateGuard guard_;
  std::filesystem::path folder_;
  // The engine is attached to the game in Start.
  Ref<TShellEngine> engine_ = MakeRef<TShellEngine>();
  Ref<TGame> game_;
  // The screen exists before SetUp, so TearDown can always release its tree.
  Ref<TEventScreen> screen_ = NewObject<TEventScreen>();
  // More widgets of the level's window beside the board and the scenario group.
  std::string extraWidgets_;
  // Inside the board's element: its animation pools, factories.
  std::string boardContent_;
  // Empty until Start finds the board.
  Ref<TTestBoard> board_;
};

}  // namespace lumessa::test
