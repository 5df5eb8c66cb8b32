/*
 * Connects the engine's sound and music requests to one TAudioMixer that an IAudioOutput renders
 * from. Most operations do nothing until InitSound has opened the output. Music is a stack of
 * mixer channels whose top is the audible track: PlayMusic pushes and cross-fades, and StopMusic
 * pops and brings back the track below. Each sound play takes a mixer channel. Sounds that mute
 * music add their channel to duckingChannels_, and UpdateDucking prunes that list and restores the
 * music when it empties.
 */
#include "audio/audio_player.h"

#include <algorithm>
#include <string>

#include "archives/data_file.h"
#include "core/log.h"

namespace lumessa {

TAudioPlayer::TAudioPlayer(Ref<IResourceCollection> resources) : resources_(std::move(resources)) {}

TAudioPlayer::~TAudioPlayer() {
  // Shutdown here closes the output while mixer_, the source the device renders from, still
  // exists.
  Shutdown();
}

bool TAudioPlayer::InitSound(std::unique_ptr<IAudioOutput> output) {
  // A repeated call keeps the first output and lets the new one be destroyed on return.
  if (soundReady_) return true;
  // On failure the passed output is destroyed and soundReady_ stays false, so later calls do
  // nothing.
  if (!output || !output->Open(&mixer_)) {
    Log("audio: no output device; the game runs silently");
    return false;
  }
  output_ = std::move(output);
  soundReady_ = true;
  return true;
}

void TAudioPlayer::Shutdown() {
  if (output_) {
    // Never under the mixer's lock: closing waits for the device's callback, which takes it.
    output_->Close();
    output_.reset();
  }
  // Handles are dropped before FreeAll, so no music or ducking entry outlives its channel; a
  // second Shutdown finds output_ empty and only clears again.
  soundReady_ = false;
  musicStack_.clear();
  duckingChannels_.clear();
  soundSamples_.clear();
  mixer_.FreeAll();
}

void TAudioPlayer::SetFocused(bool focused) {
  if (!soundReady_) return;
  if (focused) {
    // Mirror order: on resume the mixer's pause is lifted before the device asks for data again,
    // so the first callback mixes sound rather than the paused mixer's silence.
    mixer_.ResumeOutput();
    output_->Resume();
  } else {
    output_->Pause();
    mixer_.PauseOutput();
  }
}

void TAudioPlayer::AdvanceOutput(uint32_t ms) {
  if (soundReady_) output_->AdvanceTime(ms);
}

template <class I>
Ref<I> TAudioPlayer::FindAs(std::string_view name) const {
  if (!resources_ || name.empty()) return {};
  return Query<I>(resources_->Get(TVariant(name)));
}

// ---------------------------------------------------------------------------------------------
// Loading

TSampleHandle TAudioPlayer::LoadSample(std::string_view fileName, uint16_t maxPlaybacks,
                                       bool loop) {
  if (!soundReady_) return {};
  std::string bytes = ReadDataFile(fileName);
  if (bytes.empty()) {
    Log("sound %.*s: missing or empty", int(fileName.size()), fileName.data());
    return {};
  }
  std::string error;
  TSampleHandle sample = mixer_.LoadSample(bytes, maxPlaybacks, loop, &error);
  if (!sample) Log("sound %.*s: %s", int(fileName.size()), fileName.data(), error.c_str());
  return sample;
}

TChannelHandle TAudioPlayer::LoadMusicSample(std::string_view fileName, TSampleHandle& sample) {
  sample = LoadSample(fileName, 1, true);
  return sample ? mixer_.GetChannel(sample) : TChannelHandle();
}

TModuleHandle TAudioPlayer::LoadMusicModule(std::string_view fileName) {
  if (!soundReady_) return {};
  std::string bytes = ReadDataFile(fileName);
  if (bytes.empty()) {
    Log("music %.*s: missing or empty", int(fileName.size()), fileName.data());
    return {};
  }
  std::string error;
  TModuleHandle module = mixer_.LoadModule(bytes, &error);
  if (!module) Log("music %.*s: %s", int(fileName.size()), fileName.data(), error.c_str());
  return module;
}

void TAudioPlayer::FreeSample(TSampleHandle sample) {
  if (!soundReady_) return;
  mixer_.FreeSample(sample);
  soundSamples_.erase(sample);
}

void TAudioPlayer::FreeMusicModule(TModuleHandle module) {
  if (soundReady_) mixer_.FreeModule(module);
}

// ---------------------------------------------------------------------------------------------
// Music

TChannelHandle TAudioPlayer::PlayMusic(const Ref<IMusic>& music) {
  if (!soundReady_ || !music) return {};
  Ref<IMusicResource> resource = FindAs<IMusicResource>(music->GetResourceName());
  if (!resource) return {};
  // Select picks the member that GetHandle then answers for; StopMusic later asks GetHandle
  // without selecting.
  resource->Select();
  const TChannelHandle entry = resource->GetHandle();
  // Checked before anything changes: a track that cannot play must neither fade the current
  // one out nor sit on the stack where StopMusic could never reach the ones below.
  if (!entry || !mixer_.IsChannel(entry)) return {};
  // Example with stack [A] and track B: A slides to silence over kMusicFadeMs and then stops. B is
  // pushed and set to volume 0 so that its slide starts from silence. It then slides up to
  // musicVolume_ and plays from the start, giving [A, B].
  if (!musicStack_.empty()) mixer_.SlideVolume(musicStack_.back(), kSlideToStop, kMusicFadeMs);
  if (mixer_.IsActive(entry)) mixer_.Stop(entry);
  musicStack_.push_back(entry);
  mixer_.SetAttributes(entry, 0, kPanUnchanged);
  mixer_.SlideVolume(entry, musicVolume_, kMusicFadeMs);
  mixer_.Play(entry, true);
  return entry;
}

void TAudioPlayer::StopMusic(const Ref<IMusic>& music) {
  if (!soundReady_ || musicStack_.empty() || !music) return;
  // No Select here: a group must answer with the member PlayMusic chose.
  Ref<IMusicResource> resource = FindAs<IMusicResource>(music->GetResourceName());
  // Only the top track can be stopped; a lower track, or a group whose member now differs, is
  // ignored.
  if (!resource || resource->GetHandle() != musicStack_.back()) return;
  mixer_.SlideVolume(musicStack_.back(), kSlideToStop, kMusicFadeMs);
  musicStack_.pop_back();
  if (musicStack_.empty()) return;
  const TChannelHandle channel = musicStack_.back();
  // Continuing [A, B]: B fades out and is popped, and A restarts its volume from 0 and resumes
  // where it stopped. With musicVolume_ 0, A resumes silent with no slide.
  mixer_.SetAttributes(channel, 0, kPanUnchanged);
  if (musicVolume_ > 0) mixer_.SlideVolume(channel, musicVolume_, kMusicFadeMs);
  mixer_.Play(channel, false);
}

void TAudioPlayer::SetMusicVolumeValue(const TVariant& value) {
  if (!soundReady_ || !value.ConvertsToNumber()) return;
  // Clamped: a negative volume would reach the mixer as "unchanged" or "fade out and stop".
  musicVolume_ = int(std::clamp<int64_t>(value.ToInt(musicVolume_), 0, 100));
  // SetAttributes ends any running slide, so a fade-in in progress jumps straight to the new
  // volume; 150 or -5 arrive here as 100 or 0.
  if (!musicStack_.empty()) mixer_.SetAttributes(musicStack_.back(), musicVolume_, kPanUnchanged);
}

void TAudioPlayer::SetSoundVolumeValue(const TVariant& value) {
  if (!soundReady_ || !value.ConvertsToNumber()) return;
  soundVolume_ = int(std::clamp<int64_t>(value.ToInt(soundVolume_), 0, 100));
}

// ---------------------------------------------------------------------------------------------
// Sounds

TChannelHandle TAudioPlayer::PlaySound(const Ref<ISound>& sound) {
  if (!sound) return {};
  Ref<ISoundResource> resource = FindAs<ISoundResource>(sound->GetResourceName());
  if (!resource) return {};
  resource->Select();
  if (!soundReady_) return {};
  const TSampleHandle sample = resource->GetSample();
  if (!sample) return {};
  const TChannelHandle channel = mixer_.GetChannel(sample);
  if (!channel) return {};
  // In 64 bits: data files may state any integer.
  const int64_t master = resource->GetMasterVolume();
  const int64_t volume = sound->GetVolume();
  // A sound volume below 1 means the master volume alone. Example: volume 50, master 80 and
  // setting 50 give 50 * 80 / 100 = 40, then 40 * 50 / 100 = 20. The pan is clamped by the mixer.
  int64_t v = volume < 1 ? master : volume * master / 100;
  v = v * soundVolume_ / 100;
  mixer_.SetAttributes(channel, int(std::clamp<int64_t>(v, 0, 100)), sound->GetPan());
  mixer_.Play(channel, false);
  soundSamples_.insert(sample);
  if (sound->GetMuteMusic()) {
    duckingChannels_.push_back(channel);
    Duck(int(kDuckFadeMs));
  }
  return channel;
}

void TAudioPlayer::StopSound(const Ref<ISound>& sound) {
  if (!sound) return;
  Ref<ISoundResource> resource = FindAs<ISoundResource>(sound->GetResourceName());
  if (!resource) return;
  if (soundReady_) {
    // Stops every channel of the sample, not only the latest one.
    if (TSampleHandle sample = resource->GetSample()) mixer_.StopSample(sample);
  }
  UpdateDucking();
}

void TAudioPlayer::StopAllSounds() {
  if (soundReady_ && resources_) {
    const int count = resources_->Count();
    for (int i = 0; i < count; ++i) {
      Ref<ISoundResource> resource = Query<ISoundResource>(resources_->Get(TVariant(i)));
      if (!resource) continue;
      if (TSampleHandle sample = resource->GetSample()) mixer_.StopSample(sample);
    }
    // A sound group answers only for its current member; the members played before are
    // reached through the samples PlaySound has played.
    for (TSampleHandle sample : soundSamples_) mixer_.StopSample(sample);
  }
  UpdateDucking();
}

bool TAudioPlayer::IsChannelPlaying(TChannelHandle channel) const {
  return soundReady_ && channel && mixer_.IsActive(channel);
}

void TAudioPlayer::StopChannel(TChannelHandle channel) {
  if (!soundReady_ || !channel) return;
  mixer_.Stop(channel);
  UpdateDucking();
}

// ---------------------------------------------------------------------------------------------
// Ducking

void TAudioPlayer::Duck(int time) {
  if (musicStack_.empty()) return;
  // The music is slid to 0 and keeps playing silently, or is paused at once for time 0; other
  // negative times leave it alone.
  if (time == -1) time = int(kDuckFadeMs);
  const TChannelHandle channel = musicStack_.back();
  if (time > 0)
    mixer_.SlideVolume(channel, 0, uint32_t(time));
  else if (time == 0)
    mixer_.Pause(channel);
}

void TAudioPlayer::Unduck(int time) {
  if (musicStack_.empty()) return;
  if (time == -1) time = int(kDuckFadeMs);
  const TChannelHandle channel = musicStack_.back();
  // Undoes Duck on the top track: a slide back to musicVolume_, or a resume from the pause for
  // time 0.
  if (time > 0)
    mixer_.SlideVolume(channel, musicVolume_, uint32_t(time));
  else if (time == 0)
    mixer_.Play(channel, false);
}

void TAudioPlayer::UpdateDucking() {
  if (!soundReady_ || duckingChannels_.empty()) return;
  // Walking backwards keeps the indices still to be visited valid after an erase. The early return
  // on an empty list means Unduck runs only on the call that empties it, not again on every frame
  // after.
  for (size_t i = duckingChannels_.size(); i-- > 0;)
    if (!mixer_.IsActive(duckingChannels_[i]))
      duckingChannels_.erase(duckingChannels_.begin() + std::ptrdiff_t(i));
  if (duckingChannels_.empty()) Unduck(-1);
}

}  // namespace lumessa
