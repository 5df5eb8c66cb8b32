/*
 * Moves a salon worker between queued stations. On each DoAdvanceTime tick she either follows the
 * current leg of a path, got from the nearest IStationOwner up the owner chain, or, when idle with
 * work, routes to the head station. Arrive hands her to a ready head station or drops that task.
 * With no tasks, she takes a ready home station, and an idle worker with nothing queued walks back
 * to the saved home position. SetState picks which of the "move", "normal" and "service" children
 * show, and her z follows her vertical position.
 */
#include "salon/worker.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "persistence/property_table.h"
#include "salon/state_hash.h"

namespace lumessa {

namespace {

int Rounded(double v) {
  // Rounds halves to even before clamping, so 2.5 gives 2 and 3.5 gives 4.
  return ClampToInt(RoundHalfEven(v));
}

void Show(const Ref<IWidget>& widget, bool show, bool start) {
  if (!widget) return;
  widget->SetVisible(show);
  // Restarts only a widget that is being shown with start set; every other case pauses it.
  if (show && start)
    widget->Restart();
  else if (!show || !start)
    widget->Pause();
}

}  // namespace

void TWorker::Initialize() {
  TVisualGroupWidget::Initialize();
  tasks_ = NewObject<TStationCollection>();
}

const TPropertyTable& TWorker::Properties() const {
  using W = TWorker;
  using P = TPropertyDef<W>;
  static const TPropertyTable table(TVisualGroupWidget::Properties(),
                                    {
                                        P::Int<&W::speed_>("speed", 200).SaveAlways(),
                                        P::String<&W::stationType_>("station_type").SaveAlways(),
                                        P::Bool<&W::showQueue_>("show_queue", false).SaveAlways(),
                                    });
  return table;
}

void TWorker::LoadProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::LoadProperties(storage);
  // Home defaults to the loaded anchor, rounded, when the storage has no "posx" or "posy".
  homeX_ = ClampToInt(storage->ReadValue("posx", TVariant(int64_t(RoundCoord(GetAnchorLeft()))))
                          .ToInt(RoundCoord(GetAnchorLeft())));
  homeY_ = ClampToInt(storage->ReadValue("posy", TVariant(int64_t(RoundCoord(GetAnchorTop()))))
                          .ToInt(RoundCoord(GetAnchorTop())));
  // Drawn by depth from the start, not only once she has walked: standing below a sofa she is
  // in front of it.
  SetZ(Rounded(GetAnchorTop()));
}

void TWorker::SaveProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::SaveProperties(storage);
  storage->WriteValue("posx", TVariant(int64_t(homeX_)));
  storage->WriteValue("posy", TVariant(int64_t(homeY_)));
}

void TWorker::SetOwner(IWidgetOwner* owner) {
  TVisualGroupWidget::SetOwner(owner);
  board_ = nullptr;
  // Climbs owners until one is an IStationOwner. The climb stops at an owner that is not a widget,
  // leaving board_ null, and RouteTo then finds no path.
  for (IWidgetOwner* o = owner; o && !board_;) {
    board_ = dynamic_cast<IStationOwner*>(o);
    auto* widget = dynamic_cast<IWidget*>(o);
    o = widget ? widget->GetOwner().get() : nullptr;
  }
}

void TWorker::Detach() {
  // Keeps her alive while the queue and references are cleared before the base detach.
  Ref<IWidget> keep(this);
  tasks_->Clear();
  homeStation_.reset();
  path_.reset();
  TVisualGroupWidget::Detach();
}

void TWorker::SetAnchorTop(double top) {
  TVisualGroupWidget::SetAnchorTop(top);
  // Every vertical move redraws her by depth, so a worker lower on screen is drawn in front.
  SetZ(Rounded(top));
}

// ---------------------------------------------------------------------------------------------
// Tasks

