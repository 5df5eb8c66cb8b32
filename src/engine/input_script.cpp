/*
 * Reads the line-based input script into events sorted by frame and per-frame lengths, and writes
 * a run's record back in the same language. Parse turns each verb into the desktop window message
 * it stands for, and tracks the held mouse buttons so that mouse messages carry their key flags.
 * EventsFor and TakeFrameTime then serve the engine frame by frame. TInputRecorder does the
 * reverse: it mirrors Parse's button tracking, emits a readable verb only when Parse would rebuild
 * the identical message, and otherwise falls back to the raw message verb.
 */
#include "engine/input_script.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"

namespace lumessa {

namespace {

// Splits on spaces, tabs and carriage returns, so CRLF text parses like LF text; runs of
// separators yield no empty words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Accepts only a parsed integer within [min, max], both ends inclusive; on any failure `out` is
// left untouched.
bool Number(std::string_view word, int64_t min, int64_t max, int& out) {
  auto v = ParseInt(word);
  if (!v || *v < min || *v > max) return false;
  out = int(*v);
  return true;
}

// Message codes of a button: down, up, double click; and its key flag.
struct TButton {
  uint32_t down, up, dblclk, flag;
};

bool ButtonOf(std::string_view name, TButton& b) {
  if (name == "left")
    b = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON};
  else if (name == "right")
    b = {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON};
  else if (name == "middle")
    b = {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON};
  else
    return false;
  return true;
}

bool IsMouseMessage(uint32_t message) {
  return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

constexpr uint32_t kButtonFlags = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;

// The signed position a mouse message carries.
TPoint PointOf(uint32_t lParam) {
  // Each 16-bit half is read as signed, so lParam 0xFFFF0005 gives (5, -1).
  return {int(int16_t(lParam & 0xFFFF)), int(int16_t(lParam >> 16))};
}

std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", unsigned(v));
  return buffer;
}

}  // namespace

