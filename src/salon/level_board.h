// The board of a playable level ("GameBoardControlGame"): it sets the level up from the salon's
// and the player's stores, runs the working day (opening, arrivals, closing, the end), lets the
// player give the heroine tasks, drag clients between stations and use bottles, takes payments,
// opens the service mini-games, shows hints and decides whether the level is passed. Stations,
// clients and workers reach it as their IStationOwner.
//
// Events it raises to its screen (parameter: a parameter collection): 32771 level completed,
// 32774 level failed, 32775 level information, 32776 day choice, 32777 show a hint (the screen
// answers "show_hint").
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "salon/client.h"
#include "salon/client_manager.h"
#include "salon/game_board.h"
#include "salon/tool_stations.h"

namespace lumessa {

enum TBoardEvent : int {
  kEventLevelCompleted = 32771,
  kEventLevelFailed = 32774,
  kEventLevelInfo = 32775,
  kEventDayChoice = 32776,
  kEventShowHint = 32777,
};

// What the player is doing with the mouse.
enum TInteractionMode : uint8_t { kModeFree = 0, kModeDragging = 1, kModeMiniGame = 2 };

// The hints the level may show, in the order their flags are kept.
inline constexpr std::array<std::string_view, 9> kLevelHints = {
    "hint_salon_closed", "hint_minigame", "hint_angel",        "hint_experience", "hint_vip",
    "hint_queue",        "hint_wait",     "hint_tool_bottles", "hint_cash_queue"};

// A service mini-game control, as the board drives it.
class IServiceMiniGame : public virtual IInterface {
 public:
  virtual void StartMiniGame(const Ref<IStation>& station, std::string_view type) = 0;
  virtual void HideMiniGame() = 0;
};

class TGameBoardControlGame : public TGameBoardControlBase {
 public:
  void Initialize() override;
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;

  // IStationOwner, the level controller's part
  void SendEveryoneToPay() override;
  void TrimToExpertMoney() override;
  void StartLevel(int level, bool replay) override;
  void OpenMiniGame(const Ref<IStation>& station, std::string_view type) override;
  void MiniGameFinished(int result) override;
  std::string GetVipRecord() const override { return vipRecord_; }
  void ResetForRestart() override;
  void SaveState(const Ref<IParamCollection>& params) override;
  void ApplyDay(std::string_view index) override;
  void TakePayment(const Ref<IClient>& client, bool atCashDesk) override;

  // The control's mouse, in its owner's space.
  bool OnMouseMove(TPoint point, uint32_t keys) override;
  bool OnMouseDown(TPoint point, uint32_t keys, int button) override;
  bool OnMouseUp(TPoint point, uint32_t keys, int button) override;
  bool OnDoubleClick(TPoint point, uint32_t keys, int button) override;

  // Ends the day: completed when the services and tips reach "goal_money" (or forced),
  // failed otherwise.
  void EndLevel(bool forced);
  void ScenarioFinished(std::string_view name) override;

  const Ref<IWorker>& GetMainWorker() const { return mainWorker_; }
  const Ref<IToolStationBottles>& GetBottles() const { return bottles_; }
  const IClientCollection& Clients() const { return *clients_; }
  const Ref<TClientManager>& GetClientManager() const { return manager_; }
  uint8_t GetInteractionMode() const { return mode_; }
  const Ref<IClient>& GetDraggedClient() const { return dragged_; }
  const Ref<IStation>& GetHoveredStation() const { return hovered_; }
  bool HintAllowed(std::string_view hint) const;
  int GetBottleTimer() const { return bottleTimer_; }
  uint64_t StateHash() const override;

  const TPropertyTable& Properties() const override;

 protected:
  void SetUpLevel() override;
  void DoAdvanceTime(int dt) override;

  // The steps a board of another kind (the tutorial) does its own way.
  // Which hints the level may show, from the game's hint definitions and the player's.
  virtual void DecideHints();
  // The opening, once the salon stands and the heroine is idle: the "open_salon" scenario, or
  // the salon opens at once without one.
  virtual void OpenSalon();
  // Each frame of the open salon: arrivals, the waiting hint, the clock.
  virtual void OpenSalonStep(int dt);
  // The client of a station in state 5 goes to the mouse; false when there was none.
  virtual bool PickUp(const Ref<IStation>& station);
  // The dragged client goes to the target when it takes her, else back where she came from.
  virtual void Drop(const Ref<IStation>& target);
  void CloseSalon();
  // A client who came in now counts with the level's clients.
  void AddLevelClient(const Ref<IClient>& client) { clients_->Add(client); }

 private:
  void SetUpStations();
  void SetUpWorkers();
  void SetUpTools();
  // Raises the event to the board's screen; the parameters may be written back.
  void RaiseEvent(int code, const Ref<IParamCollection>& params);
  // Only in free mode; true when the screen showed it (the flag is then cleared).
  bool ShowHint(std::string_view hint, const Ref<IClient>& client = nullptr);
  void ShowLevelFailed();
  void Finish();
  void OpenPendingMiniGame();
  void UpdateHover(TPoint point);
  Ref<IStation> StationAt(TPoint point, bool dragging) const;
  void UseBottle(const Ref<IWidget>& bottle);
  void RunBottleTimer(int dt);
  void SelectCursor(std::string_view name);
  void SetAllClientsPaused(bool paused);
  Ref<IParamCollection> NewParams() const;
  int LevelInt(std::string_view key, int fallback) const;
  int ProfileInt(std::string_view key, int fallback) const;
  // The mouse in the board's own space.
  TPoint MouseLocal() const;

  Ref<IWorker> mainWorker_;
  Ref<IToolStationBottles> bottles_;
  int bottleTimer_ = 0;
  int bottleTimerStart_ = 10000;
  Ref<IWidget> highlightedBottle_;
  std::string vipRecord_;
  std::string miniGameType_;
  Ref<IStation> miniGameStation_;
  bool miniGamePending_ = false;
  bool allToCash_ = false;
  bool moneyTrim_ = false;
  uint8_t mode_ = kModeFree;
  std::array<bool, kLevelHints.size()> hints_{};
  int cashHintCount_ = 0;
  int deselectCount_ = 0;
  std::array<int, 2> failedMiniGames_{};
  int waitHintTimer_ = 0;
  int waitHintDelay_ = 5000;
  Ref<IStation> hovered_;
  Ref<IClient> dragged_;
  Ref<IStation> dragSource_;
  Ref<IWidget> cursorDragWidget_;
  std::array<Ref<IWidget>, 2> miniGameControls_;
  bool hasUserCustoms_ = false;
  // The level-completed or level-failed event was raised: the day is over.
  bool endRaised_ = false;
  Ref<TClientCollection> clients_;
  Ref<TClientManager> manager_;
};

}  // namespace lumessa
