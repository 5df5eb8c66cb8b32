// Record and replay through the executable: a scripted run recorded and its record replayed give
// the same pictures and the same player file; a run in a real window (under an Xvfb display this
// test starts) replays headless, and in a window again, to the same pictures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "e2e_harness.h"
#include "support/test_files.h"

extern char** environ;

namespace lumessa::e2e {
namespace {

namespace fs = std::filesystem;

// The built game from start-up to the main menu (the logos clicked away, the splash continued),
// a new player typing her name, the mouse resting on the Play button.
constexpr std::string_view kSession =
    "60 down left 400 300\n62 up left 400 300\n"
    "64 down left 400 300\n66 up left 400 300\n"
    "240 down left 400 540\n242 up left 400 540\n"
    "330 char 77\n331 char 105\n332 char 97\n"
    "335 move 420 245\n";
constexpr int kFrames = 380;

// Two runs' screenshots show the same picture, pixel for pixel.
void ExpectSamePicture(const fs::path& a, const fs::path& b) {
  std::string error;
  std::optional<TImage> first = ReadImage(a, error);
  ASSERT_TRUE(first) << error;
  std::optional<TImage> second = ReadImage(b, error);
  ASSERT_TRUE(second) << error;
  ASSERT_EQ(first->width, second->width);
  ASSERT_EQ(first->height, second->height);
  size_t differing = 0;
  for (size_t i = 0; i < first->pixels.size(); ++i)
    differing += first->pixels[i] != second->pixels[i];
  EXPECT_EQ(differing, 0u) << a << " and " << b << " differ";
}

class ReplayE2E : public ::testing::Test {
 protected:
  void SetUp() override { folder = test::MakeTestFolder(); }

  // A run of the built game on its own user folder; screenshots "<name>-mid.png" at frame 325
  // and "<name>-end.png" after the last frame.
  TRunResult Run(const std::string& name, std::vector<std::string> args) {
    const fs::path user = folder / ("user-" + name);
    fs::create_directories(user);
    args.insert(args.end(),
                {"--mute", "--app-dir", LUMESSA_GAME_DIR, "--user-dir", user.string(),
                 "--screenshot-at", "325:" + Shot(name, "mid"), "--screenshot", Shot(name, "end")});
    TRunResult run = RunGame(args);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    return run;
  }
  std::string Shot(const std::string& name, const char* which) const {
    return (folder / (name + "-" + which + ".png")).string();
  }
  std::string Players(const std::string& name) const {
    return test::ReadFile(folder / ("user-" + name) / "users.dat");
  }
  void ExpectSameRun(const std::string& a, const std::string& b) {
    ExpectSamePicture(Shot(a, "mid"), Shot(b, "mid"));
    ExpectSamePicture(Shot(a, "end"), Shot(b, "end"));
  }