bool TInputScript::Parse(std::string_view text, std::string& error) {
  events_.clear();
  times_.clear();
  nextTime_ = 0;
  seed_.reset();
  frameMs_ = 0;
  frames_ = 0;
  // Updated in file order as lines are read, before the events are sorted by frame.
  uint32_t buttons = 0;  // mouse buttons held, for the key flags of mouse messages
  int lineNo = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNo;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    // Any failure empties the script as though nothing had parsed, so a caller never sees half a
    // script.
    auto fail = [&](const std::string& why) {
      error = "input script line " + std::to_string(lineNo) + ": " + why;
      events_.clear();
      times_.clear();
      seed_.reset();
      frameMs_ = 0;
      frames_ = 0;
      return false;
    };
    // The header lines of a record.
    if (w[0] == "seed") {
      auto seed = w.size() == 2 ? ParseInt(w[1]) : std::nullopt;
      if (!seed) return fail("seed takes N");
      // A negative N wraps into the unsigned seed; Text writes the seed back as signed, so a seed
      // of 2^64-1 is written as -1 and reads back to the same bits.
      seed_ = uint64_t(*seed);
      continue;
    }
    if (w[0] == "frame-ms") {
      int ms = 0;
      if (w.size() != 2 || !Number(w[1], 1, 10000, ms)) return fail("frame-ms takes MS (1-10000)");
      frameMs_ = uint32_t(ms);
      continue;
    }
    if (w[0] == "frames") {
      if (w.size() != 2 || !Number(w[1], 1, 1 << 30, frames_))
        return fail("frames takes N (1-1073741824)");
      continue;
    }
    TEvent e;
    if (!Number(w[0], 1, 1 << 30, e.frame)) return fail("the frame must be a number from 1");
    if (w.size() < 2) return fail("a verb is missing");
    std::string_view verb = w[1];
    auto args = [&](size_t n) { return w.size() == n + 2; };
    int x = 0, y = 0, code = 0;
    TButton b{};
    if (verb == "move") {
      if (!args(2) || !Number(w[2], -32768, 32767, x) || !Number(w[3], -32768, 32767, y))
        return fail("move takes X Y");
      e.message = {WM_MOUSEMOVE, buttons, MakePointParam(x, y)};
      e.movesCursor = true;
      e.position = {x, y};
    } else if (verb == "down" || verb == "up" || verb == "dblclick") {
      if (!args(3) || !ButtonOf(w[2], b) || !Number(w[3], -32768, 32767, x) ||
          !Number(w[4], -32768, 32767, y))
        return fail(std::string(verb) + " takes B X Y, B being left, right or middle");
      uint32_t msg = verb == "down" ? b.down : verb == "up" ? b.up : b.dblclk;
      // The flag changes before the message is built, so a down carries its own button in wParam
      // and an up no longer does: "down left" with nothing held gives wParam MK_LBUTTON, and the
      // "up left" after it gives 0.
      if (verb == "up")
        buttons &= ~b.flag;
      else
        buttons |= b.flag;
      e.message = {msg, buttons, MakePointParam(x, y)};
      e.movesCursor = true;
      e.position = {x, y};
    } else if (verb == "keydown" || verb == "keyup") {
      if (!args(1) || !Number(w[2], 1, 255, code))
        return fail(std::string(verb) + " takes VK (1-255)");
      // lParam 1 is a repeat count of one; 0xC0000001 adds the previous-state and transition bits
      // that a key release carries.
      e.message = {verb == "keydown" ? WM_KEYDOWN : WM_KEYUP, uint32_t(code),
                   verb == "keydown" ? 1u : 0xC0000001u};
    } else if (verb == "char" || verb == "altchar") {
      if (!args(1) || !Number(w[2], 1, 0xFFFF, code))
        return fail(std::string(verb) + " takes CODE (1-65535)");
      // altchar becomes the Alt+key menu command, with the character in lParam rather than wParam.
      e.message = verb == "char" ? TMessage{WM_CHAR, uint32_t(code), 1}
                                 : TMessage{WM_SYSCOMMAND, SC_KEYMENU, uint32_t(code)};
    } else if (verb == "close") {
      if (!args(0)) return fail("close takes no arguments");
      e.message = {WM_CLOSE, 0, 0};
    } else if (verb == "message") {
      std::optional<int64_t> v[3];
      bool ok = args(3);
      for (int i = 0; ok && i < 3; ++i) {
        v[i] = ParseInt(w[2 + i]);
        ok = v[i] && *v[i] >= 0 && *v[i] <= 0xFFFFFFFF;
      }
      if (!ok) return fail("message takes CODE WPARAM LPARAM (0 to 0xFFFFFFFF)");
      e.message = {uint32_t(*v[0]), uint32_t(*v[1]), uint32_t(*v[2])};
      if (IsMouseMessage(e.message.message)) {
        // A raw mouse message replaces the held buttons with its own flags, so later move, down
        // and up lines continue from its state.
        buttons = e.message.wParam & kButtonFlags;
        e.movesCursor = true;
        e.position = PointOf(e.message.lParam);
      }
    } else if (verb == "dt") {
      int ms = 0;
      if (!args(1) || !Number(w[2], 0, 1 << 30, ms)) return fail("dt takes MS (0-1073741824)");
      times_.push_back({e.frame, uint32_t(ms)});
      continue;
    } else {
      return fail("unknown verb \"" + std::string(verb) + "\"");
    }
    events_.push_back(e);
  }
  // Stable sorts keep file order within a frame, which is the order EventsFor returns and
  // TakeFrameTime consumes.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const TEvent& a, const TEvent& b) { return a.frame < b.frame; });
  std::stable_sort(times_.begin(), times_.end(),
                   [](const TFrameTime& a, const TFrameTime& b) { return a.frame < b.frame; });
  return true;
}

uint32_t TInputScript::TakeFrameTime(int frame, uint32_t otherwise) {
  while (nextTime_ < times_.size() && times_[nextTime_].frame < frame) ++nextTime_;
  if (nextTime_ < times_.size() && times_[nextTime_].frame == frame) return times_[nextTime_++].ms;
  return otherwise;
}

