/*
 * Exercises ParseCommandLine through a helper that puts a program name in front, checking how each
 * option lands in TCommandLine and its TEngineOptions. Relative paths are resolved against the
 * working directory at parse time, so the first test changes into a fresh folder before it parses.
 * Bad arguments must give one exact message. An input script that is a recorded run brings its
 * seed, frame length and frame count unless the command line overrides them, in any order. Input
 * scripts past a size bound are refused by size rather than read whole.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/test_files.h"

namespace lumessa {
namespace {

// Takes args by value so the program name can be inserted first, where argv[0] sits for a real
// process. args.data() then serves as the argv array; its pointers must stay valid for the call,
// as the literals and the callers' strings do.
bool Parse(std::vector<const char*> args, TCommandLine& out, std::string& error) {
  args.insert(args.begin(), "lumessa");
  return ParseCommandLine(int(args.size()), args.data(), out, error);
}

TEST(CommandLineTest, OptionsAndRelativePaths) {
  auto folder = test::MakeTestFolder();
  test::WriteFile(folder / "in.txt", "3 close\n");
  // Changes the working directory so that "game", "user/sub", "in.txt" and the screenshot names
  // resolve below the test folder; the expected paths below are built from folder for that reason.
  std::filesystem::current_path(folder);
  TCommandLine cmd;
  std::string error;
  ASSERT_TRUE(Parse({"--headless", "--app-dir", "game", "--user-dir", "user/sub", "--frames", "12",
                     "--frame-ms", "16", "--input", "in.txt", "--screenshot", "out.png",
                     "--screenshot-at", "5:shot5.png", "--seed", "42", "--fullscreen", "--log"},
                    cmd, error))
      << error;
  const TEngineOptions& o = cmd.options;
  EXPECT_EQ(o.platform, TPlatformKind::Headless);
  EXPECT_EQ(o.applicationFolder, (folder / "game").string());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "user/sub"));  // created when missing
  EXPECT_EQ(o.frames, 12);
  EXPECT_EQ(o.headlessFrameMs, 16u);
  // The script's only line names frame 3, so that is the last frame the input reaches.
  EXPECT_EQ(o.input.LastFrame(), 3);
  EXPECT_EQ(cmd.screenshot, (folder / "out.png").string());
  ASSERT_EQ(o.screenshotsAt.size(), 1u);
  // The F:FILE argument "5:shot5.png" splits at the colon into frame 5 and a file name, which is
  // resolved like the other relative paths.
  EXPECT_EQ(o.screenshotsAt[0], (std::pair<int, std::string>{5, (folder / "shot5.png").string()}));
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.fullScreen, true);
  EXPECT_TRUE(cmd.log);
}

TEST(CommandLineTest, BadArgumentsGiveOneLine) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // Each case checks the exact message, not just the failure: a missing value, a number outside
  // the option's range, a malformed frame spec, an unreadable script, an unknown option, and a
  // record file whose folder does not exist.
  const Case cases[] = {
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "0"}, "--frames needs a number from 1 to 1073741824"},
      {{"--frame-ms", "x"}, "--frame-ms needs a number from 1 to 10000"},
      {{"--screenshot-at", "out.png"}, "--screenshot-at needs F:FILE, F a frame number from 1"},
      {{"--input", "/no/such/script"}, "cannot read the input script /no/such/script"},
      {{"--bogus"}, "unknown option --bogus (see --help)"},
      {{"--record"}, "--record needs a value"},
      {{"--record", "/no/such/folder/run.txt"},
       "--record needs a file in an existing folder: /no/such/folder/run.txt"},
  };
  for (const Case& c : cases) {
    TCommandLine cmd;
    std::string error;
    EXPECT_FALSE(Parse(c.args, cmd, error));
    EXPECT_EQ(error, c.error);
  }
}

// A record replayed brings the seed, the frame length and the end of its run, unless the command
// line says otherwise, wherever the options stand.
TEST(CommandLineTest, ARecordBringsItsRunsOptions) {
  auto folder = test::MakeTestFolder();
  // The first three lines carry the run's seed, frame length and frame count; the last is an input
  // event at frame 5.
  test::WriteFile(folder / "run.txt", "seed 99\nframe-ms 16\nframes 40\n5 dt 23\n");
  test::WriteFile(folder / "plain.txt", "5 close\n");
  const std::string run = (folder / "run.txt").string();
  const std::string plain = (folder / "plain.txt").string();
  struct Case {
    std::vector<const char*> args;
    uint64_t seed;
    uint32_t frameMs;
    int frames;
  };
  // Rows two and three give the same overrides before and after --input, so the result must not
  // depend on option order; row four overrides only the frame length. The plain script has no
  // header, so it brings no frame count and the frame length stays at 10, the value the parser
  // uses when nothing sets it.
  const Case cases[] = {
      {{"--input", run.c_str()}, 99, 16, 40},
      {{"--seed", "3", "--frames", "8", "--frame-ms", "20", "--input", run.c_str()}, 3, 20, 8},
      {{"--input", run.c_str(), "--seed", "3", "--frames", "8", "--frame-ms", "20"}, 3, 20, 8},
      {{"--input", run.c_str(), "--frame-ms", "10"}, 99, 10, 40},
      {{"--input", plain.c_str(), "--seed", "5"}, 5, 10, 0},
  };
  for (const Case& c : cases) {
    TCommandLine cmd;
    std::string error;
    ASSERT_TRUE(Parse(c.args, cmd, error)) << error;
    EXPECT_EQ(cmd.options.seed, c.seed);
    EXPECT_EQ(cmd.options.headlessFrameMs, c.frameMs);
    EXPECT_EQ(cmd.options.frames, c.frames);
  }
  TCommandLine cmd;
  std::string error;
  // A record file is written rather than read, so it only needs a folder that already exists.
  ASSERT_TRUE(Parse({"--record", (folder / "out.txt").string().c_str()}, cmd, error)) << error;
  EXPECT_EQ(cmd.options.recordFile, (folder / "out.txt").string());
  EXPECT_FALSE(cmd.options.seed);  // the run picks one, and the record keeps it
}

// An input script is read up to a bound, whatever the path names: an endless device, a huge
// (sparse) file or a folder gives one line, not a run that eats the memory.
TEST(CommandLineTest, AnInputScriptIsReadWithinABound) {
  const auto folder = test::MakeTestFolder();
  const std::string huge = (folder / "huge.txt").string();
  test::WriteFile(huge, "1 close\n");
  // Extending the file one byte past kMaxInputScriptSize makes its size alone exceed the bound,
  // without writing that much data.
  std::filesystem::resize_file(huge, kMaxInputScriptSize + 1);
  const std::string justSo = (folder / "just.txt").string();
  test::WriteFile(justSo, "1 close\n");
  std::filesystem::resize_file(justSo, 1 << 20);  // a megabyte of NULs after the line
  const std::string dir = folder.string();
  struct Case {
    std::string path;
    std::string error;  // empty: read
  } const cases[] = {
      {"/dev/zero", "the input script /dev/zero is larger than 64 MiB"},
      {huge, "the input script " + huge + " is larger than 64 MiB"},
      {dir, "cannot read the input script " + dir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TCommandLine cmd;
    std::string error;
    EXPECT_FALSE(Parse({"--input", c.path.c_str()}, cmd, error));
    EXPECT_EQ(error, c.error);
  }
  TCommandLine cmd;
  std::string error;
  // A megabyte of zero bytes may or may not parse as a script, so either outcome passes. What must
  // hold is that a file under the bound is never refused as too large.
  EXPECT_TRUE(Parse({"--input", justSo.c_str()}, cmd, error) || !error.empty());
  EXPECT_EQ(error.find("larger"), std::string::npos) << error;
}

}  // namespace
}  // namespace lumessa
