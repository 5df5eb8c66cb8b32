// The board a salon level is played on: the base the level controller and the shop build on.
// It binds the shared collections the main screen publishes, loads a level and its salon (and
// swaps the salon's resource groups), builds the salon's fixed widgets and stations, keeps the
// player's item store, the level's clock, money, hearts and counters, and runs the scenario
// widgets the simulation starts.
//
//   TGameBoardControlBase   the base board (a control); the level controller's operations of
//                           IStationOwner are left to it
//   ILevelInfoPanel         what the board tells the level's information panel
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "salon/animation_pools.h"
#include "salon/groups_storage.h"
#include "salon/salon_api.h"
#include "salon/station.h"
#include "shell/game_api.h"
#include "widgets/control.h"

namespace lumessa {

class ILevelInfoPanel : public virtual IInterface {
 public:
  // With `animate` the shown number counts up to the value.
  virtual void SetMoney(int money, bool animate) = 0;
  virtual void SetHearts(int hearts, bool animate) = 0;
  virtual void SetLevelDef(const Ref<ILevelDef>& level) = 0;
  virtual void SalonClosed() = 0;
};

class TGameBoardControlBase : public TControlWidget, public virtual IStationOwner {
 public:
  void Initialize() override;

  // IWidget: attaching binds the game's collections (BindGame); detaching releases them.
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;

  // IStationOwner, the board's part
  int GetLevelNumber() const override { return levelNumber_; }
  Ref<ILevelDef> GetLevelDef() const override { return levelDef_; }
  void SetLevelDef(const Ref<ILevelDef>& level) override;
  Ref<ISalonDef> GetSalonDef() const override { return salonDef_; }
  void SetSalon(const Ref<ISalonDef>& salon) override;
  Ref<ISalonDefCollection> GetSalonDefs() const override { return salonDefs_; }
  uint8_t GetBoardState() const override { return boardState_; }
  Ref<IWidget> TakeAnimation(std::string_view filter) override;
  void ReturnAnimation(const Ref<IWidget>& widget, std::string_view filter) override;
  Ref<IServiceCollection> GetServices() const override { return services_; }
  int GetCounter(int index) const override;
  void SetCounter(int index, int value) override;
  Ref<IWidget> CreateScenario(std::string_view factory, const Ref<IParamCollection>& params,
                              bool track) override;
  Ref<IUserProfile> GetProfile() const override { return profile_; }
  bool FindPath(int x1, int y1, int x2, int y2, Ref<ISpotCollection>& path) override;
  bool WishDoneByStationType(const IClient* client, const TStationType* type) const override;

  // IWidgetOwner: the board's own factories, then the salon's (stations, workers, tools,
  // clients), then the owners'.
  Ref<IWidget> CreateWidget(std::string_view factoryName,
                            const Ref<IParamCollection>& params) override;

  // Reads the game's parts "SalonsDef", "LevelDefRefs", "StationTypes", "ClientTypes" and
  // "Services" (a part without the expected interface leaves its field empty) and the game's
  // current profile.
  void BindGame(IGameScreenOwner* game);
  IGameScreenOwner* GetGame() const { return game_; }

  // Starts the level: resets, loads its definition and salon, merges its new items (not on a
  // replay), sets the clock, builds the salon's widgets, then SetUpLevel. Nothing happens
  // without salons or level references.
  void StartBaseLevel(int level, bool replay);
  // The player store gets each item of `newItems` it does not hold; saved into the profile when
  // that changed anything. The store is read from the profile first.
  void MergeNewItems(const Ref<IGroupsStorage>& newItems);
  // The player store into the profile, as a "user_storage" element.
  void SavePlayerStore();
  // The station "station_" + type + level the player owns (or, forced, even at level 0); none
  // when the salon, its store or the type is missing.
  Ref<IStation> CreateStation(std::string_view type, std::string_view item, bool force);
  // Stations of the type that can take another client, and the last of them.
  int CountStations(std::string_view type, Ref<IStation>* last = nullptr) const;
  void ClearBoard();
  // The salon's fixed widgets: every factory but those of stations, workers, tools and clients.
  void BuildSalonWidgets();
  void ResetCounters() { counters_.fill(0); }
  // Inserts the station after the last one whose depth is at most its own.
  void AddStation(const Ref<IStation>& station);
  virtual void ScenarioFinished(std::string_view name);

  int GetTimeLeft() const { return timeLeft_; }
  void SetTimeLeft(int ms);
  int GetLevelMoney() const { return levelMoney_; }
  void SetLevelMoney(int money, bool animate = true);
  int GetLevelHearts() const { return levelHearts_; }
  void SetLevelHearts(int hearts, bool animate = true);
  bool IsReplay() const { return replay_; }
  void SetBoardState(uint8_t state) { boardState_ = state; }
  const std::string& GetRunningScenarios() const { return runningScenarios_; }
  const IStationCollection& Stations() const { return *stations_; }
  const Ref<IGroupsStorage>& GetPlayerStore() const { return playerStore_; }
  const Ref<TAnimationPoolCollection>& GetPools() const { return pools_; }
  Ref<IStationTypeCollection> GetStationTypes() const { return stationTypes_; }
  Ref<IClientTypeCollection> GetClientTypes() const override { return clientTypes_; }
  Ref<ILevelDefRefCollection> GetLevelRefs() const { return levelRefs_; }
  const Ref<IWidget>& GetInfoPanel() const { return infoPanel_; }
  void SetInfoPanel(const Ref<IWidget>& panel) { infoPanel_ = panel; }
  // Every client, station and worker under the board, and the level's totals, as one hash.
  virtual uint64_t StateHash() const;

  const TPropertyTable& Properties() const override;

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  // The group's step, then the tracked scenarios.
  void DoAdvanceTime(int dt) override;
  // Builds the level's objects once the salon's fixed widgets stand (the level controller).
  virtual void SetUpLevel() {}
  Ref<IWidget> ScenarioGroup() const;

 private:
  void SwapResourceGroups(const std::vector<std::string>& oldGroups,
                          const std::vector<std::string>& newGroups);

  Ref<IClientTypeCollection> clientTypes_;
  Ref<IStationTypeCollection> stationTypes_;
  Ref<ISalonDefCollection> salonDefs_;
  Ref<ILevelDefRefCollection> levelRefs_;
  Ref<ILevelDef> levelDef_;
  Ref<ISalonDef> salonDef_;
  Ref<IServiceCollection> services_;
  Ref<TAnimationPoolCollection> pools_;
  Ref<IGroupsStorage> playerStore_;
  std::string runningScenarios_ = ";";
  std::array<int, kCounterCount> counters_{};
  uint8_t boardState_ = kBoardNone;
  int levelNumber_ = 0;
  int timeLeft_ = 0;
  int levelMoney_ = 0;
  int levelHearts_ = 0;
  bool replay_ = false;
  Ref<IUserProfile> profile_;
  Ref<TStationCollection> stations_;
  Ref<IWidget> infoPanel_;
  // Not counted: the game owns the screen that holds the board.
  IGameScreenOwner* game_ = nullptr;
};

}  // namespace lumessa
