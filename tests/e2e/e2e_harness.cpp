/*
 * Runs the game executable as a child process and collects what it printed, builds application
 * folders for it, and checks its output against golden files. RunGame sends the child's stdout and
 * stderr to files in a fresh temporary folder, polls until the child ends or its deadline passes,
 * and can send one signal once a chosen file appears. TAppFolder writes plain or enciphered files
 * under its root. ReadImage decodes a PNG into packed pixels, which ExpectMatchesGolden compares
 * one by one; with LUMESSA_UPDATE_GOLDENS set to 1, both golden checks overwrite the golden
 * instead.
 */
#include "e2e_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "archives/cipher.h"
#include "core/stream.h"
#include "engine/engine.h"
#include "resources/image_decode.h"
#include "support/test_files.h"

// Handed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace lumessa::e2e {

namespace fs = std::filesystem;

TRunResult RunGame(const std::vector<std::string>& args, int timeoutSeconds,
                   const TSignalAt& signalAt) {
  TRunResult result;
  // Not the test's own folder: making that again would wipe the application folder in it.
  std::string pattern = (fs::temp_directory_path() / "lumessa-run-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so `pattern` then names the
  // folder it made.
  if (!mkdtemp(pattern.data())) {
    result.err = "cannot make a temporary folder";
    return result;
  }
  fs::path folder = pattern;
  std::string outPath = (folder / "stdout").string();
  std::string errPath = (folder / "stderr").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens run in the child before the executable starts, so descriptors 1 and 2 there are
  // the two files.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> argv{LUMESSA_GAME_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // The pointers point into `argv`'s strings, so `argv` must stay unchanged until posix_spawn
  // returns.
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does no PATH search and reports failure through its return value, not errno.
  int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.err = "cannot start " + argv[0];
    return result;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int wstatus = 0;
  // A signal number of 0 means nothing to send, so that case starts out as already done.
  bool signalled = signalAt.signal == 0;
  // With WNOHANG, waitpid returns 0 while the child is still running.
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    std::error_code ec;
    // The error_code overload keeps a missing or unreachable path from throwing; it just counts as
    // not there yet.
    if (!signalled && fs::exists(signalAt.whenExists, ec)) {
      // `first` runs once, before the signal is sent.
      if (signalAt.first) signalAt.first();
      kill(pid, signalAt.signal);
      signalled = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child; since it ended by a signal, result.status stays -1.
      waitpid(pid, &wstatus, 0);
      ADD_FAILURE() << "the game did not end within " << timeoutSeconds << " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Only a normal exit sets the status; a child ended by a signal leaves -1.
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.out = test::ReadFile(outPath);
  result.err = test::ReadFile(errPath);
  std::error_code ignored;
  // Removal errors are ignored, so a leftover folder does not fail the run.
  fs::remove_all(folder, ignored);
  return result;
}

TAppFolder::TAppFolder(fs::path root) : root_(std::move(root)) {
  fs::create_directories(root_);
}

void TAppFolder::Write(std::string_view relative, std::string_view bytes) const {
  test::WriteFile(root_ / relative, bytes);
}

void TAppFolder::WriteEnciphered(std::string_view relative, std::string_view text) const {
  Write(relative, EncodeText(text, kDefinitionFileKey, kTextFormatHex));
}

void TAppFolder::WriteDefinition(std::string_view text) const {
  WriteEnciphered("data/ini/Lumessa.ini", text);
}

std::optional<TImage> ReadImage(const fs::path& path, std::string& error) {
  std::unique_ptr<TFileStream> stream = TFileStream::Open(path.string(), TFileStream::Mode::Read);
  if (!stream) {
    error = "cannot open " + path.string();
    return std::nullopt;
  }
  Ref<TSurface> surface = DecodePng(*stream, error);
  if (!surface) return std::nullopt;
  TImage image{surface->GetWidth(), surface->GetHeight(), {}};
  // Multiplied in size_t so a large width times height cannot overflow int.
  image.pixels.reserve(size_t(image.width) * size_t(image.height));
  // Row by row from the top, so pixel (x, y) sits at index y * width + x.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.pixels.push_back(surface->GetPixel(x, y));
  return image;
}

namespace {

fs::path GoldenPath(std::string_view name, std::string_view extension) {
  return fs::path(LUMESSA_SOURCE_DIR) / "tests/e2e/golden" /
         (std::string(name) + std::string(extension));
}

bool UpdatingGoldens() {
  const char* update = std::getenv("LUMESSA_UPDATE_GOLDENS");
  // Only the exact value "1" counts; unset, empty or any other value compares.
  return update && std::string_view(update) == "1";
}

}  // namespace

void ExpectMatchesGoldenText(std::string_view text, std::string_view name) {
  const fs::path golden = GoldenPath(name, ".txt");
  if (UpdatingGoldens()) {
    std::ofstream(golden, std::ios::binary) << text;
    std::printf("golden %s replaced\n", golden.string().c_str());
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << "golden: cannot open " << golden
                  << " (make it with scripts/update_goldens.sh)";
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  EXPECT_EQ(text, expected) << name;
}

void ExpectMatchesGolden(const fs::path& screenshot, std::string_view name) {
  fs::path golden = GoldenPath(name, ".png");
  if (UpdatingGoldens()) {
    fs::create_directories(golden.parent_path());
    fs::copy_file(screenshot, golden, fs::copy_options::overwrite_existing);
    std::printf("golden %s replaced\n", golden.string().c_str());
    return;
  }
  std::string error;
  std::optional<TImage> actual = ReadImage(screenshot, error);
  ASSERT_TRUE(actual) << "screenshot: " << error;
  std::optional<TImage> expected = ReadImage(golden, error);
  ASSERT_TRUE(expected) << "golden: " << error << " (make it with scripts/update_goldens.sh)";
  // Both vectors are indexed with the same i below, which needs equal sizes; ASSERT returns at the
  // first mismatch.
  ASSERT_EQ(actual->width, expected->width);
  ASSERT_EQ(actual->height, expected->height);
  size_t differing = 0;
  size_t first = 0;
  // Counting down leaves `first` at the lowest differing index: with differences at 20 and 5, it
  // is set to 20 and then to 5.
  for (size_t i = actual->pixels.size(); i-- > 0;) {
    if (actual->pixels[i] != expected->pixels[i]) {
      ++differing;
      first = i;
    }
  }
  if (differing != 0) {
    // Kept for a look beside the golden.
    fs::path kept = fs::path(LUMESSA_BINARY_DIR) / "e2e-failures" / (std::string(name) + ".png");
    fs::create_directories(kept.parent_path());
    fs::copy_file(screenshot, kept, fs::copy_options::overwrite_existing);
    // The index becomes coordinates by the row width: with width 16, index 37 gives (5, 2).
    ADD_FAILURE() << name << ": " << differing << " pixels differ, the first at ("
                  << first % size_t(actual->width) << ", " << first / size_t(actual->width)
                  << "): " << std::hex << actual->pixels[first] << " instead of "
                  << expected->pixels[first] << "; the screenshot is kept as " << kept.string();
  }
}

}  // namespace lumessa::e2e
