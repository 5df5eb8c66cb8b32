// lumessa-balance: plays the salon's levels headless through the real game with simple players,
// many seeds each, and prints one row per level and player: how often the goal and the expert
// money were reached, the money's mean and spread, the clients served and lost. It reads the
// built data set, so a designer changes a number, rebuilds the data and runs it again.
//
//   lumessa-balance [--levels 1-10] [--seeds 20] [--first-seed 1] [--policy greedy ...]
//                   [--game DIR] [--frame-ms 40] [--check]
//
// --check ends with status 1 when a level cannot be won by the greedy player on any seed, or
// when the lazy player makes its expert money on every seed: the curve the levels must keep.
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "balance/salon_driver.h"
#include "core/log.h"

namespace {

namespace fs = std::filesystem;
using lumessa::balance::TDayResult;
using lumessa::balance::TPolicy;

// The run's settings as Parse leaves them; the defaults hold for any option not given, and
// policies stays empty until Parse fills in its default three.
struct TOptions {
  int firstLevel = 1;
  int lastLevel = 10;
  int seeds = 20;
  uint64_t firstSeed = 1;
  int frameMs = 40;
  bool check = false;
  std::string game;
  std::vector<TPolicy> policies;
};

constexpr const char* kUsage =
    "Usage: lumessa-balance [--levels A-B] [--seeds N] [--first-seed S] [--policy P]...\n"
    "                       [--game DIR] [--frame-ms MS] [--check]\n"
    "  policies: greedy, lazy, random, idle (default: greedy, lazy, random)\n";

// True only when the whole text is a decimal number that fits in 64 bits; an empty view, as a
// missing option value gives, or trailing characters such as "5x" fail.
bool ParseInt(std::string_view text, int64_t& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end;
}

// False with a reason.
bool Parse(int argc, char** argv, TOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as this option's value and moves past it; at the end of the line it
    // gives an empty view, which each option below that takes a value rejects.
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) return {};
      return argv[++i];
    };
    int64_t n = 0;
    if (arg == "--levels") {
      const std::string_view v = value();
      const size_t dash = v.find('-');
      int64_t a = 0, b = 0;
      // Without a dash the one number is both ends, so "--levels 7" plays level 7 alone while
      // "3-5" plays 3, 4 and 5.
      if (dash == std::string_view::npos
              ? !ParseInt(v, a) || !ParseInt(v, b)
              : !ParseInt(v.substr(0, dash), a) || !ParseInt(v.substr(dash + 1), b)) {
        error = "--levels wants A-B or one level";
        return false;
      }
      if (a < 0 || b < a || b > 1000) {
        error = "--levels: a range of levels from 0 to 1000";
        return false;
      }
      options.firstLevel = int(a);
      options.lastLevel = int(b);
    } else if (arg == "--seeds" || arg == "--first-seed" || arg == "--frame-ms") {
      // The three options share one range check and differ only in which field receives the
      // number.
      if (!ParseInt(value(), n) || n < 1 || n > 1000000) {
        error = std::string(arg) + " wants a number from 1 to 1000000";
        return false;
      }
      if (arg == "--seeds") options.seeds = int(n);
      if (arg == "--first-seed") options.firstSeed = uint64_t(n);
      if (arg == "--frame-ms") options.frameMs = int(n);
    } else if (arg == "--policy") {
      const std::string_view name = value();
      auto policy = lumessa::balance::ParsePolicy(name);
      if (!policy) {
        error = "unknown policy \"" + std::string(name) + "\"";
        return false;
      }
      options.policies.push_back(*policy);
    } else if (arg == "--game") {
      options.game = std::string(value());
      if (options.game.empty()) {
        error = "--game wants a folder";
        return false;
      }
    } else if (arg == "--check") {
      options.check = true;
    } else {
      error = "unknown option " + std::string(arg);
      return false;
    }
  }
  // Repeated --policy options add up in the order given; the default three apply only when none
  // was given.
  if (options.policies.empty())
    options.policies = {TPolicy::Greedy, TPolicy::Lazy, TPolicy::Random};
  return true;
}

// Sums over the seeds of one level and policy. money2 is the sum of squared money, so the spread
// needs no list of days. goal and expert keep the last day's values.
struct TRow {
  int days = 0, unfinished = 0, goals = 0, experts = 0;
  double money = 0, money2 = 0, served = 0, lost = 0;
  int goal = 0, expert = 0;

