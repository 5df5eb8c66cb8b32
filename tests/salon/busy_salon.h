// A busy salon in the data format, shared by the salon tests and the salon benchmark: 12
// stations along a hallway (3 waiting areas of 4 places, 4 hair and 3 nail stations, 2 cash
// desks of 3 places), 3 workers walking the hallway, clients with hearts displays (the board's
// "patience" factory) and wish icons (the board's "Icon" pool), and money and hearts flying out
// (scenarios the board creates into "scenario_group"). A scripted player drags clients on and
// hands ready stations to the least busy worker, as PlayOneStep does for the small salon.
//
// Frame() is the engine's frame for this window: advance, the dirty pass, then drawing the
// invalidated area into the screen surface (the engine's InvalidateRect clips each rectangle
// to the screen and adds it to the surface's dirty region, so drawing is clipped to it).
//
// Free of the test framework, so that the benchmark (built without it) uses the very scene.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "persistence/global_options.h"
#include "persistence/test_support.h"
#include "salon/client.h"
#include "salon/client_manager.h"
#include "salon/game_board.h"
#include "salon/salon_classes.h"
#include "salon/station.h"
#include "salon/worker.h"
#include "shell/game.h"
#include "shell/shell_classes.h"
#include "widget_fakes.h"
#include "widgets/scenario.h"

namespace lumessa::test {

// A money or heart fly-out: its first child rises 40 pixels and fades out over its time to
// live, then the scenario dies (and its group lets it go).
class TFlyOutScenario : public TMoveScenario {
 protected:
  void DoAdvanceTime(int dt) override {
    if (!started_) {
      started_ = true;
      if (Ref<IWidget> child = Children().GetByIndex(0)) {
        const TPoint at{RoundCoord(child->GetAnchorLeft()), RoundCoord(child->GetAnchorTop())};
        SetStartPos(at);
        SetEndPos({at.x, at.y - 40});
        SetTarget(child);
      }
    }
    TMoveScenario::DoAdvanceTime(dt);
  }

 private:
  bool started_ = false;
};

// The level controller's part: the level's stations and three workers, arrivals while a waiting
// area has room (and arrivals are on), payments into the level's money.
class TBusySalonBoard : public TGameBoardControlBase {
 public:
  static constexpr int kWorkers = 3;
  Ref<TClientManager> manager;
  std::vector<Ref<IWorker>> workers;
  bool arrivals = true;
  int arrived = 0, paid = 0, lost = 0;

  void SendEveryoneToPay() override {}
  void TrimToExpertMoney() override {}
  void StartLevel(int level, bool replay) override {
    StartBaseLevel(level, replay);
    if (!GetLevelDef()) return;
    manager = NewObject<TClientManager>();
    manager->Setup(this, GetLevelDef()->GetClientAppearance(), CountStations("wait"));
    SetBoardState(kBoardOpen);
  }
  void OpenMiniGame(const Ref<IStation>&, std::string_view) override {}
  void MiniGameFinished(int) override {}
  std::string GetVipRecord() const override { return {}; }
  void ResetForRestart() override {}
  void SaveState(const Ref<IParamCollection>&) override {}
  void ApplyDay(std::string_view) override {}
  void TakePayment(const Ref<IClient>& client, bool atCashDesk) override {
    if (!atCashDesk) {
      ++lost;
      return;
    }
    int64_t money = 0, tip = 0;
    client->PayTotals(money, tip);
    ++paid;
    SetLevelMoney(GetLevelMoney() + int(money + tip));
  }

