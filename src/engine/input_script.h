// Scripted input: one event a line, "FRAME VERB ARGS", "#" starts a comment.
//   move X Y | down B X Y | up B X Y | dblclick B X Y   (B: left, right or middle)
//   keydown VK | keyup VK | char CODE | altchar CODE | close
//   message CODE WPARAM LPARAM   any window message as it stands (numbers decimal or 0x...); a
//                                mouse message moves the mouse to its position first
//   dt MS                        the frame lasted MS milliseconds (not an event)
// The events of frame F reach the window, in file order, before frame F's update, each as the
// message a desktop window would have received.
//
// A record of a run (lumessa --record) is such a script with three header lines, which stand in
// for the command line options the run had unless these are given:
//   seed N        the random seed (--seed)
//   frame-ms MS   the length of every frame without a "dt" line (--frame-ms)
//   frames N      the frames the run produced (--frames)
// A script with any of them, or with a "dt" line, replays a run: the frames take their length
// from it, in a window too, and the window's own input is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.h"
#include "platform/platform.h"

namespace lumessa {

class TInputScript {
 public:
  struct TEvent {
    int frame = 0;
    TMessage message;
    bool movesCursor = false;  // mouse events put the mouse at `position` first
    TPoint position;
  };

  // Parses the text; on failure returns false with `error` naming the line and the fault.
  bool Parse(std::string_view text, std::string& error);
  // The events of one frame, in file order.
  std::vector<TEvent> EventsFor(int frame) const;
  int LastFrame() const { return events_.empty() ? 0 : events_.back().frame; }
  bool Empty() const { return events_.empty(); }

  // The header lines; empty or 0 when absent.
  std::optional<uint64_t> Seed() const { return seed_; }
  uint32_t FrameMs() const { return frameMs_; }
  int Frames() const { return frames_; }
  // True when the script is the record of a run (a header line or a "dt" line).
  bool ReplaysRun() const { return seed_ || frameMs_ > 0 || frames_ > 0 || !times_.empty(); }
  // The length of the frame taken under this number: the next "dt" line of the number, each
  // used once and in file order (loading may take several frames under one number), else
  // `otherwise`. Numbers must be asked in rising order.
  uint32_t TakeFrameTime(int frame, uint32_t otherwise);

 private:
  struct TFrameTime {
    int frame = 0;
    uint32_t ms = 0;
  };
  std::vector<TEvent> events_;     // sorted by frame, file order within a frame
  std::vector<TFrameTime> times_;  // sorted by frame, file order within a frame
  size_t nextTime_ = 0;
  std::optional<uint64_t> seed_;
  uint32_t frameMs_ = 0;
  int frames_ = 0;
};

// Writes what reached the window, and the frame lengths that differ from the usual one, as a
// script TInputScript reads back to the same messages.
class TInputRecorder {
 public:
  // A message delivered before the frame of that number.
  void Event(int frame, const TMessage& message);
  // The length of a frame taken under that number; `usual` is the run's frame length.
  void FrameTime(int frame, uint32_t ms, uint32_t usual);
  // The whole record with its header lines.
  std::string Text(uint64_t seed, uint32_t frameMs, int frames) const;

 private:
  std::string body_;
  uint32_t buttons_ = 0;  // the mouse buttons the reader will believe held
  // The frame length taken last, and whether its line is written: a second frame under the
  // same number needs both lines, so that the replay gives each its own.
  int lastFrame_ = 0;
  uint32_t lastMs_ = 0;
  bool lastWritten_ = true;
};

}  // namespace lumessa
