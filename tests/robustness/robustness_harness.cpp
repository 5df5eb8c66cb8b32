// The robustness suite: runs the game executable (the sanitizer build) as a careless player and a
// damaged disk would, and demands that every run ends cleanly or with one clean line.
//
//   robustness_harness GAME APP_DIR [--long] [--keep]
//
// (a) Seeded random input: scripts of a few thousand frames of moves, drags, clicks, keys, typed
//     text with control characters and unpaired surrogates, Alt+Enter and close requests.
// (b) A damage sweep: one file of each kind of the data set (definition, screen, resource file,
//     PNG, glyph file, WAV, ogg, language file) and each player file, missing, empty, cut in half,
//     with bytes flipped and as random garbage, each under a scripted walk through the menus.
//
// A run passes when it exits 0 with nothing on stdout or stderr, or exits non-zero with exactly
// one line "lumessa: ..." on stderr; a signal, a hang, a sanitizer report or any other output
// fails it, as does a temporary file left in the user folder. --long is for hand runs: more and
// longer scripts, several variants of each damage, and every file of the data set.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "archives/cipher.h"
#include "archives/program_keys.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
// Far above any run's real length, even on a loaded machine under the sanitizers.
constexpr auto kRunTimeout = std::chrono::seconds(120);

struct THarness {
  std::string game;
  fs::path appDir;
  fs::path work;
  bool longMode = false;
  int runs = 0;
  std::vector<std::string> failures;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// Running the game

struct TRunResult {
  bool timedOut = false;
  int status = 0;  // as waitpid gives it
  std::string out, err;
};

TRunResult RunGame(const THarness& h, const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<std::string> argv{h.game};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const fs::path outPath = dir / "stdout", errPath = dir / "stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);  // a hang is ended with everything it started
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  TRunResult result;
  if (pid < 0) {
    result.status = -1;
    return result;
  }
  const auto deadline = Clock::now() + kRunTimeout;
  for (;;) {
    pid_t done = ::waitpid(pid, &result.status, WNOHANG);
    if (done == pid) break;
    if (Clock::now() > deadline) {
      result.timedOut = true;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &result.status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  return result;
}

// Empty when the run ended as it may; otherwise why not.
std::string JudgeRun(const TRunResult& r, const fs::path& userDir) {
  if (r.timedOut) return "did not end within " + std::to_string(kRunTimeout.count()) + " s";
  for (std::string_view marker : {"Sanitizer", "runtime error:", "LeakSanitizer"})
    if (r.err.find(marker) != std::string::npos) return "sanitizer report";
  if (WIFSIGNALED(r.status)) return "killed by signal " + std::to_string(WTERMSIG(r.status));
  if (!WIFEXITED(r.status)) return "did not exit";
  if (!r.out.empty()) return "wrote to stdout";
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(userDir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename().string().find(".tmp-") != std::string::npos)
      return "left a temporary file " + it->path().filename().string();
  if (WEXITSTATUS(r.status) == 0) return r.err.empty() ? "" : "exit 0 with output on stderr";
  const bool oneLine = !r.err.empty() && r.err.find('\n') == r.err.size() - 1;
  if (!oneLine || r.err.rfind("lumessa: ", 0) != 0)
    return "exit " + std::to_string(WEXITSTATUS(r.status)) + " without one clean line";
  return "";
}

// Runs the game headless on appDir with a fresh user folder (a copy of userSeed) and the script;
// records a failure under the case's name and keeps its folder. True when the run passed.
bool Check(THarness& h, const std::string& name, const fs::path& appDir, const fs::path& userSeed,
           const std::string& script, int frames, uint64_t seed) {
  const fs::path dir = h.work / "runs" / std::to_string(h.runs++);
  const fs::path user = dir / "user";
  fs::create_directories(user);
  if (!userSeed.empty() && fs::exists(userSeed))
    fs::copy(userSeed, user, fs::copy_options::recursive);
  WriteAll(dir / "input.txt", script);
  const std::vector<std::string> args = {
      "--headless",         "--mute",        "--seed",
      std::to_string(seed), "--frames",      std::to_string(frames),
      "--app-dir",          appDir.string(), "--user-dir",
      user.string(),        "--input",       (dir / "input.txt").string()};
  TRunResult r = RunGame(h, args, dir);
  std::string why = JudgeRun(r, user);
  if (why.empty()) {
    fs::remove_all(dir);
    return true;
  }
  std::string line = name + ": " + why + " (kept in " + dir.string() + ")";
  if (!r.err.empty()) line += "\n    " + r.err.substr(0, 2000);
  std::fprintf(stderr, "FAIL %s\n", line.c_str());
  h.failures.push_back(std::move(line));
  return false;
}

// ---------------------------------------------------------------------------------------------
// Scripts

// The menus as a player walks them: through the logos and the splash, a name typed in, then
// every button of the main menu's panel and back (Escape) from whatever it opened.
std::string MenuWalk() {
  std::ostringstream s;
  s << "60 down left 400 300\n62 up left 400 300\n64 down left 400 300\n66 up left 400 300\n"
    << "240 down left 400 540\n242 up left 400 540\n";
  int f = 300;
  for (char c : std::string_view("Ann")) s << f++ << " char " << int(c) << "\n";
  s << f << " keydown 13\n" << f + 1 << " keyup 13\n";
  f += 2;
  for (int y = 180; y <= 520; y += 40, f += 40) {
    s << f << " move 400 " << y << "\n"
      << f + 1 << " down left 400 " << y << "\n"
      << f + 3 << " up left 400 " << y << "\n"
      << f + 20 << " down left 400 " << y + 60 << "\n"
      << f + 22 << " up left 400 " << y + 60 << "\n"
      << f + 30 << " keydown 27\n"
      << f + 31 << " keyup 27\n";
  }
  return s.str();
}
constexpr int kMenuWalkFrames = 700;

// Random input of every kind the game takes, frames 2..frames.
std::string RandomScript(uint64_t seed, int frames) {
  std::mt19937_64 rng(seed);
  auto below = [&](uint64_t n) { return int(rng() % n); };
  auto x = [&] { return below(3) ? 150 + below(500) : below(kScreenWidth + 40) - 20; };
  auto y = [&] { return below(3) ? 100 + below(460) : below(kScreenHeight + 40) - 20; };
  static const int kKeys[] = {8, 9, 13, 16, 17, 18, 27, 32, 33, 34, 35, 36, 37, 38, 39, 40, 45, 46};
  std::ostringstream s;
  for (int f = 2; f < frames; ++f) {
    int what = below(100);
    if (what < 45) continue;  // quiet frames let animations run
    if (what < 65) {
      s << f << " move " << x() << " " << y() << "\n";
    } else if (what < 78) {
      // A click, or a drag when the button stays down over a few frames.
      const char* button = below(10) ? "left" : below(2) ? "right" : "middle";
      int px = x(), py = y();
      s << f << (below(25) ? " dblclick " : " down ") << button << " " << px << " " << py << "\n";
      int hold = below(4) ? 1 : 2 + below(20);
      for (int i = 1; i < hold && f + i < frames; ++i)
        s << f + i << " move " << px + below(41) - 20 << " " << py + below(41) - 20 << "\n";
      if (f + hold < frames) s << f + hold << " up " << button << " " << x() << " " << y() << "\n";
      f += hold;
    } else if (what < 86) {
      int vk = below(4) ? kKeys[below(std::size(kKeys))] : 1 + below(255);
      s << f << " keydown " << vk << "\n";
      if (below(5)) s << f + 1 << " keyup " << vk << "\n";  // now and then a key stays down
    } else if (what < 97) {
      int kind = below(10), code;
      if (kind < 5)
        code = 32 + below(95);  // printable ASCII
      else if (kind < 7)
        code = 1 + below(31);  // control characters
      else if (kind < 9)
        code = 0xD800 + below(0x800);  // an unpaired surrogate
      else
        code = 1 + below(0xFFFF);
      s << f << " char " << code << "\n";
    } else if (what < 99) {
      s << f << " altchar " << (below(2) ? 13 : 1 + below(255)) << "\n";  // Alt+Enter, Alt+key
    } else if (below(20) == 0) {
      s << f << " close\n";
    }
  }
  return s.str();
}

// ---------------------------------------------------------------------------------------------
// Damage

struct TDamage {
  const char* name;
  // The damaged bytes from the sound ones; empty: the file is removed.
  std::function<std::string(const std::string&, std::mt19937_64&)> apply;
  bool random = false;  // differs by seed: --long tries several
};

const std::vector<TDamage>& Damages() {
  static const std::vector<TDamage> damages = {
      {"missing", nullptr},
      {"empty", [](const std::string&, std::mt19937_64&) { return std::string(); }},
      {"cut in half",
       [](const std::string& b, std::mt19937_64&) { return b.substr(0, b.size() / 2); }},
      {"bytes flipped",
       [](const std::string& b, std::mt19937_64& rng) {
         std::string out = b;
         if (out.empty()) return out;
         const size_t flips = 1 + out.size() / 512;
         for (size_t i = 0; i < flips; ++i) out[rng() % out.size()] ^= char(1 + rng() % 255);
         return out;
       },
       true},
      {"random garbage",
       [](const std::string& b, std::mt19937_64& rng) {
         std::string out(std::max<size_t>(b.size(), 64), '\0');
         for (char& c : out) c = char(rng());
         return out;
       },
       true},
  };
  return damages;
}

// The files of the data set the sweep damages: one of each kind, or every file in --long.
std::vector<fs::path> SweepFiles(const THarness& h) {
  static const char* const kOneOfEach[] = {
      "data/ini/Lumessa.ini",           // the game definition
      "data/screens/main_menu.xml",     // a screen
      "data/res/common.xml",            // a resource file
      "data/images/ui/panel_menu.png",  // a PNG
      "data/fonts/button_glyphs.xml",   // a glyph file
      "data/sounds/click.wav",          // a WAV sound
      "data/music/menu.ogg",            // ogg music
      "lang/default.lng",               // the language file
  };
  std::vector<fs::path> files;
  if (!h.longMode) {
    for (const char* f : kOneOfEach)
      if (fs::exists(h.appDir / f)) files.emplace_back(f);
    return files;
  }
  for (const auto& e : fs::recursive_directory_iterator(h.appDir))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), h.appDir));
  std::sort(files.begin(), files.end());
  return files;
}

