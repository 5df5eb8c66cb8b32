/*
 * Runs the board through a level's life: attaching to an owner binds the game's shared
 * collections, and StartBaseLevel resets the board, finds the level and its salon, merges the
 * level's new items into the player store read from the profile, sets the clock and builds the
 * salon's fixed widgets before SetUpLevel runs. Stations are built from salon items capped by the
 * player's upgrade level and kept ordered by depth in stations_. Tracked scenarios live in
 * runningScenarios_, a name list that starts and ends with ";", and are dropped on each time step
 * once their widget is gone or dead. StateHash folds the level totals, the station and worker
 * children and the stations' clients into one value.
 */
#include "salon/game_board.h"

#include <algorithm>

#include "core/log.h"
#include "core/text.h"
#include "persistence/property_table.h"
#include "persistence/xml_storage.h"
#include "salon/client.h"
#include "salon/salon_definitions.h"
#include "salon/state_hash.h"
#include "salon/worker.h"

namespace lumessa {

namespace {

// The game's option naming the salon whose resource groups are loaded.
constexpr std::string_view kSalonNameOption = "SalonName";

// The salon's "resources" parameter, split on ";" into resource group names; a null salon gives an
// empty list, so every group of the other salon counts as changed.
std::vector<std::string> SplitGroups(const ISalonDef* salon) {
  if (!salon) return {};
  std::vector<std::string> groups;
  for (const std::string& item : SplitParamList(ParamText(*salon->GetParams(), "resources"), ';'))
    groups.push_back(item);
  return groups;
}

// Last to first, each child taken out of the tree (which redraws where it was).
void RemoveAllChildren(TWidgetCollection& children) {
  // Going from the end keeps the indices not yet visited valid while each removal shrinks the
  // collection.
  for (int i = children.Count() - 1; i >= 0; --i)
    if (Ref<IWidget> child = children.GetByIndex(i)) children.Remove(child.get());
}

}  // namespace

// Both collections exist from here on: LoadProperties, ClearBoard, CountStations and AddStation
// use them without a null check, so Initialize must run before any of those.
void TGameBoardControlBase::Initialize() {
  TControlWidget::Initialize();
  pools_ = NewObject<TAnimationPoolCollection>();
  stations_ = NewObject<TStationCollection>();
}

const TPropertyTable& TGameBoardControlBase::Properties() const {
  using B = TGameBoardControlBase;
  using P = TPropertyDef<B>;
  // Built once and shared by every board; it adds the level number and board state, as integers,
  // to the control's properties.
  static const TPropertyTable table(
      TControlWidget::Properties(),
      {
          P::Property("level_number", [](const B& b) { return TVariant(int64_t(b.levelNumber_)); }),
          P::Property("board_state", [](const B& b) { return TVariant(int64_t(b.boardState_)); }),
      });
  return table;
}

void TGameBoardControlBase::LoadProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::LoadProperties(storage);
  // Emptied first so that pools from an earlier load do not pile up with the loaded ones.
  pools_->Clear();
  LoadObjectFromChild(Ref<IInterface>(pools_), storage, pools_->GetNodeName(), 0);
}

void TGameBoardControlBase::SaveProperties(const Ref<IHierStorage>& storage) {
  TControlWidget::SaveProperties(storage);
  // The "animation_pools" child is written only when there is at least one pool.
  if (pools_->Count() > 0) SaveObjectToChild(Ref<IInterface>(pools_), storage, "animation_pools");
}

// ---------------------------------------------------------------------------------------------
// Attaching

void TGameBoardControlBase::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  // Owner, then its event handler, then the screen owner; the board binds only when that screen
  // owner is an IGameScreenOwner, and otherwise keeps whatever was bound before.
  Ref<IEventHandler> handler = owner ? owner->GetEventHandler() : Ref<IEventHandler>();
  Ref<IScreenNavigator> navigator = handler ? handler->GetScreenOwner() : nullptr;
  if (auto* game = dynamic_cast<IGameScreenOwner*>(navigator.get())) BindGame(game);
}

void TGameBoardControlBase::BindGame(IGameScreenOwner* game) {
  game_ = game;
  // Per the header, a part without the expected interface leaves its field empty, so every later
  // use checks these fields.
  salonDefs_ = GamePart<ISalonDefCollection>(game, kSalonsPart);
  levelRefs_ = GamePart<ILevelDefRefCollection>(game, kLevelDefRefsPart);
  stationTypes_ = GamePart<IStationTypeCollection>(game, kStationTypesPart);
  clientTypes_ = GamePart<IClientTypeCollection>(game, kClientTypesPart);
  services_ = GamePart<IServiceCollection>(game, kServicesPart);
  profile_ = CurrentProfile(game);
}

