/*
 * Runs one salon station: a queue of clients placed on its numbered client spots, a serving
 * worker, an optional helper and a led client that is only previewed. A client arrives through
 * AddClient, and HandOn makes her Ready or Elsewhere depending on whether the board says this
 * station type does her wish. SetWorker starts the service, which either opens a mini-game or
 * plays an animation for a duration counted down in DoAdvanceTime. FinishService then shows the
 * cost and hands her on, or at the cash desk takes her out and serves the next client. Animations
 * borrowed from the board's pools go back in StopServiceAnimation, and StateHash folds the
 * station's state for run comparison.
 */
#include "salon/station.h"

#include <algorithm>
#include <cmath>

#include "core/random.h"
#include "core/text.h"
#include "persistence/property_table.h"
#include "salon/def_collection.h"
#include "salon/state_hash.h"
#include "salon/tutorial.h"

namespace lumessa {

namespace {

std::string Numbered(std::string_view base, int i) {
  return std::string(base) + std::to_string(i);
}

TPoint Anchor(const IWidget& widget) {
  return {RoundCoord(widget.GetAnchorLeft()), RoundCoord(widget.GetAnchorTop())};
}

// The chance in percent that a client at the cash desk gets a heart, by charity level.
int CharityChance(int level) {
  switch (level) {
    case 1:
      return 40;
    case 2:
      return 60;
    case 3:
      return 80;
    // Every level other than 1 to 3 gives 0, including a profile without the value (read as 0), so
    // RunCharity then never grants a heart.
    default:
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TStation: set-up

void TStation::Initialize() {
  TVisualGroupWidget::Initialize();
  clients_ = NewObject<TClientCollection>();
  spots_ = NewObject<TSpotCollection>();
}

const TPropertyTable& TStation::Properties() const {
  using S = TStation;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(
      TVisualGroupWidget::Properties(),
      {
          P::Int<&S::upgradeLevel_>("upgrade_level", 0),
          P::Bool<&S::isCashStation_>("is_cash_station", false),
          P::String<&S::mainWorkerCanAddToQueue_>("MainWorkerCanAddToQueue", "yes"),
      });
  return table;
}

void TStation::LoadProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::LoadProperties(storage);
  spots_->Clear();
  // Clearing first keeps a reload from adding spots to those already read.
  LoadObjectFromChild(Ref<IInterface>(spots_), storage, spots_->GetNodeName(), 0);
}

void TStation::SaveProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::SaveProperties(storage);
  // A station without spots writes no child at all.
  if (spots_->Count() > 0) SaveObjectToChild(Ref<IInterface>(spots_), storage, "spots");
}

void TStation::SetOwner(IWidgetOwner* owner) {
  TVisualGroupWidget::SetOwner(owner);
  board_ = nullptr;
  // Walks up the owner chain until an owner is a station owner, so a station nested in other
  // groups still finds its board; board_ stays null when none is found, and the methods below
  // check it.
  for (IWidgetOwner* o = owner; o && !board_;) {
    board_ = dynamic_cast<IStationOwner*>(o);
    auto* widget = dynamic_cast<IWidget*>(o);
    o = widget ? widget->GetOwner().get() : nullptr;
  }
  capacity_ = 0;
  while (spots_->GetByKey(TVariant(Numbered("client", capacity_)))) ++capacity_;
  // Any text other than exactly yes forbids the main worker to add to this queue.
  mainWorkerAllowed_ = mainWorkerCanAddToQueue_ == "yes";
}

void TStation::Detach() {
  // keep holds the station alive until Detach returns, in case the references dropped below were
  // the last ones to it.
  Ref<IWidget> keep(this);
  // A serving worker holds the station among its tasks: the pair must not keep each other.
  worker_.reset();
  helper_.reset();
  ledClient_.reset();
  TVisualGroupWidget::Detach();
}

void TStation::SetStationType(const Ref<TStationType>& type) {
  type_ = type;
  if (!type) return;
  // The draw order follows the station's anchor top plus the type's offset. The type's patience
  // rate is in percent, so 150 at this upgrade level gives a multiplier of 1.5.
  SetZ(ClampToInt(RoundHalfEven(GetAnchorTop() + type->GetZ())));
  multiplier_ = type->GetPatienceRateMultiplier(upgradeLevel_) / 100.0;
}

void TStation::SetState(uint8_t state) {
  state_ = state;
  // The tutorial moves on when a service starts, opens its game or finishes.
  if (state == kStationServing || state == kStationMiniGame || state == kStationFinishing)
    if (auto* tutorial = dynamic_cast<IGameBoardControlTutorial*>(board_)) tutorial->NextStep();
}

Ref<IWidget> TStation::CreateFromFactory(std::string_view factory,
                                         const Ref<IParamCollection>& params) {
  return CreateWidget(factory, params);
}

void TStation::RemoveChildNamed(std::string_view name) {
  if (Ref<IWidget> child = GetChild(TVariant(name))) Children().Remove(child.get());
}

void TStation::ShowOnly(const Ref<IWidget>& widget, bool show) {
  if (!widget) return;
  widget->SetVisible(show);
  if (show)
    widget->Restart();
  else
    widget->Pause();
}

// ---------------------------------------------------------------------------------------------
// Clients

bool TStation::CanAccept() const {
  // While a client is picked up, the station accepts no one until she is put back or released.
  return state_ != kStationPickedUp && clients_->Count() < capacity_;
}

bool TStation::CanServe(const IClient* client) const {
  // Without a board, no client can be served.
  return client && CanAccept() && board_ && board_->WishDoneByStationType(client, type_.get());
}

double TStation::GetClientPatienceMultiplier() const {
  // Patience is frozen while she is served or plays the mini-game; otherwise the type's rate for
  // this upgrade level applies.
  return state_ == kStationServing || state_ == kStationMiniGame ? 0 : multiplier_;
}

void TStation::PlaceClient(IClient& client, int index) {
  Ref<ISpot> spot = spots_->GetByKey(TVariant(Numbered("client", index)));
  if (!spot) return;
  // A client type may shift her vertically on this spot through a parameter named after the
  // station type's client animation plus _shifttop; without either type she stays on the spot.
  int shift = 0;
  if (Ref<IClientType> clientType = client.GetClientType(); clientType && type_)
    shift = ParamInt32(*clientType, type_->GetClientAnimationName() + "_shifttop", 0);
  client.SetAnchorLeft(spot->GetPosX());
  client.SetAnchorTop(int64_t(spot->GetPosY()) + shift);
  client.SetZ(spot->GetZ());
}

void TStation::PlaceAllClients() {
  for (int i = 0; i < clients_->Count(); ++i) PlaceClient(*clients_->Get(i), i);
}

bool TStation::AddClient(const Ref<IClient>& client, bool preview) {
  if (!client || (preview && !CanServe(client.get()))) return false;
  // She is placed on the spot of the current count before being added, so her spot index equals
  // her queue position.
  PlaceClient(*client, clients_->Count());
  clients_->Add(client);
  AddChild(client);
  // A preview only records her as ledClient_ and changes neither the station's state nor her icon;
  // a real arrival goes through HandOn.
  if (preview)
    ledClient_ = client;
  else
    HandOn(client);
  return true;
}

void TStation::RemoveClient(const Ref<IClient>& client) {
  // keep holds her while she leaves both the queue and the children, either of which may hold the
  // last other reference.
  Ref<IClient> keep = client;
  clients_->Remove(client.get());
  if (ledClient_ == client) ledClient_.reset();
  Children().Remove(client.get());
}

Ref<IClient> TStation::TakeClient(bool preview) {
  // A preview takes back the led client; otherwise the last client in the queue is taken. In
  // either case the pick-up placeholder is dropped, and an emptied station goes idle.
  Ref<IClient> client = preview ? ledClient_ : clients_->Get(clients_->Count() - 1);
  if (client) RemoveClient(client);
  if (placeholder_) {
    Children().Remove(placeholder_.get());
    placeholder_.reset();
  }
  if (clients_->Count() == 0) SetState(kStationIdle);
  return client;
}

void TStation::ReleaseClient(const Ref<IClient>& client) {
  // Adding her to her new station has usually taken her out of this one already.
  if (client && clients_->IndexOf(client.get()) >= 0) RemoveClient(client);
  if (placeholder_) {
    Children().Remove(placeholder_.get());
    placeholder_.reset();
  }
  if (clients_->Count() == 0) {
    SetState(kStationIdle);
  } else if (state_ == kStationPickedUp) {
    PlaceAllClients();
    HandOn(GetFirstClient());
  }
}

Ref<IClient> TStation::PickUpClient() {
  Ref<IClient> client = GetFirstClient();
  // Only a station whose first client waits for another station lets her be picked up. A surface
  // with her image stands at her place until she is released or put back.
  if (state_ != kStationElsewhere || !client) return {};
  SetState(kStationPickedUp);
  client->SetContour(false);
  if (Ref<IWidget> surface = CreateFromFactory("client_surface_widget", nullptr)) {
    surface->SetProperty("surface", TVariant(client->GetImage()));
    surface->SetAnchorLeft(client->GetAnchorLeft());
    surface->SetAnchorTop(client->GetAnchorTop());
    placeholder_ = surface;
    AddChild(surface);
  }
  RemoveClient(client);
  return client;
}

void TStation::PutBackClient(const Ref<IClient>& client) {
  if (state_ != kStationPickedUp || !client) return;
  // She goes back at the end of the queue. The placeholder is removed, and the children are
  // re-sorted so the new child draws in order.
  PlaceClient(*client, clients_->Count());
  clients_->Add(client);
  AddChild(client);
  if (placeholder_) {
    Children().Remove(placeholder_.get());
    placeholder_.reset();
  }
  Children().Resort();
  SetState(kStationElsewhere);
}

void TStation::HandOn(const Ref<IClient>& client) {
  // Ready means this station does her wish, and the helper, when there is one, is given the
  // station as a task; otherwise she waits with the station icon.
  if (board_ && board_->WishDoneByStationType(client.get(), type_.get())) {
    SetState(kStationReady);
    client->ShowWishIcon(kIconService);
    if (helper_) helper_->AddTask(Ref<IStation>(this));
  } else {
    SetState(kStationElsewhere);
    client->ShowWishIcon(kIconStation);
  }
}

void TStation::ClientDied(const Ref<IClient>& client) {
  // Only a client of this queue counts. The board takes payment with false, while the cash desk
  // uses true when it starts serving.
  if (!client || clients_->IndexOf(client.get()) < 0) return;
  Ref<IClient> keep = client;
  if (board_) board_->TakePayment(client, false);
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  params->SetValue("name", TVariant(client->GetName()));
  params->SetValue("anchor_left",
                   TVariant(int64_t(Anchor(*this).x) + RoundCoord(client->GetAnchorLeft())));
  params->SetValue("anchor_top",
                   TVariant(int64_t(Anchor(*this).y) + RoundCoord(client->GetAnchorTop())));
  if (Ref<IWidget> dead = CreateFromFactory("dead_client", params))
    if (auto* board = dynamic_cast<TGroupWidget*>(board_)) board->AddChild(dead);
  RemoveClient(client);
  if (clients_->Count() == 0)
    SetState(kStationIdle);
  else
    PlaceAllClients();
}

Ref<IClient> TStation::ClientAtPoint(TPoint point) const {
  const TPoint anchor = Anchor(*this);
  // Clients are hit-tested in the station's own space, so the board point is shifted by the
  // station's anchor; the first hit in queue order wins.
  const TPoint local{point.x - anchor.x, point.y - anchor.y};
  for (int i = 0; i < clients_->Count(); ++i)
    if (Ref<IClient> client = clients_->Get(i); client->HitTest(local, true)) return client;
  return {};
}

bool TStation::HitTest(TPoint point, bool contourOnly) {
  // The contour test uses the contour child in local space and never hits without one; the other
  // test uses the bounds, edges included.
  if (contourOnly) {
    Ref<IWidget> contour = GetChild(TVariant("contour"));
    const TPoint anchor = Anchor(*this);
    return contour && contour->ContainsPoint({point.x - anchor.x, point.y - anchor.y}, true);
  }
  const TRect b = GetBounds();
  return b.left <= point.x && point.x <= b.right && b.top <= point.y && point.y <= b.bottom;
}

// ---------------------------------------------------------------------------------------------
// Highlight, worker, queue number

void TStation::SetHighlight(bool highlight) {
  highlight_ = highlight;
  // During service or a mini-game only the flag is kept, and the pictures stay as the animation
  // set them.
  if (state_ == kStationServing || state_ == kStationMiniGame) return;
  // Lit only when a worker spot exists and, except at the cash desk, no client is waiting.
  const bool lit = highlight && spots_->GetByKey(TVariant("worker")) &&
                   (isCashStation_ || clients_->Count() == 0);
  ShowOnly(GetChild(TVariant("highlight")), lit);
  ShowOnly(GetChild(TVariant("normal")), !lit);
  if (!isCashStation_ && (state_ == kStationReady || state_ == kStationElsewhere))
    if (Ref<IClient> first = GetFirstClient()) first->SetContour(highlight);
}

TPoint TStation::GetWorkerPosition() const {
  TPoint p = Anchor(*this);
  // Without a worker spot, the worker goes to the station's anchor.
  if (Ref<ISpot> spot = spots_->GetByKey(TVariant("worker"))) {
    p.x += spot->GetPosX();
    p.y += spot->GetPosY();
  }
  return p;
}

void TStation::ShowQueueNumber(int number, bool animated) {
  // Any earlier number is replaced; without a queue spot, the new widget gets no position, z or
  // anchor from here.
  RemoveChildNamed("queue");
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  params->SetValue("text", TVariant(int64_t(number)));
  if (Ref<ISpot> spot = spots_->GetByKey(TVariant("queue"))) {
    params->SetValue("anchor_left", TVariant(int64_t(spot->GetPosX())));
    params->SetValue("anchor_top", TVariant(int64_t(spot->GetPosY())));
    params->SetValue("z", TVariant(int64_t(spot->GetZ())));
  }
  if (Ref<IWidget> queue = CreateFromFactory(animated ? "queue_animation" : "queue", params))
    AddChild(queue);
}

void TStation::HideQueueNumber() {
  RemoveChildNamed("queue");
}

void TStation::SetWorker(const Ref<IWorker>& worker) {
  worker_ = worker;
  // A worker starts the service at once; clearing the worker does not stop a running service.
  if (worker_) StartService();
}

// ---------------------------------------------------------------------------------------------
// Service

Ref<IService> TStation::CurrentService(const IClient& client) const {
  // The service is looked up in the board's services by the client's current wish; there is none
  // without a board.
  Ref<IServiceCollection> services = board_ ? board_->GetServices() : Ref<IServiceCollection>();
  return services ? services->GetService(TVariant(client.GetCurrentWish())) : Ref<IService>();
}

void TStation::StartService() {
  Ref<IClient> client = GetFirstClient();
  // The led client is only previewed and never served, and an empty queue does nothing.
  if (!client || client == ledClient_) return;
  if (board_ && board_->WishDoneByStationType(client.get(), type_.get())) {
    if (Ref<IService> service = CurrentService(*client)) {
      // A mini-game service waits in kStationMiniGame until the board reports the result through
      // MiniGameFinished. A wish not done here, or one with no service, is finished at once
      // without animation.
      miniGameResult_ = 0;
      miniGame_ = service->IsMiniGame();
      if (miniGame_) {
        SetState(kStationMiniGame);
        board_->OpenMiniGame(Ref<IStation>(this), service->GetMiniGameType());
        return;
      }
      if (isCashStation_) board_->TakePayment(client, true);
      RunServiceAnimation();
      return;
    }
  }
  FinishService();
}

void TStation::MiniGameFinished(int result) {
  // A result arriving in another state or with no client is ignored; otherwise it is kept for
  // FinishService.
  if (state_ != kStationMiniGame || !GetFirstClient()) return;
  miniGameResult_ = result;
  RunServiceAnimation();
}

void TStation::StopServiceAnimation() {
  if (stationAnimation_) ShowOnly(stationAnimation_, false);
  // Each borrowed widget is taken off its parent, and those with a pool type go back to the board
  // under that type's filter.
  for (auto& [poolType, widget] : pooled_) {
    if (auto* parent = dynamic_cast<TGroupWidget*>(widget->GetOwner().get()))
      parent->Children().Remove(widget.get());
    // Widgets the station built itself (the fake service animation) go with their parent.
    if (!poolType.empty() && board_) board_->ReturnAnimation(widget, "\\type=" + poolType);
  }
  pooled_.clear();
  stationAnimation_.reset();
  if (Ref<IWidget> normal = GetChild(TVariant("normal"))) ShowOnly(normal, true);
}

void TStation::RunServiceAnimation() {
  Ref<IClient> client = GetFirstClient();
  if (!client) return;
  const std::string wish = client->GetCurrentWish();
  Ref<IService> service = CurrentService(*client);

  StopServiceAnimation();
  // The station's picture for the wish is the child named service_ plus the wish. Only when it has
  // children do the normal and highlight pictures hide and a client pose join it.
  stationAnimation_ = GetChild(TVariant("service_" + wish));
  if (stationAnimation_) ShowOnly(stationAnimation_, true);
  auto* animation = dynamic_cast<TGroupWidget*>(stationAnimation_.get());
  if (animation && animation->Children().Count() > 0) {
    ShowOnly(GetChild(TVariant("normal")), false);
    ShowOnly(GetChild(TVariant("highlight")), false);
    client->SetContour(false);
    Ref<IClientType> clientType = client->GetClientType();
    std::string filter = "\\type=ClientService";
    if (clientType) filter += "\\client_type=" + clientType->GetName();
    filter += "\\service=" + wish;
    // The pose comes from the board's pool, filtered by client type and service. When the pool has
    // none, a fake pose is built from her current animation's image and recorded with an empty
    // pool type, so it is never returned.
    Ref<IWidget> pose = board_ ? board_->TakeAnimation(filter) : Ref<IWidget>();
    std::string poolType = "ClientService";
    if (!pose)
      if (Ref<IWidget> clientAnimation = client->GetChild(TVariant("client_animation"))) {
        pose = CreateFromFactory("client_fake_service_animation", nullptr);
        poolType.clear();
        if (pose) {
          pose->SetProperty("surface", TVariant(clientAnimation->GetImage()));
          pose->SetAnchorLeft(client->GetAnchorLeft() + clientAnimation->GetAnchorLeft() - 1);
          pose->SetAnchorTop(client->GetAnchorTop() + clientAnimation->GetAnchorTop() - 1);
        }
      }
    if (pose) {
      animation->AddChild(pose);
      pooled_.emplace_back(poolType, pose);
    }
  }
  if (worker_ && service) {
    worker_->PlayServiceAnimation(*service);
    // The worker's top layer is added only when the service asks for one and the station picture
    // can hold it.
    if (service->IsWorkerAnimationTop() && animation && board_)
      if (Ref<IWidget> top =
              board_->TakeAnimation("\\type=WorkerService\\worker=" + worker_->GetName() +
                                    "\\service=" + service->GetWorkerAnimationName() + "_top")) {
        animation->AddChild(top);
        pooled_.emplace_back("WorkerService", top);
      }
  }
  SetState(kStationServing);
  // The duration depends on the upgrade level, with the default used when there is no service;
  // DoAdvanceTime only counts it down while a worker is set.
  serviceTimer_ = service ? service->GetDuration(upgradeLevel_) : kDefaultServiceDurationMs;
  client->ServiceStarted(wish);
}

void TStation::FinishService() {
  StopServiceAnimation();
  SetHighlight(highlight_);
  SetState(kStationFinishing);
  Ref<IClient> client = GetFirstClient();
  if (!client) {
    SetState(kStationIdle);
    return;
  }
  const std::string wish = client->GetCurrentWish();
  Ref<IService> service = CurrentService(*client);
  const int cost = service ? service->GetCost() : 0;
  client->CompleteCurrentWish(cost);
  // A result of 1 or more gives one heart at most, 0 gives none, and a negative result is applied
  // as it is (for example, -2 takes two).
  client->ChangeHearts(std::min(1, miniGameResult_));
  if (miniGame_)
    client->PlaySound("sound_minigame" + std::to_string(miniGameResult_), true, 100, -101);
  miniGameResult_ = 0;
  miniGame_ = false;
  if (client->GetState() == kClientGone) {
    // A lost mini-game took her last heart: ClientDied has taken her out already.
    if (Ref<IWorker> worker = std::move(worker_)) worker->FinishTask();
    if (clients_->Count() == 0) SetState(kStationIdle);
    return;
  }

  // At the cash desk the served client leaves the queue and the rest close up. The same worker
  // serves the next client directly when her wish is paying here, and is released only when that
  // starts no service.
  if (isCashStation_) {
    RemoveClient(client);
    PlaceAllClients();
    Children().Resort();
    // The same worker takes the next client in the queue, when her wish is paying here.
    Ref<IClient> next = GetFirstClient();
    if (worker_ && next && next != ledClient_ && board_ &&
        board_->WishDoneByStationType(next.get(), type_.get())) {
      StartService();
      if (state_ == kStationServing || state_ == kStationMiniGame) return;
    }
    if (Ref<IWorker> worker = std::move(worker_)) worker->FinishTask();
    SetState(kStationIdle);
    return;
  }
  // Elsewhere a paid service shows its cost at her top and horizontal middle, named by client and
  // wish. The worker is then freed, and HandOn sends her on to her next wish.
  if (cost > 0 && board_) {
    Ref<IParamCollection> params = NewObject<TParamCollection>();
    params->SetValue("name", TVariant(client->GetName() + wish));
    params->SetValue("anchor_left",
                     TVariant(int64_t(Anchor(*this).x) + RoundCoord(client->GetAnchorLeft()) +
                              client->GetWidth() / 2));
    params->SetValue("anchor_top",
                     TVariant(int64_t(Anchor(*this).y) + RoundCoord(client->GetAnchorTop())));
    params->SetValue("text", TVariant(int64_t(cost)));
    board_->CreateScenario("service_cost", params, false);
  }
  if (Ref<IWorker> worker = std::move(worker_)) worker->FinishTask();
  HandOn(client);
}

void TStation::DoAdvanceTime(int dt) {
  // keep holds the station while FinishService may drop the last references to it.
  Ref<IWidget> keep(this);
  TVisualGroupWidget::DoAdvanceTime(dt);
  // A timer stepping past zero finishes at once: 30 left and a dt of 50 give -20, and the
  // overshoot is not carried into anything.
  if (worker_ && serviceTimer_ > 0) {
    serviceTimer_ -= dt;
    if (serviceTimer_ <= 0) FinishService();
  }
  if (isCashStation_) RunCharity();
}

void TStation::RunCharity() {
  // Runs every frame: the profile's charity level (a lookup by name, which allocates) is read
  // only once a client is there to be tried.
  bool levelRead = false;
  int level = 0;
  for (int i = 0; i < clients_->Count(); ++i) {
    Ref<IClient> client = clients_->Get(i);
    // Only clients in the station with fewer than two hearts who have not been tried yet are
    // tried.
    if (client->GetState() != kClientInStation || client->GetHearts() >= 2 ||
        client->GetProperty("try_to_add").ToString() == "yes")
      continue;
    if (!levelRead) {
      levelRead = true;
      if (Ref<IUserProfile> profile = board_ ? board_->GetProfile() : Ref<IUserProfile>())
        level = ClampToInt(profile->GetParams()->GetValue("mirel_level_charity").ToInt(0));
    }
    // Each client is tried once.
    client->SetExtraParam("try_to_add", TVariant("yes"));
    // A draw at or above the level's percent skips the heart, so at level 2 only draws below 60
    // grant one.
    if (ProgramRandom().NextInt(100) >= CharityChance(level)) continue;
    client->ChangeHearts(1);
    Ref<IParamCollection> params = NewObject<TParamCollection>();
    params->SetValue("name", TVariant(client->GetName()));
    const TRect r = client->GetBounds();
    // The effect is centred on the client's bounds and moved into board space by the station's
    // anchor.
    params->SetValue("anchor_left", TVariant(int64_t(Anchor(*this).x) + (r.left + r.right) / 2));
    params->SetValue("anchor_top", TVariant(int64_t(Anchor(*this).y) + (r.top + r.bottom) / 2));
    board_->CreateScenario("effect_gold_heart", params, false);
  }
}

uint64_t TStation::StateHash(uint64_t hash) const {
  // The fold continues from the given hash, so calling this for each station in a fixed order
  // chains them into one value; clients are folded by name in queue order.
  THashFold fold(hash);
  fold.Text(GetName()).Int(state_).Int(upgradeLevel_).Int(serviceTimer_).Int(miniGameResult_);
  fold.Int(miniGame_).Int(highlight_).Real(multiplier_).Int(clients_->Count());
  for (int i = 0; i < clients_->Count(); ++i) fold.Text(clients_->Get(i)->GetName());
  fold.Text(worker_ ? worker_->GetName() : std::string());
  fold.Text(ledClient_ ? ledClient_->GetName() : std::string());
  fold.Text(stationAnimation_ ? stationAnimation_->GetName() : std::string());
  return fold.Value();
}

}  // namespace lumessa
