/*
 * Plays the widget's sound as a phase machine driven by the widget's time: start delay (0),
 * playing (1), delay between plays (2), finished (3). Restart returns to phase 0, and Pause stops
 * the channel and finishes. The time step moves between phases and resets the current time at each
 * change, so each delay counts from the last change.
 */
#include "widgets/sound_widget.h"

namespace lumessa {

// Loaded and saved; none of them is a property by name.
const TPropertyTable& TSoundWidget::Properties() const {
  using S = TSoundWidget;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(
      TAbstractWidget::Properties(),
      {
          P::String<&S::resourceName_>("resourcename").SaveAlways().NotProperty(),
          P::Bool<&S::loop_>("loop", false).NotProperty(),
          P::Int<&S::startDelay_>("startdelaytime", 0).NotProperty(),
          P::Int<&S::cycleDelay_>("cycledelaytime", 0).NotProperty(),
      });
  return table;
}

void TSoundWidget::Restart() {
  active_ = true;
  phase_ = 0;
  TAbstractWidget::Restart();
}

void TSoundWidget::Pause() {
  TAbstractWidget::Pause();
  if (channel_)
    if (Ref<IAudioChannels> channels = Query<IAudioChannels>(GetEngine()))
      channels->StopChannel(channel_);
  phase_ = 3;
}

bool TSoundWidget::StartPlaying() {
  channel_ = PlaySound(resourceName_, false, 100, 0);
  if (!channel_) return false;
  phase_ = 1;
  return true;
}

bool TSoundWidget::ChannelPlaying() const {
  Ref<IAudioChannels> channels = Query<IAudioChannels>(GetEngine());
  return !channels || channels->IsChannelPlaying(channel_);
}

void TSoundWidget::DoAdvanceTime(int dt) {
  TAbstractWidget::DoAdvanceTime(dt);
  // Each pass handles one phase change; the remainder of a delay is played in the same step.
  for (int pass = 0; pass < 4 && active_; ++pass) {
    int64_t time = GetCurrentTime();
    switch (phase_) {
      case 0:
      case 2: {
        const int delay = phase_ == 0 ? startDelay_ : cycleDelay_;
        if (time < delay) return;
        if (!StartPlaying()) {
          // A failed start sets the time kRetryDelay short of the delay, so the next try comes 200
          // ms later.
          AssignCurrentTime(int64_t(delay) - kRetryDelay);
          return;
        }
        // The overshoot past the delay counts as playing time: with a delay of 300 at time 350, 50
        // remains and the next pass checks the channel.
        if (delay != 0) time %= delay;
        AssignCurrentTime(time);
        if (time == 0) return;
        break;
      }
      case 1:
        if (ChannelPlaying()) return;
        // A looping sound counts its cycle delay from the moment the play ended.
        if (loop_) {
          phase_ = 2;
          AssignCurrentTime(0);
        } else {
          active_ = false;
          phase_ = 3;
        }
        return;
      default:
        return;
    }
  }
}

}  // namespace lumessa