void TGameBoardControlBase::Detach() {
  // Holds a reference to the board itself so it stays alive until the base Detach returns, even if
  // a released child or field held the last one.
  Ref<IWidget> keep(this);
  // Cleared before the collections are released, so stations, scenarios and the player store go
  // first.
  ClearBoard();
  clientTypes_.reset();
  stationTypes_.reset();
  salonDefs_.reset();
  levelRefs_.reset();
  levelDef_.reset();
  salonDef_.reset();
  services_.reset();
  playerStore_.reset();
  profile_.reset();
  infoPanel_.reset();
  game_ = nullptr;
  TControlWidget::Detach();
}

// ---------------------------------------------------------------------------------------------
// Level and salon

void TGameBoardControlBase::SetLevelDef(const Ref<ILevelDef>& level) {
  levelDef_ = level;
  // The panel hears of the level only when infoPanel_ answers ILevelInfoPanel.
  if (auto panel = Query<ILevelInfoPanel>(infoPanel_)) panel->SetLevelDef(level);
}

void TGameBoardControlBase::StartBaseLevel(int level, bool replay) {
  // One of the two is enough to go on; without level references the level definition comes out
  // empty and the method stops at the check below.
  if (!salonDefs_ && !levelRefs_) return;
  // Read again on each start, so a profile switched since binding is used.
  if (game_) profile_ = CurrentProfile(game_);
  if (services_) services_->ResetCosts();
  if (clientTypes_) clientTypes_->ResetCurrentValues();
  levelNumber_ = level;
  if (infoPanel_ && levelRefs_)
    infoPanel_->SetProperty("level", TVariant(levelRefs_->GetDisplayName(level)));
  replay_ = replay;
  // ClearBoard also drops the player store; MergeNewItems builds it again from the profile.
  ClearBoard();
  ResetCounters();
  SetLevelDef(levelRefs_ ? levelRefs_->GetLevelDef(level) : Ref<ILevelDef>());
  // Without a level definition the board stays cleared with zeroed counters, while salon, clock,
  // money and hearts keep their old values.
  if (!levelDef_) return;
  // SetSalon with none only clears salonDef_ and returns before any option or resource work, so
  // the next call still compares against the game's stored salon name.
  SetSalon(nullptr);
  // A level without "SalonName" plays salon "1".
  const std::string salonName = ParamText(*levelDef_->GetParams(), "SalonName", "1");
  SetSalon(salonDefs_ ? salonDefs_->GetSalonDef(TVariant(salonName)) : Ref<ISalonDef>());
  // A replay merges nothing: the store is still read from the profile, but the level's new items
  // are not added.
  MergeNewItems(replay ? Ref<IGroupsStorage>() : levelDef_->GetNewItems());
  const int seconds = ParamInt32(*levelDef_, "time", 0);
  // Seconds to milliseconds in 64 bits before clamping; "time" 90 gives 90000 ms.
  SetTimeLeft(ClampToInt(int64_t(seconds) * 1000));
  // Without animation the panel shows zero at once.
  SetLevelMoney(0, false);
  SetLevelHearts(0, false);
  // The fixed widgets stand before SetUpLevel, so the level controller adds its objects after
  // them.
  BuildSalonWidgets();
  SetUpLevel();
}

void TGameBoardControlBase::SetSalon(const Ref<ISalonDef>& salon) {
  salonDef_ = salon;
  if (!salon) return;
  // Without a game there is no stored name, so the early return below never happens and no old
  // groups are unloaded.
  const std::string previous = game_ ? game_->GetOption(kSalonNameOption).ToString() : "";
  // The same salon as the game's option, ignoring case, needs neither a resource swap nor a new
  // option value.
  if (EqualsIgnoreCase(salon->GetName(), previous) && game_) return;
  Ref<ISalonDef> old = salonDefs_ && !previous.empty() ? salonDefs_->GetSalonDef(TVariant(previous))
                                                       : Ref<ISalonDef>();
  const std::vector<std::string> oldGroups = SplitGroups(old.get());
  const std::vector<std::string> newGroups = SplitGroups(salon.get());
  // The lists are compared in order; old "a" and new "a;c" unload "a", then load "a" and "c",
  // while equal lists skip the swap.
  if (oldGroups != newGroups) SwapResourceGroups(oldGroups, newGroups);
  if (game_) game_->SetOptionValue(kSalonNameOption, TVariant(salon->GetName()));
}