// Player files as a player who has played a little has them.
void MakePlayerFiles(THarness& h, const fs::path& user) {
  const fs::path dir = h.work / "baseline";
  fs::create_directories(user);
  WriteAll(dir / "input.txt", MenuWalk());
  TRunResult r = RunGame(h,
                         {"--headless", "--mute", "--seed", "1", "--frames",
                          std::to_string(kMenuWalkFrames), "--app-dir", h.appDir.string(),
                          "--user-dir", user.string(), "--input", (dir / "input.txt").string()},
                         dir);
  std::string why = JudgeRun(r, user);
  ++h.runs;
  if (!why.empty()) h.failures.push_back("baseline menu walk: " + why + "\n    " + r.err);
  if (fs::exists(h.appDir / "highscores.dat"))
    fs::copy_file(h.appDir / "highscores.dat", user / "highscores.dat",
                  fs::copy_options::overwrite_existing);
  using namespace lumessa;
  WriteAll(
      user / "records.dat",
      EncodeText("<highscores><levelrecordtables><levelrecordtable name=\"best\"><levelrecords>"
                 "<levelrecord name=\"1\"><params><param name=\"money\" value=\"500\"/>"
                 "</params></levelrecord></levelrecords></levelrecordtable>"
                 "</levelrecordtables></highscores>",
                 kRecordsFileKey, kTextFormatHex));
}

