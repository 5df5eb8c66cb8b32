/*
 * Turns the program's arguments into a TCommandLine. Options are matched one at a time, each value
 * is taken from the next argument and checked, and paths are made absolute against the working
 * directory. The --input script is read with a size cap and parsed as soon as its option is seen,
 * so a bad script stops parsing at that point. After the loop, a parsed record supplies the seed,
 * frame length and frame count. DefaultApplicationFolder looks for the data set beside the running
 * executable.
 */
#include "app/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "archives/atomic_file.h"
#include "core/text.h"

namespace lumessa {

const char* const kCommandLineHelp =
    "Usage: lumessa [options]\n"
    "  --app-dir DIR        the game data (default: the data set next to the program)\n"
    "  --user-dir DIR       where options and profiles are kept (default: the per-user folder)\n"
    "  --headless           no window, no sound; a virtual clock\n"
    "  --frames N           end after N frames\n"
    "  --frame-ms MS        headless frame length (default 10)\n"
    "  --input FILE         scripted input, one event a line: FRAME VERB ARGS; a record\n"
    "                       replays the recorded run\n"
    "  --record FILE        write what the player did, to replay with --input FILE\n"
    "  --screenshot FILE    write the screen as PNG after the last frame\n"
    "  --screenshot-at F:FILE  the same right after frame F (repeatable)\n"
    "  --seed N             seed the random generator\n"
    "  --fullscreen, --windowed  override the stored display mode for this run\n"
    "  --mute               no sound\n"
    "  --log                say why files, resources or objects were skipped\n";

namespace {

// If std::filesystem::absolute fails, the path comes back unchanged. Otherwise lexically_normal
// resolves "." and ".." as text, without following links: with the working folder /home/u,
// "../x/./y" becomes "/home/x/y".
std::string Absolute(std::string_view path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  return ec ? std::string(path) : p.lexically_normal().string();
}

// The whole file, read up to kMaxInputScriptSize; false with a one-line reason.
bool ReadInputScript(const std::string& path, std::string& text, std::string& error) {
  // O_CLOEXEC keeps the descriptor from passing to any child process started later.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the input script " + path;
    return false;
  }
  text.clear();
  // The file is read in 64 KiB pieces through a stack buffer.
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried instead of being reported as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read the input script " + path;
      ok = false;
      break;
    }
    if (n == 0) break;
    // The limit is checked before appending, so text never grows past kMaxInputScriptSize and an
    // endless source stops there. The shift by 20 turns the byte limit into MiB for the message,
    // which gives 64.
    if (text.size() + size_t(n) > kMaxInputScriptSize) {
      error = "the input script " + path + " is larger than " +
              std::to_string(kMaxInputScriptSize >> 20) + " MiB";
      ok = false;
      break;
    }
    text.append(buffer, size_t(n));
  }
  ::close(fd);
  // On false, text may hold a partial read, which the caller drops.
  return ok;
}

}  // namespace

