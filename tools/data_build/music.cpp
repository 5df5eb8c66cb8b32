/*
 * Renders a loop of synthesised music from a recipe. The chord sheet is parsed into chords with
 * start beats. Each part walks its bars in steps, asks chordAt which chord is sounding, and hands
 * notes through emit to Play, which mixes them into a wrapping stereo buffer so tails past the end
 * land on the start. A single noise generator with a fixed seed serves the timing and velocity
 * jitter and the noisy instruments, so the output repeats exactly from build to build but changes
 * if parts are reordered. The mix then gets the optional reverb, normalisation and a tanh limiter.
 */
#include "music.h"

#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace lumessa::datatool {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// MIDI 69 is 440 Hz and each 12 notes double it; note 81 gives 880 Hz.
double MidiToHz(double note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12);
}

// "C", "F#", "Bb": the pitch class, and how many characters it took.
std::optional<std::pair<int, size_t>> PitchClass(std::string_view s) {
  // Indexed by letter minus 'A', with C as pitch class 0: A is 9, B is 11, D is 2.
  static constexpr int kNatural[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (s.empty() || s[0] < 'A' || s[0] > 'G') return std::nullopt;
  int pc = kNatural[s[0] - 'A'];
  size_t used = 1;
  if (s.size() > 1 && (s[1] == '#' || s[1] == 'b')) {
    pc += s[1] == '#' ? 1 : -1;
    used = 2;
  }
  // Adding 12 keeps a flat below C in range: "Cb" gives 0 − 1 = −1, which becomes 11.
  return std::make_pair((pc + 12) % 12, used);
}

// "A5", "C#6": a MIDI note number.
std::optional<int> NoteNumber(std::string_view s) {
  auto pc = PitchClass(s);
  if (!pc || pc->second >= s.size()) return std::nullopt;
  std::string_view octave = s.substr(pc->second);
  if (octave.size() != 1 || octave[0] < '0' || octave[0] > '8') return std::nullopt;
  return 12 * (octave[0] - '0' + 1) + pc->first;
}

struct TChord {
  int root = 0;  // pitch class
  int bass = 0;  // pitch class of the bass (the root unless "/X")
  std::vector<int> intervals;
  double startBeat = 0, beats = 0;
};

// The root comes first. An optional "/X" bass must use the rest of the token exactly, so "C/Gx" is
// rejected. What is left must equal one quality name exactly. For example, "Am7/G" gives root 9,
// bass 7 and the m7 intervals.
std::optional<TChord> ParseChord(std::string_view s) {
  auto root = PitchClass(s);
  if (!root) return std::nullopt;
  TChord c;
  c.root = c.bass = root->first;
  std::string_view rest = s.substr(root->second);
  if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
    auto bass = PitchClass(rest.substr(slash + 1));
    if (!bass || slash + 1 + bass->second != rest.size()) return std::nullopt;
    c.bass = bass->first;
    rest = rest.substr(0, slash);
  }
  // The intervals are semitones above the root. 14 is the ninth, which Voicing folds back into the
  // octave.
  static const std::pair<std::string_view, std::vector<int>> kQualities[] = {
      {"", {0, 4, 7}},
      {"m", {0, 3, 7}},
      {"7", {0, 4, 7, 10}},
      {"maj7", {0, 4, 7, 11}},
      {"m7", {0, 3, 7, 10}},
      {"6", {0, 4, 7, 9}},
      {"m6", {0, 3, 7, 9}},
      {"sus2", {0, 2, 7}},
      {"sus4", {0, 5, 7}},
      {"7sus4", {0, 5, 7, 10}},
      {"add9", {0, 4, 7, 14}},
      {"9", {0, 4, 7, 10, 14}},
      {"maj9", {0, 4, 7, 11, 14}},
      {"m9", {0, 3, 7, 10, 14}},
      {"dim", {0, 3, 6}}};
  for (const auto& [name, intervals] : kQualities)
    if (rest == name) {
      c.intervals = intervals;
      return c;
    }
  return std::nullopt;
}