void TGameBoardControlBase::SwapResourceGroups(const std::vector<std::string>& oldGroups,
                                               const std::vector<std::string>& newGroups) {
  Ref<IEngine> engine = GetEngine();
  if (!engine) return;
  // Every old group is unloaded before any new one is loaded, so a group both salons list ends up
  // loaded; names the engine does not find are skipped.
  for (const std::string& name : oldGroups)
    if (Ref<IResource> group = engine->FindResource(name)) group->Unload();
  for (const std::string& name : newGroups)
    if (Ref<IResource> group = engine->FindResource(name)) group->Load();
}

void TGameBoardControlBase::MergeNewItems(const Ref<IGroupsStorage>& newItems) {
  // A fresh store each time, filled from the profile's store text; with no profile, or text that
  // gives no storage, it starts empty.
  Ref<TGroupsStorage> store = NewObject<TGroupsStorage>();
  if (profile_)
    if (Ref<IHierStorage> root = LoadStorageFromText(profile_->GetStoreText())) store->Load(root);
  playerStore_ = store;
  if (!newItems) return;
  bool changed = false;
  for (int g = 0; g < newItems->Count(); ++g) {
    Ref<TGroupCollection> group = newItems->GetGroup(TVariant(int64_t(g)));
    for (int t = 0; group && t < group->Count(); ++t) {
      Ref<TItemTypeCollection> type = group->GetItemType(TVariant(int64_t(t)));
      for (int i = 0; type && i < type->Count(); ++i) {
        Ref<IItemCollection> item = type->GetItem(TVariant(int64_t(i)));
        // Items the player already holds are never overwritten, so their values, such as upgrade
        // levels, survive.
        if (!item || store->GetItem(group->GetName(), type->GetName(), item->GetName())) continue;
        store->MergeItem(group->GetName(), type->GetName(), item);
        changed = true;
      }
    }
  }
  // The profile is rewritten only when at least one item was added.
  if (changed) SavePlayerStore();
}

void TGameBoardControlBase::SavePlayerStore() {
  if (!profile_ || !playerStore_) return;
  // The whole store is written; a document without text stores an empty string.
  Ref<IHierStorageRoot> document = CreateStorage("user_storage");
  Query<IStorable>(playerStore_)->Save(Query<IHierStorage>(document));
  profile_->SetStoreText(document->GetDocumentText().value_or(""));
}

void TGameBoardControlBase::BuildSalonWidgets() {
  if (!salonDef_) return;
  Ref<IWidgetFactoryCollection> factories = salonDef_->GetWidgetFactories();
  for (int i = 0; factories && i < factories->Count(); ++i) {
    Ref<IWidgetFactory> factory = factories->Get(TVariant(int64_t(i)));
    // The salon's stations, workers, tools and clients are built by the level from their own
    // factories; only the rest (background, decoration) stands from the start.
    const std::string name = factory ? AsciiLower(factory->GetName()) : std::string();
    // Names are lowercased first, so "Station_Chair" is skipped as well.
    if (!factory || name.starts_with("station_") || name.starts_with("worker_") ||
        name.starts_with("tool_") || name.starts_with("client_"))
      continue;
    if (Ref<IWidget> widget = factory->CreateWidget(nullptr)) AddChild(widget);
  }
}

Ref<IStation> TGameBoardControlBase::CreateStation(std::string_view type, std::string_view item,
                                                   bool force) {
  // Needs the salon's locations, the player store and the station types; any one missing gives no
  // station.
  if (!salonDef_ || !salonDef_->GetLocations() || !playerStore_ || !stationTypes_) return {};
  Ref<TStationType> stationType = stationTypes_->GetStationType(TVariant(type));
  if (!stationType) return {};
  Ref<IItemCollection> salonItem = salonDef_->GetLocations()->GetItem("station_types", type, item);
  Ref<IItemCollection> playerItem = playerStore_->GetItem("station_types", type, item);
  if (!salonItem) return {};
  Ref<IParamCollection> params = CloneParams(salonItem);
  // The widget's name is type then item, so type "chair" and item "1" give "chair1".
  params->SetValue("name", TVariant(std::string(type) + std::string(item)));
  // A salon item without "upgrade_level" offers level 1, while a player without the item or the
  // value owns level 0.
  const int64_t salonLevel = salonItem->GetValue("upgrade_level", TVariant(int64_t(1))).ToInt(1);
  const int64_t playerLevel =
      playerItem ? playerItem->GetValue("upgrade_level", TVariant(int64_t(0))).ToInt(0) : 0;
  // The player's level is capped by the salon's: player 3 and salon 2 give 2 and factory
  // "station_chair2"; a player at 0 gets nothing unless forced, and forced gets "station_chair0".
  const int64_t level = std::min(playerLevel, salonLevel);
  params->SetValue("upgrade_level", TVariant(level));
  if (!force && playerLevel <= 0) return {};
  Ref<IWidgetFactory> factory = salonDef_->GetWidgetFactories()->Get(
      TVariant("station_" + std::string(type) + std::to_string(level)));
  // A widget that does not answer IStation gives no station.
  Ref<IStation> station = factory ? Query<IStation>(factory->CreateWidget(params)) : nullptr;
  if (station) station->SetStationType(stationType);
  return station;
}

