/*
 * Renders <sound> recipes into mono samples at kSynthRate. Each <voice> is an oscillator whose
 * phase advances at a gliding frequency, shaped by an attack/decay envelope and optional vibrato,
 * tremolo, FM and one-pole filters, and added into one shared buffer. After all voices, an
 * optional <echo> delay line runs over the buffer. Then a loop has its tail crossfaded into its
 * start and trimmed, while a one-shot has its end faded out; both are normalised to the recipe's
 * gain. One TNoise serves all noise voices, so each voice's noise depends on the voices before it.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumessa::datatool {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

enum class TWave { Sine, Triangle, Square, Saw, Noise };

// The phase is in cycles and only its fraction is used, so any phase works, including a negative
// one from FM: -0.25 plays as 0.75. The triangle runs -1 at 0, +1 at 0.5 and 0 at 0.75; the square
// is kept at ±0.8.
float Oscillator(TWave wave, double phase, TNoise& noise) {
  const double p = phase - std::floor(phase);
  switch (wave) {
    case TWave::Sine:
      return float(std::sin(kTwoPi * p));
    case TWave::Triangle:
      return float(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
    case TWave::Square:
      return p < 0.5 ? 0.8f : -0.8f;
    case TWave::Saw:
      return float(2 * p - 1);
    case TWave::Noise:
      return noise.Next();
  }
  return 0;
}

}  // namespace

void TOnePole::SetLowPass(double hz) {
  highPass_ = false;
  // The coefficient is 1 - exp(-2π·fc/rate), with the cutoff capped at 0.45 of the rate; 1000 Hz
  // gives about 0.133.
  a_ = float(1 - std::exp(-kTwoPi * std::min(hz, kSynthRate * 0.45) / kSynthRate));
}

void TOnePole::SetHighPass(double hz) {
  highPass_ = true;
  a_ = float(1 - std::exp(-kTwoPi * std::min(hz, kSynthRate * 0.45) / kSynthRate));
}

// z_ is the low-passed signal, and the high-pass output is the input minus it. State carries over
// between calls, so one filter serves one voice.
float TOnePole::Process(float x) {
  z_ += a_ * (x - z_);
  return highPass_ ? x - z_ : z_;
}

// room 0..1 maps to a comb feedback of 0.7..0.98, and damping 0..1 to 0..0.4. Each right-channel
// line is 23 samples longer than its left one.
TReverb::TReverb(double room, double damping)
    : feedback_(float(0.7 + 0.28 * std::clamp(room, 0.0, 1.0))),
      damping_(float(std::clamp(damping, 0.0, 1.0) * 0.4)) {
  // Mutually prime lengths (in samples at 44.1 kHz), the right channel a little longer.
  static constexpr int kCombs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static constexpr int kAllPasses[] = {556, 441, 341, 225};
  for (int ch = 0; ch < 2; ++ch) {
    for (int len : kCombs) combs_[ch].push_back({std::vector<float>(size_t(len + 23 * ch)), 0, 0});
    for (int len : kAllPasses)
      allPasses_[ch].push_back({std::vector<float>(size_t(len + 23 * ch)), 0});
  }
}

// Both channels are fed the same scaled mono sum and keep their own lines, so the difference
// between left and right comes only from the lengths. With an odd buffer size the last sample is
// left unprocessed.
void TReverb::Process(std::vector<float>& stereo, double mix) {
  const size_t frames = stereo.size() / 2;
  for (size_t i = 0; i < frames; ++i) {
    const float in = (stereo[i * 2] + stereo[i * 2 + 1]) * 0.015f;
    for (int ch = 0; ch < 2; ++ch) {
      float out = 0;
      for (TComb& c : combs_[ch]) {
        float y = c.buffer[c.pos];
        // store low-passes each comb's output before it is fed back, so higher damping makes the
        // tail lose its highs faster.
        c.store = y * (1 - damping_) + c.store * damping_;
        c.buffer[c.pos] = in + c.store * feedback_;
        if (++c.pos == c.buffer.size()) c.pos = 0;
        out += y;
      }
      for (TAllPass& a : allPasses_[ch]) {
        float b = a.buffer[a.pos];
        // An all-pass with gain 0.5; the four run in series after the combs are summed.
        a.buffer[a.pos] = out + b * 0.5f;
        out = b - out;
        if (++a.pos == a.buffer.size()) a.pos = 0;
      }
      stereo[i * 2 + size_t(ch)] += float(mix) * out;
    }
  }
}

// A silent buffer is left as it is, which avoids dividing by zero. Otherwise the scale is
// peak/largest: a largest value of 0.4 and a peak of 0.8 double every sample.
void Normalize(TAudio& audio, double peak) {
  float largest = 0;
  for (float s : audio.samples) largest = std::max(largest, std::fabs(s));
  if (largest <= 0) return;
  const float scale = float(peak) / largest;
  for (float& s : audio.samples) s *= scale;
}

TAudio RenderSound(const TRecipe& recipe) {
  pugi::xml_node root = recipe.Root();
  const double length = recipe.Number(root, "length", 0.005, 10);
  const double gain = recipe.Number(root, "gain", 0.01, 1, 0.8);
  // Only the presence of "crossfade" makes the sound a loop, and crossfade may be at most half the
  // length.
  const bool loop = bool(root.attribute("crossfade"));
  const double crossfade = loop ? recipe.Number(root, "crossfade", 0.005, length / 2) : 0;
  // A loop's voices run on into the tail that is later blended into its start.
  const double rendered = length + crossfade;
  TAudio audio;
  // For example, a length of 0.12 s with no crossfade gives 5292 samples.
  audio.samples.assign(size_t(rendered * kSynthRate), 0.0f);
  TNoise noise;
  int voices = 0;
  for (pugi::xml_node v : root.children("voice")) {
    ++voices;
    const std::string waveName = recipe.Text(v, "wave");
    TWave wave;
    if (waveName == "sine")
      wave = TWave::Sine;
    else if (waveName == "triangle")
      wave = TWave::Triangle;
    else if (waveName == "square")
      wave = TWave::Square;
    else if (waveName == "saw")
      wave = TWave::Saw;
    else if (waveName == "noise")
      wave = TWave::Noise;
    else
      recipe.Fail(v, "\"wave\" must be sine, triangle, square, saw or noise");
    const double freq = recipe.Number(v, "freq", 1, 20000, 440);
    const double freqEnd = recipe.Number(v, "freq_end", 1, 20000, freq);
    const double start = recipe.Number(v, "start", 0, length, 0);
    // By default a voice runs from its start to the end of the rendered buffer, tail included.
    const double duration = recipe.Number(v, "duration", 0.001, rendered, rendered - start);
    const double attack = recipe.Number(v, "attack", 0, 5, 0.002);
    const double decay = recipe.Number(v, "decay", 0.001, 10, 0.1);
    const double sustain = recipe.Number(v, "sustain", 0, 1, 0);
    const double level = recipe.Number(v, "level", 0, 1, 0.5);
    const double fmRatio = recipe.Number(v, "fm_ratio", 0, 32, 0);
    const double fmIndex = recipe.Number(v, "fm_index", 0, 50, 0);
    const double vibratoRate = recipe.Number(v, "vibrato_rate", 0, 40, 0);
    const double vibratoDepth = recipe.Number(v, "vibrato_depth", 0, 1, 0);
    const double tremoloRate = recipe.Number(v, "tremolo_rate", 0, 200, 0);
    const double tremoloDepth = recipe.Number(v, "tremolo_depth", 0, 1, 0);
    TOnePole low, high;
    const bool hasLow = bool(v.attribute("lowpass")), hasHigh = bool(v.attribute("highpass"));
    if (hasLow) low.SetLowPass(recipe.Number(v, "lowpass", 20, 20000));
    if (hasHigh) high.SetHighPass(recipe.Number(v, "highpass", 20, 20000));

    const size_t first = size_t(start * kSynthRate);
    // count is clipped to the room left after first, so a long duration never writes past the
    // buffer.
    const size_t count = std::min(size_t(duration * kSynthRate), audio.samples.size() - first);
    double phase = 0, modPhase = 0;
    for (size_t i = 0; i < count; ++i) {
      const double t = double(i) / kSynthRate;
      const double glide = duration > 0 ? std::min(t / duration, 1.0) : 1;
      // The glide is exponential: from 1400 to 900 Hz, halfway through the voice f =
      // 1400·√(900/1400) ≈ 1122 Hz.
      double f = freq * std::pow(freqEnd / freq, glide);
      if (vibratoDepth > 0) f *= 1 + vibratoDepth * std::sin(kTwoPi * vibratoRate * t);
      // At t = attack the envelope is 1. With sustain 0 and decay 0.05, it has fallen to about
      // 0.37 by 0.05 s later.
      double env =
          t < attack ? t / attack : sustain + (1 - sustain) * std::exp(-(t - attack) / decay);
      // Tremolo dips the level from full, so a depth of 1 pulses down to silence.
      if (tremoloDepth > 0)
        env *= 1 - tremoloDepth * (0.5 - 0.5 * std::cos(kTwoPi * tremoloRate * t));
      // A 4 ms fade at the end of the voice, so that it never stops with a click.
      const double left = double(count - i) / kSynthRate;
      // For example, with 2 ms left the level is halved, and it reaches about zero on the last
      // sample.
      if (left < 0.004) env *= left / 0.004;
      double ph = phase;
      // FM offsets the phase by the modulator in radians, converted to cycles. Scaling by env
      // makes the brightness fade with the note.
      if (fmIndex > 0) ph += fmIndex * env * std::sin(kTwoPi * modPhase) / kTwoPi;
      float s = Oscillator(wave, ph, noise);
      if (hasLow) s = low.Process(s);
      if (hasHigh) s = high.Process(s);
      audio.samples[first + i] += float(level * env) * s;
      // The phases are never wrapped; Oscillator takes their fraction. Noise voices ignore the
      // phase.
      phase += f / kSynthRate;
      modPhase += f * fmRatio / kSynthRate;
    }
  }
  // Checked after the loop, because the voices are counted while rendering.
  if (voices == 0) recipe.Fail(root, "a sound needs at least one <voice>");
  if (pugi::xml_node echo = root.child("echo")) {
    const size_t delay = size_t(recipe.Number(echo, "delay", 0.005, 2) * kSynthRate);
    const float feedback = float(recipe.Number(echo, "feedback", 0, 0.9, 0.3));
    const float mix = float(recipe.Number(echo, "mix", 0, 1, 0.3));
    // The delay is at least 0.005 s, which is 220 samples, so the line is never empty. Echoes that
    // would fall past the buffer's end are dropped.
    std::vector<float> line(delay, 0.0f);
    size_t pos = 0;
    for (float& s : audio.samples) {
      const float delayed = line[pos];
      line[pos] = s + delayed * feedback;
      pos = (pos + 1) % delay;
      s += mix * delayed;
    }
  }
  if (loop) {
    // Blend the tail into the start: at the seam the loop goes from sample N-1 to what was
    // sample N, exactly as rendered; the start's own attack comes in under the fade.
    const size_t frames = size_t(length * kSynthRate);
    // blend is the crossfade tail in samples: everything rendered beyond "length".
    const size_t blend = audio.samples.size() - frames;
    float* head = audio.samples.data();
    const float* tail = head + frames;
    // Linear weights keep a periodic hum level, equal power keeps noise level; the two
    // stretches' correlation says how much of each the blend is, so neither swells nor dips.
    double cross = 0, headPower = 0, tailPower = 0;
    for (size_t i = 0; i < blend; ++i) {
      cross += double(head[i]) * tail[i];
      headPower += double(head[i]) * head[i];
      tailPower += double(tail[i]) * tail[i];
    }
    const double norm = std::sqrt(headPower * tailPower);
    // r is the correlation clamped to 0..1. If either stretch is silent, r = 1, giving a plain
    // linear fade.
    const double r = norm > 0 ? std::max(cross / norm, 0.0) : 1;
    for (size_t i = 0; i < blend; ++i) {
      const double in = double(i) / double(blend), out = 1 - in;
      // With r = 1 the denominator is in+out = 1, so the fade is linear. With r = 0 it is equal
      // power: at the midpoint the scale is 1/√0.5 ≈ 1.41, giving weights of about 0.71 each.
      const double scale = 1 / std::sqrt(in * in + out * out + 2 * r * in * out);
      head[i] = float(scale * (in * head[i] + out * tail[i]));
    }
    audio.samples.resize(frames);
    // Normalising after the blend and trim measures the peak of what is actually played.
    Normalize(audio, gain);
    return audio;
  }
  Normalize(audio, gain);
  // The last 5 ms fade to silence, whatever the voices did.
  const size_t fade = std::min(audio.samples.size(), size_t(0.005 * kSynthRate));
  for (size_t i = 0; i < fade; ++i)
    audio.samples[audio.samples.size() - 1 - i] *= float(i) / float(fade);
  return audio;
}

}  // namespace lumessa::datatool
