/*
 * Mixes decoded PCM samples and libopenmpt modules into interleaved float output. Samples, modules
 * and channels all take ids from one counter and are found through maps guarded by one mutex.
 * Render runs for each output block and walks only the playing_ list. It adds each channel at its
 * volume and balance, moves volume slides on, drops channels that are no longer playing, and
 * clamps the sum. A sample owns up to maxPlaybacks channels, which GetChannel reuses. A module
 * owns one embedded channel that shares the module's id. Freeing unregisters channels under the
 * lock and destroys objects after it.
 */
#include "audio/audio_mixer.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstring>

#include "audio/sample_decoder.h"

namespace lumessa {

namespace {

// Modules render through a scratch block of this many frames.
constexpr int kModuleBlockFrames = 1024;
// Turns 16-bit PCM into floats: -32768 becomes -1.0 and 32767 becomes about 0.99997.
constexpr float kPcmScale = 1.0f / 32768.0f;

// For example, 150 becomes 1.0, -5 becomes 0.0 and 50 becomes 0.5.
double ClampVolume(int volume) {
  return std::clamp(volume, 0, 100) / 100.0;
}

}  // namespace

// The state of one playback. Pointers to it sit in channels_ and playing_, so it must leave both
// before its owner destroys it.
struct TAudioMixer::TChannel {
  uint32_t id = 0;
  TSample* sample = nullptr;  // exactly one of sample and module is set
  TModule* module = nullptr;
  TChannelState state = TChannelState::kStopped;
  int64_t position = 0;  // frames into the sample
  double volume = 1.0;   // 0..1
  // Ranges from -100 (far left) to 100 (far right). panLeft and panRight are the gains derived
  // from it.
  int pan = 0;
  float panLeft = 1.0f, panRight = 1.0f;
  int64_t slideFrames = 0;  // left to slide; 0 when not sliding
  // Added to volume once per frame while slideFrames is above 0.
  double slideStep = 0;
  double slideTarget = 0;
  bool stopAfterSlide = false;
  // A higher serial means the channel was started or restarted more recently. GetChannel steals
  // the lowest.
  uint64_t serial = 0;
  // Mirrors membership in playing_, so StartPlaying never adds a channel twice and Unlist skips
  // the search when it can.
  bool listed = false;  // in playing_

