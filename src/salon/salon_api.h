// What the pieces of a salon level see of each other: the board that hosts the level, the
// clients, the stations they sit at, the workers who serve them and the client manager that
// sends them in.
//
//   IStationOwner    the level as stations, clients and workers reach it (the board)
//   IClient          a client (a widget): wishes, patience, payment, indicators
//   IStation         a place clients sit at (a widget): queue, service, hand-on, payment
//   IWorker          a person who walks to stations and serves there (a widget)
//   IClientManager   when the next client comes in, and who she is
//   IClientCollection, IStationCollection   ordered lists of them
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/geometry.h"
#include "core/params.h"
#include "math/path_graph.h"
#include "persistence/xml_storage.h"
#include "salon/level_def.h"
#include "salon/salon_def.h"
#include "salon/services.h"
#include "shell/profiles.h"
#include "widgets/widget.h"

namespace lumessa {

class IClient;
class IStation;
class IWorker;

// ---------------------------------------------------------------------------------------------
// Lists

class IClientCollection : public virtual IInterface {
 public:
  virtual int Count() const = 0;
  // None outside 0 .. Count() - 1.
  virtual Ref<IClient> Get(int index) const = 0;
  virtual void Add(const Ref<IClient>& client) = 0;
  virtual void Insert(int index, const Ref<IClient>& client) = 0;
  // False when the client is not in the list.
  virtual bool Remove(const IClient* client) = 0;
  virtual int IndexOf(const IClient* client) const = 0;
  virtual void Clear() = 0;
};

class IStationCollection : public virtual IInterface {
 public:
  virtual int Count() const = 0;
  virtual Ref<IStation> Get(int index) const = 0;
  virtual void Add(const Ref<IStation>& station) = 0;
  virtual void Insert(int index, const Ref<IStation>& station) = 0;
  virtual bool Remove(const IStation* station) = 0;
  virtual int IndexOf(const IStation* station) const = 0;
  virtual void Clear() = 0;
};

// ---------------------------------------------------------------------------------------------
// The board

// Board states.
enum TBoardState : uint8_t {
  kBoardNone = 0,
  kBoardOpening = 1,
  kBoardOpen = 2,
  kBoardClosed = 3,
  kBoardCompleted = 4,
  kBoardFailed = 5,
};

// The level's counters (indices of IStationOwner::GetCounter).
enum TBoardCounter : int {
  kCounterServiceMoney = 1,
  kCounterTips = 2,
  kCounterPlayTime = 4,
  kCounterNoPlaceTime = 5,
  kCounterSkillPoints = 6,
  kCounterMiniGamesWon = 7,
  kCounterExtraMoney = 10,
  kCounterMiniGamesPlayed = 11,
  kCounterMiniGameScore = 12,
  kCounterCount = 14,
};

class IStationOwner : public virtual IInterface {
 public:
  // What the board keeps for the level.
  virtual int GetLevelNumber() const = 0;
  virtual Ref<ILevelDef> GetLevelDef() const = 0;
  virtual void SetLevelDef(const Ref<ILevelDef>& level) = 0;
  virtual Ref<ISalonDef> GetSalonDef() const = 0;
  virtual void SetSalon(const Ref<ISalonDef>& salon) = 0;
  virtual Ref<ISalonDefCollection> GetSalonDefs() const = 0;
  virtual uint8_t GetBoardState() const = 0;
  // The animation pools (see animation_pools.h).
  virtual Ref<IWidget> TakeAnimation(std::string_view filter) = 0;
  virtual void ReturnAnimation(const Ref<IWidget>& widget, std::string_view filter) = 0;
  virtual Ref<IServiceCollection> GetServices() const = 0;
  // 0 outside 0 .. kCounterCount - 1; a write there does nothing.
  virtual int GetCounter(int index) const = 0;
  virtual void SetCounter(int index, int value) = 0;
  // A scenario widget from the factory into the screen's "scenario_group"; none without the
  // group or the factory. With `track` the board follows it until it finishes.
  virtual Ref<IWidget> CreateScenario(std::string_view factory, const Ref<IParamCollection>& params,
                                      bool track) = 0;
  // The current player's profile, or none.
  virtual Ref<IUserProfile> GetProfile() const = 0;
  // The game's client types (the client manager's choice of who comes in).
  virtual Ref<IClientTypeCollection> GetClientTypes() const = 0;