  void SetUpLevel() override {
    if (!GetSalonDef()) return;
    Ref<TGroupCollection> types =
        GetSalonDef()->GetLocations()->GetGroup(TVariant("station_types"));
    for (int t = 0; types && t < types->Count(); ++t) {
      Ref<TItemTypeCollection> type = types->GetItemType(TVariant(int64_t(t)));
      for (int i = 0; i < type->Count(); ++i) {
        Ref<IStation> station =
            CreateStation(type->GetName(), type->GetItem(TVariant(int64_t(i)))->GetName(), false);
        if (!station) continue;
        AddChild(station);
        AddStation(station);
      }
    }
    workers.clear();
    for (int w = 0; w < kWorkers; ++w) {
      Ref<IParamCollection> params =
          CloneParams(GetSalonDef()->GetLocations()->GetItem("workers", "main", "0"));
      params->SetValue("name", TVariant("main" + std::to_string(w + 1)));
      params->SetValue("anchor_left", TVariant(int64_t(150 + 250 * w)));
      if (Ref<IWorker> worker = Query<IWorker>(CreateWidget("worker_main1", params))) {
        AddChild(worker);
        workers.push_back(worker);
      }
    }
  }

  void DoAdvanceTime(int dt) override {
    Ref<IWidget> keep(this);
    TGameBoardControlBase::DoAdvanceTime(dt);
    if (GetBoardState() != kBoardOpen || !manager || !arrivals) return;
    manager->Advance(dt);
    Ref<IStation> last;
    const int free = CountStations("wait", &last);
    if (manager->ClientDue(free) && last)
      if (Ref<IClient> client = manager->CreateNextClient()) {
        last->AddClient(client, false);
        ++arrived;
      }
  }

  // The clients now in the salon.
  int ClientCount() const {
    int count = 0;
    for (int i = 0; i < Stations().Count(); ++i) count += Stations().Get(i)->Clients().Count();
    return count;
  }
};

// The player: a client who must go elsewhere is dragged to the first station that does her
// wish and has room; a ready station no worker has queued goes to the worker with the fewest
// tasks.
inline void PlayBusyStep(TBusySalonBoard& board) {
  const IStationCollection& stations = board.Stations();
  for (int i = 0; i < stations.Count(); ++i) {
    Ref<IStation> from = stations.Get(i);
    if (from->GetState() != kStationElsewhere) continue;
    Ref<IClient> first = from->GetFirstClient();
    for (int j = 0; j < stations.Count(); ++j) {
      Ref<IStation> to = stations.Get(j);
      if (to == from || !to->CanServe(first.get())) continue;
      Ref<IClient> client = from->PickUpClient();
      client->SetState(kClientDragged);
      client->SetState(kClientInStation);
      to->AddClient(client, false);
      from->ReleaseClient(client);
      break;
    }
  }
  for (int i = 0; i < stations.Count(); ++i) {
    Ref<IStation> station = stations.Get(i);
    if (station->GetState() != kStationReady) continue;
    IWorker* idlest = nullptr;
    bool queued = false;
    for (const Ref<IWorker>& worker : board.workers) {
      if (worker->GetTasks().IndexOf(station.get()) >= 0) queued = true;
      if (!idlest || worker->GetTasks().Count() < idlest->GetTasks().Count()) idlest = worker.get();
    }
    if (!queued && idlest) idlest->AddTask(station);
  }
}

// The window: records nothing, but clips every invalidated rectangle to the screen and adds it
// to the screen surface's dirty region, as the engine does.
class TSalonScreen : public TTestScreen {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;
  Ref<TSurface> surface = MakeSurface(kWidth, kHeight);
  bool dirty = false;

  void InvalidateRect(const TRect& r) override {
    const TRect c = r.Intersect({0, 0, kWidth, kHeight});
    if (c.IsEmpty()) return;
    surface->AddDirtyRect(c);
    dirty = true;
  }
};

class TBusySalon {
 public:
  static constexpr int kWidth = TSalonScreen::kWidth;
  static constexpr int kHeight = TSalonScreen::kHeight;