int TGameBoardControlBase::CountStations(std::string_view type, Ref<IStation>* last) const {
  int count = 0;
  for (int i = 0; i < stations_->Count(); ++i) {
    Ref<IStation> station = stations_->Get(i);
    Ref<TStationType> stationType = station->GetStationType();
    // Only stations that can take another client count; `last` is left as it was when none match.
    if (!stationType || !EqualsIgnoreCase(stationType->GetName(), type) || !station->CanAccept())
      continue;
    ++count;
    // Stations are kept in depth order, so `last` ends as the deepest matching one.
    if (last) *last = station;
  }
  return count;
}

void TGameBoardControlBase::AddStation(const Ref<IStation>& station) {
  if (!station) return;
  int index = 0;
  for (int i = 0; i < stations_->Count(); ++i)
    if (stations_->Get(i)->GetZ() <= station->GetZ()) index = i + 1;
  stations_->Insert(index, station);
}

void TGameBoardControlBase::ClearBoard() {
  stations_->Clear();
  playerStore_.reset();
  RemoveAllChildren(Children());
  if (Ref<IWidget> group = ScenarioGroup())
    if (auto* scenarios = dynamic_cast<TGroupWidget*>(group.get()))
      RemoveAllChildren(scenarios->Children());
  // ";" is the empty list that DoAdvanceTime checks for.
  runningScenarios_ = ";";
}

// ---------------------------------------------------------------------------------------------
// Counters, clock, money

int TGameBoardControlBase::GetCounter(int index) const {
  // An index outside 0 to kCounterCount-1 reads 0 here and is ignored by SetCounter.
  return index >= 0 && index < kCounterCount ? counters_[size_t(index)] : 0;
}

void TGameBoardControlBase::SetCounter(int index, int value) {
  if (index >= 0 && index < kCounterCount) counters_[size_t(index)] = value;
}

void TGameBoardControlBase::SetTimeLeft(int ms) {
  timeLeft_ = ms;
  // The panel shows whole seconds, never below zero: 1999 ms shows 1, -1500 ms shows 0.
  if (infoPanel_) infoPanel_->SetProperty("time", TVariant(int64_t(std::max(0, ms / 1000))));
}

void TGameBoardControlBase::SetLevelMoney(int money, bool animate) {
  levelMoney_ = money;
  if (auto panel = Query<ILevelInfoPanel>(infoPanel_)) panel->SetMoney(money, animate);
}

void TGameBoardControlBase::SetLevelHearts(int hearts, bool animate) {
  levelHearts_ = hearts;
  if (auto panel = Query<ILevelInfoPanel>(infoPanel_)) panel->SetHearts(hearts, animate);
}

// ---------------------------------------------------------------------------------------------
// Pools, paths, scenarios

Ref<IWidget> TGameBoardControlBase::TakeAnimation(std::string_view filter) {
  return pools_ ? pools_->Take(filter) : Ref<IWidget>();
}

void TGameBoardControlBase::ReturnAnimation(const Ref<IWidget>& widget, std::string_view filter) {
  if (pools_) pools_->Return(widget, filter);
}

bool TGameBoardControlBase::FindPath(int x1, int y1, int x2, int y2, Ref<ISpotCollection>& path) {
  path.reset();
  // Reset first, so a missing salon or a failed search leaves no path behind.
  return salonDef_ && salonDef_->FindPath(x1, y1, x2, y2, path);
}