  fs::path folder;
};

TEST_F(ReplayE2E, AHeadlessRunRecordedReplaysToTheSamePicturesAndFiles) {
  const std::string script = (folder / "session.txt").string();
  const std::string record = (folder / "record.txt").string();
  const std::string again = (folder / "again.txt").string();
  test::WriteFile(script, kSession);
  Run("played", {"--headless", "--seed", "7", "--frames", std::to_string(kFrames), "--input",
                 script, "--record", record});
  const std::string text = test::ReadFile(record);
  EXPECT_NE(text.find("\nseed 7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nframes 380\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n331 char 105\n"), std::string::npos) << text;

  // The record alone: its seed, frame length and end stand in for the options.
  Run("replayed", {"--headless", "--input", record, "--record", again});
  ExpectSameRun("played", "replayed");
  EXPECT_FALSE(Players("played").empty());
  EXPECT_EQ(Players("played"), Players("replayed"));
  // Replaying records every event once more and nothing else: the same record comes out.
  EXPECT_EQ(test::ReadFile(again), text);
}

TEST_F(ReplayE2E, TheRecordIsWrittenWhenThePlayerQuits) {
  // No --frames: she confirms her name, then Quit and Exit in the query end the run.
  const std::string script = (folder / "session.txt").string();
  const std::string record = (folder / "record.txt").string();
  test::WriteFile(script, std::string(kSession) +
                              "340 keydown 13\n"
                              "400 down left 400 493\n402 up left 400 493\n"
                              "440 down left 484 376\n442 up left 484 376\n");
  Run("quit", {"--headless", "--seed", "3", "--input", script, "--record", record});
  const std::string text = test::ReadFile(record);
  EXPECT_NE(text.find("\n442 up left 484 376\n"), std::string::npos) << text;
  // The close the game asked for itself is no input: the replay asks for it again.
  EXPECT_EQ(text.find(" close"), std::string::npos) << text;
  for (const auto& entry : fs::directory_iterator(folder))  // no temporary left beside it
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

  Run("quit-replayed", {"--headless", "--input", record});
  ExpectSameRun("quit", "quit-replayed");
  EXPECT_EQ(Players("quit"), Players("quit-replayed"));
}

TEST_F(ReplayE2E, TheRecordIsWrittenWhenTheRunIsTerminated) {
  // A run without an end, stopped by SIGTERM once it is past its script.
  const std::string script = (folder / "session.txt").string();
  const std::string record = (folder / "record.txt").string();
  test::WriteFile(script, kSession);
  const fs::path user = folder / "user-terminated";
  fs::create_directories(user);
  std::vector<std::string> argv{LUMESSA_GAME_BINARY,
                                "--headless",
                                "--mute",
                                "--app-dir",
                                LUMESSA_GAME_DIR,
                                "--user-dir",
                                user.string(),
                                "--input",
                                script,
                                "--record",
                                record,
                                "--screenshot",
                                Shot("terminated", "end"),
                                "--screenshot-at",
                                "340:" + Shot("terminated", "mid")};
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Once frame 340 is shown (its screenshot is there), the run is well past the script.
  for (int i = 0; i < 1200 && !fs::exists(Shot("terminated", "mid")); ++i) usleep(50000);
  const bool reached = fs::exists(Shot("terminated", "mid"));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(reached) << "the run did not get to frame 340 within a minute";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The signal is in the record where it came, and ends the replay there too.
  const std::string text = test::ReadFile(record);
  EXPECT_NE(text.find(" message 0x16 0x1 0x0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n335 move 420 245\n"), std::string::npos) << text;
  const fs::path replayUser = folder / "user-replayed";
  fs::create_directories(replayUser);
  TRunResult run =
      RunGame({"--headless", "--mute", "--app-dir", LUMESSA_GAME_DIR, "--user-dir",
               replayUser.string(), "--input", record, "--screenshot", Shot("replayed", "end")});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectSamePicture(Shot("terminated", "end"), Shot("replayed", "end"));
}

// An Xvfb display of its own, on a free number; Display() is empty when none could be started.
class TVirtualDisplay {
 public:
  TVirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> argv{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                  "-screen",   "0",          "1024x768x24",
                                  "-nolisten", "tcp"};
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, pointers.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ != 0 && poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~TVirtualDisplay() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

TEST_F(ReplayE2E, ARunInARealWindowReplaysHeadlessAndWindowed) {
  TVirtualDisplay display;
  if (display.Display().empty()) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
  setenv("DISPLAY", display.Display().c_str(), 1);
  // The display connection keeps its allocations to the end of the process, by design.
  setenv("LSAN_OPTIONS", "suppressions=" LUMESSA_SOURCE_DIR "/tests/lsan.supp", 1);

  const std::string script = (folder / "session.txt").string();
  const std::string record = (folder / "record.txt").string();
  test::WriteFile(script, kSession);
  Run("window", {"--windowed", "--seed", "7", "--frames", std::to_string(kFrames), "--input",
                 script, "--record", record});
  // The wall clock gave some frames another length than 10 ms: the record keeps them.
  const std::string text = test::ReadFile(record);
  EXPECT_NE(text.find(" dt "), std::string::npos) << text;

  Run("headless", {"--headless", "--input", record});
  ExpectSameRun("window", "headless");
  Run("replayed-window", {"--windowed", "--input", record});
  ExpectSameRun("window", "replayed-window");
  unsetenv("DISPLAY");
}

}  // namespace
}  // namespace lumessa::e2e