  void Add(const TDayResult& day) {
    ++days;
    if (!day.ended) ++unfinished;
    goals += day.completed;
    experts += day.expert;
    money += day.money;
    money2 += double(day.money) * day.money;
    served += day.served;
    lost += day.lost;
    goal = day.goal;
    expert = day.expertMoney;
  }
  double Mean() const { return days ? money / days : 0; }
  // The sample standard deviation from the two sums. For days of 100 and 200, money is 300, money2
  // is 50000 and the mean is 150, so (50000 - 2*22500)/1 = 5000 and the spread is about 71. The
  // max keeps rounding from giving a negative root.
  double Spread() const {
    if (days < 2) return 0;
    const double mean = Mean();
    return std::sqrt(std::max(0.0, (money2 - days * mean * mean) / (days - 1)));
  }
};

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  std::string error;
  if (!Parse(argc, argv, options, error)) {
    std::fprintf(stderr, "lumessa-balance: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  // An explicit --game wins; otherwise the application's usual data folder is used, and without
  // either there is nothing to play.
  if (options.game.empty()) options.game = lumessa::DefaultApplicationFolder();
  if (options.game.empty()) {
    std::fprintf(stderr, "lumessa-balance: no data set found; give --game DIR\n");
    return 2;
  }
  std::error_code ec;
  // One user folder per process, named by its id, so that runs side by side do not share profiles.
  const fs::path users =
      fs::temp_directory_path(ec) / ("lumessa-balance-" + std::to_string(::getpid()));

  std::printf("%5s %-7s %6s %8s %6s %6s %8s %7s %6s %6s\n", "level", "policy", "goal", "expert",
              "goal%", "exp%", "money", "spread", "served", "lost");
  bool failed = false;
  // One driver serves every run, because Start stops whatever the previous seed left running.
  lumessa::balance::TSalonDriver driver;
  for (int level = options.firstLevel; level <= options.lastLevel; ++level) {
    for (TPolicy policy : options.policies) {
      TRow row;
      for (int s = 0; s < options.seeds; ++s) {
        // Seeds are consecutive from --first-seed, so with the defaults each row plays seeds 1 to
        // 20.
        const uint64_t seed = options.firstSeed + uint64_t(s);
        std::fprintf(stderr, "\rlevel %d %s seed %d/%d ", level,
                     std::string(lumessa::balance::PolicyName(policy)).c_str(), s + 1,
                     options.seeds);
        // Wiping the user folder before each start makes each seed play as a brand-new player.
        fs::remove_all(users, ec);
        lumessa::balance::TDriverOptions run;
        run.gameFolder = options.game;
        run.userFolder = users.string();
        run.seed = seed;
        run.frameMs = options.frameMs;
        if (std::string why = driver.Start(run); !why.empty()) {
          std::fprintf(stderr, "\nlumessa-balance: the game did not start: %s\n", why.c_str());
          fs::remove_all(users, ec);
          return 1;
        }
        // The frame budget is four times 90 seconds of game time: at 40 ms a frame, 90000/40*4 =
        // 9000 frames. A day that runs past it comes back unended and is counted as unfinished.
        row.Add(driver.PlayLevel(level, policy, 90000 / options.frameMs * 4));
        driver.Stop();
      }
      // Clears the progress line on stderr so the table on stdout reads cleanly in a terminal.
      std::fprintf(stderr, "\r%*s\r", 40, "");
      // row.days equals the seed count, which Parse keeps at 1 or more, so the averages never
      // divide by zero.
      std::printf("%5d %-7s %6d %8d %5.0f%% %5.0f%% %8.0f %7.0f %6.1f %6.1f%s\n", level,
                  std::string(lumessa::balance::PolicyName(policy)).c_str(), row.goal, row.expert,
                  100.0 * row.goals / row.days, 100.0 * row.experts / row.days, row.Mean(),
                  row.Spread(), row.served / row.days, row.lost / row.days,
                  row.unfinished ? "  (some days never ended)" : "");
      // Each row is flushed at once, so a long run shows its results as they come.
      std::fflush(stdout);
      if (options.check && policy == TPolicy::Greedy && row.goals == 0) {
        std::fprintf(stderr, "level %d: the greedy player never reaches the goal\n", level);
        failed = true;
      }
      if (options.check && policy == TPolicy::Lazy && row.experts == row.days) {
        std::fprintf(stderr, "level %d: the lazy player always makes the expert money\n", level);
        failed = true;
      }
      // Unlike the two checks before it, this one holds for every policy, idle included.
      if (options.check && row.unfinished) {
        std::fprintf(stderr, "level %d: a day never ended\n", level);
        failed = true;
      }
    }
  }
  fs::remove_all(users, ec);
  // Status 1 when a check failed, as after a start failure; 2 is kept for bad options and a
  // missing data set.
  return failed ? 1 : 0;
}