bool TWorker::AddTask(const Ref<IStation>& station) {
  // A station already queued is refused without the sound. Only a ready or idle station joins the
  // queue, but any other is still answered true, with the sound.
  if (station && tasks_->IndexOf(station.get()) >= 0) return false;
  if (station && (station->GetState() == kStationReady || station->GetState() == kStationIdle))
    Enqueue(station);
  PlaySound("sound_add_station", false, 0, 0);
  return true;
}

void TWorker::Enqueue(const Ref<IStation>& station) {
  tasks_->Add(station);
  // The number shown is her new place in the queue, counting from 1.
  if (showQueue_) station->ShowQueueNumber(tasks_->Count(), true);
  // A lone new task while walking (on the way home, for example) turns her toward it at once; an
  // idle worker picks it up on the next tick.
  if (tasks_->Count() == 1 && state_ == kWorkerWalking)
    RouteTo(station->GetWorkerPosition(), false);
}

void TWorker::RemoveTask(int index) {
  Ref<IStation> station = tasks_->Get(index);
  if (!station) return;
  tasks_->Remove(station.get());
  if (!showQueue_) return;
  station->HideQueueNumber();
  // Stations after the removed one move up, so each is renumbered to its index plus one.
  for (int i = index; i < tasks_->Count(); ++i) tasks_->Get(i)->ShowQueueNumber(i + 1, false);
}

void TWorker::FinishTask() {
  RemoveTask(0);
  // Going idle may send her home when this was the last task.
  SetState(kWorkerIdle);
}

void TWorker::CancelQueuedTasks() {
  // While she has arrived at or is serving the head station, that task is kept; removing from the
  // back keeps the indexes still to visit valid.
  const int keep = state_ == kWorkerArrived || state_ == kWorkerServing ? 1 : 0;
  for (int i = tasks_->Count() - 1; i >= keep; --i) RemoveTask(i);
  // All tasks are gone in this case, so SetState may turn her homeward.
  if (state_ == kWorkerWalking) SetState(kWorkerIdle);
}

void TWorker::PlayServiceAnimation(const IService& service) {
  SetState(kWorkerServing);
  const std::string name = service.GetWorkerAnimationName();
  // Names match case-insensitively; every other child of "service" is hidden and paused.
  if (Ref<IWidget> group = GetChild(TVariant("service")))
    for (int i = 0; i < group->GetChildren()->Count(); ++i)
      if (Ref<IWidget> child = group->GetChildren()->GetByIndex(i))
        Show(child, EqualsIgnoreCase(child->GetName(), name), true);
}

// ---------------------------------------------------------------------------------------------
// State and walking

void TWorker::SetState(uint8_t state) {
  state_ = state;
  Show(GetChild(TVariant("move")), state == kWorkerWalking, true);
  // "normal" shows when idle or arrived but animates only when idle, so an arrived worker stands
  // still.
  Show(GetChild(TVariant("normal")), state == kWorkerIdle || state == kWorkerArrived,
       state == kWorkerIdle);
  if (Ref<IWidget> service = GetChild(TVariant("service")))
    service->SetVisible(state == kWorkerServing);
  // The walk home is skipped while queue numbers are shown and within one unit of home. RouteTo
  // sets the walking state on success, so this does not recur.
  if (state == kWorkerIdle && tasks_->Count() == 0 && !showQueue_ &&
      std::hypot(GetAnchorLeft() - homeX_, GetAnchorTop() - homeY_) > 1)
    RouteTo({homeX_, homeY_}, true);
}

void TWorker::DoAdvanceTime(int dt) {
  Ref<IWidget> keep(this);
  TVisualGroupWidget::DoAdvanceTime(dt);
  if (state_ == kWorkerWalking)
    Walk(dt);
  else if (state_ == kWorkerIdle && tasks_->Count() > 0)
    RouteTo(tasks_->Get(0)->GetWorkerPosition(), false);
}

void TWorker::RouteTo(TPoint target, bool home) {
  path_.reset();
  legIndex_ = 0;
  legElapsed_ = 0;
  Ref<ISpotCollection> path;
  // A path needs at least two spots, the start and one more, to make a leg.
  const bool found = board_ &&
                     board_->FindPath(Rounded(GetAnchorLeft()), Rounded(GetAnchorTop()), target.x,
                                      target.y, path) &&
                     path && path->Count() >= 2;
  if (found) {
    path_ = path;
    NextLeg();
    SetState(kWorkerWalking);
  } else if (!home) {
    NextLeg();
  }
}

