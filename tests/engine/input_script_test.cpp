/*
 * Tests TInputScript, which reads a text of frame-numbered verb lines into window messages grouped
 * by frame, and TInputRecorder, which writes messages and frame lengths back out as such a text.
 * The parse tests check message codes and packed parameters per frame, the exact error text for
 * each bad line, and that a failed parse leaves nothing behind. The round-trip tests feed a
 * recorder, parse its Text output, and compare what comes back frame by frame with what went in,
 * including the seed, frame-ms and frames header lines.
 */
#include "engine/input_script.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace lumessa {
namespace {

// Lines need not come in frame order. The frame-2 keydown follows a frame-3 move yet lands in
// frame 2, and the three frame-3 events keep the order their lines gave them. Text after "#" is
// skipped, as the keydown line shows.
TEST(InputScriptTest, EventsBecomeWindowMessagesInFileOrderPerFrame) {
  TInputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse(R"(# a comment line
3 move 10 20
2 keydown 13   # Enter
3 down left 30 40
3 up left 30 40
5 char 65
5 altchar 13
5 dblclick right 1 2
7 close
)",
                           error))
      << error;
  // LastFrame is the highest frame number used, not a count of lines. Frame 1 has no line of its
  // own, so its event list is empty.
  EXPECT_EQ(script.LastFrame(), 7);
  EXPECT_TRUE(script.EventsFor(1).empty());

  auto f2 = script.EventsFor(2);
  ASSERT_EQ(f2.size(), 1u);
  EXPECT_EQ(f2[0].message.message, WM_KEYDOWN);
  EXPECT_EQ(f2[0].message.wParam, 13u);

  auto f3 = script.EventsFor(3);
  ASSERT_EQ(f3.size(), 3u);
  EXPECT_EQ(f3[0].message.message, WM_MOUSEMOVE);
  // A position packs into lParam with y in the high word and x in the low one: move 10 20 gives
  // (20 << 16) | 10.
  EXPECT_EQ(f3[0].message.lParam, (20u << 16) | 10u);
  EXPECT_EQ(f3[1].message.message, WM_LBUTTONDOWN);
  EXPECT_EQ(f3[1].message.wParam, MK_LBUTTON);  // the button is down during its own message
  EXPECT_TRUE(f3[1].movesCursor);
  EXPECT_EQ(f3[1].position, (TPoint{30, 40}));
  EXPECT_EQ(f3[2].message.message, WM_LBUTTONUP);
  // Once the button is up, wParam no longer carries MK_LBUTTON.
  EXPECT_EQ(f3[2].message.wParam, 0u);

  auto f5 = script.EventsFor(5);
  ASSERT_EQ(f5.size(), 3u);
  EXPECT_EQ(f5[0].message.message, WM_CHAR);
  EXPECT_EQ(f5[0].message.wParam, 65u);
  // Alt+key takes the menu-key path, exactly as the real window delivers it.
  EXPECT_EQ(f5[1].message.message, WM_SYSCOMMAND);
  EXPECT_EQ(f5[1].message.wParam, SC_KEYMENU);
  // The key code of altchar travels in lParam, because wParam already holds SC_KEYMENU.
  EXPECT_EQ(f5[1].message.lParam, 13u);
  EXPECT_EQ(f5[2].message.message, WM_RBUTTONDBLCLK);

  EXPECT_EQ(script.EventsFor(7)[0].message.message, WM_CLOSE);
}

TEST(InputScriptTest, NegativePositionsArePackedAsWords) {
  TInputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("1 move -1 -2", error)) << error;
  // Each coordinate becomes its 16-bit two's-complement word: x -1 is 0xFFFF in the low word and y
  // -2 is 0xFFFE in the high one.
  EXPECT_EQ(script.EventsFor(1)[0].message.lParam, 0xFFFEFFFFu);
}

TEST(InputScriptTest, BadLinesNameTheLineAndTheFault) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"0 close", "input script line 1: the frame must be a number from 1"},
      {"x close", "input script line 1: the frame must be a number from 1"},
      {"1", "input script line 1: a verb is missing"},
      {"\n\n1 jump 3", "input script line 3: unknown verb \"jump\""},
      {"1 move 5", "input script line 1: move takes X Y"},
      {"1 down side 1 2", "input script line 1: down takes B X Y, B being left, right or middle"},
      {"1 keydown 300", "input script line 1: keydown takes VK (1-255)"},
      {"1 char 70000", "input script line 1: char takes CODE (1-65535)"},
      {"1 close now", "input script line 1: close takes no arguments"},
      {"1 move 99999 0", "input script line 1: move takes X Y"},
      // The lines a record adds.
      {"seed", "input script line 1: seed takes N"},
      {"seed x", "input script line 1: seed takes N"},
      {"1 close\nseed 1 2", "input script line 2: seed takes N"},
      {"frame-ms 0", "input script line 1: frame-ms takes MS (1-10000)"},
      {"frame-ms 10001", "input script line 1: frame-ms takes MS (1-10000)"},
      {"frames -3", "input script line 1: frames takes N (1-1073741824)"},
      {"\n# c\n\n4 dt", "input script line 4: dt takes MS (0-1073741824)"},
      {"4 dt -1", "input script line 1: dt takes MS (0-1073741824)"},
      {"4 dt 5 6", "input script line 1: dt takes MS (0-1073741824)"},
      {"dt 5", "input script line 1: the frame must be a number from 1"},
      {"2 message 0x200 0",
       "input script line 1: message takes CODE WPARAM LPARAM (0 to 0xFFFFFFFF)"},
      {"2 message 1 2 0x100000000",
       "input script line 1: message takes CODE WPARAM LPARAM (0 to 0xFFFFFFFF)"},
      {"2 message 1 -2 3",
       "input script line 1: message takes CODE WPARAM LPARAM (0 to 0xFFFFFFFF)"},
  };
  for (const Case& c : cases) {
    TInputScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error);
    // Each case gets a fresh script, and a failed Parse must leave it with no events.
    EXPECT_TRUE(script.Empty());
    EXPECT_FALSE(script.ReplaysRun()) << c.text;  // nothing half-read stays behind
  }
}

