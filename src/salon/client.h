// A client of the salon ("lumessa_client"): a visual group that walks in with a list of wishes,
// waits at stations while her patience (hearts) runs down, is served, pays at the cash desk with
// a tip her hearts earn, or leaves when the last heart is gone.
//
//   TClient            the client widget
//   TClientCollection  an ordered list of clients (a level's clients, a station's clients)
//
// Children the client expects: "client_animation" (its "widget" property names the widget that
// holds the pose and the "heads"), optionally "contour" (the exact shape for hit tests). From
// factories: "patience" (the hearts display, on the board), "client_alert_widget" and
// "vip_badge". Sounds: "sound_help_locale" or "sound_help".
#pragma once

#include <string>

#include "persistence/param_collection.h"
#include "salon/ref_list.h"
#include "salon/salon_api.h"
#include "widgets/widget_group.h"

namespace lumessa {

class TClientCollection : public TRefList<IClient, IClientCollection> {};

class TClient : public TVisualGroupWidget, public virtual IClient {
 public:
  void Initialize() override;

  // IWidget: being added to a station is the client's arrival there; being taken out, her
  // leaving it.
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;

  // IClient
  int64_t GetTotalPrice() const override;
  void DropRemainingWishes() override;
  void DropWishes(int n) override;
  void Setup(const Ref<IClientType>& type, IStationOwner* board) override;
  void PayTotals(int64_t& money, int64_t& tip) override;
  void ServiceStarted(std::string_view service) override;
  Ref<IClientType> GetClientType() const override { return type_; }
  Ref<IParamCollection> GetWishes() const override { return wishes_; }
  std::string GetCurrentWish() const override;
  int GetCurrentWishIndex() const override { return wishIndex_; }
  void CompleteCurrentWish(int64_t price) override;
  int GetHearts() const override { return hearts_; }
  void ChangeHearts(int delta) override;
  double GetPatienceValue() const override { return hearts_ + fraction_; }
  uint8_t GetState() const override { return state_; }
  void SetState(uint8_t state) override { state_ = state; }
  void ShowWishIcon(int mode) override;
  bool GetContour() const override { return contour_; }
  void SetContour(bool contour) override;
  bool HitTest(TPoint point, bool contourOnly) override;
  bool GetVip() const override { return vip_; }
  void SetVip(bool vip) override;
  void SetPatiencePaused(bool paused) override { patiencePaused_ = paused; }
  Ref<IStation> GetStation() const override;

  double GetHeartFraction() const { return fraction_; }
  int GetHeartPeriod() const { return heartPeriod_; }
  double GetOwnMultiplier() const { return ownMultiplier_; }
  void SetOwnMultiplier(double multiplier) { ownMultiplier_ = multiplier; }
  const Ref<IWidget>& GetWishIcon() const { return wishIcon_; }
  const Ref<IWidget>& GetHeartsDisplay() const { return heartsDisplay_; }
  const std::string& GetMoodAnimationName() const { return moodAnimationName_; }
  // Everything that makes up the client's state, folded into a running hash.
  uint64_t StateHash(uint64_t hash) const;

 protected:
  // The group's own step, then the patience clock.
  void DoAdvanceTime(int dt) override;

 private:
  // The fraction rule: the warning blink around the last five seconds of a heart, and the next
  // heart when this one is used up.
  void SetFraction(double x);
  void SetHearts(int value, bool initial);
  // Shows heart i when hearts >= i; the current one steady, the others in their second state.
  void UpdateHeartsDisplay(bool initial);
  void ShowAlert();
  void PlayHelpSound();
  void EnterStation(IStation* station);
  void LeaveStation();
  // Takes the pose the station's type asks for from the pools.
  void TakePose();
  void ReturnPose();
  // The widget that holds the pose and the heads: the client animation's "widget".
  Ref<IWidget> PoseHolder() const;
  // "head" + hearts visible, the other heads hidden.
  void ShowHeads();
  Ref<IWidget> CreateFromFactory(std::string_view factory);

  Ref<IClientType> type_;
  int wishIndex_ = 0;
  Ref<TParamCollection> wishes_;
  int hearts_ = 0;
  bool contour_ = false;
  bool patiencePaused_ = false;
  bool vip_ = false;
  // Not counted: the board outlives its clients (it clears them before it goes).
  IStationOwner* board_ = nullptr;
  double fraction_ = 1.0;
  double ownMultiplier_ = 1.0;
  Ref<IWidget> heartsDisplay_;
  int heartPeriod_ = 0;
  uint8_t state_ = kClientInStation;
  Ref<IWidget> wishIcon_;
  Ref<IWidget> clientAnimation_;
  std::string moodAnimationName_;
  Ref<IWidget> moodAnimation_;
  // The station whose child the client is; not counted (the station holds her).
  IStation* station_ = nullptr;
};

}  // namespace lumessa