bool TGameBoardControlBase::WishDoneByStationType(const IClient* client,
                                                  const TStationType* type) const {
  if (!client || !type || !services_) return false;
  // The client's current wish is the service key; the wish counts as done when that service names
  // this station type, ignoring case.
  Ref<IService> service = services_->GetService(TVariant(client->GetCurrentWish()));
  return service && EqualsIgnoreCase(service->GetStationTypeName(), type->GetName());
}

Ref<IWidget> TGameBoardControlBase::CreateWidget(std::string_view factoryName,
                                                 const Ref<IParamCollection>& params) {
  // The board's own factories come first; the final call handles names neither the board nor the
  // salon knows.
  if (GetFactories() && GetFactories()->Get(TVariant(factoryName)))
    return TControlWidget::CreateWidget(factoryName, params);
  if (salonDef_)
    if (Ref<IWidgetFactory> factory = salonDef_->GetWidgetFactories()->Get(TVariant(factoryName)))
      return factory->CreateWidget(params);
  return TControlWidget::CreateWidget(factoryName, params);
}

Ref<IWidget> TGameBoardControlBase::ScenarioGroup() const {
  return Owner() ? Owner()->FindWidget("scenario_group") : Ref<IWidget>();
}

Ref<IWidget> TGameBoardControlBase::CreateScenario(std::string_view factory,
                                                   const Ref<IParamCollection>& params,
                                                   bool track) {
  Ref<IWidget> group = ScenarioGroup();
  auto* scenarios = dynamic_cast<TGroupWidget*>(group.get());
  if (!scenarios || !Owner()) return {};
  Ref<IWidget> scenario = Owner()->CreateWidget(factory, params);
  if (!scenario) return {};
  // A scenario whose name the group already holds is returned without being added, tracked or
  // given the board.
  if (scenarios->Children().GetByName(scenario->GetName())) return scenario;
  scenarios->AddChild(scenario);
  scenario->SetProperty("gameboard_control", TVariant(Ref<IInterface>(this)));
  // Tracking "intro" turns ";" into ";intro;".
  if (track) runningScenarios_ += scenario->GetName() + ";";
  return scenario;
}

void TGameBoardControlBase::ScenarioFinished(std::string_view name) {
  // With ";a;ba;", finishing "a" finds ";a;" at 0 and erases two characters from 1, leaving
  // ";ba;"; finishing "a" in ";ba;" finds nothing. Only the first match is removed.
  const std::string entry = std::string(name) + ";";
  // A whole entry: preceded by the list's ";".
  if (size_t at = runningScenarios_.find(";" + entry); at != std::string::npos)
    runningScenarios_.erase(at + 1, entry.size());
}

void TGameBoardControlBase::DoAdvanceTime(int dt) {
  // Keeps the board alive while children advance and scenarios finish.
  Ref<IWidget> keep(this);
  TControlWidget::DoAdvanceTime(dt);
  // Nothing is tracked, so the scenario group is not looked up.
  if (runningScenarios_ == ";") return;
  Ref<IWidget> group = ScenarioGroup();
  for (const std::string& name : SplitParamList(runningScenarios_, ';')) {
    Ref<IWidget> scenario = group ? group->GetChild(TVariant(name)) : Ref<IWidget>();
    // Calls the virtual ScenarioFinished, so a subclass also hears of scenarios that died or left
    // the group.
    if (!scenario || scenario->GetDead()) ScenarioFinished(name);
  }
}

uint64_t TGameBoardControlBase::StateHash() const {
  THashFold fold;
  // Order counts: the same values folded in another order give another hash.
  fold.Int(boardState_).Int(levelNumber_).Int(timeLeft_).Int(levelMoney_).Int(levelHearts_);
  for (int counter : counters_) fold.Int(counter);
  fold.Text(runningScenarios_);
  uint64_t hash = fold.Value();
  // Only direct children are visited, and clients only through their station, each right after it;
  // each StateHash takes the running hash and returns the next one.
  for (int i = 0; i < Children().Count(); ++i) {
    Ref<IWidget> child = Children().GetByIndex(i);
    if (auto* station = dynamic_cast<TStation*>(child.get())) {
      hash = station->StateHash(hash);
      for (int c = 0; c < station->Clients().Count(); ++c)
        if (auto* client = dynamic_cast<TClient*>(station->Clients().Get(c).get()))
          hash = client->StateHash(hash);
    } else if (auto* worker = dynamic_cast<TWorker*>(child.get())) {
      hash = worker->StateHash(hash);
    }
  }
  return hash;
}

}  // namespace lumessa