  // The game's files go to `folder` (the application and user data folder while the salon
  // lives).
  explicit TBusySalon(const std::filesystem::path& folder, uint64_t seed = 1) {
    EnsureClasses();
    SetApplicationFolder(folder.string());
    GlobalOptions().SetUserDataFolder(folder.string() + "/");
    AddResources();
    std::filesystem::create_directories(folder / "data" / "levels");
    WriteText(folder / "data" / "levels" / "1.xml", LevelXml());
    game = Query<TGame>(CreateFromNode(LoadStorageFromText(GameXml())));
    if (!game) return;
    game->AttachEngine(screen->engine.get());
    Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(game, kProfilesPart);
    profiles->GetOrCreate("Ann");
    profiles->SetCurrentByName("Ann");
    SeedProgramRandom(seed);
    screen->SetRoot(Query<IWidget>(CreateFromNode(LoadStorageFromText(WindowXml()))));
    board = FindWidget<TBusySalonBoard>(screen->root, "gameboard");
    if (!board) return;
    board->BindGame(game.get());
    board->StartLevel(1, false);
    scenarios = screen->root->FindWidget("scenario_group");
    // The first frame draws the whole screen, as a freshly shown screen does.
    screen->surface->ClearDirtyRects();
    screen->root->Draw(screen->surface.get(), 0, 0);
  }
  ~TBusySalon() {
    screen->ReleaseTree();
    if (game) game->Detach();
    GlobalOptions().SetUserDataFolder({});
  }
  TBusySalon(const TBusySalon&) = delete;
  TBusySalon& operator=(const TBusySalon&) = delete;

  bool Ready() const { return board && board->Stations().Count() > 0; }

  // The player's move (ten a second, a quick player) and the frame's time step and dirty pass.
  void Step(int dt) {
    if (play && frame_++ % 10 == 0) PlayBusyStep(*board);
    screen->root->AdvanceTime(dt);
    screen->root->UpdateDirty(false, false);
  }
  // Draws the tree clipped to the area invalidated since the last draw and forgets that area;
  // false (and no drawing at all) when nothing was invalidated.
  bool DrawDirty() {
    if (!screen->dirty) return false;
    screen->root->Draw(screen->surface.get(), 0, 0);
    return true;
  }
  // Draws the whole tree, whatever changed.
  void DrawAll() {
    screen->surface->ClearDirtyRects();
    screen->root->Draw(screen->surface.get(), 0, 0);
  }
  // What the engine does once the frame is shown.
  void Validate() {
    screen->surface->ClearDirtyRects();
    screen->dirty = false;
  }
  // The pixels of the current dirty region.
  int64_t DirtyPixels() const {
    int64_t area = 0;
    for (const TRect& r : screen->surface->GetDirtyRects()) area += int64_t(r.Width()) * r.Height();
    return area;
  }
  // A whole frame with dirty rectangles: step, draw, validate; whether anything was drawn.
  bool Frame(int dt) {
    Step(dt);
    const bool drawn = DrawDirty();
    Validate();
    return drawn;
  }
  int ScenarioCount() const {
    return scenarios && scenarios->GetChildren() ? scenarios->GetChildren()->Count() : 0;
  }
  // Nobody in the salon, every worker idle with no task, no fly-out left.
  bool Quiet() const {
    if (board->ClientCount() > 0 || ScenarioCount() > 0) return false;
    for (const Ref<IWorker>& worker : board->workers)
      if (worker->GetState() != kWorkerIdle || worker->GetTasks().Count() > 0) return false;
    return true;
  }

  TDataFileStateGuard guard;
  Ref<TSalonScreen> screen = NewObject<TSalonScreen>();
  Ref<TGame> game;
  Ref<TBusySalonBoard> board;
  Ref<IWidget> scenarios;
  bool play = true;

 private:
  int frame_ = 0;

  static void EnsureClasses() {
    EnsureWidgetClasses();
    if (!FindObjectClass("Game").construct) RegisterShellClasses();
    if (!FindObjectClass(kDefaultLevelDefType).construct) RegisterSalonClasses();
    if (!FindObjectClass("busy_salon_board").construct) {
      RegisterObjectClass<TBusySalonBoard>("busy_salon_board");
      RegisterObjectClass<TFlyOutScenario>("flyout_scenario");
    }
  }

