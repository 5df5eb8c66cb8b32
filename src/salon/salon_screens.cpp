/*
 * Implements the level's info panel, the cursor that carries a dragged widget, the hint overlay
 * and the screens around a level. TLumessaInfoControl turns the board's numbers into child
 * widgets: money with goal and expert marks, hearts, and a clock whose frame tracks the day.
 * TLumessaGameScreenHints pauses the board while a hint is up and restores its mouse flag when the
 * hint closes. TLumessaGameScreenGame builds on it to start levels, possibly through the shop,
 * tutorial and story screens, and routes each child screen's result onward.
 * TLumessaGameScreenMiniMenu lays out its visible buttons and closes with the pressed button's
 * name.
 */
#include "salon/salon_screens.h"

#include <algorithm>

#include "core/log.h"
#include "core/text.h"
#include "persistence/languages.h"
#include "persistence/property_table.h"
#include "persistence/xml_storage.h"
#include "platform/platform.h"
#include "salon/def_collection.h"
#include "salon/groups_storage.h"
#include "salon/hints.h"
#include "salon/mini_games.h"
#include "salon/salon_definitions.h"
#include "shell/profile_screens.h"
#include "shell/profiles.h"

namespace lumessa {

namespace {

Ref<IParamCollection> NewParams() {
  return NewObject<TParamCollection>();
}

// Events carry their parameters as an interface inside the variant. This recovers them as a
// parameter collection.
Ref<IParamCollection> ParamsOf(const TVariant& value) {
  return Query<IParamCollection>(value.ToInterface());
}

// Replay is passed to child screens as the text "yes" or "no". AfterShow accepts that text when
// reading it back.
const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLumessaInfoControl

const TPropertyTable& TLumessaInfoControl::Properties() const {
  using C = TLumessaInfoControl;
  using P = TPropertyDef<C>;
  // Both properties are write-only, because their getters return an empty variant. "time" drives
  // the clock through SetTime, and "level" forwards its value to the "level" child's text.
  static const TPropertyTable table(
      TControlWidget::Properties(),
      {
          P::Property(
              "time", [](const C&) { return TVariant(); },
              [](C& c, const TVariant& v) { c.SetTime(ClampToInt(v.ToInt(0))); }),
          P::Property(
              "level", [](const C&) { return TVariant(); },
              [](C& c, const TVariant& v) {
                if (Ref<IWidget> level = c.GetChild(TVariant("level")))
                  level->SetProperty("text", v);
              }),
      });
  return table;
}

// Looks up a running scenario by name in the window's "scenario_group". Returns none when that
// group is missing.
Ref<IWidget> TLumessaInfoControl::Scenario(std::string_view name) const {
  Ref<IWidget> group = FindWidget("window:/scenario_group");
  return group ? group->GetChild(TVariant(name)) : Ref<IWidget>();
}

// A missing child is ignored. The "animation" flag is only ever set here, never cleared, so an
// update without animation leaves an earlier flag as it was.
void TLumessaInfoControl::SetCounter(std::string_view child, int value, bool animate) {
  Ref<IWidget> counter = GetChild(TVariant(child));
  if (!counter) return;
  counter->SetProperty("value", TVariant(int64_t(value)));
  if (animate) counter->SetProperty("animation", TVariant(true));
}

void TLumessaInfoControl::SetMoney(int money, bool animate) {
  // Creates a scenario of the given kind through the owner and adds it to "scenario_group".
  // Nothing happens without the group, the owner or a created widget.
  auto start = [&](std::string_view name) {
    Ref<IWidget> group = FindWidget("window:/scenario_group");
    auto* scenarios = dynamic_cast<TGroupWidget*>(group.get());
    if (scenarios && Owner())
      if (Ref<IWidget> scenario = Owner()->CreateWidget(name, NewParams()))
        scenarios->AddChild(scenario);
  };
  // Fires only on crossing: the old total is below the goal and the new one is at or above it.
  // With a goal of 100, a jump from 90 to 120 fires once and later payments do not. A goal of 0
  // disables it.
  if (money_ < goal_ && money >= goal_ && goal_ > 0) {
    PlaySound("sound_target", false, 0, 0);
    if (Ref<IWidget> goal = GetChild(TVariant("Goal"))) goal->SetVisible(false);
    if (Ref<IWidget> expert = GetChild(TVariant("Expert"))) expert->SetVisible(true);
    start("goal_money_reached");
  }
  // Both steps can fire in one call when a payment crosses goal and expert together. In that case
  // this step also marks the "goal_money_reached" scenario dead.
  if (money_ < expert_ && money >= expert_ && expert_ > 0) {
    PlaySound("sound_expert", false, 0, 0);
    if (Ref<IWidget> reached = Scenario("goal_money_reached")) reached->SetDead(true);
    start("expert_money_reached");
  }
  // money_ is updated only after the checks, so they compare against the previous total.
  money_ = money;
  SetCounter("money", money, animate);
}

void TLumessaInfoControl::SetHearts(int hearts, bool animate) {
  SetCounter("hearts", hearts, animate);
}

void TLumessaInfoControl::SetLevelDef(const Ref<ILevelDef>& level) {
  // With no level, goal, expert and day length all become 0. That disables both crossings and the
  // clock.
  goal_ = level ? ParamInt32(*level, "goal_money", 0) : 0;
  expert_ = level ? ParamInt32(*level, "expert_money", 0) : 0;
  dayLength_ = level ? ParamInt32(*level, "time", 0) : 0;
  for (const auto& [child, value] : {std::pair{"Goal", goal_}, {"Expert", expert_}})
    if (Ref<IWidget> mark = GetChild(TVariant(child))) {
      mark->SetProperty("text", TVariant(FormatThousands(value)));
      mark->SetProperty("enable_effects", TVariant(true));
    }
  // The "closed" sign is hidden and rewound, so that SalonClosed can play it again from the start.
  if (Ref<IWidget> closed = GetChild(TVariant("closed"))) {
    closed->SetVisible(false);
    closed->Restart();
  }
}

void TLumessaInfoControl::SetTime(int seconds) {
  Ref<IWidget> clock = GetChild(TVariant("clock"));
  if (!clock || dayLength_ <= 0) return;
  // Returns early without a clock or a day length, which also keeps the division below from using
  // zero. The frame falls from frames-1 toward 0 as seconds grow. With 11 frames and a 300 s day,
  // 1 s gives 10*299/300 = 9, 150 s gives 5 and 300 s gives 0. Values outside 1..dayLength_ are
  // clamped first.
  const int64_t frames = clock->GetProperty("framescount").ToInt(1);
  const int64_t t = std::clamp(seconds, 1, dayLength_);
  clock->SetProperty("currentframe", TVariant((frames - 1) * (dayLength_ - t) / dayLength_));
}

void TLumessaInfoControl::SalonClosed() {
  // Jumps to the last frame. The max with 0 keeps a clock that reports no frames at frame 0.
  if (Ref<IWidget> clock = GetChild(TVariant("clock")))
    clock->SetProperty("currentframe", TVariant(std::max<int64_t>(
                                           0, clock->GetProperty("framescount").ToInt(1) - 1)));
  if (Ref<IWidget> closed = GetChild(TVariant("closed"))) {
    closed->SetVisible(true);
    closed->Restart();
  }
}

// ---------------------------------------------------------------------------------------------
// TLumessaMouseCursor

void TLumessaMouseCursor::HandleMessage(int code, const TVariant& data) {
  // Code 1 takes the widget under "widget" and drops any widget carried before. Code 2 writes the
  // carried widget back under the same key and lets it go. If code 1 brings no widget, the cursor
  // ends up carrying nothing.
  Ref<IParamCollection> params = ParamsOf(data);
  if (code == 1) {
    if (carried_) Children().Remove(carried_.get());
    carried_ = params ? Query<IWidget>(params->GetValue("widget").ToInterface()) : nullptr;
    if (!carried_) return;
    carried_->SetAnchorLeft(5);
    carried_->SetAnchorTop(64);
    AddChild(carried_);
  } else if (code == 2 && carried_) {
    // The widget is written back before it leaves the children, so the sender receives it after
    // the cursor lets go.
    if (params) params->SetValue("widget", TVariant(Ref<IInterface>(carried_)));
    Children().Remove(carried_.get());
    carried_.reset();
  }
}

void TLumessaMouseCursor::Detach() {
  // The cursor holds a reference to itself, so releasing carried_ and detaching cannot free it
  // before the base Detach returns.
  Ref<IWidget> keep(this);
  carried_.reset();
  TVisualGroupWidget::Detach();
}

// ---------------------------------------------------------------------------------------------
// Hints

bool TLumessaGameScreenHints::HandleEvent(const Ref<IWidget>& sender, int code,
                                          const TVariant& parameter) {
  // The base screen handles the event first. Its result is returned for other events and when the
  // hint path stops for lack of parameters or an owner.
  bool handled = TGameScreen::HandleEvent(sender, code, parameter);
  Ref<TGameBoardControlGame> board = Board();
  if (code == kEventShowHint) {
    Ref<IParamCollection> params = ParamsOf(parameter);
    IGameScreenOwner* game = Owner();
    if (!params || !game) return handled;
    const TVariant allowed = game->GetOption("ShowHints");
    // Hints are off unless the game option "ShowHints" is set to something other than "no". A hint
    // that is refused still counts as handled.
    if (allowed.IsEmpty() || allowed.ToString() == "no") return true;
    Ref<IHintCollection> hints = GamePart<IHintCollection>(game, kHintsPart);
    Ref<IHint> hint = hints ? hints->GetHint(params->GetValue("hint")) : Ref<IHint>();
    if (!hint) return true;
    // A hint limited to other levels is skipped, but only when there is a board. Without one,
    // every hint passes this check.
    if (board && !hint->CoversLevel(board->GetLevelNumber())) return true;
    // A hint not marked as always shown is recorded once per profile, as "name/" appended to
    // "showing_hints". A name already recorded stops the hint. Without a profile nothing is
    // recorded, so the hint shows every time.
    if (!hint->IsShownAlways()) {
      Ref<IUserProfile> profile = CurrentProfile(game);
      const std::string mark = hint->GetName() + "/";
      if (profile) {
        const std::string seen = profile->GetParams()->GetValue("showing_hints").ToString();
        if (seen.find(mark) != std::string::npos) return true;
        profile->GetParams()->SetValue("showing_hints", TVariant(seen + mark));
      }
    }
    Ref<IWidget> widget = FindWidget("hints");
    // A hint over another one: the board's own flag was put aside by the first.
    const bool alreadyShown = widget && widget->GetVisible();
    if (widget) {
      widget->SetVisible(true);
      widget->SetProperty("hint_left", params->GetValue("hint_left", TVariant(int64_t(0))));
      widget->SetProperty("hint_top", params->GetValue("hint_top", TVariant(int64_t(0))));
      widget->SetProperty("state", TVariant(int64_t(hint->GetState())));
    }
    params->SetValue("show_hint", TVariant(true));
    if (board) {
      // The board is paused and its mouse flag cleared while the hint is up. The flag saved here
      // is what the close button restores.
      board->Pause();
      if (!alreadyShown) boardMouseStop_ = board->GetMouseStop();
      board->SetMouseStop(false);
    }
    return true;
  }
  // Any "button_close" hides the hint widget and resumes the board, even when no hint was showing.
  if (code == 1 && sender && sender->GetName() == "button_close") {
    if (Ref<IWidget> widget = FindWidget("hints")) {
      widget->SetProperty("state", TVariant(int64_t(-1)));
      widget->SetVisible(false);
    }
    if (board) {
      board->Resume();
      board->SetMouseStop(boardMouseStop_);
    }
    return true;
  }
  return handled;
}

// ---------------------------------------------------------------------------------------------
// The level screen

void TLumessaGameScreenGame::SetOwner(IGameScreenOwner* owner) {
  TLumessaGameScreenHints::SetOwner(owner);
  // The board is looked up once, when the owner is set. Without a "gameboard" of that class,
  // board_ stays empty and Start does nothing.
  board_ = Query<TGameBoardControlGame>(FindWidget("gameboard"));
}

void TLumessaGameScreenGame::Done() {
  // The board reference is dropped before the base class's Done runs.
  board_.reset();
  TLumessaGameScreenHints::Done();
}

Ref<IUserProfile> TLumessaGameScreenGame::Profile() const {
  return CurrentProfile(Owner());
}

bool TLumessaGameScreenGame::Open(std::string_view name, const Ref<IParamCollection>& params) {
  // Child screens always receive a parameter collection. Returns false without an owner or when
  // the owner does not show the screen, and callers use that to take a fallback.
  return Owner() && Owner()->ShowScreen(name, params ? params : NewParams());
}

void TLumessaGameScreenGame::AfterShow(const Ref<IParamCollection>& params) {
  // The level comes from the profile's "Level", overridden by the parameters if they give one. For
  // example, profile Level 4 with parameter Level 2 starts level 2. Replay accepts a true value or
  // the text "yes".
  level_ = 1;
  replay_ = false;
  if (Ref<IUserProfile> profile = Profile())
    level_ = ClampToInt(profile->GetParams()->GetValue("Level").ToInt(1));
  if (params) {
    if (TVariant level = params->GetValue("Level"); !level.IsEmpty())
      level_ = ClampToInt(level.ToInt(1));
    if (TVariant replay = params->GetValue("Replay"); !replay.IsEmpty())
      replay_ = replay.ToBool(false) || replay.ToString() == "yes";
  }
  Start(false);
}

void TLumessaGameScreenGame::Start(bool forced) {
  if (!board_) return;
  // From level 3 on, a first play goes through the shop. When the shop closes it calls
  // Start(true), which skips this step.
  if (!forced && !replay_ && level_ >= 3) {
    Ref<IParamCollection> params = NewParams();
    params->SetValue("level", TVariant(int64_t(level_)));
    // Without a shop in the data the level starts at once.
    if (Open("GS_Shop", params)) return;
  }
  board_->StartLevel(level_, replay_);
  // The tutorial and story checks run after StartLevel, so their screens open over a board that
  // has already started its level.
  TutorialCheck();
  StoryCheck();
}

void TLumessaGameScreenGame::TutorialCheck() {
  Ref<IUserProfile> profile = Profile();
  // Runs only for the first play of level 1, and only when there is a profile. It also runs only
  // once: "showing_tutorial" goes from "no" (or absent) to "yes" before the tutorial opens.
  if (replay_ || level_ != 1 || !profile) return;
  if (profile->GetParams()->GetValue("showing_tutorial", TVariant("no")).ToString() != "no") return;
  profile->GetParams()->SetValue("showing_tutorial", TVariant("yes"));
  Open("GS_Tutorial");
}

void TLumessaGameScreenGame::StoryCheck() {
  Ref<ILevelDefRefCollection> levels = GamePart<ILevelDefRefCollection>(Owner(), kLevelDefRefsPart);
  Ref<TLevelDefRef> ref = levels ? levels->GetLevelDefRef(level_) : nullptr;
  const int event = ref ? ParamInt32(*ref, "history_event", 0) : 0;
  // A level without a positive "history_event" shows no story.
  if (event <= 0) return;
  struct TNeeded {
    int event;
    const char *group, *type, *item;
  };
  static constexpr TNeeded kNeeded[] = {{3, "workers", "warm_up", "0"},
                                        {4, "station_types", "bath", "1"},
                                        {6, "workers", "couch", "0"},
                                        {9, "workers", "solarium", "0"}};
  // An event listed in the table shows only if the profile's stored items hold the named item. For
  // example, event 4 needs item "1" of "bath" in "station_types". Without a profile the store is
  // empty, so a listed event does not show. Events not in the table always show.
  for (const TNeeded& n : kNeeded) {
    if (n.event != event) continue;
    Ref<TGroupsStorage> store = NewObject<TGroupsStorage>();
    if (Ref<IUserProfile> profile = Profile())
      if (Ref<IHierStorage> root = LoadStorageFromText(profile->GetStoreText())) store->Load(root);
    if (!store->GetItem(n.group, n.type, n.item)) return;
  }
  Ref<IParamCollection> params = NewParams();
  params->SetValue("Level", TVariant(int64_t(level_)));
  params->SetValue("Replay", TVariant(replay_));
  params->SetValue("history_event", TVariant(int64_t(event)));
  Open("GS_HistoryEvent", params);
}

bool TLumessaGameScreenGame::HandleEvent(const Ref<IWidget>& sender, int code,
                                         const TVariant& parameter) {
  // Holds a reference to itself because handling can close this screen through its owner.
  Ref<IGameScreenSlave> keep(this);
  if (TLumessaGameScreenHints::HandleEvent(sender, code, parameter)) return true;
  // Restart passes replay_ as forced. A replay therefore restarts directly, while a first play may
  // pass through the shop again.
  if (code == 1 && sender && sender->GetName() == "button_restart") {
    Start(replay_);
    return true;
  }
  Ref<IParamCollection> params = ParamsOf(parameter);
  switch (code) {
    case kEventLevelCompleted:
      // Without a statistics screen the level's results go straight back.
      if (!Open("GS_Statistics", params)) OnChildClosed("GS_Statistics", nullptr);
      return true;
    case kEventLevelFailed:
      if (params) {
        params->SetValue("Replay", TVariant(YesNo(replay_)));
        // The failed screen is told whether this was a replay. First plays of levels 1 and 2 are
        // also flagged "first_level". Without that screen, the level screen closes.
        if (!replay_ && level_ <= 2) params->SetValue("first_level", TVariant("yes"));
      }
      if (!Open("GS_LevelFailed", params)) Leave();
      return true;
    case kEventLevelInfo:
      Open("GS_LevelInfo", params);
      return true;
    case kEventDayChoice:
      // Without the choice the first day is played.
      if (!Open("GS_UserCustoms", params) && board_) board_->ApplyDay("0");
      return true;
    // The end of a mini-game is consumed here and triggers nothing.
    case kEventMiniGameEnded:
      return true;
    default:
      return false;
  }
}

void TLumessaGameScreenGame::OnAppActivate(bool active) {
  TLumessaGameScreenHints::OnAppActivate(active);
  // Losing app focus while this screen is active opens the pause menu.
  if (!active && IsActive()) Open("GS_MiniMenu");
}

void TLumessaGameScreenGame::Hide() {
  // The board is reset on every hide, whichever screen comes next.
  if (board_) board_->ResetForRestart();
  TLumessaGameScreenHints::Hide();
}

void TLumessaGameScreenGame::OnChildClosed(std::string_view name,
                                           const Ref<IParamCollection>& result) {
  Ref<IGameScreenSlave> keep(this);
  TLumessaGameScreenHints::OnChildClosed(name, result);
  // Returns empty text when the child gave no result.
  auto button = [&] { return result ? result->GetValue("Button").ToString() : std::string(); };
  if (name == "GS_Shop") {
    Start(true);
  } else if (name == "GS_Statistics") {
    // The VIP screen opens only when the board has a VIP record. It gets the level money as
    // service money plus tips. With no record, or without the screen, the level screen closes.
    const std::string vips = board_ ? board_->GetVipRecord() : std::string();
    Ref<IParamCollection> params = NewParams();
    params->SetValue("vip_client_types", TVariant(vips));
    params->SetValue("level_money",
                     TVariant(board_ ? int64_t(board_->GetCounter(kCounterServiceMoney)) +
                                           board_->GetCounter(kCounterTips)
                                     : 0));
    params->SetValue("level", TVariant(int64_t(level_)));
    if (vips.empty() || !Open("GS_GameVIP", params)) Leave();
  } else if (name == "GS_GameVIP") {
    if (result && board_)
      board_->SetCounter(kCounterExtraMoney, ClampToInt(result->GetValue("vip_money").ToInt(0)));
    Leave();
  } else if (name == "GS_MiniMenu") {
    // The pause menu returns the button name as its first value, as CloseWith writes it. A
    // dismissal without a result matches no branch.
    Ref<IParam> first =
        result && result->Count() > 0 ? result->Get(TVariant(int64_t(0))) : Ref<IParam>();
    const std::string choice = first ? first->GetValue().ToString() : std::string();
    if (choice == "button_main_menu") {
      // Main menu and restart ask for confirmation first. Without the query screen they act at
      // once, and without a board nothing happens.
      if (board_ && !Open("GS_QueryMainMenu")) Quit();
    } else if (choice == "button_options") {
      Open("GS_Options");
    } else if (choice == "button_rules") {
      Open("GS_Tutorial");
    } else if (choice == "button_restart") {
      if (board_ && !Open("GS_QueryRestart")) Restart();
    }
  } else if (name == "GS_QueryRestart") {
    if (button() == "button_yes") Restart();
  } else if (name == "GS_QueryMainMenu") {
    if (button() == "button_yes") Quit();
  } else if (name == "GS_LevelFailed") {
    // A restart from the failed screen goes through the shop for the same level, or starts
    // directly when there is no shop.
    if (button() == "button_restart") {
      Ref<IParamCollection> params = NewParams();
      params->SetValue("level", TVariant(int64_t(level_)));
      if (!Open("GS_Shop", params)) Start(true);
    } else if (button() == "button_exit") {
      Leave();
    }
  } else if (name == "GS_UserCustoms") {
    // The day is applied by its "custom_choice" text, which is empty when the result lacks it. A
    // close without any result applies no day.
    if (result && board_) board_->ApplyDay(result->GetValue("custom_choice").ToString());
  }
}

void TLumessaGameScreenGame::Leave() {
  Ref<IParamCollection> result = NewParams();
  result->SetValue("Level", TVariant(int64_t(level_)));
  result->SetValue("Replay", TVariant(YesNo(replay_)));
  // The board adds its own state to the result that the parent screen receives.
  if (board_) board_->SaveState(result);
  if (Owner()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), result);
}

void TLumessaGameScreenGame::Quit() {
  Ref<IParamCollection> result = NewParams();
  // Closes with "force_quit" set to "yes", and without the level, replay and board state that
  // Leave adds.
  result->SetValue("force_quit", TVariant("yes"));
  if (Owner()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), result);
}