// The loop starts at 1 to skip the program name. The value lambda advances i, so an option's value
// is never read again as an option. The first bad option sets error and returns false, which can
// leave out partly filled.
bool ParseCommandLine(int argc, const char* const* argv, TCommandLine& out, std::string& error) {
  TEngineOptions& o = out.options;
  bool frameMsGiven = false, framesGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string_view& v) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    // Both bounds are inclusive: "--frame-ms 0" fails with "needs a number from 1 to 10000".
    auto number = [&](int64_t min, int64_t max, int64_t& n) {
      std::string_view v;
      if (!value(v)) return false;
      auto parsed = ParseInt(v);
      if (!parsed || *parsed < min || *parsed > max) {
        error = std::string(arg) + " needs a number from " + std::to_string(min) + " to " +
                std::to_string(max);
        return false;
      }
      n = *parsed;
      return true;
    };
    std::string_view v;
    int64_t n = 0;
    // --help only sets a flag, so the options after it are still parsed and can still fail.
    if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (arg == "--app-dir") {
      if (!value(v)) return false;
      o.applicationFolder = Absolute(v);
    } else if (arg == "--user-dir") {
      if (!value(v)) return false;
      o.userDataFolder = Absolute(v);
      if (!CreateFolders(o.userDataFolder)) {
        error = "cannot create the user folder " + o.userDataFolder;
        return false;
      }
    } else if (arg == "--headless") {
      o.platform = TPlatformKind::Headless;
    } else if (arg == "--frames") {
      // The upper bound of 1 << 30 (1073741824) keeps the int cast exact.
      if (!number(1, 1 << 30, n)) return false;
      o.frames = int(n);
      framesGiven = true;
    } else if (arg == "--frame-ms") {
      if (!number(1, 10000, n)) return false;
      o.headlessFrameMs = uint32_t(n);
      frameMsGiven = true;
    } else if (arg == "--input") {
      if (!value(v)) return false;
      std::string text;
      if (!ReadInputScript(std::string(v), text, error)) return false;
      if (!o.input.Parse(text, error)) return false;
    } else if (arg == "--record") {
      if (!value(v)) return false;
      o.recordFile = Absolute(v);
      // Found out now rather than when the session ends.
      std::error_code ec;
      // The error_code form makes a missing or unreadable parent folder return false instead of
      // throwing.
      if (!std::filesystem::is_directory(std::filesystem::path(o.recordFile).parent_path(), ec)) {
        error = "--record needs a file in an existing folder: " + o.recordFile;
        return false;
      }
    } else if (arg == "--screenshot") {
      if (!value(v)) return false;
      out.screenshot = Absolute(v);
    } else if (arg == "--screenshot-at") {
      if (!value(v)) return false;
      // The split is at the first colon, so the file name may contain more: "10:a:b.png" gives
      // frame 10 and the file "a:b.png". The check colon + 1 >= size rejects an empty file such as
      // "10:".
      size_t colon = v.find(':');
      auto frame = colon == std::string_view::npos ? std::nullopt : ParseInt(v.substr(0, colon));
      if (!frame || *frame < 1 || *frame > (1 << 30) || colon + 1 >= v.size()) {
        error = "--screenshot-at needs F:FILE, F a frame number from 1";
        return false;
      }
      o.screenshotsAt.emplace_back(int(*frame), Absolute(v.substr(colon + 1)));
    } else if (arg == "--seed") {
      std::string_view s;
      if (!value(s)) return false;
      auto seed = ParseInt(s);
      if (!seed) {
        error = "--seed needs a number";
        return false;
      }
      // A negative seed wraps: -1 becomes 2^64 - 1.
      o.seed = uint64_t(*seed);
    } else if (arg == "--fullscreen") {
      o.fullScreen = true;
    } else if (arg == "--windowed") {
      o.fullScreen = false;
    } else if (arg == "--mute") {
      o.mute = true;
    } else if (arg == "--log") {
      out.log = true;
    } else {
      error = "unknown option " + std::string(arg) + " (see --help)";
      return false;
    }
  }
  // A record brings the run's seed, frame length and end; the command line still overrides.
  if (!o.seed) o.seed = o.input.Seed();
  // The record's frame length and frame count are used only when they are positive and the
  // matching flag was not given.
  if (!frameMsGiven && o.input.FrameMs() > 0) o.headlessFrameMs = o.input.FrameMs();
  if (!framesGiven && o.input.Frames() > 0) o.frames = o.input.Frames();
  return true;
}

std::string DefaultApplicationFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Any error reading the link returns an empty folder.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // The candidates are tried in order, both below the executable's parent folder:
  // /opt/x/bin/lumessa tries /opt/x/game, then /opt/x/share/lumessa.
  for (const fs::path& candidate : {exe.parent_path().parent_path() / "game",
                                    exe.parent_path().parent_path() / "share" / "lumessa"}) {
    if (fs::is_directory(candidate, ec)) return candidate.string();
  }
  return {};
}

}  // namespace lumessa