  // What the level controller adds.
  virtual void SendEveryoneToPay() = 0;
  virtual void TrimToExpertMoney() = 0;
  virtual void StartLevel(int level, bool replay) = 0;
  virtual void OpenMiniGame(const Ref<IStation>& station, std::string_view type) = 0;
  virtual void MiniGameFinished(int result) = 0;
  // The walking route of the salon's graph (see IPathGraph::FindPath); false without a graph.
  virtual bool FindPath(int x1, int y1, int x2, int y2, Ref<ISpotCollection>& path) = 0;
  virtual std::string GetVipRecord() const = 0;
  virtual void ResetForRestart() = 0;
  virtual void SaveState(const Ref<IParamCollection>& params) = 0;
  virtual void ApplyDay(std::string_view index) = 0;
  // The client's current wish is a known service whose "station_type_name" is the type's name.
  virtual bool WishDoneByStationType(const IClient* client, const TStationType* type) const = 0;
  // The client pays (at the cash desk) or is lost (not at the cash desk).
  virtual void TakePayment(const Ref<IClient>& client, bool atCashDesk) = 0;
};

// ---------------------------------------------------------------------------------------------
// Clients

enum TClientState : uint8_t {
  kClientDragged = 0,
  kClientInStation = 1,
  kClientPaying = 2,
  kClientGone = 3,
};

// Which wish icon a client shows.
enum TWishIconMode : int { kIconService = 0, kIconStation = 1, kIconNone = 2 };

inline constexpr int kMaxHearts = 4;

class IClient : public virtual IWidget {
 public:
  virtual int64_t GetTotalPrice() const = 0;
  // Deletes every wish after the current one except "cash".
  virtual void DropRemainingWishes() = 0;
  // Deletes up to n wishes from the end (never "cash", never the current one or before).
  virtual void DropWishes(int n) = 0;
  virtual void Setup(const Ref<IClientType>& type, IStationOwner* board) = 0;
  // State := paying; the prices of every wish, and the tip the hearts earn.
  virtual void PayTotals(int64_t& money, int64_t& tip) = 0;
  // The station performs the current wish (for "cash": the hearts fly to the panel).
  virtual void ServiceStarted(std::string_view service) = 0;
  virtual Ref<IClientType> GetClientType() const = 0;
  // Service name -> price, in order; always ends with "cash".
  virtual Ref<IParamCollection> GetWishes() const = 0;
  // The current wish; "cash" past the end of the list.
  virtual std::string GetCurrentWish() const = 0;
  virtual int GetCurrentWishIndex() const = 0;
  virtual void CompleteCurrentWish(int64_t price) = 0;
  virtual int GetHearts() const = 0;
  virtual void ChangeHearts(int delta) = 0;
  // Hearts plus the part of the current heart left.
  virtual double GetPatienceValue() const = 0;
  virtual uint8_t GetState() const = 0;
  virtual void SetState(uint8_t state) = 0;
  virtual void ShowWishIcon(int mode) = 0;
  virtual bool GetContour() const = 0;
  virtual void SetContour(bool contour) = 0;
  // The point in the client's owner's coordinates.
  virtual bool HitTest(TPoint point, bool contourOnly) = 0;
  virtual bool GetVip() const = 0;
  virtual void SetVip(bool vip) = 0;
  // While paused the patience clock stands still.
  virtual void SetPatiencePaused(bool paused) = 0;
  virtual Ref<IStation> GetStation() const = 0;
};

// ---------------------------------------------------------------------------------------------
// Stations

enum TStationState : uint8_t {
  kStationIdle = 0,
  kStationServing = 1,
  kStationMiniGame = 2,
  kStationReady = 3,
  kStationPickedUp = 4,
  kStationElsewhere = 5,
  kStationFinishing = 6,
};

class IStation : public virtual IWidget {
 public:
  virtual Ref<TStationType> GetStationType() const = 0;
  virtual void SetStationType(const Ref<TStationType>& type) = 0;
  // False without a client, or for a preview the station cannot serve.
  virtual bool AddClient(const Ref<IClient>& client, bool preview) = 0;
  virtual Ref<IClient> GetFirstClient() const = 0;
  // Only in state 5: the first client leaves the station with the player.
  virtual Ref<IClient> PickUpClient() = 0;
  // Only in state 4: the picked-up client comes back.
  virtual void PutBackClient(const Ref<IClient>& client) = 0;
  // The led client (preview) or the last one, out of the station.
  virtual Ref<IClient> TakeClient(bool preview) = 0;
  // The player dropped the client elsewhere: she is out of the station (when she still is in
  // it), the placeholder goes, and the next client comes forward (idle when none is left).
  virtual void ReleaseClient(const Ref<IClient>& client) = 0;
  virtual bool CanAccept() const = 0;
  virtual uint8_t GetState() const = 0;
  virtual bool CanServe(const IClient* client) const = 0;
  virtual bool HasLedClient() const = 0;
  virtual void ClientDied(const Ref<IClient>& client) = 0;
  // What clients here lose patience at: 0 while serving or in a mini-game.
  virtual double GetClientPatienceMultiplier() const = 0;
  virtual double GetMultiplier() const = 0;
  virtual void SetMultiplier(double multiplier) = 0;
  virtual void SetHighlight(bool highlight) = 0;
  virtual bool GetHighlight() const = 0;
  virtual Ref<IWorker> GetWorker() const = 0;
  virtual void SetWorker(const Ref<IWorker>& worker) = 0;
  virtual Ref<IWorker> GetAssignedHelper() const = 0;
  virtual void SetAssignedHelper(const Ref<IWorker>& worker) = 0;
  // Where a worker stands to serve, in the station's owner's coordinates.
  virtual TPoint GetWorkerPosition() const = 0;
  virtual void MiniGameFinished(int result) = 0;
  virtual Ref<IClient> ClientAtPoint(TPoint point) const = 0;
  virtual bool HitTest(TPoint point, bool contourOnly) = 0;
  virtual int GetUpgradeLevel() const = 0;
  virtual void ShowQueueNumber(int number, bool animated) = 0;
  virtual void HideQueueNumber() = 0;
  virtual bool MainWorkerMayQueue() const = 0;
  virtual void SetMainWorkerAllowed(bool allowed) = 0;
  virtual const IClientCollection& Clients() const = 0;
};

// ---------------------------------------------------------------------------------------------
// Workers

enum TWorkerState : uint8_t {
  kWorkerIdle = 0,
  kWorkerWalking = 1,
  kWorkerArrived = 2,
  kWorkerServing = 3,
};

class IWorker : public virtual IWidget {
 public:
  // False for a station already queued.
  virtual bool AddTask(const Ref<IStation>& station) = 0;
  virtual void FinishTask() = 0;
  virtual void CancelQueuedTasks() = 0;
  virtual std::string GetStationType() const = 0;
  virtual const IStationCollection& GetTasks() const = 0;
  virtual uint8_t GetState() const = 0;
  virtual void PlayServiceAnimation(const IService& service) = 0;
  virtual void BecomeIdle() = 0;
};

// ---------------------------------------------------------------------------------------------
// The client manager

class IClientManager : public virtual IInterface {
 public:
  // The level's "client_appearance" element (or none) and the number of waiting places.
  virtual void Setup(IStationOwner* board, const Ref<IHierStorage>& appearance,
                     int waitingCapacity) = 0;
  virtual void ClearDayPreferences() = 0;
  virtual void Advance(int dt) = 0;
  // Whether the next client is due with that many free waiting places.
  virtual bool ClientDue(int freePlaces) = 0;
  // The next client, set up and with her wishes; none without a board, types or factory.
  virtual Ref<IClient> CreateNextClient() = 0;
  virtual void ApplyDay(const IParamsPropertyObject& custom) = 0;
};

}  // namespace lumessa