void DamageSweep(THarness& h, const fs::path& playerFiles) {
  const int variants = h.longMode ? 4 : 1;
  const std::string walk = MenuWalk();
  std::vector<std::pair<std::string, bool>> targets;  // (path, is a player file)
  for (const fs::path& f : SweepFiles(h)) targets.emplace_back(f.string(), false);
  for (const auto& e : fs::directory_iterator(playerFiles))
    targets.emplace_back(e.path().filename().string(), true);
  int n = 0;
  for (const auto& [file, isPlayerFile] : targets) {
    for (const TDamage& damage : Damages()) {
      for (int v = 0; v < (damage.random ? variants : 1); ++v) {
        std::mt19937_64 rng(0x5eed0000u + uint64_t(++n));
        const fs::path caseDir = h.work / "damage" / std::to_string(n);
        fs::create_directories(caseDir);
        fs::path app = h.appDir, user = playerFiles;
        fs::path target;
        if (isPlayerFile) {
          user = caseDir / "user";
          fs::copy(playerFiles, user, fs::copy_options::recursive);
          target = user / file;
        } else {
          app = caseDir / "app";
          fs::copy(h.appDir, app, fs::copy_options::recursive);
          target = app / file;
        }
        if (damage.apply)
          WriteAll(target, damage.apply(ReadAll(target), rng));
        else
          fs::remove(target);
        if (Check(h, file + " " + damage.name, app, user, walk, kMenuWalkFrames, 7))
          fs::remove_all(caseDir);
      }
    }
  }
}