// The chord's notes close to a centre note, ascending: smooth voice leading from chord to
// chord without writing inversions by hand.
std::vector<int> Voicing(const TChord& c, int centre) {
  std::vector<int> notes;
  for (int interval : c.intervals) {
    int pc = (c.root + interval) % 12;
    int n = centre - 6 + ((pc - (centre - 6)) % 12 + 12) % 12;
    notes.push_back(n);
  }
  std::sort(notes.begin(), notes.end());
  notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  return notes;
}

// A stereo loop buffer that notes are mixed into; writes past the end wrap to the start.
class TLoop {
 public:
  // Samples are interleaved left then right, so the vector holds two floats per frame.
  explicit TLoop(size_t frames) : data_(frames * 2, 0.0f) {}
  size_t Frames() const { return data_.size() / 2; }
  // Equal-power pan: pan −1 gives angle 0, which is all left; pan 0 gives π/4, about 0.707 on each
  // side; pan 1 gives all right. The frame index wraps modulo the loop length.
  void Add(size_t frame, float value, double pan) {
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1) * std::numbers::pi / 4;
    const size_t f = frame % Frames();
    data_[f * 2] += value * float(std::cos(angle));
    data_[f * 2 + 1] += value * float(std::sin(angle));
  }
  std::vector<float>& Data() { return data_; }

 private:
  std::vector<float> data_;
};

struct TNote {
  double start = 0;   // seconds
  double length = 0;  // seconds the key is held
  double midi = 60;
  double velocity = 1;  // 0..1
  double pan = 0;
};

// Each instrument renders one note into the loop.
void Play(const std::string& instrument, const TNote& n, TLoop& out, TNoise& noise) {
  const double hz = MidiToHz(n.midi);
  const size_t first = size_t(std::max(n.start, 0.0) * kSynthRate);
  auto render = [&](double seconds, auto&& sample) {
    const size_t count = size_t(seconds * kSynthRate);
    for (size_t i = 0; i < count; ++i) {
      const double t = double(i) / kSynthRate;
      // The fade is at least 1, so it has no effect, until the last 10 ms, where it ramps linearly
      // down towards zero to avoid a click.
      double fade = double(count - i) / (0.01 * kSynthRate);  // 10 ms to silence at the end
      out.Add(first + i, float(n.velocity * std::min(fade, 1.0) * sample(t)), n.pan);
    }
  };
  // Three slightly detuned sawtooths start at different phases (2·frac − 1 maps each phase to
  // −1..1). A 0.4 Hz wobble moves the level by ±8%, and two one-pole low-passes in series soften
  // the sound. The attack is linear over 0.5 s, and the release decays with a time constant of 0.4
  // s over the 1.2 s tail.
  if (instrument == "pad") {
    const double attack = 0.5, release = 1.2;
    TOnePole low1, low2;
    low1.SetLowPass(1600);
    low2.SetLowPass(2400);
    double phases[3] = {0.0, 0.31, 0.67};
    static constexpr double kDetune[3] = {-0.006, 0.0, 0.0065};
    render(n.length + release, [&](double t) {
      double env = std::min(t / attack, 1.0);
      if (t > n.length) env *= std::exp(-(t - n.length) / (release / 3));
      double s = 0;
      for (int k = 0; k < 3; ++k) {
        s += 2 * (phases[k] - std::floor(phases[k])) - 1;
        phases[k] += hz * (1 + kDetune[k]) / kSynthRate;
      }
      s *= 0.25 * (1 + 0.08 * std::sin(kTwoPi * 0.4 * t));
      return low2.Process(low1.Process(float(s))) * env;
    });
  } else if (instrument == "epiano" || instrument == "bell") {
    const bool bell = instrument == "bell";
    const double ratio = bell ? 3.5 : 1.0, index = bell ? 2.2 : 1.4;
    const double decay = bell ? 1.1 : 1.4, indexDecay = bell ? 0.35 : 0.5;
    const double release = 0.25;
    render(n.length + release, [&](double t) {
      double env = std::min(t / 0.004, 1.0) * std::exp(-t / decay);
      if (t > n.length) env *= std::exp(-(t - n.length) / (release / 3));
      const double mod = index * std::exp(-t / indexDecay) * std::sin(kTwoPi * hz * ratio * t);
      double s = std::sin(kTwoPi * hz * t + mod);
      // The tine: a short bright partial at the attack.
      if (!bell) s += 0.15 * std::exp(-t / 0.02) * std::sin(kTwoPi * hz * 14 * t);
      return 0.35 * s * env;
    });
  } else if (instrument == "pluck") {
    // Karplus-Strong: a burst of noise in a delay line, averaged on each pass.
    std::vector<float> line(std::max<size_t>(size_t(kSynthRate / hz), 2));
    for (float& v : line) v = noise.Next();
    size_t pos = 0;
    render(n.length + 1.5, [&](double) {
      const size_t next = (pos + 1) % line.size();
      const float s = line[pos];
      line[pos] = 0.498f * (line[pos] + line[next]);
      pos = next;
      return 0.5 * s;
    });
  } else if (instrument == "bass") {
    TOnePole low;
    low.SetLowPass(700);
    render(n.length + 0.08, [&](double t) {
      double env = std::min(t / 0.006, 1.0) * (0.55 + 0.45 * std::exp(-t / 0.25));
      if (t > n.length) env *= std::exp(-(t - n.length) / 0.02);
      const double s = std::sin(kTwoPi * hz * t) + 0.25 * std::sin(kTwoPi * hz * 2 * t);
      return low.Process(float(std::tanh(1.4 * s))) * 0.6 * env;
    });
  } else if (instrument == "kick") {
    double phase = 0;
    render(0.35, [&](double t) {
      const double f = 45 + 75 * std::exp(-t / 0.03);
      phase += f / kSynthRate;
      return std::sin(kTwoPi * phase) * std::exp(-t / 0.12);
    });
  } else if (instrument == "shaker") {
    TOnePole high;
    high.SetHighPass(6000);
    render(0.09, [&](double t) {
      return high.Process(noise.Next()) * std::min(t / 0.004, 1.0) * std::exp(-t / 0.025);
    });
  } else if (instrument == "snap") {
    TOnePole high, low;
    high.SetHighPass(1200);
    low.SetLowPass(5000);
    render(0.18, [&](double t) {
      const double tone = std::sin(kTwoPi * 190 * t) * std::exp(-t / 0.02);
      return 0.6 * low.Process(high.Process(noise.Next())) * std::exp(-t / 0.05) + 0.4 * tone;
    });
  }
}