// ---------------------------------------------------------------------------------------------
// The pause menu

void TLumessaGameScreenMiniMenu::BeforeShow(const Ref<IParamCollection>& params) {
  // The last chosen name is forgotten on each show. Escape or an outside click therefore closes
  // the menu with no result.
  TGameScreen::BeforeShow(params);
  chosen_.clear();
  Ref<IWidget> buttons = FindWidget("buttons");
  if (!buttons) return;
  std::vector<Ref<IWidget>> shown;
  for (int i = 0; i < buttons->GetChildren()->Count(); ++i)
    if (Ref<IWidget> b = buttons->GetChildren()->GetByIndex(i); b && b->GetVisible())
      shown.push_back(b);
  if (shown.empty()) return;
  // Visible buttons are spread evenly over "group_height" (360 when unset), each taken to be as
  // tall as the first. With 360 and three buttons of 80, the gap is (360-240)/3 = 40 and the tops
  // are 20, 140 and 260.
  const int h = shown.front()->GetHeight();
  const int n = int(shown.size());
  const int gap = (ClampToInt(buttons->GetProperty("group_height").ToInt(360)) - h * n) / n;
  for (int i = 0; i < n; ++i) shown[size_t(i)]->SetAnchorTop(gap / 2 + i * (h + gap));
}

