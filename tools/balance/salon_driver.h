// Plays the game in-process through the real engine, headless, with the mouse as a player
// would: the level screen, its dialogs and the salon's simulation all run as in the game. The
// balance tool measures the levels with it; the end-to-end tests play with it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.h"
#include "core/object.h"

namespace lumessa {

class TEngine;
class TGame;
class TGameBoardControlGame;
class IUserProfile;

namespace balance {

// How the player works in the salon.
//   greedy: the most impatient client to the first free station that does her wish, the
//           heroine sent at once, every moment;
//   lazy:   the same decisions, but only one every few seconds;
//   random: any possible move, at random moments;
//   idle:   nothing at all.
enum class TPolicy : uint8_t { Greedy, Lazy, Random, Idle };

std::optional<TPolicy> ParsePolicy(std::string_view name);
std::string_view PolicyName(TPolicy policy);

// A day as it ended.
struct TDayResult {
  int level = 0;
  bool ended = false;      // the day was over within the frames given
  bool completed = false;  // the goal was reached
  bool expert = false;     // so was the expert money
  int money = 0;           // services and tips
  int goal = 0;
  int expertMoney = 0;
  int served = 0;
  int lost = 0;
  uint64_t hash = 0;  // the simulation's state when the day was over
};

struct TDriverOptions {
  std::string gameFolder;  // the built data set
  std::string userFolder;  // options and profiles; a fresh folder for a new player
  uint64_t seed = 1;
  int frameMs = 40;     // headless; a window runs on the wall clock
  bool window = false;  // a real window (needs a display) instead of headless
};

class TSalonDriver {
 public:
  TSalonDriver();
  ~TSalonDriver();
  TSalonDriver(const TSalonDriver&) = delete;
  TSalonDriver& operator=(const TSalonDriver&) = delete;

  // Starts the game; empty when it runs, else why it could not.
  std::string Start(const TDriverOptions& options);
  void Stop();

  // One frame: a decision when the mouse has nothing left to do, one mouse step, the frame.
  void Step(TPolicy policy);
  // Frames until `done` says so after one, or `frames` have run; true when `done` did.
  bool StepUntil(TPolicy policy, int frames, const std::function<bool()>& done);
  // A frame with no decision and no mouse.
  void Frame();

  // Through the logos (and the new player's name) to the main menu; false when it did not come.
  bool ToMainMenu();
  // The current player, when there is one.
  Ref<IUserProfile> Player() const;
  // Opens the level screen on `level` from the main menu, with the player made first when there
  // is none; false when the game did not come that far.
  bool OpenLevel(int level);
  // Plays one day of `level` from the main menu (a player is made when there is none): the level
  // screen is opened with that level, its dialogs answered, and the day played to its end.
  TDayResult PlayLevel(int level, TPolicy policy, int frames = 6000);

  // The name of the screen on top; empty before the game shows one.
  std::string Top() const;
  TEngine& Engine() const { return *engine_; }
  TGame& Game() const { return *game_; }
  // The level screen's board, when the level screen exists.
  Ref<TGameBoardControlGame> Board() const;

  // The board of the screen on top, when it has one (the level, the tutorial).
  Ref<TGameBoardControlGame> TopBoard() const;

  // The mouse, one step a frame.
  void Click(TPoint at);
  void Drag(TPoint from, TPoint to);
  void Key(uint32_t message, uint32_t code);
  bool MouseIdle() const { return mouse_.empty(); }
  // Clicks the widget at `path` of the screen on top when it is there and shown.
  bool ClickWidget(std::string_view path);

  // Answers a screen before the driver's own ways do; true when it acted.
  std::function<bool(const std::string& top)> onScreen;
  // The day chosen where a level offers a choice (its index).
  int dayChoice = 1;

 private:
  struct TMouseStep {
    uint32_t message;
    TPoint at;
  };
  void Act(TPolicy policy);
  void Work(TGameBoardControlGame& board, TPolicy policy);
  void Send(uint32_t message, TPoint at);

  Ref<TEngine> engine_;
  Ref<TGame> game_;
  std::vector<TMouseStep> mouse_;
  bool dragging_ = false;
  int frameMs_ = 40;
  int nextDecision_ = 0;  // the frame before which the lazy and random players do nothing
  std::mt19937 choices_;  // the player's own whims, apart from the game's generator
};

}  // namespace balance
}  // namespace lumessa