// A text made only of event lines describes no run. Seed stays unset, and TakeFrameTime hands back
// the fallback it is given, 10 here.
TEST(InputScriptTest, AScriptWithoutRecordLinesReplaysNoRun) {
  TInputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("3 move 1 2\n4 close\n", error)) << error;
  EXPECT_FALSE(script.ReplaysRun());
  EXPECT_FALSE(script.Seed());
  EXPECT_EQ(script.TakeFrameTime(3, 10), 10u);
  // Parsing again replaces what the first text gave: Empty turns true, so its events are gone, and
  // a lone dt line is enough to make ReplaysRun true.
  ASSERT_TRUE(script.Parse("7 dt 12\n", error)) << error;
  EXPECT_TRUE(script.ReplaysRun());
  EXPECT_TRUE(script.Empty());  // a frame length is no event
}

// What the recorder writes reads back to the very messages it was given, through the readable
// verbs where they say it exactly and the raw message line where they cannot.
TEST(InputScriptTest, RecordedMessagesReadBackExactly) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, TMessage>> messages;
    const char* expectedLines;  // the body of the record, after its header
  };
  // Packs as in the parse test: 40 << 16 | 30 is 0x28001E, the lParam that shows up in the raw
  // message lines below.
  const uint32_t at = MakePointParam(30, 40);
  const uint32_t negative = MakePointParam(-5, -7);
  // The recorder uses a readable verb only when the line reads back to the identical message. A
  // down with MK_SHIFT added, a key repeat whose lParam is 0x40000001, or a char whose lParam is
  // not the plain 1 all fall back to "message CODE WPARAM LPARAM" in hex. A move holding a button
  // the reader saw go down stays readable; one holding a button it never saw go down does not.
  const Case cases[] = {
      {"a plain click and a drag",
       {{2, {WM_MOUSEMOVE, 0, at}},
        {2, {WM_LBUTTONDOWN, MK_LBUTTON, at}},
        {3, {WM_MOUSEMOVE, MK_LBUTTON, negative}},
        {4, {WM_LBUTTONUP, 0, negative}},
        {5, {WM_RBUTTONDBLCLK, MK_RBUTTON, at}},
        {5, {WM_RBUTTONUP, 0, at}}},
       "2 move 30 40\n2 down left 30 40\n3 move -5 -7\n4 up left -5 -7\n"
       "5 dblclick right 30 40\n5 up right 30 40\n"},
      {"two buttons held at once",
       {{1, {WM_LBUTTONDOWN, MK_LBUTTON, at}},
        {1, {WM_MBUTTONDOWN, MK_LBUTTON | MK_MBUTTON, at}},
        {2, {WM_LBUTTONUP, MK_MBUTTON, at}},
        {2, {WM_MBUTTONUP, 0, at}}},
       "1 down left 30 40\n1 down middle 30 40\n2 up left 30 40\n2 up middle 30 40\n"},
      {"shift held, and a button the reader did not see go down",
       {{1, {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at}},
        {1, {WM_MOUSEMOVE, MK_LBUTTON, at}},
        {2, {WM_MOUSEMOVE, MK_RBUTTON, at}},
        {3, {WM_RBUTTONUP, 0, at}},
        {3, {WM_MOUSEMOVE, 0, at}}},
       "1 message 0x201 0x5 0x28001E\n1 move 30 40\n2 message 0x200 0x2 0x28001E\n"
       "3 up right 30 40\n3 move 30 40\n"},
      {"keys, characters and the menu key",
       {{1, {WM_KEYDOWN, 13, 1}},
        {1, {WM_KEYDOWN, 13, 0x40000001}},  // held: the window repeats it
        {1, {WM_KEYUP, 13, 0xC0000001}},
        {2, {WM_CHAR, 0x263A, 1}},
        {2, {WM_CHAR, 8, 0x000E0001}},
        {3, {WM_SYSCOMMAND, SC_KEYMENU, 13}}},
       "1 keydown 13\n1 message 0x100 0xD 0x40000001\n1 keyup 13\n2 char 9786\n"
       "2 message 0x102 0x8 0xE0001\n3 altchar 13\n"},
      {"the window's own messages",
       {{1, {WM_KILLFOCUS, 0, 0}},
        {1, {WM_SETFOCUS, 0, 0}},
        {4, {WM_SYSCOMMAND, SC_MINIMIZE, 0}},
        {4, {WM_NCHITTEST, HTNOWHERE, 0}},
        {9, {WM_CLOSE, 0, 0}}},
       "1 message 0x8 0x0 0x0\n1 message 0x7 0x0 0x0\n4 message 0x112 0xF020 0x0\n"
       "4 message 0x84 0x0 0x0\n9 close\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TInputRecorder recorder;
    for (const auto& [frame, m] : c.messages) recorder.Event(frame, m);
    // Text(77, 16, 12) puts the seed, frame-ms and frames lines ahead of the event lines, as the
    // expected string shows.
    const std::string text = recorder.Text(77, 16, 12);
    EXPECT_EQ(text, std::string("# lumessa record: replay with lumessa --input FILE\nseed 77\n"
                                "frame-ms 16\nframes 12\n") +
                        c.expectedLines);
    TInputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(text, error)) << error;
    EXPECT_EQ(script.Seed(), 77u);
    EXPECT_EQ(script.FrameMs(), 16u);
    EXPECT_EQ(script.Frames(), 12);
    EXPECT_TRUE(script.ReplaysRun());
    std::vector<std::pair<int, TMessage>> read;
    // Events are read by walking frames 1 through LastFrame. The result matches recording order
    // only because each case records its frames in rising order.
    for (int frame = 1; frame <= script.LastFrame(); ++frame) {
      for (const TInputScript::TEvent& e : script.EventsFor(frame)) {
        read.emplace_back(frame, e.message);
        // The mouse messages form the contiguous range WM_MOUSEMOVE through WM_MBUTTONDBLCLK. Only
        // these may set movesCursor, and their position must repack to the same lParam, even when
        // they were read from a raw message line.
        const bool mouse =
            e.message.message >= WM_MOUSEMOVE && e.message.message <= WM_MBUTTONDBLCLK;
        EXPECT_EQ(e.movesCursor, mouse);
        if (mouse) {
          EXPECT_EQ(MakePointParam(e.position.x, e.position.y), e.message.lParam);
        }
      }
    }
    ASSERT_EQ(read.size(), c.messages.size());
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].first, c.messages[i].first) << i;
      EXPECT_EQ(read[i].second.message, c.messages[i].second.message) << i;
      EXPECT_EQ(read[i].second.wParam, c.messages[i].second.wParam) << i;
      EXPECT_EQ(read[i].second.lParam, c.messages[i].second.lParam) << i;
    }
  }
}

