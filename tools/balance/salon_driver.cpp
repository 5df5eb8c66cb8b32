/*
 * Drives one in-process run of the game with queued mouse input and simple playing policies, and
 * reads a day's outcome from the level board. Start configures and starts an engine and Stop tears
 * it down. In between, Step makes at most one decision when the mouse queue is empty, sends one
 * queued mouse event and advances one frame. Act chooses what to do from the screen on top; on the
 * level board, Work lists the possible moves, picks one by policy and turns it into clicks or
 * drags on mouse_. PlayLevel goes to the main menu, opens the level and steps until the level
 * screen closes, recording the day once it ends.
 */
#include "balance/salon_driver.h"

#include <algorithm>
#include <array>

#include "app/register_classes.h"
#include "core/params.h"
#include "engine/engine.h"
#include "platform/platform.h"
#include "salon/def_collection.h"
#include "salon/level_board.h"
#include "salon/level_def.h"
#include "salon/mirel_skills.h"
#include "shell/game.h"
#include "shell/profiles.h"
#include "widgets/widget.h"

namespace lumessa::balance {
namespace {

// The one table between option names and policies, read both ways by ParsePolicy and PolicyName.
constexpr std::array<std::pair<std::string_view, TPolicy>, 4> kPolicies = {
    {{"greedy", TPolicy::Greedy},
     {"lazy", TPolicy::Lazy},
     {"random", TPolicy::Random},
     {"idle", TPolicy::Idle}}};

// The lazy player looks at the salon once in this many milliseconds.
constexpr int kLazyPauseMs = 3000;
// The random player's pauses lie between these.
constexpr int kRandomPauseMs[2] = {200, 2500};

// The buttons a player in a hurry presses on a dialog, the first one there.
constexpr std::array<std::string_view, 9> kAnswers = {
    "button_ok",   "button_done",     "button_no",   "button_close", "button_exit",
    "button_play", "button_continue", "button_next", "button_take"};

// The integer midpoint of a rectangle, where every click and drag aims.
TPoint Centre(const TRect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The first widget among `children` and below them (depth first) that `match` accepts.
Ref<IWidget> FindWidgetIf(const Ref<IWidgetCollection>& children,
                          const std::function<bool(IWidget&)>& match) {
  // Pre-order: a widget is tested before its children, and a null collection or child is skipped.
  for (int i = 0; children && i < children->Count(); ++i) {
    Ref<IWidget> child = children->GetByIndex(i);
    if (!child) continue;
    if (match(*child)) return child;
    if (Ref<IWidget> found = FindWidgetIf(child->GetChildren(), match)) return found;
  }
  return nullptr;
}

// Null when the object is not also a widget.
IWidget* AsWidget(const IInterface* object) {
  return dynamic_cast<IWidget*>(const_cast<IInterface*>(object));
}

}  // namespace

std::optional<TPolicy> ParsePolicy(std::string_view name) {
  for (const auto& [key, policy] : kPolicies)
    if (key == name) return policy;
  return std::nullopt;
}

// A value that is not in the table gives an empty name.
std::string_view PolicyName(TPolicy policy) {
  for (const auto& [key, value] : kPolicies)
    if (value == policy) return key;
  return {};
}

TSalonDriver::TSalonDriver() = default;

TSalonDriver::~TSalonDriver() {
  Stop();
}

// Stopping first lets one driver be started again for each seed.
std::string TSalonDriver::Start(const TDriverOptions& options) {
  Stop();
  // Classes are registered once per process, when no constructor is known for the engine yet.
  if (!FindObjectClass("Engine").construct) RegisterAllClasses();
  engine_ = Query<TEngine>(CreateObjectByType("Engine"));
  if (!engine_) return "the engine class is not registered";
  TEngineOptions engineOptions;
  engineOptions.platform = options.window ? TPlatformKind::Sdl : TPlatformKind::Headless;
  if (options.window) engineOptions.fullScreen = false;
  engineOptions.applicationFolder = options.gameFolder;
  if (!engineOptions.applicationFolder.empty() && engineOptions.applicationFolder.back() != '/')
    engineOptions.applicationFolder += '/';
  engineOptions.userDataFolder = options.userFolder;
  if (!engineOptions.userDataFolder.empty() && engineOptions.userDataFolder.back() != '/')
    engineOptions.userDataFolder += '/';
  // At least 1 ms, because the lazy and random pauses in Work are divided by it.
  frameMs_ = std::max(1, options.frameMs);
  engineOptions.headlessFrameMs = uint32_t(frameMs_);
  engineOptions.frames = 1 << 30;  // an end, so that frames run whatever the focus
  engineOptions.seed = options.seed;
  engineOptions.mute = true;
  engine_->Configure(std::move(engineOptions));
  // The player's own generator is seeded from the run's seed but kept apart from the engine's, so
  // the same seed always gives the player the same sequence of choices.
  choices_.seed(static_cast<std::mt19937::result_type>(options.seed * 2654435761u + 1));
  if (!engine_->Init(kGameDefinitionFile) || !engine_->BeginRun()) {
    std::string why = engine_->StartupError();
    // On a failed start the error text is read before the engine is dropped.
    engine_.reset();
    return why.empty() ? "the game did not start" : why;
  }
  game_ = Query<TGame>(engine_->GetGame());
  if (!game_) {
    Stop();
    return "the engine has no game";
  }
  return {};
}

// Also clears the mouse queue, the drag flag and the decision timer, so nothing from one run
// carries into the next.
void TSalonDriver::Stop() {
  if (engine_) engine_->Done();
  engine_.reset();
  game_.reset();
  mouse_.clear();
  dragging_ = false;
  nextDecision_ = 0;
}

std::string TSalonDriver::Top() const {
  Ref<IGameScreenSlave> top = game_ ? game_->TopScreen() : nullptr;
  return top ? top->GetName() : std::string();
}

// Finds the level screen's board even when another screen is on top, unlike TopBoard, so PlayLevel
// can read the day's end beneath the closing dialogs.
Ref<TGameBoardControlGame> TSalonDriver::Board() const {
  Ref<IGameScreenSlave> screen = game_ ? game_->GetScreens()->Get("GS_Game") : nullptr;
  return screen && screen->GetWindow()
             ? Query<TGameBoardControlGame>(screen->GetWindow()->FindWidget("gameboard"))
             : nullptr;
}

Ref<TGameBoardControlGame> TSalonDriver::TopBoard() const {
  Ref<IGameScreenSlave> top = game_ ? game_->TopScreen() : nullptr;
  return top && top->GetWindow()
             ? Query<TGameBoardControlGame>(top->GetWindow()->FindWidget("gameboard"))
             : nullptr;
}

// Steps the engine until its frame counter moves on; the guard of 1000 steps keeps a stalled
// engine from hanging the driver.
void TSalonDriver::Frame() {
  const int frame = engine_->FrameCount();
  for (int guard = 0; engine_->FrameCount() == frame && guard < 1000; ++guard) engine_->Step();
}

void TSalonDriver::Send(uint32_t message, TPoint at) {
  // The button is reported held on the press and on moves while dragging, so moves between a press
  // and its release read as a drag.
  const bool held = message == WM_LBUTTONDOWN || (message == WM_MOUSEMOVE && dragging_);
  engine_->SetCursorPos(at);
  engine_->Platform()->PostMessage({message, held ? MK_LBUTTON : 0u, MakePointParam(at.x, at.y)});
}

void TSalonDriver::Click(TPoint at) {
  // Queues the events rather than sending them; Step sends one per frame, so a click takes three
  // frames.
  mouse_.push_back({WM_MOUSEMOVE, at});
  mouse_.push_back({WM_LBUTTONDOWN, at});
  mouse_.push_back({WM_LBUTTONUP, at});
}

void TSalonDriver::Drag(TPoint from, TPoint to) {
  mouse_.push_back({WM_MOUSEMOVE, from});
  mouse_.push_back({WM_LBUTTONDOWN, from});
  // Four moves at the quarter points: from (0,0) to (100,40) they go to (25,10), (50,20), (75,30)
  // and (100,40), using integer division.
  for (int k = 1; k <= 4; ++k)
    mouse_.push_back(
        {WM_MOUSEMOVE, {from.x + (to.x - from.x) * k / 4, from.y + (to.y - from.y) * k / 4}});
  mouse_.push_back({WM_LBUTTONUP, to});
}

// Keys are posted straight to the platform, not through the mouse queue, so they go out ahead of
// any mouse step still queued.
void TSalonDriver::Key(uint32_t message, uint32_t code) {
  engine_->Platform()->PostMessage({message, code, 1});
}

bool TSalonDriver::ClickWidget(std::string_view path) {
  Ref<IGameScreenSlave> top = game_->TopScreen();
  Ref<IWindow> window = top ? top->GetWindow() : nullptr;
  if (!window) return false;
  // Shown, inside a group that is shown too.
  auto shown = [](const Ref<IWidget>& widget) {
    // Climbs the owner chain; one hidden ancestor hides the widget.
    for (Ref<IWidget> w = widget; w; w = Query<IWidget>(w->GetOwner()))
      if (!w->GetVisible()) return false;
    return true;
  };
  Ref<IWidget> widget = window->FindWidget(path);
  // A bare name: the first shown widget of that name anywhere on the screen (a dialog's button).
  if ((!widget || !shown(widget)) && path.find('/') == std::string_view::npos)
    widget = FindWidgetIf(window->GetChildren(), [&](IWidget& w) {
      return w.GetName() == path && shown(Ref<IWidget>(&w));
    });
  if (!widget || !shown(widget)) return false;
  Click(Centre(GetScreenRect(widget.get())));
  return true;
}

void TSalonDriver::Step(TPolicy policy) {
  // Decisions come only when the mouse queue is empty and on every third frame, so a queued
  // gesture always finishes before the next one is planned.
  if (mouse_.empty() && engine_->FrameCount() % 3 == 0) Act(policy);
  if (!mouse_.empty()) {
    const TMouseStep step = mouse_.front();
    mouse_.erase(mouse_.begin());
    // dragging_ follows the event being sent, so Send marks the moves between a press and its
    // release as held.
    if (step.message == WM_LBUTTONDOWN) dragging_ = true;
    if (step.message == WM_LBUTTONUP) dragging_ = false;
    Send(step.message, step.at);
  }
  Frame();
}

// done may be empty; then all frames run and the result is false.
bool TSalonDriver::StepUntil(TPolicy policy, int frames, const std::function<bool()>& done) {
  for (int f = 0; f < frames; ++f) {
    Step(policy);
    if (done && done()) return true;
  }
  return false;
}

// The order matters: the caller's hook first, then the fixed screens, then any hint bubble, which
// must close before the board can be worked, then the board, the map and any dialog.
void TSalonDriver::Act(TPolicy policy) {
  const std::string top = Top();
  if (top.empty()) return;
  if (onScreen && onScreen(top)) return;
  if (top == "GS_Logos") {
    Click({400, 300});
  } else if (top == "GS_Splash") {
    Click({400, 540});
  } else if (top == "GS_NewUser") {
    // Types a name for the new player and confirms it with Enter.
    for (uint32_t c : {'A', 'n', 'n'}) Key(WM_CHAR, c);
    Key(WM_KEYDOWN, VK_RETURN);
    Key(WM_KEYUP, VK_RETURN);
  } else if (top == "GS_UserCustoms") {
    ClickWidget("customs/" + std::to_string(dayChoice));
    ClickWidget("button_ok");
  } else if (ClickWidget("hints/bubble_place/button_close")) {
    // A hint bubble holds the day (or the screen) until it is closed.
  } else if (Ref<TGameBoardControlGame> board = TopBoard()) {
    Work(*board, policy);
  } else if (top == "GS_Map") {
    ClickWidget("buttons/button_start");
  } else if (top != "GS_MainMenu") {
    // The first answer in kAnswers order that is shown gets clicked, one per decision.
    for (std::string_view answer : kAnswers)
      if (ClickWidget(answer)) return;
    // A new rank: the first medal she may take.
    if (top == "GS_Mirel") {
      Ref<IWidget> medal =
          FindWidgetIf(game_->TopScreen()->GetWindow()->GetChildren(), [](IWidget& w) {
            auto* m = dynamic_cast<TMirelMedal*>(&w);
            return m && m->GetMedalState() == "medal_possible";
          });
      if (medal) Click(Centre(GetScreenRect(medal.get())));
    }
  }
}

void TSalonDriver::Work(TGameBoardControlGame& board, TPolicy policy) {
  // Idle still lets Act handle screens and dialogs; only the salon itself is left alone.
  if (policy == TPolicy::Idle) return;
  // Moves are made only while the board is open or closed, never once it has completed or failed.
  if (board.GetBoardState() != kBoardOpen && board.GetBoardState() != kBoardClosed) return;
  const int now = engine_->FrameCount();
  // Greedy never sets nextDecision_, so it acts on every decision frame. At 40 ms the lazy player
  // waits 3000/40 = 75 frames, and the random one between 200/40 = 5 and 2500/40 = 62 frames.
  if (now < nextDecision_) return;
  if (policy == TPolicy::Lazy) nextDecision_ = now + kLazyPauseMs / frameMs_;
  if (policy == TPolicy::Random)
    nextDecision_ =
        now + std::uniform_int_distribution<int>(kRandomPauseMs[0], kRandomPauseMs[1])(choices_) /
                  frameMs_;

  // Every move there is: a client waiting to go elsewhere and a station that does her wish.
  struct TMove {
    IClient* client;
    IWidget* from;
    IWidget* to;
  };
  std::vector<TMove> moves;
  const IStationCollection& stations = board.Stations();
  for (int i = 0; i < stations.Count(); ++i) {
    Ref<IStation> from = stations.Get(i);
    Ref<IClient> client = from->GetFirstClient();
    // Only the first client of a station in the elsewhere state is a candidate.
    if (from->GetState() != kStationElsewhere || !client) continue;
    // A station that is free now before one where she would queue.
    IWidget* queued = nullptr;
    bool found = false;
    for (int j = 0; j < stations.Count(); ++j) {
      Ref<IStation> to = stations.Get(j);
      // Her own station, and any that cannot serve her, is never a target.
      if (to == from || !to->CanServe(client.get())) continue;
      const bool free = to->GetState() == kStationIdle && !to->GetFirstClient();
      // Random takes every station that can serve her, free or not; the other policies take the
      // first free one and stop.
      if (policy == TPolicy::Random || free) {
        moves.push_back({client.get(), AsWidget(client.get()), AsWidget(to.get())});
        found = true;
        if (policy != TPolicy::Random) break;
      } else if (!queued) {
        queued = AsWidget(to.get());
      }
    }
    // With no free station, greedy and lazy send her to the first station where she would queue;
    // for random, queued is never set, because each candidate was already added.
    if (!found && queued) moves.push_back({client.get(), AsWidget(client.get()), queued});
  }
  // The heroine's possible tasks.
  std::vector<IWidget*> tasks;
  // A task is a ready station that the heroine may queue for and does not already have in her
  // list.
  Ref<IWorker> heroine = board.GetMainWorker();
  for (int i = 0; heroine && i < stations.Count(); ++i) {
    Ref<IStation> station = stations.Get(i);
    if (station->GetState() == kStationReady && station->MainWorkerMayQueue() &&
        heroine->GetTasks().IndexOf(station.get()) < 0)
      tasks.push_back(AsWidget(station.get()));
  }

  // Drops the client on the station's contour child when it has one, else on the station's centre.
  auto drag = [&](const TMove& move) {
    Ref<IWidget> contour = move.to->GetChild(TVariant("contour"));
    Drag(Centre(GetScreenRect(move.from)),
         Centre(GetScreenRect(contour ? contour.get() : move.to)));
  };
  if (policy == TPolicy::Random) {
    const size_t n = moves.size() + tasks.size();
    if (n == 0) return;
    // One draw over moves and tasks together: with 2 moves and 3 tasks, a pick of 3 clicks
    // tasks[1].
    const size_t pick = std::uniform_int_distribution<size_t>(0, n - 1)(choices_);
    if (pick < moves.size())
      drag(moves[pick]);
    else
      Click(Centre(GetScreenRect(tasks[pick - moves.size()])));
    return;
  }
  // Greedy and lazy prefer a move to a task; a task is taken only when no client can be moved.
  if (!moves.empty()) {
    // The most impatient client first: fewest hearts, then least patience left.
    const TMove& move = *std::min_element(moves.begin(), moves.end(), [](auto& a, auto& b) {
      if (a.client->GetHearts() != b.client->GetHearts())
        return a.client->GetHearts() < b.client->GetHearts();
      return a.client->GetPatienceValue() < b.client->GetPatienceValue();
    });
    drag(move);
    // The lazy player does one thing at a time; the greedy one goes on at once.
    return;
  }
  // The first eligible station in board order.
  if (!tasks.empty()) Click(Centre(GetScreenRect(tasks.front())));
}

Ref<IUserProfile> TSalonDriver::Player() const {
  return CurrentProfile(game_.get());
}

bool TSalonDriver::ToMainMenu() {
  // Idle still clicks through the opening screens. The wait ends only on the main menu with no
  // mouse step pending and a player present, or after 2000 frames.
  StepUntil(TPolicy::Idle, 2000, [&] { return Top() == "GS_MainMenu" && MouseIdle() && Player(); });
  return Top() == "GS_MainMenu" && Player();
}

bool TSalonDriver::OpenLevel(int level) {
  if (!ToMainMenu()) return false;
  Ref<IUserProfile> player = Player();
  // The level itself, not the tutorial or the story before it.
  Ref<IParamCollection> params = player->GetParams();
  // The level is written into the player's params as well as into the params handed to the screen.
  params->SetValue("Level", TVariant(int64_t(level)));
  params->SetValue("showing_tutorial", TVariant("yes"));
  params->SetValue("showing_history", TVariant("yes"));
  Ref<IParamCollection> show = NewObject<TParamCollection>();
  show->SetValue("Level", TVariant(int64_t(level)));
  return game_->ShowScreen("GS_Game", show);
}

TDayResult TSalonDriver::PlayLevel(int level, TPolicy policy, int frames) {
  TDayResult result;
  result.level = level;
  // The result comes back with ended false when the game never reached the level.
  if (!OpenLevel(level)) return result;
  bool entered = false;
  StepUntil(policy, frames, [&] {
    Ref<TGameBoardControlGame> board = Board();
    // entered latches once the level screen has been open, so the loop cannot stop before the
    // level has started.
    entered = entered || game_->IsOpen("GS_Game");
    // The guard on ended records the day only once; a board showing another level number is
    // ignored.
    if (board && !result.ended && board->GetLevelNumber() == level &&
        (board->GetBoardState() == kBoardCompleted || board->GetBoardState() == kBoardFailed)) {
      result.ended = true;
      result.completed = board->GetBoardState() == kBoardCompleted;
      result.money = board->GetLevelMoney();
      if (Ref<ILevelDef> def = board->GetLevelDef()) {
        result.goal = ParamInt32(*def, "goal_money", 0);
        result.expertMoney = ParamInt32(*def, "expert_money", 0);
      }
      result.expert =
          result.completed && result.expertMoney > 0 && result.money >= result.expertMoney;
      const IClientCollection& clients = board->Clients();
      for (int i = 0; i < clients.Count(); ++i)
        (clients.Get(i)->GetState() == kClientGone ? result.lost : result.served) += 1;
      result.hash = board->StateHash();
    }
    // Done once the level screen has gone and the mouse rests.
    return entered && !game_->IsOpen("GS_Game") && MouseIdle();
  });
  return result;
}

}  // namespace lumessa::balance
