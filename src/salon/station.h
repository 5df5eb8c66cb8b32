// A station of the salon ("lumessa_station"): a treatment place, the waiting area (type "wait")
// or the cash desk. It holds a few clients on its spots, decides whether the first one's wish is
// done here, runs the service when a worker comes (a timed animation or a mini-game), hands the
// client on, and at the cash desk takes her payment.
//
//   TStation            the station widget
//   TStationCollection  an ordered list of stations (the board's, a worker's tasks)
//
// Spots (the element's "spots"): "client0", "client1", ... the client places; "worker" where a
// worker stands; "queue" where the queue number shows. Children it uses: "normal",
// "highlight", "contour", "service_" + service (the service animation). From its factories:
// "client_surface_widget", "client_fake_service_animation", "dead_client", "queue",
// "queue_animation".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "salon/client.h"
#include "salon/ref_list.h"
#include "salon/salon_api.h"
#include "widgets/widget_group.h"

namespace lumessa {

class TStationCollection : public TRefList<IStation, IStationCollection> {};

class TStation : public TVisualGroupWidget, public virtual IStation {
 public:
  void Initialize() override;

  // IWidget: finds the board, counts the client spots.
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;

  // IStation
  Ref<TStationType> GetStationType() const override { return type_; }
  void SetStationType(const Ref<TStationType>& type) override;
  bool AddClient(const Ref<IClient>& client, bool preview) override;
  Ref<IClient> GetFirstClient() const override { return clients_->Get(0); }
  Ref<IClient> PickUpClient() override;
  void PutBackClient(const Ref<IClient>& client) override;
  Ref<IClient> TakeClient(bool preview) override;
  void ReleaseClient(const Ref<IClient>& client) override;
  bool CanAccept() const override;
  uint8_t GetState() const override { return state_; }
  bool CanServe(const IClient* client) const override;
  bool HasLedClient() const override { return bool(ledClient_); }
  void ClientDied(const Ref<IClient>& client) override;
  double GetClientPatienceMultiplier() const override;
  double GetMultiplier() const override { return multiplier_; }
  void SetMultiplier(double multiplier) override { multiplier_ = multiplier; }
  void SetHighlight(bool highlight) override;
  bool GetHighlight() const override { return highlight_; }
  Ref<IWorker> GetWorker() const override { return worker_; }
  void SetWorker(const Ref<IWorker>& worker) override;
  Ref<IWorker> GetAssignedHelper() const override { return helper_; }
  void SetAssignedHelper(const Ref<IWorker>& worker) override { helper_ = worker; }
  TPoint GetWorkerPosition() const override;
  void MiniGameFinished(int result) override;
  Ref<IClient> ClientAtPoint(TPoint point) const override;
  bool HitTest(TPoint point, bool contourOnly) override;
  int GetUpgradeLevel() const override { return upgradeLevel_; }
  void ShowQueueNumber(int number, bool animated) override;
  void HideQueueNumber() override;
  bool MainWorkerMayQueue() const override { return mainWorkerAllowed_ && !helper_; }
  void SetMainWorkerAllowed(bool allowed) override { mainWorkerAllowed_ = allowed; }
  const IClientCollection& Clients() const override { return *clients_; }

  void SetState(uint8_t state);
  int GetCapacity() const { return capacity_; }
  bool IsCashStation() const { return isCashStation_; }
  int GetServiceTimer() const { return serviceTimer_; }
  const Ref<TSpotCollection>& GetSpots() const { return spots_; }
  uint64_t StateHash(uint64_t hash) const;

  const TPropertyTable& Properties() const override;

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  // The group's step, then the service timer and, at the cash desk, the charity roll.
  void DoAdvanceTime(int dt) override;

 private:
  // Puts the client on client spot `index`, in the pose's height.
  void PlaceClient(IClient& client, int index);
  void PlaceAllClients();
  void HandOn(const Ref<IClient>& client);
  void StartService();
  void RunServiceAnimation();
  void FinishService();
  // Stops the service animation and gives back what it took from the pools.
  void StopServiceAnimation();
  void RemoveClient(const Ref<IClient>& client);
  void RemoveChildNamed(std::string_view name);
  void RunCharity();
  Ref<IService> CurrentService(const IClient& client) const;
  Ref<IWidget> CreateFromFactory(std::string_view factory, const Ref<IParamCollection>& params);
  void ShowOnly(const Ref<IWidget>& widget, bool show);

  uint8_t state_ = kStationIdle;
  Ref<TStationType> type_;
  int upgradeLevel_ = 0;
  Ref<IWorker> worker_;
  Ref<IWorker> helper_;
  Ref<IWidget> placeholder_;
  // Not counted: the board holds the station.
  IStationOwner* board_ = nullptr;
  bool highlight_ = false;
  bool mainWorkerAllowed_ = true;
  std::string mainWorkerCanAddToQueue_ = "yes";
  int serviceTimer_ = 0;
  int miniGameResult_ = 0;
  bool miniGame_ = false;
  Ref<TClientCollection> clients_;
  Ref<IClient> ledClient_;
  double multiplier_ = 1.0;
  int capacity_ = 0;
  std::vector<std::pair<std::string, Ref<IWidget>>> pooled_;
  Ref<IWidget> stationAnimation_;
  bool isCashStation_ = false;
  Ref<TSpotCollection> spots_;
};

}  // namespace lumessa
