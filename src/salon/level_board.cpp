/*
 * Runs one salon level on the game board. StartLevel raises a level-info or day-choice event, and
 * SetUpLevel builds stations, workers and tools from the salon locations and the player's store.
 * Each DoAdvanceTime tick then moves a board state machine (opening, open, closed, failed,
 * completed) while the client manager feeds clients into free waiting stations. Mouse input either
 * queues stations for the main worker or drags a client between stations. Payments, mini-games and
 * bottles change money, hearts and counters, which Finish, SaveState and the level-failed event
 * report. mode_ (free, dragging, mini-game) decides which input, hints and timers are active.
 */
#include "salon/level_board.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/text.h"
#include "persistence/property_table.h"
#include "salon/def_collection.h"
#include "salon/hints.h"
#include "salon/salon_definitions.h"
#include "salon/state_hash.h"
#include "salon/worker.h"

namespace lumessa {

namespace {

// Linear search of kLevelHints. The position it returns indexes hints_, and -1 means the name is
// not listed, so callers must check before indexing.
int HintIndex(std::string_view hint) {
  for (size_t i = 0; i < kLevelHints.size(); ++i)
    if (kLevelHints[i] == hint) return int(i);
  return -1;
}

// The speed skill's time rate for the heroine, by level.
double SpeedRate(int level) {
  // Levels outside 1..3 give 0, which SetUpWorkers reads as "leave time_rate alone"; for example,
  // a profile value of 2 gives 1.3.
  switch (level) {
    case 1:
      return 1.2;
    case 2:
      return 1.3;
    case 3:
      return 1.4;
    default:
      return 0;
  }
}

// The charisma skill's share of a tip added, by level.
double CharismaShare(int level) {
  // Unknown levels give 0, so no bonus. For example, at level 2 a tip of 15 gains 15 × 0.2 = 3.
  switch (level) {
    case 1:
      return 0.1;
    case 2:
      return 0.2;
    case 3:
      return 0.3;
    default:
      return 0;
  }
}

// Text form of a flag, used for SaveState's "level_completed" and "expert_status".
const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

}  // namespace

// clients_ is created here and afterwards only cleared, never replaced, so the other methods use
// it without a null check.
void TGameBoardControlGame::Initialize() {
  TGameBoardControlBase::Initialize();
  clients_ = NewObject<TClientCollection>();
}

const TPropertyTable& TGameBoardControlGame::Properties() const {
  using B = TGameBoardControlGame;
  using P = TPropertyDef<B>;
  // Built once on first use and chained after the base table. Both defaults are in milliseconds
  // and are compared against summed dt: the bottle highlight period and the wait-hint delay.
  static const TPropertyTable table(
      TGameBoardControlBase::Properties(),
      {
          P::Int<&B::bottleTimerStart_>("TimeHighlightStationBottles", 10000),
          P::Int<&B::waitHintDelay_>("ShowHintWaitTimeDelay", 5000),
      });
  return table;
}

// Slot 0 holds the general mini-game control and slot 1 the "volume" one. OpenPendingMiniGame and
// MiniGameFinished pick a slot by the same rule.
void TGameBoardControlGame::SetOwner(IWidgetOwner* owner) {
  TGameBoardControlBase::SetOwner(owner);
  miniGameControls_[0] = FindWidget("../minigame_control");
  miniGameControls_[1] = FindWidget("../minigame_control_volume");
}

void TGameBoardControlGame::Detach() {
  // keep holds this object alive while members that may reference it are released. ResetForRestart
  // runs first so the manager and clients go before the worker and tool references.
  Ref<IWidget> keep(this);
  ResetForRestart();
  mainWorker_.reset();
  bottles_.reset();
  highlightedBottle_.reset();
  miniGameStation_.reset();
  hovered_.reset();
  dragged_.reset();
  dragSource_.reset();
  cursorDragWidget_.reset();
  miniGameControls_ = {};
  TGameBoardControlBase::Detach();
}

void TGameBoardControlGame::ResetForRestart() {
  manager_.reset();
  clients_->Clear();
  ClearBoard();
}

// A fresh collection for every event or scenario, because handlers may write answers back into it.
Ref<IParamCollection> TGameBoardControlGame::NewParams() const {
  return NewObject<TParamCollection>();
}

// Returns the fallback when no level definition is loaded.
int TGameBoardControlGame::LevelInt(std::string_view key, int fallback) const {
  return GetLevelDef() ? ParamInt32(*GetLevelDef(), key, fallback) : fallback;
}

// Returns the fallback without a profile; a stored value is clamped into int range.
int TGameBoardControlGame::ProfileInt(std::string_view key, int fallback) const {
  Ref<IUserProfile> profile = GetProfile();
  return profile ? ClampToInt(profile->GetParams()->GetValue(key).ToInt(fallback)) : fallback;
}

// Does nothing without a handler. Because params is passed through, the handler can write results
// back (ShowHint reads "show_hint").
void TGameBoardControlGame::RaiseEvent(int code, const Ref<IParamCollection>& params) {
  if (Ref<IEventHandler> handler = GetEventHandler())
    handler->HandleEvent(Ref<IWidget>(this), code, TVariant(params));
}

void TGameBoardControlGame::SelectCursor(std::string_view name) {
  if (IGameScreenOwner* game = GetGame())
    if (Ref<ICursorCollection> cursors = game->GetCursors()) cursors->SelectCursor(name);
}

// Falls back to the origin when there is no engine.
TPoint TGameBoardControlGame::MouseLocal() const {
  Ref<IEngine> engine = GetEngine();
  return engine ? ScreenToLocal(engine->GetCursorPos()) : TPoint{};
}

// ---------------------------------------------------------------------------------------------
// Starting a level

void TGameBoardControlGame::StartLevel(int level, bool replay) {
  // The info panel is found before StartBaseLevel. If the base leaves no level definition, the
  // method returns before any per-level state below is reset.
  SetInfoPanel(FindWidget("../info_control"));
  StartBaseLevel(level, replay);
  if (!GetLevelDef()) return;
  manager_ = NewObject<TClientManager>();
  hasUserCustoms_ = GetLevelDef()->HasUserCustoms();
  manager_->Setup(this, GetLevelDef()->GetClientAppearance(), CountStations("wait"));
  // "time" is in seconds. Multiplying in 64 bits keeps large values from overflowing before the
  // clamp; for example, 300 becomes 300000 ms.
  SetTimeLeft(ClampToInt(int64_t(LevelInt("time", 0)) * 1000));
  SetBoardState(kBoardOpening);
  endRaised_ = false;
  clients_->Clear();
  vipRecord_.clear();
  allToCash_ = moneyTrim_ = false;
  mode_ = kModeFree;
  cashHintCount_ = deselectCount_ = 0;
  failedMiniGames_ = {};
  waitHintTimer_ = 0;
  bottleTimer_ = bottleTimerStart_;
  // Controls that offer the mini-game service are asked to hide; any other widget in the slot is
  // only made invisible.
  for (const Ref<IWidget>& control : miniGameControls_)
    if (auto game = Query<IServiceMiniGame>(control))
      game->HideMiniGame();
    else if (control)
      control->SetVisible(false);

  Ref<IParamCollection> params = NewParams();
  params->SetValue("level", TVariant(int64_t(level)));
  // Levels without user customs raise the level-info event. Otherwise the player chooses between
  // two day options, sent as icon1/day_costs1 and icon2/day_costs2, with empty strings when an
  // option is absent.
  if (!hasUserCustoms_) {
    params->SetValue("level_info_images",
                     TVariant(ParamText(*GetLevelDef()->GetParams(), "level_info_images")));
    params->SetValue("day_preferences",
                     TVariant(ParamText(*manager_->GetParams(), "day_preferences")));
    RaiseEvent(kEventLevelInfo, params);
  } else {
    Ref<IUserCustomCollection> customs = GetLevelDef()->GetUserCustoms();
    for (int i = 0; i < 2; ++i) {
      Ref<TUserCustom> custom = customs->GetUserCustom(TVariant(int64_t(i)));
      const std::string n = std::to_string(i + 1);
      params->SetValue("icon" + n, TVariant(custom ? custom->GetIcon() : std::string()));
      params->SetValue("day_costs" + n,
                       TVariant(custom ? custom->GetDayCostsText() : std::string()));
    }
    RaiseEvent(kEventDayChoice, params);
  }
  DecideHints();
}

// A hint is enabled when it exists, covers this level number, and either always shows or its name
// followed by "/" is missing from the profile's "showing_hints" text. For example, with
// "hint_wait/hint_vip/" stored, both of those hints stay off unless marked always-shown.
void TGameBoardControlGame::DecideHints() {
  hints_.fill(false);
  Ref<IHintCollection> hints = GamePart<IHintCollection>(GetGame(), kHintsPart);
  Ref<IUserProfile> profile = GetProfile();
  const std::string seen =
      profile ? profile->GetParams()->GetValue("showing_hints").ToString() : std::string();
  for (size_t i = 0; hints && i < kLevelHints.size(); ++i) {
    Ref<IHint> hint = hints->GetHint(TVariant(kLevelHints[i]));
    hints_[i] = hint && hint->CoversLevel(GetLevelNumber()) &&
                (hint->IsShownAlways() ||
                 seen.find(std::string(kLevelHints[i]) + "/") == std::string::npos);
  }
}

bool TGameBoardControlGame::HintAllowed(std::string_view hint) const {
  const int i = HintIndex(hint);
  return i >= 0 && hints_[size_t(i)];
}

// Hints appear only in free mode, and client-bound hints use the fixed position 260,230. The
// handler answers through "show_hint" in the same params. Only a hint that was actually shown is
// switched off for the rest of the level, so a refused hint may be tried again.
bool TGameBoardControlGame::ShowHint(std::string_view hint, const Ref<IClient>& client) {
  if (mode_ != kModeFree) return false;
  Ref<IParamCollection> params = NewParams();
  params->SetValue("hint", TVariant(std::string(hint)));
  if (client) {
    params->SetValue("hint_left", TVariant(int64_t(260)));
    params->SetValue("hint_top", TVariant(int64_t(230)));
  }
  RaiseEvent(kEventShowHint, params);
  const bool shown = params->GetValue("show_hint", TVariant(false)).ToBool(false);
  if (shown)
    if (const int i = HintIndex(hint); i >= 0) hints_[size_t(i)] = false;
  return shown;
}

// The index text is trimmed and parsed; text that is not a number selects option 0. A missing
// option changes nothing. Otherwise the day goes to the manager and each listed service gets its
// day "cost".
void TGameBoardControlGame::ApplyDay(std::string_view index) {
  if (!GetLevelDef() || !manager_) return;
  Ref<IUserCustomCollection> customs = GetLevelDef()->GetUserCustoms();
  const int64_t i = ParseInt(Trim(index)).value_or(0);
  Ref<TUserCustom> custom = customs ? customs->GetUserCustom(TVariant(i)) : nullptr;
  if (!custom) return;
  manager_->ApplyDay(*custom);
  if (Ref<IServiceCollection> services = GetServices())
    for (const TDayCost& cost : custom->GetDayCosts())
      if (Ref<IService> service = services->GetService(TVariant(cost.service)))
        service->GetParams()->SetValue("cost", TVariant(cost.cost));
}

// ---------------------------------------------------------------------------------------------
// Setting the level up

void TGameBoardControlGame::SetUpLevel() {
  // The main worker and bottles pointers are cleared first, so a salon without locations ends with
  // neither. Stations must exist before workers and tools, because both walk Stations().
  mainWorker_.reset();
  bottles_.reset();
  if (!GetSalonDef() || !GetSalonDef()->GetLocations()) return;
  SetUpStations();
  SetUpWorkers();
  SetUpTools();
}

void TGameBoardControlGame::SetUpStations() {
  // Requires a level definition. Only types known to GetStationTypes are built, and a station
  // whose name matches "absentee_station" (ignoring case) is skipped.
  const std::string absent = ParamText(*GetLevelDef()->GetParams(), "absentee_station");
  Ref<TGroupCollection> types = GetSalonDef()->GetLocations()->GetGroup(TVariant("station_types"));
  for (int t = 0; types && t < types->Count(); ++t) {
    Ref<TItemTypeCollection> type = types->GetItemType(TVariant(int64_t(t)));
    if (!type || !GetStationTypes() ||
        !GetStationTypes()->GetStationType(TVariant(type->GetName())))
      continue;
    for (int i = 0; i < type->Count(); ++i) {
      const std::string item = type->GetItem(TVariant(int64_t(i)))->GetName();
      Ref<IStation> station = CreateStation(type->GetName(), item, false);
      if (!station || EqualsIgnoreCase(station->GetName(), absent)) continue;
      AddChild(station);
      AddStation(station);
    }
  }
}

// A worker appears only if the player's store holds it. Its widget name joins the resolved name
// and the upgrade level (default "1"); for example, a "main" type at level 2 with the default
// main_worker gives "worker_main2".
void TGameBoardControlGame::SetUpWorkers() {
  const std::string absent = ParamText(*GetLevelDef()->GetParams(), "absentee_worker");
  const std::string mainName = ParamText(*GetLevelDef()->GetParams(), "main_worker", "main");
  Ref<TGroupCollection> workers = GetSalonDef()->GetLocations()->GetGroup(TVariant("workers"));
  for (int t = 0; workers && t < workers->Count(); ++t) {
    Ref<TItemTypeCollection> type = workers->GetItemType(TVariant(int64_t(t)));
    for (int i = 0; type && i < type->Count(); ++i) {
      Ref<IItemCollection> salonItem = type->GetItem(TVariant(int64_t(i)));
      Ref<IItemCollection> playerItem =
          GetPlayerStore()
              ? GetPlayerStore()->GetItem("workers", type->GetName(), salonItem->GetName())
              : nullptr;
      if (!playerItem) continue;
      const std::string level = playerItem->GetValue("upgrade_level", TVariant("1")).ToString();
      const bool isMain = EqualsIgnoreCase(type->GetName(), "main");
      const std::string name = isMain ? mainName : type->GetName();
      Ref<IParamCollection> params = CloneParams(salonItem);
      params->SetValue("name", TVariant(type->GetName() + level));
      // The absentee check uses the resolved name, so for the main type it compares against
      // "main_worker", not the type name.
      if (EqualsIgnoreCase(name, absent)) continue;
      Ref<IWorker> worker = Query<IWorker>(CreateWidget("worker_" + name + level, params));
      if (!worker) continue;
      AddChild(worker);
      if (isMain) {
        mainWorker_ = worker;
        const double rate = SpeedRate(ProfileInt("mirel_level_speed", 0));
        // The speed skill changes time_rate only for a positive rate and a main worker not named
        // "uncle".
        if (rate > 0 && !EqualsIgnoreCase(name, "uncle"))
          worker->SetProperty("time_rate", TVariant(rate));
      } else {
        // A helper is assigned to every station whose type name equals the worker's type name,
        // ignoring case.
        for (int s = 0; s < Stations().Count(); ++s)
          if (Ref<TStationType> st = Stations().Get(s)->GetStationType();
              st && EqualsIgnoreCase(st->GetName(), type->GetName()))
            Stations().Get(s)->SetAssignedHelper(worker);
      }
    }
  }
}

void TGameBoardControlGame::SetUpTools() {
  Ref<TGroupCollection> tools = GetSalonDef()->GetLocations()->GetGroup(TVariant("tools"));
  for (int t = 0; tools && t < tools->Count(); ++t) {
    Ref<TItemTypeCollection> type = tools->GetItemType(TVariant(int64_t(t)));
    Ref<TStationType> toolType = type && GetStationTypes()
                                     ? GetStationTypes()->GetStationType(TVariant(type->GetName()))
                                     : nullptr;
    if (!toolType) continue;
    for (int i = 0; i < type->Count(); ++i) {
      Ref<IItemCollection> salonItem = type->GetItem(TVariant(int64_t(i)));
      Ref<IItemCollection> playerItem =
          GetPlayerStore()
              ? GetPlayerStore()->GetItem("tools", type->GetName(), salonItem->GetName())
              : nullptr;
      const int64_t playerLevel =
          playerItem ? playerItem->GetValue("upgrade_level", TVariant(int64_t(0))).ToInt(0) : 0;
      // Tools the player has not bought (level 0 or no store item) are skipped.
      if (playerLevel == 0) continue;
      Ref<IParamCollection> params = CloneParams(salonItem);
      params->SetValue("name", TVariant(type->GetName() + salonItem->GetName()));
      // Draw order is the item's anchor_top plus the tool type's z, rounded to the nearest
      // integer.
      params->SetValue(
          "z", TVariant(int64_t(std::llround(
                   salonItem->GetValue("anchor_top", TVariant(0)).ToFloat(0) + toolType->GetZ()))));
      // The player's level is capped by the salon item's upgrade_level; for example, a player
      // level of 3 on an item allowing 2 uses 2.
      const int level = ClampToInt(std::min<int64_t>(
          playerLevel, salonItem->GetValue("upgrade_level", TVariant(int64_t(1))).ToInt(1)));
      params->SetValue("upgrade_level", TVariant(int64_t(level)));
      Ref<IWidget> tool = CreateWidget("tool_" + type->GetName() + std::to_string(level), params);
      if (!tool) continue;
      AddChild(tool);
      if (EqualsIgnoreCase(type->GetName(), "aquarium")) {
        // The aquarium scales the patience multiplier of each station whose type name occurs
        // anywhere in the tool's station text; for example, 150 multiplies by 1.5. The effect
        // compounds with any earlier multiplier.
        const double factor = toolType->GetPatienceRateMultiplier(level) / 100.0;
        const std::string affected = toolType->GetStations();
        for (int s = 0; s < Stations().Count(); ++s) {
          Ref<IStation> station = Stations().Get(s);
          Ref<TStationType> st = station->GetStationType();
          if (st && affected.find(st->GetName()) != std::string::npos)
            station->SetMultiplier(station->GetMultiplier() * factor);
        }
      } else if (EqualsIgnoreCase(type->GetName(), "bottles")) {
        bottles_ = Query<IToolStationBottles>(tool);
        if (bottles_) {
          // Bottle stock is restored from the profile, and SaveState writes it back under the same
          // keys.
          bottles_->SetCount(kBottleOneClient, ProfileInt("bottles_one_client", 0));
          bottles_->SetCount(kBottleAllClients, ProfileInt("bottles_all_clients", 0));
          bottles_->SetCapacity(toolType->GetMaxBottles(level));
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The working day

void TGameBoardControlGame::DoAdvanceTime(int dt) {
  // keep guards against this object being released by events or scenarios raised during the tick.
  // Play time counts only while open or closed.
  Ref<IWidget> keep(this);
  TGameBoardControlBase::DoAdvanceTime(dt);
  const uint8_t state = GetBoardState();
  if (state == kBoardOpen || state == kBoardClosed)
    SetCounter(kCounterPlayTime, GetCounter(kCounterPlayTime) + dt);
  switch (state) {
    case kBoardOpening:
      // Opening waits until GetRunningScenarios reports exactly ";" and the main worker, if any,
      // is idle.
      if (GetRunningScenarios() == ";" && (!mainWorker_ || mainWorker_->GetState() == kWorkerIdle))
        OpenSalon();
      break;
    case kBoardOpen:
      OpenSalonStep(dt);
      break;
    // The level ends once no client has a state at or below kClientInStation. This relies on the
    // numeric order of client states.
    case kBoardClosed: {
      bool busy = false;
      for (int i = 0; i < clients_->Count() && !busy; ++i)
        busy = clients_->Get(i)->GetState() <= kClientInStation;
      if (!busy) EndLevel(false);
      break;
    }
    case kBoardFailed:
      // endRaised_ limits the failure event to one raise.
      if (GetRunningScenarios() == ";" && !endRaised_) ShowLevelFailed();
      break;
    default:
      break;
  }
  // Hover, mini-game start, bottle highlighting and the bottle timer run only once a board state
  // exists. The last three also need free mode.
  if (state == kBoardNone) return;
  UpdateHover(MouseLocal());
  if (mode_ == kModeFree) {
    if (miniGamePending_) OpenPendingMiniGame();
    if (bottles_) {
      Ref<IWidget> bottle = bottles_->BottleAtPoint(MouseLocal());
      if (bottle != highlightedBottle_) {
        if (highlightedBottle_) bottles_->HighlightBottle(highlightedBottle_, false);
        highlightedBottle_ = bottle;
        if (bottle) bottles_->HighlightBottle(bottle, true);
      }
    }
    RunBottleTimer(dt);
  }
}

// If the "open_salon" scenario cannot be created the salon opens at once; otherwise
// ScenarioFinished opens it.
void TGameBoardControlGame::OpenSalon() {
  if (!CreateScenario("open_salon", NewParams(), true)) SetBoardState(kBoardOpen);
}

// Does nothing before StartLevel has created the manager.
void TGameBoardControlGame::OpenSalonStep(int dt) {
  if (!manager_) return;
  manager_->Advance(dt);
  Ref<IStation> last;
  // free counts waiting places; last receives a waiting station, which is where a new client is
  // placed.
  const int free = CountStations("wait", &last);
  if (free == 0) SetCounter(kCounterNoPlaceTime, GetCounter(kCounterNoPlaceTime) + dt);
  // The wait-hint timer runs only while no waiting place is free. When the handler refuses the
  // hint, the timer drops back 1000 ms, so with a 5000 ms delay it asks again a second later.
  if (HintAllowed("hint_wait") && free == 0) {
    waitHintTimer_ += dt;
    if (waitHintTimer_ >= waitHintDelay_ && !ShowHint("hint_wait")) waitHintTimer_ -= 1000;
  }
  // A new client arrives only when the manager says one is due and a waiting station exists. A
  // client arriving during a mini-game starts paused, and after SendEveryoneToPay it arrives with
  // no wishes left.
  if (manager_->ClientDue(free) && last)
    if (Ref<IClient> client = manager_->CreateNextClient()) {
      if (mode_ == kModeMiniGame) client->SetPatiencePaused(true);
      if (allToCash_) client->DropRemainingWishes();
      last->AddClient(client, false);
      clients_->Add(client);
      if (HintAllowed("hint_vip") && client->GetVip()) ShowHint("hint_vip", client);
    }
  SetTimeLeft(GetTimeLeft() - dt);
  // Time left goes below zero only after the last tick, and the salon closes on that tick.
  if (GetTimeLeft() < 0) CloseSalon();
}

void TGameBoardControlGame::CloseSalon() {
  SetBoardState(kBoardClosed);
  if (auto panel = Query<ILevelInfoPanel>(GetInfoPanel())) panel->SalonClosed();
  if (HintAllowed("hint_salon_closed")) ShowHint("hint_salon_closed");
}

// Any scenario finishing while opening opens the salon; completion waits only for
// "level_complete".
void TGameBoardControlGame::ScenarioFinished(std::string_view name) {
  TGameBoardControlBase::ScenarioFinished(name);
  if (GetBoardState() == kBoardOpening)
    SetBoardState(kBoardOpen);
  else if (GetBoardState() == kBoardCompleted && name == "level_complete")
    Finish();
}

// Earned money is service money plus tips. For example, with a goal of 500, 320 + 200 = 520
// completes the level. forced completes it regardless.
void TGameBoardControlGame::EndLevel(bool forced) {
  const int earned = GetCounter(kCounterServiceMoney) + GetCounter(kCounterTips);
  if (forced || earned >= LevelInt("goal_money", 0)) {
    SetBoardState(kBoardCompleted);
    if (!CreateScenario("level_complete", NewParams(), true)) Finish();
  } else {
    SetBoardState(kBoardFailed);
    if (!CreateScenario("scenario_level_failed", NewParams(), true)) ShowLevelFailed();
  }
}

void TGameBoardControlGame::ShowLevelFailed() {
  // Raised once: the screen it opens ends the level.
  endRaised_ = true;
  Ref<IParamCollection> params = NewParams();
  params->SetValue("level_money",
                   TVariant(int64_t(GetCounter(kCounterServiceMoney)) + GetCounter(kCounterTips)));
  params->SetValue("goal_money", TVariant(int64_t(LevelInt("goal_money", 0))));
  RaiseEvent(kEventLevelFailed, params);
}

// died counts clients in kClientGone. With no "expert_money" the threshold is 0, so the 5 expert
// skill points are always granted.
void TGameBoardControlGame::Finish() {
  SetLevelMoney(GetLevelMoney(), false);
  SetLevelHearts(GetLevelHearts(), false);
  int died = 0;
  for (int i = 0; i < clients_->Count(); ++i) died += clients_->Get(i)->GetState() == kClientGone;
  const int expertMoney = LevelInt("expert_money", 0);
  int expertSkills = 0;
  if (GetLevelMoney() >= expertMoney) {
    SetCounter(kCounterSkillPoints, GetCounter(kCounterSkillPoints) + 5);
    expertSkills = 5;
  }
  Ref<IParamCollection> params = NewParams();
  params->SetValue("expert_skills", TVariant(int64_t(expertSkills)));
  params->SetValue("minigame_skills", TVariant(int64_t(GetCounter(kCounterMiniGamesWon))));
  params->SetValue("level", TVariant(int64_t(GetLevelNumber())));
  params->SetValue("money", TVariant(int64_t(ProfileInt("money", 0))));
  params->SetValue("expert_money", TVariant(int64_t(expertMoney)));
  params->SetValue("goal_money", TVariant(int64_t(LevelInt("goal_money", 0))));
  params->SetValue("level_money", TVariant(int64_t(GetCounter(kCounterServiceMoney))));
  params->SetValue("level_tips", TVariant(int64_t(GetCounter(kCounterTips))));
  params->SetValue("Replay", TVariant(IsReplay()));
  params->SetValue("clients", TVariant(Ref<IInterface>(clients_)));
  params->SetValue("died_clients", TVariant(int64_t(died)));
  // Scenario children are removed from last to first so the remaining indices stay valid during
  // removal.
  if (Ref<IWidget> group = ScenarioGroup())
    if (auto* scenarios = dynamic_cast<TGroupWidget*>(group.get()))
      for (int i = scenarios->Children().Count() - 1; i >= 0; --i)
        scenarios->Children().Remove(scenarios->Children().GetByIndex(i).get());
  endRaised_ = true;
  RaiseEvent(kEventLevelCompleted, params);
}

// Ignores a null collection. Here expert status compares service money plus tips, while Finish
// compares GetLevelMoney.
void TGameBoardControlGame::SaveState(const Ref<IParamCollection>& params) {
  if (!params) return;
  const int64_t earned = int64_t(GetCounter(kCounterServiceMoney)) + GetCounter(kCounterTips);
  int died = 0;
  for (int i = 0; i < clients_->Count(); ++i) died += clients_->Get(i)->GetState() == kClientGone;
  params->SetValue("game_state", TVariant(int64_t(GetBoardState())));
  params->SetValue("level_completed", TVariant(YesNo(GetBoardState() == kBoardCompleted)));
  params->SetValue("level", TVariant(int64_t(GetLevelNumber())));
  params->SetValue("level_money", TVariant(earned));
  params->SetValue("total_level_money", TVariant(earned + GetCounter(kCounterExtraMoney)));
  params->SetValue("skills", TVariant(int64_t(GetCounter(kCounterSkillPoints)) +
                                      GetCounter(kCounterMiniGamesWon)));
  params->SetValue("expert_status", TVariant(YesNo(earned >= LevelInt("expert_money", 0))));
  params->SetValue("clients", TVariant(int64_t(clients_->Count())));
  params->SetValue("died_clients", TVariant(int64_t(died)));
  if (bottles_) {
    params->SetValue("bottles_one_client", TVariant(int64_t(bottles_->GetCount(kBottleOneClient))));
    params->SetValue("bottles_all_clients",
                     TVariant(int64_t(bottles_->GetCount(kBottleAllClients))));
  }
}

// ---------------------------------------------------------------------------------------------
// Money

void TGameBoardControlGame::TakePayment(const Ref<IClient>& client, bool atCashDesk) {
  if (!client) return;
  if (atCashDesk) {
    int64_t money = 0, tip = 0;
    client->PayTotals(money, tip);
    // The charisma bonus is rounded half to even; for example, a tip of 25 at level 1 gives 2.5,
    // which rounds to 2, for a tip of 27.
    tip += RoundHalfEven(double(tip) * CharismaShare(ProfileInt("mirel_level_charisma", 0)));
    const int hearts = client->GetHearts();
    SetLevelMoney(ClampToInt(GetLevelMoney() + money + tip));
    SetLevelHearts(GetLevelHearts() + hearts);
    SetCounter(kCounterTips, ClampToInt(GetCounter(kCounterTips) + tip));
    SetCounter(kCounterServiceMoney, ClampToInt(GetCounter(kCounterServiceMoney) + money));
    // Each heart earned also counts as a skill point.
    SetCounter(kCounterSkillPoints, GetCounter(kCounterSkillPoints) + hearts);
    Ref<IParamCollection> params = NewParams();
    params->SetValue("name", TVariant(client->GetName()));
    params->SetValue("money", TVariant(money));
    params->SetValue("tip", TVariant(tip));
    const TPoint at = mainWorker_ ? TPoint{RoundCoord(mainWorker_->GetAnchorLeft()),
                                           RoundCoord(mainWorker_->GetAnchorTop())}
                                  : TPoint{};
    params->SetValue("anchor_left", TVariant(int64_t(at.x)));
    params->SetValue("anchor_top", TVariant(int64_t(at.y)));
    // Where the coins fly, from there: the panel's money.
    const Ref<IWidget> panelMoney =
        GetInfoPanel() ? GetInfoPanel()->GetChild(TVariant("money")) : Ref<IWidget>();
    const TRect target = panelMoney ? GetScreenRect(panelMoney.get()) : TRect{};
    const TRect board = GetScreenRect(this);
    params->SetValue("target_x", TVariant(int64_t(target.left - board.left - at.x)));
    params->SetValue("target_y", TVariant(int64_t(target.top - board.top - at.y)));
    // Hearts of 2 or more mark visible2..visibleN; for example, 3 hearts sets visible2 and
    // visible3.
    for (int k = 2; k <= hearts; ++k)
      params->SetValue("visible" + std::to_string(k), TVariant("yes"));
    CreateScenario("client_money", params, true);
    // VIP types accumulate as comma-separated names, and StateHash folds them in.
    if (client->GetVip() && client->GetClientType())
      vipRecord_ += client->GetClientType()->GetName() + ",";
    if (HintAllowed("hint_experience")) ShowHint("hint_experience");
  } else if (HintAllowed("hint_angel")) {
    ShowHint("hint_angel", client);
  }
  // Once trimming has been switched on, every later payment trims again, unless everyone has been
  // sent to pay.
  if (moneyTrim_ && !allToCash_) TrimToExpertMoney();
}

// Runs up to 30 rounds. Each round projects the level money plus the price of every client in a
// station, and stops once expert ≥ total − 55. For example, expert 1000 and total 1100 fails that
// test (1000 < 1045), so one wish is dropped from the first client that still has enough wishes,
// and the projection is repeated.
void TGameBoardControlGame::TrimToExpertMoney() {
  moneyTrim_ = true;
  const int64_t expert = LevelInt("expert_money", 0);
  for (int round = 0; round < 30; ++round) {
    int64_t total = GetLevelMoney();
    for (int i = 0; i < clients_->Count(); ++i)
      if (clients_->Get(i)->GetState() == kClientInStation)
        total += clients_->Get(i)->GetTotalPrice();
    if (expert >= total - 55) return;
    Ref<IClient> trimmed;
    for (int i = 0; i < clients_->Count() && !trimmed; ++i) {
      Ref<IClient> c = clients_->Get(i);
      // At least two wishes after the current one besides the last.
      if (c->GetState() == kClientInStation &&
          c->GetWishes()->Count() - 1 - c->GetCurrentWishIndex() - 1 >= 2)
        trimmed = c;
    }
    if (!trimmed) return;
    trimmed->DropWishes(1);
  }
}

void TGameBoardControlGame::SendEveryoneToPay() {
  // allToCash_ makes OpenSalonStep strip the wishes of clients who arrive later.
  allToCash_ = true;
  for (int i = 0; i < clients_->Count(); ++i)
    if (clients_->Get(i)->GetState() == kClientInStation) clients_->Get(i)->DropRemainingWishes();
}

// ---------------------------------------------------------------------------------------------
// Mini-games

void TGameBoardControlGame::OpenMiniGame(const Ref<IStation>& station, std::string_view type) {
  // Only records the request. The next free-mode tick of DoAdvanceTime starts it.
  miniGameStation_ = station;
  miniGameType_ = type;
  miniGamePending_ = true;
}

void TGameBoardControlGame::SetAllClientsPaused(bool paused) {
  for (int i = 0; i < clients_->Count(); ++i) clients_->Get(i)->SetPatiencePaused(paused);
}

void TGameBoardControlGame::OpenPendingMiniGame() {
  miniGamePending_ = false;
  // The hint is tried before mode_ changes, because ShowHint works only in free mode.
  if (HintAllowed("hint_minigame")) ShowHint("hint_minigame");
  const int which = miniGameType_ == "volume" ? 1 : 0;
  if (auto control = Query<IServiceMiniGame>(miniGameControls_[size_t(which)]))
    control->StartMiniGame(miniGameStation_, miniGameType_);
  SelectCursor("default");
  SetMouseStop(false);
  mode_ = kModeMiniGame;
  SetAllClientsPaused(true);
}

// A result of 2 is a win. The score adds result + 1, so a win adds 3 and a 0 adds 1. Moving the
// station out leaves miniGameStation_ empty, so a repeated call returns at the top.
void TGameBoardControlGame::MiniGameFinished(int result) {
  if (!miniGameStation_) return;
  if (result == 2) {
    SetLevelHearts(GetLevelHearts() + 1);
    SetCounter(kCounterMiniGamesWon, GetCounter(kCounterMiniGamesWon) + 1);
  }
  SetCounter(kCounterMiniGamesPlayed, GetCounter(kCounterMiniGamesPlayed) + 1);
  SetCounter(kCounterMiniGameScore, GetCounter(kCounterMiniGameScore) + result + 1);
  Ref<IStation> station = std::move(miniGameStation_);
  station->MiniGameFinished(result);
  SetMouseStop(true);
  mode_ = kModeFree;
  // mode_ is already free here, so the hint can show. Failures are counted per control type, and
  // the hint fires only on exactly the third one.
  if (result <= 0) {
    const int which = miniGameType_ == "volume" ? 1 : 0;
    if (++failedMiniGames_[size_t(which)] == 3)
      ShowHint(which ? "hint_bad_minigame_volume" : "hint_bad_minigame");
  }
  SetAllClientsPaused(false);
}

// ---------------------------------------------------------------------------------------------
// The mouse

Ref<IStation> TGameBoardControlGame::StationAt(TPoint point, bool dragging) const {
  // Scans from the last station to the first, so on overlap the later-added station wins.
  for (int i = Stations().Count() - 1; i >= 0; --i) {
    Ref<IStation> station = Stations().Get(i);
    if (station->ClientAtPoint(point) || station->HitTest(point, dragging)) return station;
  }
  return {};
}

void TGameBoardControlGame::UpdateHover(TPoint point) {
  Ref<IStation> station = hovered_;
  const bool dragging = mode_ == kModeDragging;
  // While dragging, the current station stays hovered as long as the point still hits it; only
  // otherwise is a new station searched.
  if (!(dragging && station && (station->ClientAtPoint(point) || station->HitTest(point, true))))
    station = StationAt(point, dragging);
  if (mode_ == kModeFree) {
    if (station != hovered_) {
      if (hovered_) hovered_->SetHighlight(false);
      if (station) station->SetHighlight(true);
      hovered_ = station;
      SelectCursor(station && station->GetState() == kStationElsewhere ? "can_drag" : "default");
    } else if (HintAllowed("hint_queue")) {
      int ready = 0;
      for (int i = 0; i < Stations().Count(); ++i)
        ready += Stations().Get(i)->GetState() == kStationReady;
      if (ready > 2) ShowHint("hint_queue");
    }
  } else if (dragging && station != hovered_) {
    // Leaving a station during a drag removes the client previewed there and tells the drag cursor
    // widget which client is carried. A station that can serve that client then receives it as a
    // preview (AddClient with true).
    if (hovered_) {
      if (hovered_->HasLedClient()) hovered_->TakeClient(true);
      hovered_->SetHighlight(false);
    }
    if (cursorDragWidget_) {
      Ref<IParamCollection> params = NewParams();
      params->SetValue("widget", TVariant(Ref<IInterface>(dragged_)));
      cursorDragWidget_->HandleMessage(1, TVariant(params));
    }
    hovered_ = station;
    if (station && dragged_ && station->CanServe(dragged_.get())) {
      SelectCursor("drop");
      station->SetHighlight(true);
      station->AddClient(dragged_, true);
    }
  }
}

bool TGameBoardControlGame::OnMouseMove(TPoint point, uint32_t keys) {
  TGameBoardControlBase::OnMouseMove(point, keys);
  return true;
}

// Double clicks are swallowed.
bool TGameBoardControlGame::OnDoubleClick(TPoint, uint32_t, int) {
  return true;
}

bool TGameBoardControlGame::OnMouseDown(TPoint point, uint32_t keys, int button) {
  TGameBoardControlBase::OnMouseDown(point, keys, button);
  const uint8_t state = GetBoardState();
  // Clicks are ignored while opening or completed, and for any button but 0. Stations hit-test in
  // board coordinates, so the anchor is subtracted.
  if (state == kBoardOpening || state == kBoardCompleted || button != 0) return true;
  const TPoint local{point.x - RoundCoord(GetAnchorLeft()), point.y - RoundCoord(GetAnchorTop())};
  // A click while dragging drops onto the hovered station, which may be empty; the client is then
  // put back.
  if (mode_ == kModeDragging) {
    Drop(hovered_);
    return true;
  }
  if (mode_ != kModeFree) return true;
  if (Ref<IStation> station = StationAt(local, false)) {
    const uint8_t s = station->GetState();
    // Idle or ready stations are queued for the main worker when the station allows it. A station
    // in the kStationElsewhere state starts a drag instead. A click on no station may use a
    // bottle.
    if ((s == kStationIdle || s == kStationReady) && mainWorker_ && station->MainWorkerMayQueue())
      mainWorker_->AddTask(station);
    else if (s == kStationElsewhere)
      PickUp(station);
  } else if (bottles_) {
    if (Ref<IWidget> bottle = bottles_->BottleAtPoint(local)) UseBottle(bottle);
  }
  return true;
}

bool TGameBoardControlGame::OnMouseUp(TPoint point, uint32_t keys, int button) {
  TGameBoardControlBase::OnMouseUp(point, keys, button);
  const uint8_t state = GetBoardState();
  if (state == kBoardOpening || state == kBoardCompleted) return true;
  // Button 1 cancels the main worker's queued tasks. Releasing button 0 drops on the hovered
  // station if it is still hit, otherwise on whatever station lies under the point.
  if (button == 1 && mainWorker_) mainWorker_->CancelQueuedTasks();
  if (button == 0 && mode_ == kModeDragging) {
    const TPoint local{point.x - RoundCoord(GetAnchorLeft()), point.y - RoundCoord(GetAnchorTop())};
    if (hovered_ && (hovered_->ClientAtPoint(local) || hovered_->HitTest(local, true)))
      Drop(hovered_);
    else
      Drop(StationAt(local, true));
  }
  return true;
}

bool TGameBoardControlGame::PickUp(const Ref<IStation>& station) {
  // No drag begins if the station yields no client.
  Ref<IClient> client = station->PickUpClient();
  if (!client) return false;
  mode_ = kModeDragging;
  dragSource_ = station;
  dragged_ = client;
  IGameScreenOwner* game = GetGame();
  Ref<ICursorCollection> cursors = game ? game->GetCursors() : nullptr;
  Ref<ICursor> drag = cursors ? cursors->Get(TVariant("drag")) : nullptr;
  cursorDragWidget_ = drag ? drag->GetWidget() : nullptr;
  if (cursorDragWidget_) {
    Ref<IParamCollection> params = NewParams();
    params->SetValue("widget", TVariant(Ref<IInterface>(client)));
    cursorDragWidget_->HandleMessage(1, TVariant(params));
  }
  SelectCursor("drag");
  client->SetState(kClientDragged);
  client->PlaySound("sound_select", false, 0, 0);
  return true;
}

void TGameBoardControlGame::Drop(const Ref<IStation>& target) {
  // Drag state is cleared and mode_ returns to free before any check, so every exit leaves free
  // mode.
  Ref<IClient> client = std::move(dragged_);
  Ref<IStation> source = std::move(dragSource_);
  mode_ = kModeFree;
  if (!client) return;
  client->SetState(kClientInStation);
  if (hovered_ && hovered_->HasLedClient()) hovered_->TakeClient(true);
  if (cursorDragWidget_) {
    Ref<IParamCollection> params = NewParams();
    cursorDragWidget_->HandleMessage(2, TVariant(params));
  }
  SelectCursor("default");
  const bool cash = target && target->GetStationType() &&
                    EqualsIgnoreCase(target->GetStationType()->GetName(), "cash");
  // The client stays only where the station can accept it and the station type fulfils a wish.
  if (target && target->CanAccept() &&
      WishDoneByStationType(client.get(), target->GetStationType().get())) {
    target->AddClient(client, false);
    if (source) source->ReleaseClient(client);
    if (cash) {
      // At the cash desk, an idle main worker standing within 5 px of the station's worker spot is
      // given the task at once.
      if (mainWorker_ && mainWorker_->GetState() == kWorkerIdle) {
        const TPoint spot = target->GetWorkerPosition();
        if (std::hypot(mainWorker_->GetAnchorLeft() - spot.x,
                       mainWorker_->GetAnchorTop() - spot.y) <= 5)
          mainWorker_->AddTask(target);
      }
      if (HintAllowed("hint_cash_queue")) ShowHint("hint_cash_queue");
    }
    return;
  }
  // A cash desk that would fulfil a wish but cannot accept counts toward the cash hint, which is
  // tried from the second time on. Every rejection returns the client to its source and counts
  // toward the deselect hint from the third on.
  if (cash && WishDoneByStationType(client.get(), target->GetStationType().get()) &&
      ++cashHintCount_ >= 2)
    ShowHint("hint_cash");
  if (source) source->PutBackClient(client);
  client->PlaySound("sound_deselect", false, 0, 0);
  if (++deselectCount_ >= 3) ShowHint("hint_deselect", client);
}

// ---------------------------------------------------------------------------------------------
// Bottles

void TGameBoardControlGame::UseBottle(const Ref<IWidget>& bottle) {
  // Bottles without a "bottle_type" do nothing.
  const TVariant type = bottle->GetProperty("bottle_type");
  if (type.IsEmpty()) return;
  // The all-clients bottle gives one heart to every client in a station.
  if (type.ToInt(-1) == kBottleAllClients) {
    PlaySound("sound_tool_bottle2", false, 0, 0);
    for (int i = 0; i < clients_->Count(); ++i)
      if (clients_->Get(i)->GetState() == kClientInStation) clients_->Get(i)->ChangeHearts(1);
    Ref<IParamCollection> params = NewParams();
    params->SetValue("name", TVariant(bottle->GetName()));
    CreateScenario("effect_bottle_all_clients", params, false);
    bottles_->Consume(bottle);
    return;
  }
  // The one-client bottle picks the in-station client with the lowest patience below 5 and fills
  // their hearts to kMaxHearts. With no such client, or one already full, the bottle is not
  // consumed.
  Ref<IClient> target;
  for (int i = 0; i < clients_->Count(); ++i) {
    Ref<IClient> c = clients_->Get(i);
    if (c->GetState() != kClientInStation || c->GetPatienceValue() >= 5) continue;
    if (!target || c->GetPatienceValue() < target->GetPatienceValue()) target = c;
  }
  if (!target || target->GetHearts() >= kMaxHearts) return;
  PlaySound("sound_tool_bottle1", false, 0, 0);
  target->ChangeHearts(kMaxHearts - target->GetHearts());
  Ref<IParamCollection> params = NewParams();
  const TRect from = GetScreenRect(bottle.get());
  const TRect to = GetScreenRect(target.get());
  params->SetValue("x1", TVariant(int64_t((from.left + from.right) / 2)));
  params->SetValue("y1", TVariant(int64_t((from.top + from.bottom) / 2)));
  params->SetValue("x2", TVariant(int64_t((to.left + to.right) / 2)));
  params->SetValue("y2", TVariant(int64_t((to.top + to.bottom) / 2)));
  CreateScenario("effect_bottle_one_client", params, false);
  bottles_->Consume(bottle);
}

void TGameBoardControlGame::RunBottleTimer(int dt) {
  if (!bottles_) return;
  Ref<IClient> impatient;
  for (int i = 0; i < clients_->Count(); ++i) {
    Ref<IClient> c = clients_->Get(i);
    if (c->GetState() != kClientInStation) continue;
    if (!impatient || c->GetPatienceValue() < impatient->GetPatienceValue()) impatient = c;
  }
  // The rate is 5 minus the lowest patience among in-station clients, or 0 when there is none or
  // that client has full hearts. For example, patience 2 with dt 16 takes 48 ms off the timer.
  const double rate =
      impatient && impatient->GetHearts() < kMaxHearts ? 5 - impatient->GetPatienceValue() : 0;
  bottleTimer_ -= ClampToInt(RoundHalfEven(dt * rate));
  if (bottleTimer_ > 0) return;
  bottles_->StartHighlight();
  // On expiry the bottles start highlighting and the full period restarts. The hint fires only
  // when bottles remain and the most impatient client has at most one heart.
  bottleTimer_ = bottleTimerStart_;
  if (HintAllowed("hint_tool_bottles") && bottles_->GetTotal() > 0 && impatient &&
      impatient->GetHearts() <= 1)
    ShowHint("hint_tool_bottles");
}

uint64_t TGameBoardControlGame::StateHash() const {
  // Folds the base hash, mode, bottle timer, VIP record, both flags, the client count, the
  // manager's progress and each TClient's own hash. Clients of any other class count only toward
  // the total.
  THashFold fold(TGameBoardControlBase::StateHash());
  fold.Int(mode_).Int(bottleTimer_).Text(vipRecord_).Int(allToCash_).Int(moneyTrim_);
  fold.Int(clients_->Count());
  if (manager_) fold.Int(manager_->GetClientNumber()).Int(manager_->GetElapsed());
  for (int i = 0; i < clients_->Count(); ++i)
    if (auto* client = dynamic_cast<TClient*>(clients_->Get(i).get()))
      fold.Int(int64_t(client->StateHash(0)));
  return fold.Value();
}

}  // namespace lumessa