void RandomInput(THarness& h, const fs::path& playerFiles) {
  const int scripts = h.longMode ? 24 : 4;
  const int frames = h.longMode ? 20000 : 3000;
  for (int i = 0; i < scripts; ++i) {
    const uint64_t seed = 1000 + uint64_t(i);
    // Half of them start as a new player, half with the files a player has.
    Check(h, "random input, seed " + std::to_string(seed), h.appDir,
          i % 2 ? playerFiles : fs::path(), RandomScript(seed, frames), frames, seed);
  }
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  THarness h;
  bool keep = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--long")
      h.longMode = true;
    else if (a == "--keep")
      keep = true;
    else
      positional.emplace_back(a);
  }
  if (positional.size() != 2) {
    std::fprintf(stderr, "usage: robustness_harness GAME APP_DIR [--long] [--keep]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it happens
  h.game = fs::absolute(positional[0]).string();
  h.appDir = fs::absolute(positional[1]);
  // The sanitizers' settings when run by hand (CTest sets its own).
  ::setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0", 0);
  ::setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 0);
  ::unsetenv("LUMESSA_LOG");
  char pattern[] = "/tmp/lumessa-robustness-XXXXXX";
  if (!::mkdtemp(pattern)) return 2;
  h.work = pattern;

  const auto start = Clock::now();
  const fs::path playerFiles = h.work / "player-files";
  MakePlayerFiles(h, playerFiles);

  auto t = Clock::now();
  int before = h.runs;
  RandomInput(h, playerFiles);
  std::printf("random input: %d runs in %.1f s\n", h.runs - before, Seconds(t));
  t = Clock::now();
  before = h.runs;
  DamageSweep(h, playerFiles);
  std::printf("damage sweep: %d runs in %.1f s\n", h.runs - before, Seconds(t));

  std::printf("robustness: %d runs, %zu failed, %.1f s%s\n", h.runs, h.failures.size(),
              Seconds(start), h.longMode ? " (long)" : "");
  for (const std::string& f : h.failures) std::printf("FAILED %s\n", f.c_str());
  if (h.failures.empty() && !keep && !h.longMode) fs::remove_all(h.work);
  return h.failures.empty() ? 0 : 1;
}