// This list must match the branches of Play, or a part would pass the check and render silence.
bool KnownInstrument(std::string_view name) {
  for (std::string_view k : {"pad", "epiano", "bell", "pluck", "bass", "kick", "shaker", "snap"})
    if (k == name) return true;
  return false;
}

}  // namespace

// The loop length is bars × beats × 60 / tempo seconds; 8 bars of 4 beats at 92 give about 20.9 s.
TAudio RenderMusic(const TRecipe& recipe) {
  pugi::xml_node root = recipe.Root();
  const double tempo = recipe.Number(root, "tempo", 30, 240);
  const int beatsPerBar = int(recipe.Number(root, "beats", 1, 16, 4));
  const int bars = int(recipe.Number(root, "bars", 1, 256));
  const double gain = recipe.Number(root, "gain", 0.05, 1, 0.8);
  const double beatSeconds = 60.0 / tempo;
  const double totalBeats = double(bars * beatsPerBar);
  const double seconds = totalBeats * beatSeconds;

  // The chord sheet, repeated to fill the loop.
  pugi::xml_node sheet = root.child("chords");
  if (!sheet) recipe.Fail(root, "no <chords>");
  std::vector<TChord> chords;
  double beat = 0;
  // A token such as "C7sus4:2" lasts 2 beats; without ":" it lasts one bar. Start beats
  // accumulate, so each chord begins where the one before ended.
  for (const std::string& token : SplitWords(sheet.text().get(), "|")) {
    std::string_view name = token;
    double beats = beatsPerBar;
    if (size_t colon = name.find(':'); colon != std::string_view::npos) {
      std::optional<double> b = ParseFloat(name.substr(colon + 1));
      if (!b || *b <= 0) recipe.Fail(sheet, "bad length in \"" + token + "\"");
      beats = *b;
      name = name.substr(0, colon);
    }
    std::optional<TChord> chord = ParseChord(name);
    if (!chord) recipe.Fail(sheet, "unknown chord \"" + token + "\"");
    chord->startBeat = beat;
    chord->beats = beats;
    beat += beats;
    chords.push_back(*chord);
  }
  if (chords.empty()) recipe.Fail(sheet, "no chords");
  const double sheetBeats = beat;
  // The beat is folded into the sheet, so a sheet shorter than the loop repeats. The first chord
  // ending after that point is chosen; with a 16-beat sheet, beat 18 looks up beat 2.
  auto chordAt = [&](double b) -> const TChord& {
    const double within = std::fmod(b, sheetBeats);
    for (const TChord& c : chords)
      if (within < c.startBeat + c.beats) return c;
    return chords.back();
  };

  TLoop loop(size_t(seconds * kSynthRate));
  // The seed is fixed, so every build produces identical audio.
  TNoise noise(12345);
  for (pugi::xml_node part : root.children("part")) {
    const std::string instrument = recipe.Text(part, "instrument");
    if (!KnownInstrument(instrument))
      recipe.Fail(part, "unknown instrument \"" + instrument + "\"");
    const std::string play = recipe.Text(part, "play");
    const double level = recipe.Number(part, "level", 0, 2, 0.3);
    const double pan = recipe.Number(part, "pan", -1, 1, 0);
    const int octave = int(recipe.Number(part, "octave", 0, 8, 4));
    const double step = recipe.Number(part, "step", 0.0625, 16, 1);
    // to_bar may not be below from_bar.
    const int fromBar = int(recipe.Number(part, "from_bar", 1, bars, 1));
    const int toBar = int(recipe.Number(part, "to_bar", fromBar, bars, bars));
    // from_bar counts from 1 and to_bar is inclusive: bars 3 to 4 in 4/4 cover beats 8 to 16.
    const double firstBeat = (fromBar - 1) * beatsPerBar, endBeat = toBar * beatsPerBar;
    const double humanize = recipe.Number(part, "humanize", 0, 0.05, 0.006);
    // Each note's start is jittered by humanize seconds times the noise, and its velocity by 6% of
    // the noise.
    auto emit = [&](double atBeat, double lengthBeats, double midi, double velocity) {
      TNote n;
      n.start = atBeat * beatSeconds + humanize * noise.Next();
      n.length = lengthBeats * beatSeconds;
      n.midi = midi;
      n.velocity = level * velocity * (1 + 0.06 * noise.Next());
      n.pan = pan;
      Play(instrument, n, loop, noise);
    };
    // Octave 4 gives 67, so chord voicings fall between 61 and 72.
    const int centre = 12 * (octave + 1) + 7;
    if (play == "chords") {
      // Each chord is held to its end within the current repetition of the sheet, or to the part's
      // end. b − fmod(b, sheetBeats) is where that repetition starts; with a 16-beat sheet at b =
      // 20, a chord at 4 lasting 4 ends at 24.
      for (double b = firstBeat; b < endBeat;) {
        const TChord& c = chordAt(b);
        const double end = std::min(b - std::fmod(b, sheetBeats) + c.startBeat + c.beats, endBeat);
        for (int note : Voicing(c, centre)) emit(b, end - b, note, 0.8);
        b = end;
      }
    } else if (play == "arp" || play == "bass" || play == "rhythm") {
      // Arpeggios read "pattern" as whitespace-separated indices. Bass and rhythm read "rhythm",
      // one step per character with spaces and "|" skipped, so "x..x" is four steps.
      const std::string pattern = recipe.Text(part, play == "arp" ? "pattern" : "rhythm");
      std::vector<std::string> steps;
      if (play == "arp") {
        steps = SplitWords(pattern, "|");
      } else {
        for (char ch : pattern)
          if (ch != ' ' && ch != '|') steps.emplace_back(1, ch);
      }
      if (steps.empty()) recipe.Fail(part, "an empty pattern");
      size_t i = 0;
      // The 1e-9 margin keeps rounding in repeated additions of step from producing an extra step
      // at the end.
      for (double b = firstBeat; b < endBeat - 1e-9; b += step, ++i) {
        const std::string& s = steps[i % steps.size()];
        if (s == ".") continue;
        const TChord& c = chordAt(b);
        if (play == "arp") {
          std::optional<double> index = ParseFloat(s);
          if (!index || *index < 0) recipe.Fail(part, "arpeggio steps are chord note numbers");
          std::vector<int> notes = Voicing(c, centre);
          // An index past the chord climbs octaves: on a triad, index 4 plays notes[1] + 12. Each
          // note lasts 1.5 steps, so it overlaps the next.
          const size_t k = size_t(*index);
          emit(b, step * 1.5, notes[k % notes.size()] + 12 * int(k / notes.size()), 0.8);
        } else if (play == "bass") {
          // The bass sits at the octave's C plus the chord's bass pitch class: octave 2 gives 36 +
          // pc. "5" adds a fifth and "o" an octave.
          int note = 12 * (octave + 1) + c.bass;
          if (s == "5")
            note += 7;
          else if (s == "o")
            note += 12;
          else if (s != "x" && s != "X")
            recipe.Fail(part, "bass steps are x, X, 5, o or .");
          // A bass note rings up to the next step that plays.
          size_t hold = 1;
          // The hold counts the rests that follow, wrapping around the pattern but stopping at the
          // part's end. With "x..x" and a step of 0.5, the first hit lasts 3 steps × 0.5 × 0.9 =
          // 1.35 beats.
          while (hold < steps.size() && steps[(i + hold) % steps.size()] == "." &&
                 b + double(hold + 1) * step <= endBeat)
            ++hold;
          emit(b, double(hold) * step * 0.9, note, s == "X" ? 1.0 : 0.8);
        } else {
          if (s != "x" && s != "X") recipe.Fail(part, "rhythm steps are x, X or .");
          // Rhythm parts always play MIDI 60, with "X" at 1.0 against 0.65 for "x".
          emit(b, step, 60, s == "X" ? 1.0 : 0.65);
        }
      }
    } else if (play == "melody") {
      std::vector<std::string> steps = SplitWords(recipe.Text(part, "notes"), "|");
      if (steps.empty()) recipe.Fail(part, "a melody without notes");
      size_t i = 0;
      for (double b = firstBeat; b < endBeat - 1e-9; b += step, ++i) {
        const std::string& s = steps[i % steps.size()];
        // A note is held across the "-" steps that follow it. Those steps are skipped here, and a
        // rest simply leaves the previous note's release ringing.
        if (s == "." || s == "-") continue;
        std::optional<int> midi = NoteNumber(s);
        if (!midi) recipe.Fail(part, "unknown note \"" + s + "\"");
        size_t hold = 1;
        while (hold < steps.size() && steps[(i + hold) % steps.size()] == "-") ++hold;
        emit(b, double(hold) * step, *midi, 0.9);
      }
    } else {
      recipe.Fail(part, "\"play\" must be chords, arp, bass, rhythm or melody");
    }
  }

  // The buffer is taken by reference, so the reverb's result is what gets moved into the audio.
  std::vector<float>& dry = loop.Data();
  if (pugi::xml_node r = root.child("reverb")) {
    // Two passes over the loop; the second starts with the room already ringing from the end
    // of the first, just as it will when the game loops the file.
    TReverb reverb(recipe.Number(r, "room", 0, 1, 0.6), recipe.Number(r, "damping", 0, 1, 0.5));
    const double mix = recipe.Number(r, "mix", 0, 1, 0.3);
    std::vector<float> twice(dry);
    twice.insert(twice.end(), dry.begin(), dry.end());
    reverb.Process(twice, mix);
    // Only the second half is kept, which has the first pass's tail already in it.
    dry.assign(twice.begin() + std::ptrdiff_t(dry.size()), twice.end());
  }
  TAudio audio;
  audio.channels = 2;
  audio.samples = std::move(dry);
  Normalize(audio, 1.0);
  // A soft limiter that keeps the peaks round, then the level asked for.
  for (float& s : audio.samples) s = float(gain * std::tanh(1.2 * s) / std::tanh(1.2));
  return audio;
}

}  // namespace lumessa::datatool
