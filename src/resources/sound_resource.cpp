/*
 * Loads and frees the audio data of sound and music resources through the owner's operations, and
 * lets group resources answer the same calls for a randomly picked member. Each Load first runs
 * TResource::Load, which clears pending. It then does nothing if data is already loaded or no
 * owner exists. Unload always clears the handles but frees through the owner only when there is
 * one. GetSample and GetHandle load on demand through LoadIfPending. A group keeps the member
 * chosen by its last Select in current_, and every other call reads it; before any Select the
 * group answers with fixed defaults.
 */
#include "resources/sound_resource.h"

#include <algorithm>
#include <cstdint>

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TSoundResource

void TSoundResource::Load() {
  TResource::Load();
  // A held sample prevents a second load. With no owner nothing is loaded, though the resource is
  // no longer pending.
  if (sample_ || !Owner()) return;
  // The audio layer counts simultaneous playbacks in 16 bits and needs at least one.
  auto playbacks = uint16_t(std::clamp(maxPlaybacks_, 1, int(UINT16_MAX)));
  sample_ = Owner()->LoadSample(FileName(), playbacks, false);
}

void TSoundResource::Unload() {
  TResource::Unload();
  // The handle is cleared whether or not it was freed, so the next Load loads again.
  if (sample_ && Owner()) Owner()->FreeSample(sample_);
  sample_ = {};
}

void TSoundResource::SetOwner(IResourceOwner* owner) {
  // The data file's default of 0 becomes 1 before the base SetOwner can trigger a load. A negative
  // value stays and is clamped only at load time.
  if (maxPlaybacks_ == 0) maxPlaybacks_ = 1;
  TResource::SetOwner(owner);
}

TSampleHandle TSoundResource::GetSample() {
  LoadIfPending();
  return sample_;
}

const TPropertyTable& TSoundResource::Properties() const {
  using P = TPropertyDef<TSoundResource>;
  // "master_volume" is clamped to 0..100 by the table; "maxplaybacks" gets no range check here.
  static const TPropertyTable table(
      TResource::Properties(),
      {
          P::Int<&TSoundResource::maxPlaybacks_>("maxplaybacks", 0),
          P::Int<&TSoundResource::masterVolume_>("master_volume", 100).Clamp(0, 100),
      });
  return table;
}

// ---------------------------------------------------------------------------------------------
// TMusicResource

void TMusicResource::Load() {
  TResource::Load();
  // Either a channel or an ogg sample counts as loaded data.
  if (handle_ || sample_ || !Owner()) return;
  // For ogg the owner fills sample_ and returns the channel. Any other format value goes the
  // module way.
  if (format_ == kOgg) {
    handle_ = Owner()->LoadMusicSample(FileName(), sample_);
  } else {
    module_ = Owner()->LoadMusicModule(FileName());
    handle_ = ModuleChannel(module_);
  }
}

void TMusicResource::Unload() {
  TResource::Unload();
  if (Owner()) {
    // An ogg track's channel belongs to its sample and goes with it.
    if (format_ == kOgg && sample_)
      Owner()->FreeSample(sample_);
    else if (format_ != kOgg && module_)
      Owner()->FreeMusicModule(module_);
  }
  // Cleared even without an owner, so GetHandle never returns a handle from before the Unload.
  handle_ = {};
  sample_ = {};
  module_ = {};
}

TChannelHandle TMusicResource::GetHandle() {
  LoadIfPending();
  return handle_;
}

const TPropertyTable& TMusicResource::Properties() const {
  using P = TPropertyDef<TMusicResource>;
  static const TPropertyTable table(
      TResource::Properties(),
      {
          P::Enum<&TMusicResource::format_>("format", kMusicFormatChoices, kMo3),
      });
  return table;
}

// ---------------------------------------------------------------------------------------------
// Groups

void TSoundGroupResource::ReleaseResource() {
  // Dropping the current member first makes the sound calls fall back to their defaults instead of
  // answering for a released member.
  current_.reset();
  TGroupResource::ReleaseResource();
}

TSampleHandle TSoundGroupResource::GetSample() {
  // No load on demand here; the member's own GetSample does that if it is pending.
  return current_ ? current_->GetSample() : TSampleHandle();
}

int TSoundGroupResource::GetMasterVolume() {
  return current_ ? current_->GetMasterVolume() : 100;
}

void TSoundGroupResource::Select() {
  // When no member answers ISoundResource, current_ stays empty and the sound calls give their
  // defaults. A member that is itself a group then picks its own member.
  current_ = PickMember<ISoundResource>();
  if (current_) current_->Select();
}

void TMusicGroupResource::ReleaseResource() {
  current_.reset();
  TGroupResource::ReleaseResource();
}

TChannelHandle TMusicGroupResource::GetHandle() {
  return current_ ? current_->GetHandle() : TChannelHandle();
}

int TMusicGroupResource::GetFormat() {
  return current_ ? current_->GetFormat() : kOgg;
}

void TMusicGroupResource::Select() {
  current_ = PickMember<IMusicResource>();
  if (current_) current_->Select();
}

}  // namespace lumessa