  static void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // Pictures: an opaque floor, and sprites with soft (alpha) edges.
  void AddResources() {
    Ref<TSurface> floor = MakeSurface(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        floor->SetPixel(x, y,
                        0xFF000000u | uint32_t(160 + (x / 40 + y / 40) % 2 * 30) << 16 |
                            uint32_t(140 + y * 60 / kHeight) << 8 | 0x90u);
    screen->engine->AddResource("img_floor", MakeRef<TFakeImage>(floor));
    const struct {
      const char* name;
      int width, height;
      uint32_t rgb;
    } sprites[] = {
        {"img_client", 20, 40, 0xD06080},   {"img_worker", 20, 44, 0x4060C0},
        {"img_heart", 8, 8, 0xE02020},      {"img_heart_dim", 8, 8, 0x806060},
        {"img_heart_warn", 8, 8, 0xFF8000}, {"img_icon", 16, 16, 0x20A0E0},
        {"img_wait", 100, 46, 0x806040},    {"img_chair", 60, 46, 0x605080},
        {"img_desk", 80, 46, 0x408040},
    };
    for (const auto& s : sprites) {
      Ref<TSurface> sprite = MakeSurface(s.width, s.height, true);
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
          const bool rim = x == 0 || y == 0 || x == s.width - 1 || y == s.height - 1;
          sprite->SetPixel(x, y, (rim ? 0x80000000u : 0xFF000000u) | s.rgb);
        }
      screen->engine->AddResource(s.name, MakeRef<TFakeImage>(sprite));
    }
    Ref<TFakeFont> font = MakeRef<TFakeFont>(12, 0xFFFFF040u);
    for (char c = '0'; c <= '9'; ++c) font->AddGlyph(c, 7, 11);
    screen->engine->AddResource("font", font);
  }

  static std::string Param(const char* name, const std::string& value) {
    return std::string("<param name=\"") + name + "\" value=\"" + value + "\"/>";
  }
  static std::string Image(const char* name, const char* resource, int w, int h, int left = 0,
                           int top = 0, bool visible = true) {
    return std::string("<widget type=\"image_widget\" name=\"") + name + "\" visible=\"" +
           (visible ? "yes" : "no") + "\" resourcename=\"" + resource + "\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" anchor_left=\"" +
           std::to_string(left) + "\" anchor_top=\"" + std::to_string(top) + "\"/>";
  }
  // Clients sit in a row on the station; the worker stands below (row above the hallway) or
  // above it (row below).
  static std::string StationFactory(const std::string& name, int places, const char* picture,
                                    int width, bool lower, bool cash = false) {
    std::string spots;
    for (int i = 0; i < places; ++i)
      spots += "<spot name=\"client" + std::to_string(i) + "\" posx=\"" +
               std::to_string(4 + 24 * i) + "\" posy=\"-30\" z=\"" + std::to_string(i + 1) + "\"/>";
    return "<widgetfactory name=\"" + name +
           "\"><widgetstring><widget type=\"lumessa_station\" name=\"%name%\" visible=\"yes\" "
           "anchor_left=\"%anchor_left%\" anchor_top=\"%anchor_top%\" "
           "upgrade_level=\"%upgrade_level%\"" +
           (cash ? " is_cash_station=\"yes\"" : "") + "><spots>" + spots +
           "<spot name=\"worker\" posx=\"20\" posy=\"" + (lower ? "-60" : "120") +
           "\"/><spot name=\"queue\" posx=\"0\" posy=\"-50\"/></spots><widgets>" +
           Image("normal", picture, width, 46) +
           "</widgets></widget></widgetstring></widgetfactory>";
  }
  static std::string Items(const char* type, int count, int firstLeft, int step, int top) {
    std::string items = std::string("<item_type name=\"") + type + "\">";
    for (int i = 0; i < count; ++i)
      items += "<item name=\"" + std::to_string(i + 1) + "\">" +
               Param("anchor_left", std::to_string(firstLeft + step * i)) +
               Param("anchor_top", std::to_string(top)) + Param("upgrade_level", "1") + "</item>";
    return items + "</item_type>";
  }
  static std::string StationItems() {
    return Items("wait", 3, 20, 130, 130) + Items("cash", 2, 430, 100, 130) +
           Items("hair", 4, 20, 90, 420) + Items("nails", 3, 400, 90, 420);
  }