std::vector<TInputScript::TEvent> TInputScript::EventsFor(int frame) const {
  // The binary search relies on events_ being sorted by frame, as Parse leaves it.
  auto lo = std::lower_bound(events_.begin(), events_.end(), frame,
                             [](const TEvent& e, int f) { return e.frame < f; });
  std::vector<TEvent> out;
  for (auto it = lo; it != events_.end() && it->frame == frame; ++it) out.push_back(*it);
  return out;
}

void TInputRecorder::Event(int frame, const TMessage& m) {
  std::string line = std::to_string(frame) + " ";
  const uint32_t code = m.message;
  const uint32_t w = m.wParam;
  const uint32_t l = m.lParam;
  // The readable verb when it reads back to this very message, else the message as it stands.
  std::string verb;
  if (IsMouseMessage(code)) {
    const TPoint p = PointOf(l);
    const std::string at = " " + std::to_string(p.x) + " " + std::to_string(p.y);
    static constexpr const char* kNames[] = {"left", "right", "middle"};
    for (int i = 0; i < 3 && verb.empty(); ++i) {
      TButton b{};
      ButtonOf(kNames[i], b);
      const std::string name = std::string(" ") + kNames[i] + at;
      // A readable verb is chosen only when wParam equals what Parse would compute from buttons_.
      // With nothing held, WM_LBUTTONDOWN with wParam MK_LBUTTON gives "down left X Y", while the
      // same message with MK_SHIFT added falls back to "message".
      if ((code == b.down || code == b.dblclk) && w == (buttons_ | b.flag))
        verb = (code == b.down ? "down" : "dblclick") + name;
      else if (code == b.up && w == (buttons_ & ~b.flag))
        verb = "up" + name;
    }
    if (code == WM_MOUSEMOVE && w == buttons_) verb = "move" + at;
    // Set for every mouse message, readable or not, matching Parse's down, up and raw-message
    // updates so both sides believe the same buttons held.
    buttons_ = w & kButtonFlags;
  } else if ((code == WM_KEYDOWN && l == 1) || (code == WM_KEYUP && l == 0xC0000001u)) {
    if (w >= 1 && w <= 255) verb = (code == WM_KEYDOWN ? "keydown " : "keyup ") + std::to_string(w);
  } else if (code == WM_CHAR && l == 1 && w >= 1 && w <= 0xFFFF) {
    verb = "char " + std::to_string(w);
  } else if (code == WM_SYSCOMMAND && w == SC_KEYMENU && l >= 1 && l <= 0xFFFF) {
    verb = "altchar " + std::to_string(l);
  } else if (code == WM_CLOSE && w == 0 && l == 0) {
    verb = "close";
  }
  if (verb.empty()) verb = "message " + Hex(code) + " " + Hex(w) + " " + Hex(l);
  body_ += line + verb + "\n";
}

void TInputRecorder::FrameTime(int frame, uint32_t ms, uint32_t usual) {
  const bool sameNumber = frame == lastFrame_;
  // A second frame under the same number is always written, and an unwritten first one is written
  // before it. With usual 10, frame 3 at 10 ms then frame 3 at 25 ms gives "3 dt 10" and "3 dt
  // 25", so the replay's TakeFrameTime hands 10 to the first frame and 25 to the second rather
  // than 25 to the first.
  if (sameNumber && !lastWritten_)
    body_ += std::to_string(lastFrame_) + " dt " + std::to_string(lastMs_) + "\n";
  lastFrame_ = frame;
  lastMs_ = ms;
  lastWritten_ = ms != usual || sameNumber;
  if (lastWritten_) body_ += std::to_string(frame) + " dt " + std::to_string(ms) + "\n";
}

std::string TInputRecorder::Text(uint64_t seed, uint32_t frameMs, int frames) const {
  std::string text = "# lumessa record: replay with lumessa --input FILE\n";
  text += "seed " + std::to_string(int64_t(seed)) + "\n";
  text += "frame-ms " + std::to_string(frameMs) + "\n";
  // The frames line is written only when positive, since Parse accepts 1 and up.
  if (frames > 0) text += "frames " + std::to_string(frames) + "\n";
  return text + body_;
}

}  // namespace lumessa