// Frame lengths: only the unusual ones are written, yet every frame reads back its own, also
// when loading takes several frames under one number.
TEST(InputScriptTest, RecordedFrameLengthsReadBackFrameByFrame) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, uint32_t>> frames;  // (number, length) as the frames were taken
    size_t linesWritten;
  };
  // 10 is the usual length here, so a steady clock writes nothing and the wall clock writes three
  // lines, for 13, 9 and 250. The loading cases show that when a number holds an unusual length,
  // each length taken under that number is written, usual ones too: 10, 31 and 10 under frame 2
  // give three lines. A zero length counts as unusual.
  const Case cases[] = {
      {"a steady clock", {{1, 10}, {2, 10}, {3, 10}}, 0},
      {"a wall clock", {{1, 10}, {2, 13}, {3, 9}, {4, 10}, {5, 250}}, 3},
      {"loading frames under one number, usual first",
       {{1, 10}, {2, 10}, {2, 31}, {2, 10}, {3, 10}},
       3},
      {"loading frames under one number, unusual first", {{1, 40}, {1, 10}, {2, 10}}, 2},
      {"a zero-length frame", {{1, 0}, {2, 10}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TInputRecorder recorder;
    // The third argument is the usual length the recorder compares each frame against.
    for (const auto& [frame, ms] : c.frames) recorder.FrameTime(frame, ms, 10);
    const std::string text = recorder.Text(1, 10, 0);
    size_t lines = 0;
    for (size_t i = text.find(" dt "); i != std::string::npos; i = text.find(" dt ", i + 1))
      ++lines;
    EXPECT_EQ(lines, c.linesWritten) << text;
    EXPECT_EQ(text.find("frames "), std::string::npos);  // no count: the run had no end
    TInputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(text, error)) << error;
    // Repeated calls for one frame number hand out its lengths one after another, so the calls
    // must follow the order in which the frames were taken. In the third case, frame 2 yields 10,
    // then 31, then 10.
    for (const auto& [frame, ms] : c.frames)
      EXPECT_EQ(script.TakeFrameTime(frame, 10), ms) << frame;
  }
}

}  // namespace
}  // namespace lumessa
