// Sound synthesis for the data build: the building blocks (oscillators, envelopes, filters, a
// room reverb) and the sound effects described by <sound> recipes.
//
//   <sound length="0.12" gain="0.8" [crossfade="0.2"]>
//     <voice wave="sine" freq="1400" freq_end="900" attack="0.002" decay="0.05" level="0.7"
//            [start] [duration] [sustain] [lowpass] [highpass] [fm_ratio fm_index]
//            [vibrato_rate vibrato_depth] [tremolo_rate tremolo_depth]/>
//     ...
//     [<echo delay="0.09" feedback="0.3" mix="0.25"/>]
//   </sound>
//
// Waves: sine, triangle, square, saw, noise. A voice rises linearly over "attack" seconds and
// then dies away exponentially with the time constant "decay" towards "sustain" (0..1 of its
// level, 0 by default); its pitch glides from "freq" to "freq_end" on an exponential curve.
// The result is normalised so its peak is "gain".
//
// A sound with "crossfade" is a loop: it is rendered that many seconds longer, and the extra
// tail is blended into its start (at a steady level), so the last sample runs on into the first
// without a seam and what rings past the end is heard at the start. Its voices may run on
// past "length" into that tail; a voice that starts inside the blend is faded in by it, so
// hits start after it. Held tones keep their level across the seam when their cycles fit the
// length (opposite phases cancel in any blend).
#pragma once

#include <cstdint>
#include <vector>

#include "recipe.h"

namespace lumessa::datatool {

inline constexpr int kSynthRate = 44100;

// Interleaved stereo or mono samples in -1..1.
struct TAudio {
  int channels = 1;
  std::vector<float> samples;
  size_t Frames() const { return samples.size() / size_t(channels); }
};

// A deterministic noise source (the same recipe always gives the same file).
class TNoise {
 public:
  explicit TNoise(uint32_t seed = 0x9E3779B9u) : state_(seed ? seed : 1) {}
  float Next() {  // -1..1
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return float(state_) / 2147483648.0f - 1.0f;
  }

 private:
  uint32_t state_;
};

// One-pole low-pass and high-pass filters (6 dB per octave each).
class TOnePole {
 public:
  void SetLowPass(double hz);
  void SetHighPass(double hz);
  float Process(float x);

 private:
  bool highPass_ = false;
  float a_ = 1, z_ = 0;
};

// A stereo room: parallel damped combs and series all-passes per channel (with different
// lengths left and right), fed from the mono sum.
class TReverb {
 public:
  TReverb(double room, double damping);
  // Adds the reverberated signal (times mix) to the stereo buffer in place.
  void Process(std::vector<float>& stereo, double mix);

 private:
  struct TComb {
    std::vector<float> buffer;
    size_t pos = 0;
    float store = 0;
  };
  struct TAllPass {
    std::vector<float> buffer;
    size_t pos = 0;
  };
  std::vector<TComb> combs_[2];
  std::vector<TAllPass> allPasses_[2];
  float feedback_, damping_;
};

// Scales so that the largest magnitude is peak (nothing for silence).
void Normalize(TAudio& audio, double peak);

// Renders a <sound> recipe (mono).
TAudio RenderSound(const TRecipe& recipe);

}  // namespace lumessa::datatool