void TLumessaGameScreenMiniMenu::CloseWith(const std::string& name) {
  Ref<IParamCollection> result;
  if (!name.empty()) {
    result = NewParams();
    result->SetValue("Button", TVariant(name));
  }
  if (Owner()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), result);
}

bool TLumessaGameScreenMiniMenu::HandleEvent(const Ref<IWidget>& sender, int code,
                                             const TVariant& parameter) {
  (void)code;
  (void)parameter;
  if (!sender) return false;
  // Any event from any sender closes the menu, with that sender's name as the chosen button.
  chosen_ = sender->GetName();
  CloseWith(chosen_);
  return true;
}

bool TLumessaGameScreenMiniMenu::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  if (TGameScreen::HandleKey(message, key, keyData)) return true;
  // Escape closes with the last chosen name, which is empty after BeforeShow.
  if (message != WM_KEYDOWN || key != VK_ESCAPE) return false;
  CloseWith(chosen_);
  return true;
}

bool TLumessaGameScreenMiniMenu::HandleMouse(uint32_t message, TPoint point, uint32_t keys) {
  if (TGameScreen::HandleMouse(message, point, keys)) return true;
  // Only the three listed mouse messages close the menu, and only at a point where the window has
  // no widget. Clicks on widgets are left to those widgets.
  if (message != 514 && message != 517 && message != 520) return false;
  if (Window() && Window()->WidgetAtPos(point)) return false;
  CloseWith(chosen_);
  return true;
}

}  // namespace lumessa