void TWorker::NextLeg() {
  // Spots are keyed 0 to Count-1, so the first call takes leg 1, from spot 0 to spot 1.
  ++legIndex_;
  if (!path_ || legIndex_ >= path_->Count()) {
    Arrive();
    return;
  }
  Ref<ISpot> from = path_->GetByKey(TVariant(int64_t(legIndex_ - 1)));
  Ref<ISpot> to = path_->GetByKey(TVariant(int64_t(legIndex_)));
  legStartX_ = from->GetPosX();
  legStartY_ = from->GetPosY();
  legEndX_ = to->GetPosX();
  legEndY_ = to->GetPosY();
  const double dx = double(legEndX_) - legStartX_;
  const double dy = double(legEndY_) - legStartY_;
  // She faces up or down only when the vertical step is strictly larger; equal steps face left or
  // right.
  if (std::abs(dx) < std::abs(dy))
    ShowDirection(legStartY_ < legEndY_ ? "down" : "up");
  else
    ShowDirection(legEndX_ < legStartX_ ? "left" : "right");
  // Example: a 100-unit leg at speed 200 takes 100*1000/200 = 500. The minimum of 1 keeps Walk's
  // division and modulo off zero.
  legDuration_ = std::max(1, Rounded(std::hypot(dx, dy) * 1000 / std::max(speed_, 1)));
}

void TWorker::Arrive() {
  path_.reset();
  if (tasks_->Count() > 0) {
    Ref<IStation> first = tasks_->Get(0);
    // A head station that is no longer ready is dropped rather than served.
    if (first->GetState() == kStationReady) {
      SetState(kWorkerArrived);
      first->SetWorker(Ref<IWorker>(this));
    } else {
      FinishTask();
    }
    return;
  }
  SetState(kWorkerIdle);
  // She takes a ready home station only with an empty queue.
  if (homeStation_ && homeStation_->GetState() == kStationReady) {
    SetState(kWorkerArrived);
    homeStation_->SetWorker(Ref<IWorker>(this));
  }
}

void TWorker::Walk(int dt) {
  legElapsed_ += dt;
  if (legElapsed_ < legDuration_) {
    // Example: on a leg from (0,0) to (100,0) lasting 500, at 250 elapsed she stands at x = 50.
    const double t = double(legElapsed_) / legDuration_;
    SetAnchorLeft(Rounded(t * (legEndX_ - legStartX_) + legStartX_));
    SetAnchorTop(Rounded(t * (legEndY_ - legStartY_) + legStartY_));
    return;
  }
  SetAnchorLeft(legEndX_);
  SetAnchorTop(legEndY_);
  // Time past the leg's end carries over: 530 of 500 starts the next leg at 30.
  legElapsed_ %= legDuration_;
  NextLeg();
}

void TWorker::ShowDirection(std::string_view direction) {
  Ref<IWidget> move = GetChild(TVariant("move"));
  if (!move) return;
  for (int i = 0; i < move->GetChildren()->Count(); ++i)
    if (Ref<IWidget> child = move->GetChildren()->GetByIndex(i))
      Show(child, child->GetName() == direction, true);
}

uint64_t TWorker::StateHash(uint64_t hash) const {
  THashFold fold(hash);
  // Folds in the name, state, position, leg progress and the queued stations' names in order, so
  // the same stations queued in another order hash differently.
  fold.Text(GetName()).Int(state_).Real(GetAnchorLeft()).Real(GetAnchorTop()).Int(legIndex_);
  fold.Int(legElapsed_).Int(legDuration_).Int(tasks_->Count());
  for (int i = 0; i < tasks_->Count(); ++i) fold.Text(tasks_->Get(i)->GetName());
  return fold.Value();
}

}  // namespace lumessa