  static std::string GameXml() {
    std::string spots, segments;
    for (int i = 0; i <= 8; ++i) {
      spots += "<spot name=\"h" + std::to_string(i) + "\" posx=\"" + std::to_string(i * 100) +
               "\" posy=\"300\"/>";
      if (i > 0)
        segments +=
            "<segment from=\"h" + std::to_string(i - 1) + "\" to=\"h" + std::to_string(i) + "\"/>";
    }
    std::string move;
    for (const char* direction : {"left", "right", "up", "down"})
      move += Image(direction, "img_worker", 20, 44, 0, -44, false);
    return R"(<game type="Game"><gamescreens>
  <gamescreen type="LumessaGameScreenMain" name="GS_MainMenu"><window/>
   <salons><salon_def name="1"><properties>)" +
           Param("resources", "salon_one") + "</properties><worker_paths><spots>" + spots +
           "</spots><segments>" + segments +
           "</segments></worker_paths><locations><group name=\"station_types\">" + StationItems() +
           "</group><group name=\"workers\">" + Items("main", 1, 0, 0, 300) +
           "</group></locations>" + StationFactory("station_wait1", 4, "img_wait", 100, false) +
           StationFactory("station_cash1", 3, "img_desk", 80, false, true) +
           StationFactory("station_hair1", 1, "img_chair", 60, true) +
           StationFactory("station_nails1", 1, "img_chair", 60, true) +
           R"(<widgetfactory name="worker_main1"><widgetstring>
      <widget type="lumessa_worker" name="%name%" visible="yes" anchor_left="%anchor_left%"
              anchor_top="%anchor_top%" speed="150"><widgets>)" +
           Image("normal", "img_worker", 20, 44, 0, -44) +
           "<widget type=\"group_widget\" name=\"move\" visible=\"no\"><widgets>" + move +
           "</widgets></widget><widget type=\"group_widget\" name=\"service\" visible=\"no\">"
           "<widgets>" +
           Image("work", "img_worker", 20, 44, 0, -40) +
           R"(</widgets></widget></widgets></widget></widgetstring></widgetfactory>
    <widgetfactory name="client_lady"><widgetstring>
      <widget type="lumessa_client" name="client%name%" visible="yes"><widgets>
        <widget type="group_widget" name="client_animation" visible="yes"><widgets>)" +
           Image("body", "img_client", 20, 40) + R"(</widgets></widget>
      </widgets></widget></widgetstring></widgetfactory>
   </salon_def></salons>
   <levels><level level="1"><properties>)" +
           Param("filename", "data\\levels\\1.xml") + R"(</properties></level></levels>
   <station_types><station_type name="wait"><properties>)" +
           Param("BaseClientPatienceRateMultiplier1", "100") +
           R"(</properties></station_type><station_type name="cash"><properties>)" +
           Param("BaseClientPatienceRateMultiplier1", "50") +
           R"(</properties></station_type><station_type name="hair"><properties>)" +
           Param("BaseClientPatienceRateMultiplier1", "50") +
           R"(</properties></station_type><station_type name="nails"><properties>)" +
           Param("BaseClientPatienceRateMultiplier1", "50") +
           R"(</properties></station_type></station_types>
   <client_types><client_type name="lady"><properties>)" +
           Param("init_patience_value", "4") + Param("patience_rate", "15") + Param("tip4", "20") +
           Param("tip3", "10") + Param("budget_min", "0") + Param("budget_max", "100") +
           Param("patience_left", "0") + Param("patience_top", "-12") + Param("icon_left", "14") +
           Param("icon_top", "-6") + R"(</properties><service_probabilities default="0">)" +
           Param("haircut", "100") + Param("manicure", "100") +
           R"(</service_probabilities></client_type></client_types>
   <services><service name="haircut"><properties>)" +
           Param("station_type_name", "hair") + Param("cost_def", "30") + Param("cost", "30") +
           Param("duration1", "1500") +
           R"(</properties></service><service name="manicure"><properties>)" +
           Param("station_type_name", "nails") + Param("cost_def", "20") + Param("cost", "20") +
           Param("duration1", "1200") +
           R"(</properties></service><service name="cash"><properties>)" +
           Param("station_type_name", "cash") + Param("duration1", "400") +
           R"(</properties></service></services>
  </gamescreen></gamescreens></game>)";
  }

  static std::string LevelXml() {
    return "<level><properties>" + Param("SalonName", "1") + Param("time", "600") +
           Param("goal_money", "5000") + "</properties><new_items><group name=\"station_types\">" +
           StationItems() + "</group><group name=\"workers\">" + Items("main", 1, 0, 0, 300) +
           "</group></new_items><client_appearance><properties>" + Param("rate_empty", "300") +
           Param("rate_normal", "500") + Param("rate_full", "0") +
           "</properties><clients_probability>" + Param("lady", "1") +
           "</clients_probability><available_services>" + Param("haircut", "") +
           Param("manicure", "") + "</available_services></client_appearance></level>";
  }

  static std::string IconFactory(const std::string& name) {
    return "<widgetfactory name=\"" + name + "\"><widgetstring>" +
           Image("icon", "img_icon", 16, 16) + "</widgetstring></widgetfactory>";
  }
  static std::string Heart(int i) {
    return "<widget type=\"states_widget\" name=\"heart" + std::to_string(i) +
           "\" visible=\"yes\" state=\"0\" anchor_left=\"" + std::to_string(9 * (i - 1)) +
           "\"><widgets>" + Image("full", "img_heart", 8, 8) +
           Image("dim", "img_heart_dim", 8, 8, 0, 0, false) +
           Image("warn", "img_heart_warn", 8, 8, 0, 0, false) + "</widgets></widget>";
  }
  static std::string FlyOut(const char* name, const std::string& child) {
    return std::string("<widgetfactory name=\"") + name +
           "\"><widgetstring><widget type=\"flyout_scenario\" name=\"%name%\" visible=\"yes\" "
           "timetolive=\"800\" start_trans_level=\"255\" end_trans_level=\"0\"><widgets>" +
           child + "</widgets></widget></widgetstring></widgetfactory>";
  }

  static std::string WindowXml() {
    std::string hearts;
    for (int i = 1; i <= kMaxHearts; ++i) hearts += Heart(i);
    return R"(<widget type="group_widget" name="window" visible="yes"><widgetfactories>)" +
           FlyOut("service_cost",
                  "<widget type=\"text_widget\" name=\"money\" visible=\"yes\" "
                  "resourcename=\"font\" width=\"40\" height=\"12\" anchor_left=\"%anchor_left%\" "
                  "anchor_top=\"%anchor_top%\" text=\"%text%\"/>") +
           FlyOut("fly_hearts_scenario",
                  "<widget type=\"image_widget\" name=\"heart\" visible=\"yes\" "
                  "resourcename=\"img_heart\" width=\"8\" height=\"8\" anchor_left=\"%x1%\" "
                  "anchor_top=\"%y1%\"/>") +
           R"(</widgetfactories><widgets>)" + Image("floor", "img_floor", kWidth, kHeight) +
           R"(<widget type="busy_salon_board" name="gameboard" visible="yes" z="1" width="800"
                     height="600"><widgetfactories><widgetfactory name="patience"><widgetstring>
               <widget type="group_widget" name="patience" visible="yes"><widgets>)" +
           hearts + R"(</widgets></widget></widgetstring></widgetfactory></widgetfactories>
             <animation_pools><animation_pool name="Icon"><properties>)" +
           Param("icon_type", "yes") + Param("name", "yes") + "</properties>" +
           IconFactory("service_haircut") + IconFactory("service_manicure") +
           IconFactory("service_cash") + IconFactory("station_hair") +
           IconFactory("station_nails") + IconFactory("station_cash") +
           R"(</animation_pool></animation_pools></widget>
             <widget type="group_widget" name="scenario_group" visible="yes" z="1000"/>
           </widgets></widget>)";
  }
};

}  // namespace lumessa::test
