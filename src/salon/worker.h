// A worker of the salon ("lumessa_worker"): the heroine, whose tasks the player gives, or a
// helper bound to one kind of station. It keeps a queue of stations, walks to the first along
// the salon's path graph, serves there until the station lets it go, and goes on with the next
// task or, a helper, back home.
//
// Children: "normal" (idle, or arrived), "move" with one child per direction ("left", "right",
// "up", "down"), "service" with one child per service animation. Sound: "sound_add_station".
#pragma once

#include <string>

#include "salon/salon_api.h"
#include "salon/station.h"
#include "widgets/widget_group.h"

namespace lumessa {

class TWorker : public TVisualGroupWidget, public virtual IWorker {
 public:
  void Initialize() override;
  void SetOwner(IWidgetOwner* owner) override;
  // Lets go of the tasks and the home station (which hold the worker while it serves).
  void Detach() override;
  // The depth follows the vertical position, so workers pass in front of what lies above them.
  void SetAnchorTop(double top) override;

  // IWorker
  bool AddTask(const Ref<IStation>& station) override;
  void FinishTask() override;
  void CancelQueuedTasks() override;
  std::string GetStationType() const override { return stationType_; }
  const IStationCollection& GetTasks() const override { return *tasks_; }
  uint8_t GetState() const override { return state_; }
  void PlayServiceAnimation(const IService& service) override;
  void BecomeIdle() override { SetState(kWorkerIdle); }

  void SetState(uint8_t state);
  void SetHomeStation(const Ref<IStation>& station) { homeStation_ = station; }
  TPoint GetHome() const { return {homeX_, homeY_}; }
  int GetSpeed() const { return speed_; }
  uint64_t StateHash(uint64_t hash) const;

  const TPropertyTable& Properties() const override;

 protected:
  // "posx" and "posy" default to where the worker stands.
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  // The group's step, then walking, or routing to the first task when idle.
  void DoAdvanceTime(int dt) override;

 private:
  void Enqueue(const Ref<IStation>& station);
  void RemoveTask(int index);
  // Walks to the point along the graph; arrives at once when there is no route. Going home
  // without a route the worker stays where it is.
  void RouteTo(TPoint target, bool home);
  void NextLeg();
  void Arrive();
  void Walk(int dt);
  void ShowDirection(std::string_view direction);

  int speed_ = 200;
  int legDuration_ = 0;
  int legElapsed_ = 0;
  int legStartX_ = 0, legEndX_ = 0, legStartY_ = 0, legEndY_ = 0;
  Ref<ISpotCollection> path_;
  int homeX_ = 0, homeY_ = 0;
  uint8_t state_ = kWorkerIdle;
  std::string stationType_;
  Ref<IStation> homeStation_;
  Ref<TStationCollection> tasks_;
  bool showQueue_ = false;
  int legIndex_ = 0;
  // Not counted: the board holds the worker.
  IStationOwner* board_ = nullptr;
};

}  // namespace lumessa
