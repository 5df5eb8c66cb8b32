/*
 * Runs a salon client through her visit. Setup reads patience from her client type. DoAdvanceTime
 * drains the current heart each tick, and losing every heart marks her gone and tells the station.
 * Her wishes are a list of service names with prices. wishIndex_ walks through that list:
 * completing a wish stores its price, and paying sums the prices plus a tip that depends on the
 * hearts left. Poses and wish icons are borrowed from the board's animation pools and handed back
 * when she changes station or icon; SetOwner and Detach drive entering and leaving a station.
 * StateHash folds all of this into one value.
 */
#include "salon/client.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/text.h"
#include "persistence/property_table.h"
#include "salon/def_collection.h"
#include "salon/state_hash.h"

namespace lumessa {

namespace {

// Numbered("heart", 3) gives "heart3". The heart, head and tip parameters are all named this way.
std::string Numbered(std::string_view base, int i) {
  return std::string(base) + std::to_string(i);
}

void SetChildProperty(const Ref<IWidget>& parent, std::string_view child, std::string_view name,
                      const TVariant& value) {
  if (!parent) return;
  // Does nothing when the parent or the named child is missing.
  if (Ref<IWidget> w = parent->GetChild(TVariant(child))) w->SetProperty(name, value);
}

// Return picks the pool only by the filter's type, so these short filters are enough for handing
// widgets back.
constexpr std::string_view kPoseFilter = "\\type=ClientStationMood";
constexpr std::string_view kIconFilter = "\\type=Icon";

}  // namespace

// ---------------------------------------------------------------------------------------------
// TClient: set-up, wishes and payment

void TClient::Initialize() {
  TVisualGroupWidget::Initialize();
  wishes_ = NewObject<TParamCollection>();
}

// Sets board_, without which TakePose, the hearts display, icons and badges do nothing.
void TClient::Setup(const Ref<IClientType>& type, IStationOwner* board) {
  state_ = kClientInStation;
  board_ = board;
  type_ = type;
  clientAnimation_ = GetChild(TVariant("client_animation"));
  const int hearts = type ? ParamInt32(*type, "init_patience_value", 0) : 0;
  // Patience is clamped to 0..kMaxHearts. A start of 0 marks her gone at once through SetHearts.
  SetHearts(std::clamp(hearts, 0, kMaxHearts), true);
  const double rate =
      type ? ParamFloat(*type->GetParams(), "patience_rate", 0, type->GetName()) : 0;
  // patience_rate times 1000 gives the heart period, so 2.5 gives 2500. A NaN or infinite rate
  // gives 0, which stops patience, and the clamp keeps the product within int range.
  heartPeriod_ = std::isfinite(rate) ? ClampToInt(int64_t(std::clamp(rate * 1000, -2e9, 2e9))) : 0;
  // She starts with a full heart; SetFraction does nothing while the period is 0.
  SetFraction(1.0);
}

int64_t TClient::GetTotalPrice() const {
  int64_t total = 0;
  for (int i = 0; i < wishes_->Count(); ++i)
    if (Ref<IParam> wish = wishes_->Get(TVariant(int64_t(i)))) total += wish->GetValue().ToInt(0);
  return total;
}

std::string TClient::GetCurrentWish() const {
  Ref<IParam> wish = wishIndex_ >= 0 && wishIndex_ < wishes_->Count()
                         ? wishes_->Get(TVariant(int64_t(wishIndex_)))
                         : Ref<IParam>();
  // Past the last wish her current wish is the cash service, that is, paying.
  return wish ? wish->GetName() : std::string(kCashServiceName);
}

void TClient::CompleteCurrentWish(int64_t price) {
  if (wishIndex_ >= 0 && wishIndex_ < wishes_->Count())
    wishes_->Get(TVariant(int64_t(wishIndex_)))->SetValue(TVariant(price));
  // Advances even past the end, so GetCurrentWish then answers the cash service.
  ++wishIndex_;
}

void TClient::DropRemainingWishes() {
  // Walks backwards so that a deletion does not shift the indexes still to visit. It keeps the
  // current wish and anything before it, and keeps every cash-service wish.
  for (int i = wishes_->Count() - 1; i > wishIndex_; --i)
    if (Ref<IParam> wish = wishes_->Get(TVariant(int64_t(i)));
        wish && wish->GetName() != kCashServiceName)
      wishes_->Delete(TVariant(int64_t(i)));
}

void TClient::DropWishes(int n) {
  // Like DropRemainingWishes but drops at most n, from the end. With wishes A B C D, wishIndex_ 0
  // and n 2, D and C go.
  for (int i = wishes_->Count() - 1; n > 0 && i > wishIndex_; --i)
    if (Ref<IParam> wish = wishes_->Get(TVariant(int64_t(i)));
        wish && wish->GetName() != kCashServiceName) {
      wishes_->Delete(TVariant(int64_t(i)));
      --n;
    }
}

void TClient::PayTotals(int64_t& money, int64_t& tip) {
  state_ = kClientPaying;
  money = GetTotalPrice();
  // The tip percent comes from "tip<hearts>", so "tip3" with 3 hearts. With 250 at 10 percent the
  // tip is 25, and a half such as 12.5 rounds to the even 12.
  const int percent = type_ ? ParamInt32(*type_, Numbered("tip", hearts_), 0) : 0;
  tip = RoundHalfEven(double(money) * percent / 100.0);
}

// ---------------------------------------------------------------------------------------------
// Patience

void TClient::DoAdvanceTime(int dt) {
  Ref<IWidget> keep(this);  // losing the last heart takes her out of her station
  TVisualGroupWidget::DoAdvanceTime(dt);
  // Patience drains only while she is in a station, still in the in-station state, has a positive
  // period and is not paused.
  if (!station_ || state_ != kClientInStation || heartPeriod_ <= 0 || patiencePaused_) return;
  const double rate = ownMultiplier_ * station_->GetClientPatienceMultiplier();
  // For example, a period of 10000, both multipliers 1 and dt 100 take 0.01 off the current heart.
  SetFraction(fraction_ - rate * dt / heartPeriod_);
}

void TClient::SetFraction(double x) {
  const int period = heartPeriod_;
  if (period == 0) return;
  // The threshold is the fraction that leaves 5000 of the period; with a period of 10000 it is
  // 0.5.
  const double warning = 5000.0 / period;
  // The current heart's state changes only when the fraction crosses the threshold: 2 when it
  // falls below, 0 when it rises above.
  if (heartsDisplay_ &&
      ((fraction_ >= warning && x < warning) || (fraction_ <= warning && x > warning)))
    SetChildProperty(heartsDisplay_, Numbered("heart", hearts_), "state",
                     TVariant(int64_t(x < fraction_ ? 2 : 0)));
  fraction_ = x;
  // Falling below zero costs a heart.
  if (fraction_ < 0) {
    ChangeHearts(-1);
    fraction_ = (period + x) / period;
  }
}

void TClient::ChangeHearts(int delta) {
  // Hearts stay within 0..kMaxHearts. Any non-zero delta refills the current heart, even when the
  // count cannot move.
  const int hearts = std::clamp(hearts_ + delta, 0, kMaxHearts);
  if (delta != 0) fraction_ = 1.0;
  if (hearts != hearts_) SetHearts(hearts, false);
}

void TClient::SetHearts(int value, bool initial) {
  hearts_ = value;
  // With no hearts left she is gone and the station is told; no display update follows.
  if (value == 0) {
    state_ = kClientGone;
    if (station_) station_->ClientDied(Ref<IClient>(this));
    return;
  }
  // Dropping to the last heart shows the alert and plays the help sound, but not at setup.
  if (value == 1 && !initial) {
    ShowAlert();
    PlayHelpSound();
  }
  ShowHeads();
  if (initial) {
    // The hearts display is built only at setup, and only when the board can create widgets.
    heartsDisplay_ = board_ ? CreateFromFactory("patience") : Ref<IWidget>();
    if (heartsDisplay_) {
      heartsDisplay_->SetAnchorLeft(type_ ? ParamInt32(*type_, "patience_left", 0) : 0);
      heartsDisplay_->SetAnchorTop(type_ ? ParamInt32(*type_, "patience_top", 0) : 0);
      AddChild(heartsDisplay_);
    }
    UpdateHeartsDisplay(true);
    ShowAlert();
  } else {
    UpdateHeartsDisplay(false);
  }
}

void TClient::UpdateHeartsDisplay(bool initial) {
  if (!heartsDisplay_) return;
  for (int i = 1; i <= kMaxHearts; ++i) {
    Ref<IWidget> heart = heartsDisplay_->GetChild(TVariant(Numbered("heart", i)));
    if (!heart) continue;
    // Hearts above the count are hidden. The top heart gets state 0 and the rest 1, so with 3
    // hearts heart3 is 0 and heart1 and heart2 are 1.
    heart->SetVisible(hearts_ >= i);
    heart->SetProperty("state", TVariant(int64_t(i == hearts_ ? 0 : 1)));
    if (initial) heart->SetProperty("enable_effects", TVariant(true));
  }
}

void TClient::ShowAlert() {
  Ref<IWidget> alert = CreateWidget("client_alert_widget", nullptr);
  if (!alert) return;
  if (clientAnimation_) {
    alert->SetAnchorLeft(clientAnimation_->GetAnchorLeft() - 1);
    alert->SetAnchorTop(clientAnimation_->GetAnchorTop() - 1);
  }
  AddChild(alert);
}

void TClient::PlayHelpSound() {
  const Ref<ISoundCollection> sounds = GetSounds();
  // The locale-specific help sound is used when the sounds define it.
  const char* name =
      sounds && sounds->Get(TVariant("sound_help_locale")) ? "sound_help_locale" : "sound_help";
  // Panned with her place across the board: -100 at its left edge, 100 at its right.
  int pan = 0;
  if (auto* board = dynamic_cast<IWidget*>(board_); board && board->GetWidth() > 0) {
    const TRect mine = GetScreenRect(this);
    const TRect area = GetScreenRect(board);
    // For example, with a board width of 800 and her centre 200 from its left, 200 * 200 / 800 -
    // 100 gives a pan of -50.
    const double centre = (mine.left + mine.right) / 2.0 - area.left;
    pan = int(std::clamp(RoundHalfEven(centre * 200 / board->GetWidth() - 100), int64_t(-100),
                         int64_t(100)));
  }
  PlaySound(name, true, 100, pan);
}

// ---------------------------------------------------------------------------------------------
// Indicators

Ref<IWidget> TClient::CreateFromFactory(std::string_view factory) {
  // Widgets come from the board only when it is also a widget owner.
  auto* owner = dynamic_cast<IWidgetOwner*>(board_);
  return owner ? owner->CreateWidget(factory, nullptr) : Ref<IWidget>();
}

Ref<IWidget> TClient::PoseHolder() const {
  if (!clientAnimation_) return {};
  // A decorating animation (the contour) answers with the widget itself; a plain one may name
  // it by its path.
  const TVariant holder = clientAnimation_->GetProperty("widget");
  if (Ref<IWidget> widget = Query<IWidget>(holder.ToInterface())) return widget;
  const std::string path = holder.ToString();
  return path.empty() ? Ref<IWidget>() : clientAnimation_->FindWidget(path);
}

void TClient::ShowHeads() {
  // The heads live beside the poses, or inside the pose when each pose draws its own.
  for (const Ref<IWidget>& owner : {PoseHolder(), moodAnimation_}) {
    Ref<IWidget> heads = owner ? owner->GetChild(TVariant("heads")) : Ref<IWidget>();
    // Only the head that matches the heart count stays visible.
    for (int i = 1; heads && i <= kMaxHearts; ++i)
      if (Ref<IWidget> head = heads->GetChild(TVariant(Numbered("head", i))))
        head->SetVisible(i == hearts_);
  }
}

void TClient::ShowWishIcon(int mode) {
  // The old icon is handed back to the pool before a new one is taken, so the pool can give it out
  // again.
  if (wishIcon_) {
    Children().Remove(wishIcon_.get());
    if (board_) board_->ReturnAnimation(wishIcon_, kIconFilter);
    wishIcon_.reset();
  }
  if (!board_) return;
  const std::string wish = GetCurrentWish();
  std::string filter;
  // Service mode shows the wish itself. Station mode shows the station type that the wish's
  // service needs, and nothing if the service is unknown. Any other mode only clears the icon.
  if (mode == kIconService) {
    filter = "\\type=Icon\\icon_type=service\\name=" + wish;
  } else if (mode == kIconStation) {
    Ref<IServiceCollection> services = board_->GetServices();
    Ref<IService> service = services ? services->GetService(TVariant(wish)) : Ref<IService>();
    if (!service) return;
    filter = "\\type=Icon\\icon_type=station\\name=" + service->GetStationTypeName();
  } else {
    return;
  }
  wishIcon_ = board_->TakeAnimation(filter);
  if (!wishIcon_) return;
  // icon_left and icon_top move the icon only when the type sets them; otherwise it keeps the
  // anchor it came with.
  if (type_) {
    const TVariant left = type_->GetParams()->GetValue("icon_left");
    const TVariant top = type_->GetParams()->GetValue("icon_top");
    if (!left.IsEmpty()) wishIcon_->SetAnchorLeft(ParamInt32(*type_, "icon_left", 0));
    if (!top.IsEmpty()) wishIcon_->SetAnchorTop(ParamInt32(*type_, "icon_top", 0));
  }
  AddChild(wishIcon_);
}

void TClient::SetContour(bool contour) {
  contour_ = contour;
  if (clientAnimation_) clientAnimation_->SetProperty("showcontour", TVariant(contour));
}

bool TClient::HitTest(TPoint point, bool contourOnly) {
  // The contour is tested in her own coordinates, while the fallback box uses the point as given.
  const TPoint local{point.x - RoundCoord(GetAnchorLeft()), point.y - RoundCoord(GetAnchorTop())};
  if (Ref<IWidget> contour = GetChild(TVariant("contour")))
    if (contour->ContainsPoint(local, true)) return true;
  // With contourOnly, a miss on the contour is a miss.
  if (contourOnly) return false;
  const TRect b = GetBounds();
  return b.left <= point.x && point.x <= b.right && b.top <= point.y && point.y <= b.bottom;
}

void TClient::SetVip(bool vip) {
  vip_ = vip;
  Ref<IWidget> badge = GetChild(TVariant("vip_badge"));
  if (!vip) {
    if (badge) badge->SetVisible(false);
    return;
  }
  // An existing badge is reused, so only the first SetVip(true) creates one.
  if (badge) {
    badge->SetVisible(true);
    return;
  }
  badge = CreateFromFactory("vip_badge");
  if (!badge) return;
  // Placed just above the hearts display, or else above patience_top (default -80).
  if (heartsDisplay_) {
    badge->SetAnchorLeft(heartsDisplay_->GetAnchorLeft());
    badge->SetAnchorTop(heartsDisplay_->GetAnchorTop() - badge->GetHeight());
  } else {
    badge->SetAnchorTop((type_ ? ParamInt32(*type_, "patience_top", -80) : -80) -
                        badge->GetHeight());
  }
  badge->SetVisible(true);
  AddChild(badge);
}

void TClient::ServiceStarted(std::string_view service) {
  // Only the cash service starts this. Each of her hearts gets a fly_hearts_scenario from its
  // place in her coordinates, and then the display hides.
  if (service != kCashServiceName || !heartsDisplay_ || !board_) return;
  for (int i = 1; i <= hearts_; ++i) {
    Ref<IWidget> heart = heartsDisplay_->GetChild(TVariant(Numbered("heart", i)));
    if (!heart) continue;
    Ref<IParamCollection> params = NewObject<TParamCollection>();
    // Joining her name and the heart's name gives each heart's scenario its own name.
    params->SetValue("name", TVariant(GetName() + heart->GetName()));
    params->SetValue(
        "x1",
        TVariant(int64_t(RoundCoord(heartsDisplay_->GetAnchorLeft() + heart->GetAnchorLeft()))));
    params->SetValue(
        "y1",
        TVariant(int64_t(RoundCoord(heartsDisplay_->GetAnchorTop() + heart->GetAnchorTop()))));
    params->SetValue("surface", TVariant(heart->GetImage()));
    board_->CreateScenario("fly_hearts_scenario", params, false);
  }
  heartsDisplay_->SetVisible(false);
}

// ---------------------------------------------------------------------------------------------
// Stations

Ref<IStation> TClient::GetStation() const {
  return Ref<IStation>(station_);
}

void TClient::SetOwner(IWidgetOwner* owner) {
  TVisualGroupWidget::SetOwner(owner);
  auto* station = dynamic_cast<IStation*>(owner);
  // Being owned by a station she is not already in means entering it.
  if (station && station != station_) EnterStation(station);
  // Carried by the pointer she still shows, standing, until a station gives her its pose.
  else if (!station && owner && !moodAnimation_)
    TakePose();
}

void TClient::Detach() {
  // Keeps her alive while LeaveStation and Detach may drop the other references.
  Ref<IWidget> keep(this);
  if (station_) LeaveStation();
  TVisualGroupWidget::Detach();
}

void TClient::EnterStation(IStation* station) {
  station_ = station;
  // The old pose goes back before the new one is taken, so a change of station swaps the pose.
  ReturnPose();
  TakePose();
}

void TClient::LeaveStation() {
  if (Ref<IWidget> surface = GetChild(TVariant("client_surface_widget")))
    Children().Remove(surface.get());
  ReturnPose();
  station_ = nullptr;
}

void TClient::TakePose() {
  Ref<IWidget> holder = PoseHolder();
  auto* group = dynamic_cast<TGroupWidget*>(holder.get());
  // Nothing happens without a board or a group to hold the pose.
  if (!board_ || !group) return;
  Ref<TStationType> stationType = station_ ? station_->GetStationType() : Ref<TStationType>();
  // Outside a station she takes the "stand" pose. The filter gives her client type and the pose,
  // and the pool falls back as its optional keys allow.
  const std::string pose = stationType ? stationType->GetClientAnimationName() : "stand";
  moodAnimation_ =
      board_->TakeAnimation(std::string("\\type=ClientStationMood\\client_type=") +
                            (type_ ? type_->GetName() : "") + "\\client_animation_name=" + pose);
  if (!moodAnimation_) return;
  moodAnimationName_ = moodAnimation_->GetName();
  if (Ref<IWidget> glasses = moodAnimation_->GetChild(TVariant("glasses")))
    glasses->SetVisible(stationType &&
                        ParamText(*stationType->GetParams(), "show_glasses", "no") == "yes");
  group->AddChild(moodAnimation_);
  ShowHeads();
}

void TClient::ReturnPose() {
  if (!moodAnimation_) return;
  // The pose is taken out of whatever group holds it now before the pool gets it back.
  if (auto* group = dynamic_cast<TGroupWidget*>(moodAnimation_->GetOwner().get()))
    group->Children().Remove(moodAnimation_.get());
  if (board_) board_->ReturnAnimation(moodAnimation_, kPoseFilter);
  moodAnimation_.reset();
  moodAnimationName_.clear();
}

uint64_t TClient::StateHash(uint64_t hash) const {
  // Fields are folded in a fixed order, so changing the order or the set of fields changes every
  // hash.
  THashFold fold(hash);
  fold.Text(GetName()).Text(type_ ? type_->GetName() : std::string()).Int(wishIndex_);
  for (int i = 0; i < wishes_->Count(); ++i)
    if (Ref<IParam> wish = wishes_->Get(TVariant(int64_t(i))))
      fold.Text(wish->GetName()).Int(wish->GetValue().ToInt(0));
  fold.Int(hearts_).Real(fraction_).Real(ownMultiplier_).Int(heartPeriod_).Int(state_);
  fold.Int(contour_).Int(patiencePaused_).Int(vip_);
  // The pose and icon are hashed by name rather than by widget, so clients holding different
  // pooled widgets of the same name hash alike.
  fold.Real(GetAnchorLeft()).Real(GetAnchorTop()).Int(GetZ()).Text(moodAnimationName_);
  fold.Text(wishIcon_ ? wishIcon_->GetName() : std::string());
  return fold.Value();
}

}  // namespace lumessa