  // Keeps id, owner, serial and listed, and clears only the playback state.
  void Reset() {
    state = TChannelState::kStopped;
    position = 0;
    volume = 1.0;
    SetPan(0);
    EndSlide();
  }
  // Balance: the far side is turned down, the near side stays at full level.
  void SetPan(int p) {
    pan = std::clamp(p, -100, 100);
    // Pan 40 gives left 0.6 and right 1.0; pan -25 gives left 1.0 and right 0.75.
    panLeft = pan > 0 ? float(100 - pan) / 100.0f : 1.0f;
    panRight = pan < 0 ? float(100 + pan) / 100.0f : 1.0f;
  }
  void EndSlide() {
    slideFrames = 0;
    slideStep = 0;
    stopAfterSlide = false;
  }
};

// Owns its channels through unique_ptr, so their addresses stay fixed while the vector grows.
struct TAudioMixer::TSample {
  TDecodedSample data;
  bool loop = false;
  int maxPlaybacks = 1;
  std::vector<std::unique_ptr<TChannel>> channels;
};

struct TAudioMixer::TModule {
  openmpt_module* mod = nullptr;
  // Embedded, so its address is fixed for as long as the heap-held TModule lives.
  TChannel channel;
  ~TModule() {
    if (mod) openmpt_module_destroy(mod);
  }
};

TAudioMixer::TAudioMixer() {
  // Scratch space for module rendering, reused by every MixChannel call on a module.
  moduleBlock_.assign(size_t(kModuleBlockFrames) * kAudioChannels, 0.0f);
  // Leaves room for 256 playing channels before the list must reallocate.
  playing_.reserve(256);
}

TAudioMixer::~TAudioMixer() = default;

// Callers hold mutex_. The loop skips 0 and any id still used by a sample, module or channel.
uint32_t TAudioMixer::NewHandle() {
  // Ids are not reused until the 32-bit counter wraps, and then only ids no longer in use.
  for (;;) {
    uint32_t id = ++lastHandle_;
    if (id != 0 && !samples_.contains(id) && !modules_.contains(id) && !channels_.contains(id))
      return id;
  }
}

// Callers hold mutex_. The result points into an owner that stays alive only while the lock is
// held.
TAudioMixer::TChannel* TAudioMixer::FindChannel(uint32_t id) const {
  auto it = channels_.find(id);
  return it == channels_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Loading and freeing

TSampleHandle TAudioMixer::LoadSample(std::string_view bytes, int maxPlaybacks, bool loop,
                                      std::string* error) {
  // Decoding is slow and touches nothing shared: it runs before the lock.
  std::optional<TDecodedSample> decoded = DecodeSample(bytes, error);
  // The decoder's error text is left in *error, and nothing is registered.
  if (!decoded) return {};
  auto sample = std::make_unique<TSample>();
  sample->data = std::move(*decoded);
  sample->loop = loop;
  // A maxPlaybacks below 1 is raised to 1, so a sample can always get a channel.
  sample->maxPlaybacks = std::max(1, maxPlaybacks);
  std::lock_guard lock(mutex_);
  const uint32_t id = NewHandle();
  samples_.emplace(id, std::move(sample));
  return TSampleHandle{id};
}

TModuleHandle TAudioMixer::LoadModule(std::string_view bytes, std::string* error) {
  // An empty buffer is refused before libopenmpt is asked.
  if (bytes.empty()) {
    if (error) *error = "the file is empty";
    return {};
  }
  int code = 0;
  const char* message = nullptr;
  openmpt_module* mod = openmpt_module_create_from_memory2(
      bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
      nullptr, &code, &message, nullptr);
  if (!mod) {
    if (error) *error = message && *message ? message : "not a module";
    openmpt_free_string(message);
    return {};
  }
  openmpt_free_string(message);
  // A repeat count of -1 makes libopenmpt loop the module endlessly.
  openmpt_module_set_repeat_count(mod, -1);  // music loops for ever
  auto module = std::make_unique<TModule>();
  module->mod = mod;
  module->channel.module = module.get();
  std::lock_guard lock(mutex_);
  const uint32_t id = NewHandle();
  module->channel.id = id;
  // The module's handle id therefore also finds its channel in channels_.
  channels_.emplace(id, &module->channel);
  modules_.emplace(id, std::move(module));
  return TModuleHandle{id};
}

bool TAudioMixer::FreeSample(TSampleHandle sample) {
  // Every channel is unlisted and unregistered first, so no pointer to the sample is left in
  // playing_ or channels_ when it dies.
  std::unique_ptr<TSample> doomed;  // destroyed after the lock is let go
  {
    std::lock_guard lock(mutex_);
    auto it = samples_.find(sample.id);
    if (it == samples_.end()) return false;
    for (auto& ch : it->second->channels) {
      Unlist(*ch);
      channels_.erase(ch->id);
    }
    doomed = std::move(it->second);
    samples_.erase(it);
  }
  return true;
}

bool TAudioMixer::FreeModule(TModuleHandle module) {
  std::unique_ptr<TModule> doomed;
  {
    std::lock_guard lock(mutex_);
    auto it = modules_.find(module.id);
    if (it == modules_.end()) return false;
    Unlist(it->second->channel);
    channels_.erase(module.id);
    doomed = std::move(it->second);
    modules_.erase(it);
  }
  return true;
}

// Everything is unregistered under the lock. The swapped-out maps are destroyed when the function
// returns, after the lock is released.
void TAudioMixer::FreeAll() {
  std::unordered_map<uint32_t, std::unique_ptr<TSample>> samples;
  std::unordered_map<uint32_t, std::unique_ptr<TModule>> modules;
  {
    std::lock_guard lock(mutex_);
    playing_.clear();
    channels_.clear();
    samples.swap(samples_);
    modules.swap(modules_);
  }
}

// ---------------------------------------------------------------------------------------------
// Channels

TChannelHandle TAudioMixer::GetChannel(TSampleHandle handle) {
  std::lock_guard lock(mutex_);
  auto it = samples_.find(handle.id);
  if (it == samples_.end()) return {};
  TSample& sample = *it->second;
  // Chooses a channel in this order: a stopped one, then a new one while under maxPlaybacks, and
  // otherwise the oldest playback.
  TChannel* ch = nullptr;
  for (auto& c : sample.channels) {
    if (c->state == TChannelState::kStopped) {
      ch = c.get();
      break;
    }
  }
  if (!ch && int(sample.channels.size()) < sample.maxPlaybacks) {
    sample.channels.push_back(std::make_unique<TChannel>());
    ch = sample.channels.back().get();
    ch->sample = &sample;
  }
  if (!ch) {
    // The channel list is never empty here, since maxPlaybacks is at least 1. With two channels at
    // serials 5 and 8, the one at serial 5 is taken.
    ch = sample.channels.front().get();
    for (auto& c : sample.channels)
      if (c->serial < ch->serial) ch = c.get();
  }
  // A reused channel gets a new id: whoever held the old one sees it stopped, and cannot
  // steer the new playback by accident.
  if (ch->id) channels_.erase(ch->id);
  ch->id = NewHandle();
  channels_.emplace(ch->id, ch);
  // A stolen channel that was playing stays listed but is now stopped. Render drops it, or Play
  // reuses the listing.
  ch->Reset();
  ch->serial = ++serial_;
  return TChannelHandle{ch->id};
}

bool TAudioMixer::IsChannel(TChannelHandle channel) const {
  std::lock_guard lock(mutex_);
  return FindChannel(channel.id) != nullptr;
}

// The channels stay registered, so their handles still work, and a later Play resumes them.
bool TAudioMixer::StopSample(TSampleHandle sample) {
  std::lock_guard lock(mutex_);
  auto it = samples_.find(sample.id);
  if (it == samples_.end()) return false;
  for (auto& ch : it->second->channels) {
    ch->state = TChannelState::kStopped;
    ch->EndSlide();
  }
  return true;
}

void TAudioMixer::StartPlaying(TChannel& ch) {
  ch.state = TChannelState::kPlaying;
  if (!ch.listed) {
    playing_.push_back(&ch);
    ch.listed = true;
  }
}

void TAudioMixer::Unlist(TChannel& ch) {
  if (!ch.listed) return;
  auto it = std::find(playing_.begin(), playing_.end(), &ch);
  if (it != playing_.end()) playing_.erase(it);
  ch.listed = false;
}

bool TAudioMixer::Play(TChannelHandle channel, bool restart) {
  std::lock_guard lock(mutex_);
  TChannel* ch = FindChannel(channel.id);
  if (!ch) return false;
  if (ch->module) {
    if (restart) openmpt_module_set_position_seconds(ch->module->mod, 0.0);
  } else if (restart || ch->position >= ch->sample->data.Frames()) {
    ch->position = 0;
  }
  // A restart counts as the newest playback, which protects it from being stolen.
  if (restart) ch->serial = ++serial_;
  StartPlaying(*ch);
  return true;
}

bool TAudioMixer::Stop(TChannelHandle channel) {
  std::lock_guard lock(mutex_);
  TChannel* ch = FindChannel(channel.id);
  if (!ch) return false;
  ch->state = TChannelState::kStopped;
  ch->EndSlide();
  return true;
}

bool TAudioMixer::Pause(TChannelHandle channel) {
  std::lock_guard lock(mutex_);
  TChannel* ch = FindChannel(channel.id);
  if (!ch) return false;
  // Only a playing channel becomes paused; a stopped channel stays stopped.
  if (ch->state == TChannelState::kPlaying) ch->state = TChannelState::kPaused;
  return true;
}

TChannelState TAudioMixer::GetState(TChannelHandle channel) const {
  std::lock_guard lock(mutex_);
  TChannel* ch = FindChannel(channel.id);
  return ch ? ch->state : TChannelState::kStopped;
}

bool TAudioMixer::SetAttributes(TChannelHandle channel, int volume, int pan) {
  std::lock_guard lock(mutex_);
  TChannel* ch = FindChannel(channel.id);
  if (!ch) return false;
  // A direct volume change cancels any slide, including a pending stop.
  if (volume != kVolumeUnchanged) {
    ch->volume = ClampVolume(volume);
    ch->EndSlide();
  }
  if (pan != kPanUnchanged) ch->SetPan(pan);
  return true;
}

bool TAudioMixer::SlideVolume(TChannelHandle channel, int volume, uint32_t ms) {
  std::lock_guard lock(mutex_);
  TChannel* ch = FindChannel(channel.id);
  if (!ch) return false;
  const bool stop = volume == kSlideToStop;
  const double target = stop ? 0.0 : ClampVolume(volume);
  // The duration is converted to frames and rounded down, so a duration shorter than one frame
  // applies at once.
  const int64_t frames = int64_t(ms) * kAudioRate / 1000;
  ch->EndSlide();
  if (frames == 0) {
    ch->volume = target;
    if (stop) ch->state = TChannelState::kStopped;
    return true;
  }
  ch->slideFrames = frames;
  // The step is per frame: from 1.0 to 0.5 over 1000 frames gives -0.0005.
  ch->slideStep = (target - ch->volume) / double(frames);
  ch->slideTarget = target;
  ch->stopAfterSlide = stop;
  return true;
}

std::optional<double> TAudioMixer::GetVolume(TChannelHandle channel) const {
  std::lock_guard lock(mutex_);
  TChannel* ch = FindChannel(channel.id);
  if (!ch) return std::nullopt;
  // Reported on the 0..100 scale; during a slide the value can be fractional.
  return ch->volume * 100.0;
}

std::optional<int> TAudioMixer::GetPan(TChannelHandle channel) const {
  std::lock_guard lock(mutex_);
  TChannel* ch = FindChannel(channel.id);
  if (!ch) return std::nullopt;
  return ch->pan;
}

std::optional<int64_t> TAudioMixer::GetPosition(TChannelHandle channel) const {
  std::lock_guard lock(mutex_);
  TChannel* ch = FindChannel(channel.id);
  // Module channels have no frame position.
  if (!ch || !ch->sample) return std::nullopt;
  return ch->position;
}

int64_t TAudioMixer::GetSampleFrames(TSampleHandle sample) const {
  std::lock_guard lock(mutex_);
  auto it = samples_.find(sample.id);
  return it == samples_.end() ? 0 : it->second->data.Frames();
}

// ---------------------------------------------------------------------------------------------
// Output

void TAudioMixer::PauseOutput() {
  std::lock_guard lock(mutex_);
  outputPaused_ = true;
}

void TAudioMixer::ResumeOutput() {
  std::lock_guard lock(mutex_);
  outputPaused_ = false;
}

bool TAudioMixer::OutputPaused() const {
  std::lock_guard lock(mutex_);
  return outputPaused_;
}

void TAudioMixer::Render(float* out, int frames) {
  if (frames <= 0) return;
  // Output is zeroed before the pause check, so a paused mixer hands back silence.
  std::fill(out, out + size_t(frames) * kAudioChannels, 0.0f);
  std::lock_guard lock(mutex_);
  if (outputPaused_) return;
  // A removed channel is replaced by the last one without advancing i, so playing_ does not keep
  // its order.
  for (size_t i = 0; i < playing_.size();) {
    TChannel& ch = *playing_[i];
    if (ch.state == TChannelState::kPlaying) MixChannel(ch, out, frames);
    if (ch.state == TChannelState::kPlaying) {
      ++i;
    } else {
      // Paused and stopped channels leave the list; Play puts them back.
      ch.listed = false;
      playing_[i] = playing_.back();
      playing_.pop_back();
    }
  }
  // Clamping happens after all channels are summed, so only the total is limited.
  for (size_t i = 0; i < size_t(frames) * kAudioChannels; ++i)
    out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Adds up to `frames` frames of the source at the channel's volume and pan, moving its slide
// on. Returns the frames used: fewer when a slide to silence stops the channel.
template <class Source>
int TAudioMixer::MixFrames(TChannel& ch, float* out, int frames, Source&& source) {
  int i = 0;
  if (ch.slideFrames > 0) {
    // The ramp covers only the frames of the slide that fall in this block; the rest carries over
    // to later calls.
    const int ramp = int(std::min<int64_t>(frames, ch.slideFrames));
    double v = ch.volume;
    for (; i < ramp; ++i) {
      v += ch.slideStep;
      float l, r;
      source(i, l, r);
      out[2 * i] += l * float(v) * ch.panLeft;
      out[2 * i + 1] += r * float(v) * ch.panRight;
    }
    ch.slideFrames -= ramp;
    ch.volume = v;
    if (ch.slideFrames == 0) {
      // Snapping to the target removes the rounding drift of the summed steps.
      ch.volume = ch.slideTarget;
      if (ch.stopAfterSlide) {
        ch.EndSlide();
        ch.state = TChannelState::kStopped;
        // The rest of the block is left silent, and a sample's position moves only by the frames
        // mixed.
        return i;
      }
      ch.EndSlide();
    }
  }
  const float gl = float(ch.volume) * ch.panLeft;
  const float gr = float(ch.volume) * ch.panRight;
  // Still returns every frame, so the position advances as if the channel had been heard.
  if (gl == 0.0f && gr == 0.0f) return frames;  // silent: only the position moves on
  for (; i < frames; ++i) {
    float l, r;
    source(i, l, r);
    out[2 * i] += l * gl;
    out[2 * i + 1] += r * gr;
  }
  return frames;
}

void TAudioMixer::MixChannel(TChannel& ch, float* out, int frames) {
  int done = 0;
  if (ch.module) {
    while (done < frames && ch.state == TChannelState::kPlaying) {
      // libopenmpt is asked for at most 1024 frames at a time, the size of moduleBlock_.
      const int n = std::min(frames - done, kModuleBlockFrames);
      float* block = moduleBlock_.data();
      size_t got = openmpt_module_read_interleaved_float_stereo(ch.module->mod, kAudioRate,
                                                                size_t(n), block);
      if (got == 0) {  // a module that cannot loop has ended
        ch.state = TChannelState::kStopped;
        break;
      }
      // A short read is padded with silence so MixFrames can consume all n frames.
      std::fill(block + got * kAudioChannels, block + size_t(n) * kAudioChannels, 0.0f);
      done +=
          MixFrames(ch, out + size_t(done) * kAudioChannels, n, [block](int i, float& l, float& r) {
            l = block[2 * i];
            r = block[2 * i + 1];
          });
    }
    return;
  }
  TSample& s = *ch.sample;
  const int64_t total = s.data.Frames();
  const int16_t* pcm = s.data.pcm.data();
  while (done < frames && ch.state == TChannelState::kPlaying) {
    if (ch.position >= total) {
      if (!s.loop) break;
      ch.position = 0;
    }
    // n stops at the sample's end: with 100 frames left in a 256-frame block, 100 are mixed, the
    // sample wraps, and then 156 more are mixed.
    const int n = int(std::min<int64_t>(frames - done, total - ch.position));
    float* o = out + size_t(done) * kAudioChannels;
    int used;
    if (s.data.channels == 1) {
      // Mono has one value per frame, and that value feeds both sides.
      const int16_t* src = pcm + ch.position;
      used = MixFrames(ch, o, n, [src](int i, float& l, float& r) { l = r = src[i] * kPcmScale; });
    } else {
      // Stereo is interleaved, so frame k starts at value 2k.
      const int16_t* src = pcm + ch.position * 2;
      used = MixFrames(ch, o, n, [src](int i, float& l, float& r) {
        l = src[2 * i] * kPcmScale;
        r = src[2 * i + 1] * kPcmScale;
      });
    }
    ch.position += used;
    done += used;
  }
  // Stopped channels and looping samples are left as they are; only a sample that ran out while
  // playing is rewound.
  if (!s.loop && ch.position >= total && ch.state == TChannelState::kPlaying) {
    // Played to its end: stopped, and a later Play starts it over.
    ch.state = TChannelState::kStopped;
    ch.position = 0;
  }
}

}  // namespace lumessa
