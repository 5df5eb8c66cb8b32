/*
 * Keeps the level map of the salon game and the player's progress behind it. SetOwner collects the
 * salon widgets and a level-to-button map. BeforeShow clamps the profile's counters, reads the
 * current level and redraws buttons, salons, the figure and the ring. A click starts, replays or
 * selects a level. When the level screen closes, its result goes through RecordLevelResult and
 * RaiseSkillLevel into the profile. NextStep then runs the level-transfer scenario, starts the
 * next level or shows the final history. A GS_Mirel screen opened for a new skill level holds
 * NextStep back through nextStepPending_ until it closes. A scroll scenario glides the
 * background's "mapshift" toward a goal, and a small screen shows one salon.
 */
#include "salon/map_screen.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/log.h"
#include "core/text.h"
#include "persistence/languages.h"
#include "persistence/property_table.h"
#include "salon/level_def.h"
#include "salon/salon_definitions.h"
#include "widgets/curve_widget.h"
#include "widgets/widget_group.h"

namespace lumessa {

namespace {

Ref<IParamCollection> NewParams() {
  return NewObject<TParamCollection>();
}

const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

bool IsYes(const TVariant& value) {
  return value.ToBool(false);
}

// Every counter written by this file passes through here, so a negative value becomes 0 and a
// value above kMaxProgressCount becomes the maximum; sums that run past the maximum saturate
// instead of growing.
int64_t ClampCount(int64_t value) {
  return std::clamp<int64_t>(value, 0, kMaxProgressCount);
}

// A counter of a result: a number held within 0..kMaxProgressCount, 0 otherwise.
int64_t ResultCount(const IParamCollection* result, std::string_view key) {
  return result ? ClampCount(result->GetValue(key).ToInt(0)) : 0;
}

int64_t ProfileCount(const IParamCollection& profile, std::string_view key) {
  return ClampCount(profile.GetValue(key).ToInt(0));
}

void SetCount(IParamCollection& profile, std::string_view key, int64_t value) {
  profile.SetValue(key, TVariant(ClampCount(value)));
}

// Per-level keys join the base name and the decimal level with no separator, e.g.
// Key("level_money", 3) gives "level_money3".
std::string Key(std::string_view base, int level) {
  return std::string(base) + std::to_string(level);
}

// Whether `name` is one of the map's counters: a plain one, or a per-level one with its number.
bool IsProgressCounter(std::string_view name) {
  static constexpr std::string_view kPlain[] = {
      "money", "earnings", "skills", "mirel_level", "bottles_one_client", "bottles_all_clients"};
  // "skills" appears in both lists: the bare name matches the plain list, and "skills4" matches
  // this one.
  static constexpr std::string_view kPerLevel[] = {"total_level_money", "level_money", "skills",
                                                   "clients", "died_clients"};
  for (std::string_view key : kPlain)
    if (EqualsIgnoreCase(name, key)) return true;
  for (std::string_view key : kPerLevel) {
    // A per-level name must be longer than its prefix, and the rest must be digits only.
    // "clients12" matches; "clients" alone and "clients_x" do not. Prefixes compare without regard
    // to case.
    if (!StartsWithIgnoreCase(name, key) || name.size() == key.size()) continue;
    std::string_view digits = name.substr(key.size());
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  }
  return false;
}

// The routes drawn on the map take their brush when they restart: the map's pictures may have
// been loaded only after the screen was built.
void RestartCurves(const Ref<IWidget>& widget) {
  if (!widget) return;
  // Each widget that is a curve restarts, and the walk still descends into the children of every
  // widget, so curves nested under other kinds are reached too.
  if (dynamic_cast<TCurveWidget*>(widget.get())) widget->Restart();
  Ref<IWidgetCollection> children = widget->GetChildren();
  for (int i = 0; children && i < children->Count(); ++i) RestartCurves(children->GetByIndex(i));
}

int IntOf(const Ref<IWidget>& widget, std::string_view key, int fallback) {
  // A missing widget gives the fallback; a stored value beyond int range is clamped by ClampToInt.
  return widget ? ClampToInt(widget->GetProperty(key).ToInt(fallback)) : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Progress bookkeeping

int ReadCurrentLevel(IParamCollection& profile) {
  const TVariant value = profile.GetValue("Level");
  std::optional<int64_t> level;
  // Only a value that converts to a number is used; an empty or non-numeric value leaves the level
  // at 1.
  if (!value.IsEmpty() && value.ConvertsToNumber()) level = value.ToInt(1);
  // The level is held within 1..kLevelAfterLast, e.g. 0 becomes 1 and a value past the end becomes
  // kLevelAfterLast.
  const int held = level ? int(std::clamp<int64_t>(*level, 1, kLevelAfterLast)) : 1;
  // Compared as text, so the value is rewritten whenever its text is not the plain decimal form of
  // the held level. An empty value is written as 1 without a log line.
  if (value.ToString() != std::to_string(held)) {
    if (!value.IsEmpty())
      Log("profile: \"Level\" \"%s\" is not a level from 1 to %d; %d is taken",
          value.ToString().c_str(), kLevelAfterLast, held);
    profile.SetValue("Level", TVariant(int64_t(held)));
  }
  return held;
}

// Walks the profile by index and rewrites every counter IsProgressCounter accepts. It returns
// whether anything was rewritten, so the caller saves only then.
bool ClampProgressCounters(IParamCollection& profile) {
  bool changed = false;
  for (int i = 0; i < profile.Count(); ++i) {
    Ref<IParam> param = profile.Get(TVariant(int64_t(i)));
    if (!param || !IsProgressCounter(param->GetName())) continue;
    const TVariant value = param->GetValue();
    const bool number = value.ConvertsToNumber();
    const int64_t held = number ? ClampCount(value.ToInt(0)) : 0;
    // "12" is kept as it stands, "-3" becomes 0, and a non-number becomes 0.
    if (value.ToString() == std::to_string(held)) continue;
    Log("profile: \"%s\" \"%s\" is not a count from 0 to %lld; %lld is taken",
        param->GetName().c_str(), value.ToString().c_str(), (long long)kMaxProgressCount,
        (long long)held);
    param->SetValue(TVariant(held));
    changed = true;
  }
  return changed;
}

// Levels above the current one are locked and the current one is current. A lower level is expert
// once its best money reaches the expert money, e.g. best 1000 with expert 1000 gives expert, but
// best 900 gives completed.
int LevelState(int level, int current, int64_t bestLevelMoney, int64_t expertMoney) {
  if (level > current) return kLevelLocked;
  if (level == current) return kLevelCurrent;
  return bestLevelMoney < expertMoney ? kLevelCompleted : kLevelExpert;
}

int SalonState(int levelMin, int levelMax, int current) {
  // 1 only when the current level lies beyond the salon's whole range, e.g. a salon of levels 1..5
  // gives 1 at current 6 and 0 at current 5.
  return current >= levelMin && levelMax < current ? 1 : 0;
}

TLevelOutcome RecordLevelResult(IParamCollection& profile, const IParamCollection* result,
                                int current) {
  TLevelOutcome outcome;
  outcome.currentLevel = current;
  // A null result, or one not marked "level_completed", returns the outcome as first built, with
  // only currentLevel set.
  if (!result) return outcome;
  // "force_quit" is checked before completion, so a forced quit is reported even if the level also
  // says it was completed.
  if (IsYes(result->GetValue("force_quit"))) {
    outcome.kind = TLevelOutcome::kForceQuit;
    return outcome;
  }
  if (!IsYes(result->GetValue("level_completed"))) return outcome;

  if (IsYes(result->GetValue("Replay"))) {
    const int64_t level = result->GetValue("level").ToInt(0);
    // Only a level already completed can be replayed.
    if (level < 1 || level > kLastLevel || level >= current) {
      Log("map: a replay of level %lld while the current level is %d is not recorded",
          (long long)level, current);
      return outcome;
    }
    const int l = int(level);
    outcome.kind = TLevelOutcome::kReplay;
    outcome.level = l;
    outcome.prevIncome = ProfileCount(profile, Key("total_level_money", l));
    outcome.newIncome = ResultCount(result, "total_level_money");
    // Only a better income is recorded. With a previous 300 and a new 450, the gain of 150 is
    // added to both "earnings" and "money". A result that is equal or lower leaves the profile
    // untouched, but both incomes are still reported.
    if (outcome.prevIncome < outcome.newIncome) {
      const int64_t gain = outcome.newIncome - outcome.prevIncome;
      SetCount(profile, "earnings", ProfileCount(profile, "earnings") + gain);
      SetCount(profile, "money", ProfileCount(profile, "money") + gain);
      SetCount(profile, Key("total_level_money", l), outcome.newIncome);
      // A replay overwrites the level's money, clients and died clients. It leaves skills and the
      // bottle counters alone.
      for (std::string_view key : {"level_money", "clients", "died_clients"})
        SetCount(profile, Key(key, l), ResultCount(result, key));
      outcome.improved = true;
    }
    return outcome;
  }

  // The current level must be a real level; past kLastLevel nothing is recorded.
  if (current < 1 || current > kLastLevel) {
    Log("map: a level completed with the current level %d is not recorded", current);
    return outcome;
  }
  const int c = current;
  outcome.kind = TLevelOutcome::kFirstCompletion;
  outcome.level = c;
  // The bottle counters are overwritten by the last completed level, not summed.
  for (std::string_view key : {"bottles_one_client", "bottles_all_clients"})
    SetCount(profile, key, ResultCount(result, key));
  const int64_t total = ResultCount(result, "total_level_money");
  SetCount(profile, "earnings", ProfileCount(profile, "earnings") + total);
  SetCount(profile, "money", ProfileCount(profile, "money") + total);
  SetCount(profile, Key("total_level_money", c), total);
  SetCount(profile, Key("level_money", c), ResultCount(result, "level_money"));
  // Skills are added to the running total and also stored under the level's own key.
  SetCount(profile, "skills", ProfileCount(profile, "skills") + ResultCount(result, "skills"));
  for (std::string_view key : {"skills", "clients", "died_clients"})
    SetCount(profile, Key(key, c), ResultCount(result, key));
  // The profile's "Level" is advanced here, and outcome.currentLevel tells the caller the new
  // value.
  outcome.currentLevel = c + 1;
  profile.SetValue("Level", TVariant(int64_t(c + 1)));
  return outcome;
}

// Rises at most one skill level per call. The next entry is looked up by the next level as text,
// e.g. "mirel_level" 2 looks up "3". A missing entry or a negative "skill_points" means no rise.
// Skills are compared but not spent.
bool RaiseSkillLevel(IParamCollection& profile, const IMirelSkillLevelCollection* table) {
  if (!table) return false;
  const int64_t level = ProfileCount(profile, "mirel_level");
  Ref<IMirelSkillLevel> next = table->GetSkillLevel(TVariant(std::to_string(level + 1)));
  if (!next) return false;
  const int needed = next->GetIntValue("skill_points", -1, false);
  if (needed < 0 || ProfileCount(profile, "skills") < needed) return false;
  SetCount(profile, "mirel_level", level + 1);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The map

void TLumessaGameScreenMap::SetOwner(IGameScreenOwner* owner) {
  // Rebuilds both lists from the background's children whose names begin with "salon", and from
  // the buttons under each salon's "inner/levels". Any earlier contents are dropped first.
  TGameScreen::SetOwner(owner);
  salons_.clear();
  buttons_.clear();
  Ref<IWidget> background = FindWidget("background");
  Ref<IWidgetCollection> children = background ? background->GetChildren() : nullptr;
  for (int i = 0; children && i < children->Count(); ++i) {
    Ref<IWidget> salon = children->GetByIndex(i);
    if (!salon || !StartsWithIgnoreCase(salon->GetName(), "salon")) continue;
    salons_.push_back(salon);
    Ref<IWidget> levels = salon->FindWidget("inner/levels");
    Ref<IWidgetCollection> list = levels ? levels->GetChildren() : nullptr;
    for (int j = 0; list && j < list->Count(); ++j) {
      Ref<IWidget> button = list->GetByIndex(j);
      const int level = IntOf(button, "level", 0);
      if (level < 1) {
        Log("%s: the level button \"%s\" of \"%s\" names no level; it stays locked",
            GetName().c_str(), button ? button->GetName().c_str() : "", salon->GetName().c_str());
        if (button) button->SetProperty("state", TVariant(int64_t(kLevelLocked)));
        continue;
      }
      // With two buttons naming the same level, emplace keeps the first one found.
      buttons_.emplace(level, button);
    }
  }
}

// Drops every widget and cache reference before the base class finishes.
void TLumessaGameScreenMap::Done() {
  salons_.clear();
  buttons_.clear();
  scenarios_.clear();
  facts_.clear();
  TGameScreen::Done();
}

Ref<IUserProfile> TLumessaGameScreenMap::Profile() const {
  return CurrentProfile(Owner());
}

void TLumessaGameScreenMap::SaveProfiles() const {
  // A failed save is only logged; the in-memory profile keeps its changes.
  Ref<IUserProfileCollection> profiles = GamePart<IUserProfileCollection>(Owner(), kProfilesPart);
  if (profiles && Owner() && !profiles->Save(Owner()->GetEngine().get()))
    Log("%s: the profiles could not be saved", GetName().c_str());
}

bool TLumessaGameScreenMap::Open(std::string_view name, const Ref<IParamCollection>& params) {
  // A null parameter collection is replaced by an empty one before the screen is shown.
  if (Owner() && Owner()->ShowScreen(name, params ? params : NewParams())) return true;
  Log("%s: \"%s\" cannot be opened", GetName().c_str(), std::string(name).c_str());
  return false;
}

const TLumessaGameScreenMap::TLevelFacts& TLumessaGameScreenMap::Facts(int level) const {
  // Every asked level gets an entry, even an unknown one, so later lookups of a missing level do
  // not query the game again. BeforeShow clears the cache.
  auto [it, added] = facts_.try_emplace(level);
  if (!added) return it->second;
  Ref<ILevelDefRefCollection> levels = GamePart<ILevelDefRefCollection>(Owner(), kLevelDefRefsPart);
  // "known" needs only the level's reference. If the definition itself does not load, expertMoney
  // stays 0 and showMap false, and any passed level then counts as expert.
  if (!levels || !levels->GetLevelDefRef(level)) return it->second;
  it->second.known = true;
  if (Ref<ILevelDef> def = levels->GetLevelDef(level)) {
    it->second.expertMoney = ParamInt32(*def, "expert_money", 0);
    it->second.showMap = def->GetParams()->GetValue("show_map").ToString() == "1";
  }
  return it->second;
}

void TLumessaGameScreenMap::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  // Per-show state is reset before the profile is read, so a screen shown again starts clean.
  facts_.clear();
  nextStepPending_ = false;
  current_ = 1;
  if (Ref<IUserProfile> profile = Profile()) {
    Ref<IParamCollection> values = profile->GetParams();
    const TVariant before = values->GetValue("Level");
    bool changed = ClampProgressCounters(*values);
    current_ = ReadCurrentLevel(*values);
    // A save is made only if a counter was clamped or "Level" was rewritten.
    changed = changed || !(before == values->GetValue("Level"));
    if (changed) SaveProfiles();
  }
  ShowCounters();
  Refresh();
  // Curves restart after Refresh, once the map's state is in place.
  RestartCurves(FindWidget("background"));
}

void TLumessaGameScreenMap::AfterShow(const Ref<IParamCollection>& params) {
  TGameScreen::AfterShow(params);
  Ref<IUserProfile> profile = Profile();
  if (!profile || profile->GetParams()->GetValue("showing_history").ToString() == "yes") return;
  // The flag is set and saved before the history opens, so the history is offered once per profile
  // even if it fails to open.
  profile->GetParams()->SetValue("showing_history", TVariant("yes"));
  SaveProfiles();
  Open("GS_History");
}

void TLumessaGameScreenMap::ShowCounters() {
  Ref<IUserProfile> profile = Profile();
  // The widget, and the profile's counter it shows.
  for (const auto& [widget, key] : {std::pair{"stars", "skills"}, {"earnings", "earnings"}}) {
    const int64_t value = profile ? ProfileCount(*profile->GetParams(), key) : 0;
    if (Ref<IWidget> text = FindWidget(widget))
      text->SetProperty("text_utf8", TVariant(FormatThousands(ClampToInt(value))));
  }
}

void TLumessaGameScreenMap::Refresh() {
  for (const auto& [level, button] : buttons_) {
    // Every collected button gets its state, and locked buttons are also disabled.
    button->SetProperty("state", TVariant(int64_t(GetLevelState(level, current_))));
    button->SetEnabled(GetLevelState(level, current_) != kLevelLocked);
  }
  MovePersonageTo(current_);
  for (const Ref<IWidget>& salon : salons_)
    salon->SetProperty("state", TVariant(int64_t(GetSalonState(salon, current_))));
  // The map jumps, without gliding, to the shift of the salon that holds the current level.
  if (Ref<IWidget> salon = GetSalonOfLevel(current_)) SetMapShift(IntOf(salon, "mapshift", 0));
  if (Ref<IWidget> start = FindWidget("buttons/button_start")) start->SetEnabled(true);
  if (Ref<IWidget> ellipse = Ellipse()) {
    // The ring is hidden once every level is done.
    ellipse->SetVisible(current_ <= kLastLevel);
    // It rings the current level's button, in the background's space like the figure.
    Ref<IWidget> button = GetLevelButton(current_);
    Ref<IWidget> salon = GetSalonOfLevel(current_);
    if (button && salon) {
      ellipse->SetAnchorLeft(IntOf(salon, "map_x", 0) + button->GetAnchorLeft());
      ellipse->SetAnchorTop(IntOf(salon, "map_y", 0) + button->GetAnchorTop());
    }
  }
}

Ref<IWidget> TLumessaGameScreenMap::Ellipse() const {
  if (Ref<IWidget> ellipse = FindWidget("background/ps_ellipse")) return ellipse;
  return FindWidget("ps_ellipse");
}

int TLumessaGameScreenMap::GetMapShift() const {
  return IntOf(FindWidget("background"), "mapshift", 0);
}

void TLumessaGameScreenMap::SetMapShift(int shift) {
  if (Ref<IWidget> background = FindWidget("background"))
    background->SetProperty("mapshift", TVariant(int64_t(shift)));
}

Ref<IWidget> TLumessaGameScreenMap::Scroller() const {
  return FindWidget("map_scroll_group/scenario_scroll");
}

// Steps are relative: the scroll scenario adds them to its pending goal.
void TLumessaGameScreenMap::ScrollBy(int steps) {
  Ref<IWidget> scroller = Scroller();
  if (!scroller) {
    // Without the glide the map jumps.
    SetMapShift(GetMapShift() + steps);
    return;
  }
  scroller->SetProperty("addscrollstep", TVariant(int64_t(steps)));
  scroller->Restart();
}

bool TLumessaGameScreenMap::IsScrolling() const {
  Ref<IWidget> scroller = Scroller();
  // A missing or dead scroller counts as not scrolling, and so does one without a "finished"
  // property.
  return scroller && !scroller->GetDead() && !scroller->GetProperty("finished").ToBool(true);
}

Ref<IWidget> TLumessaGameScreenMap::GetPersonage() const {
  return FindWidget("background/personage");
}

void TLumessaGameScreenMap::MovePersonageTo(int level) {
  Ref<IWidget> figure = GetPersonage();
  if (!figure) return;
  Ref<IWidget> button = GetLevelButton(level);
  Ref<IWidget> salon = GetSalonOfLevel(level);
  // These coordinates are used only when the level's button or salon is not found.
  double x = 280, y = 310;
  if (button && salon) {
    x = IntOf(salon, "map_x", 0) + button->GetAnchorLeft();
    y = IntOf(salon, "map_y", 0) + button->GetAnchorTop();
  }
  figure->SetProperty("map_x", TVariant(int64_t(std::lround(x))));
  figure->SetProperty("map_y", TVariant(int64_t(std::lround(y))));
}

Ref<IWidget> TLumessaGameScreenMap::GetLevelButton(int level) const {
  auto it = buttons_.find(level);
  return it == buttons_.end() ? nullptr : it->second;
}

Ref<IWidget> TLumessaGameScreenMap::GetSalonOfLevel(int level) const {
  for (const Ref<IWidget>& salon : salons_)
    if (IntOf(salon, "level_min", 0) <= level && level <= IntOf(salon, "level_max", -1))
      return salon;
  return nullptr;
}

int TLumessaGameScreenMap::GetLevelState(int level, int current) const {
  // A level the game does not have cannot be played, whatever the profile says.
  const TLevelFacts& facts = Facts(level);
  if (!facts.known) return kLevelLocked;
  Ref<IUserProfile> profile = Profile();
  const int64_t best = profile ? ProfileCount(*profile->GetParams(), Key("level_money", level)) : 0;
  return LevelState(level, current, best, facts.expertMoney);
}

int TLumessaGameScreenMap::GetSalonState(const Ref<IWidget>& salon, int current) const {
  return salon ? SalonState(IntOf(salon, "level_min", 0), IntOf(salon, "level_max", -1), current)
               : 0;
}

void TLumessaGameScreenMap::StartLevel(int level, bool replay) {
  if (!Facts(level).known) {
    Log("%s: there is no level %d to start", GetName().c_str(), level);
    return;
  }
  Ref<IParamCollection> params = NewParams();
  params->SetValue("Level", TVariant(int64_t(level)));
  params->SetValue("Replay", TVariant(YesNo(replay)));
  Open("GS_Game", params);
}

Ref<IWidget> TLumessaGameScreenMap::StartMapScenario(std::string_view factory,
                                                     const Ref<IParamCollection>& extra) {
  // Scenarios are created inside the window's "scenario_group"; without that group nothing starts.
  auto* group = dynamic_cast<TGroupWidget*>(FindWidget("scenario_group").get());
  if (!group) return nullptr;
  Ref<IWidget> scenario = group->CreateWidget(factory, MakeParams({}));
  if (!scenario) {
    Log("%s: no scenario \"%s\"", GetName().c_str(), std::string(factory).c_str());
    return nullptr;
  }
  // A scenario whose name is already in use in the group is dropped and null is returned, so at
  // most one of each name runs at a time.
  if (!scenario->GetName().empty() && group->GetChild(TVariant(scenario->GetName())))
    return nullptr;
  // A property the scenario has is set; any other name becomes an extra parameter.
  for (int i = 0; extra && i < extra->Count(); ++i)
    if (Ref<IParam> param = extra->Get(TVariant(int64_t(i)))) {
      // A property the scenario lacks reads as null.
      if (scenario->GetProperty(param->GetName()).IsNull())
        scenario->SetExtraParam(param->GetName(), param->GetValue());
      else
        scenario->SetProperty(param->GetName(), param->GetValue());
    }
  // The map reference is set after the extras, so no extra parameter can replace it.
  scenario->SetProperty("gamescreen_map", TVariant(Ref<IInterface>(Ref<IGameScreenMap>(this))));
  group->AddChild(scenario);
  // The name is kept so AdvanceTime can forget the scenario once it is gone or dead.
  scenarios_.push_back(scenario->GetName());
  return scenario;
}

void TLumessaGameScreenMap::AdvanceTime(int dt) {
  // Holds the screen while it advances, in case a child closes it meanwhile.
  Ref<IGameScreenSlave> keep(this);
  TGameScreen::AdvanceTime(dt);
  Ref<IWidget> group = FindWidget("scenario_group");
  std::erase_if(scenarios_, [&](const std::string& name) {
    Ref<IWidget> scenario = group ? group->GetChild(TVariant(name)) : nullptr;
    return !scenario || scenario->GetDead();
  });
}

bool TLumessaGameScreenMap::HandleEvent(const Ref<IWidget>& sender, int code,
                                        const TVariant& parameter) {
  // Only code-1 events that have a sender are dispatched by widget name; everything else goes to
  // the base class.
  if (code != 1 || !sender) return TGameScreen::HandleEvent(sender, code, parameter);
  Ref<IGameScreenSlave> keep(this);
  const std::string name = sender->GetName();
  if (EqualsIgnoreCase(name, "button_start")) {
    // Past the last level, the start button opens level selection instead of a level.
    if (current_ > kLastLevel)
      Open("GS_SelectLevel");
    else
      StartLevel(current_, false);
  } else if (EqualsIgnoreCase(name, "button_level")) {
    const int level = IntOf(sender, "level", 0);
    // Clicks on locked or unnumbered level buttons are swallowed.
    if (level < 1 || GetLevelState(level, current_) == kLevelLocked) return true;
    // A passed level first goes through the GS_Replay screen; the current level starts at once.
    if (level < current_) {
      Ref<IParamCollection> params = NewParams();
      params->SetValue("level", TVariant(int64_t(level)));
      Open("GS_Replay", params);
    } else {
      StartLevel(level, false);
    }
  } else if (EqualsIgnoreCase(name, "button_mapup") || EqualsIgnoreCase(name, "button_mapdown")) {
    ScrollBy(IntOf(sender, "scrollstep", 0));
  } else if (EqualsIgnoreCase(name, "salon_sign")) {
    Ref<IParamCollection> params = NewParams();
    params->SetValue("SalonName", sender->GetProperty("SalonName"));
    Open("GS_Map_NewSalon", params);
  } else if (EqualsIgnoreCase(name, "button_mirel")) {
    Ref<IParamCollection> params = NewParams();
    params->SetValue("mirel_need_to_upgrade", TVariant("no"));
    Open("GS_Mirel", params);
  } else if (EqualsIgnoreCase(name, "button_menu")) {
    // The menu button closes the map itself.
    if (Owner()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), nullptr);
  } else {
    return TGameScreen::HandleEvent(sender, code, parameter);
  }
  return true;
}

void TLumessaGameScreenMap::OnChildClosed(std::string_view name,
                                          const Ref<IParamCollection>& result) {
  Ref<IGameScreenSlave> keep(this);
  TGameScreen::OnChildClosed(name, result);
  if (EqualsIgnoreCase(name, "GS_Game")) {
    LevelClosed(result);
  } else if (EqualsIgnoreCase(name, "GS_Replay") || EqualsIgnoreCase(name, "GS_SelectLevel")) {
    // Either {"Button" = "button_replay", "Level"}, or (a selection made of plain buttons)
    // {"Button" = "button_level" + the level}: a completed level is played again.
    const std::string button = result ? result->GetValue("Button").ToString() : std::string();
    std::optional<int64_t> level;
    // A non-empty button name implies a result, so result is not null here.
    if (button == "button_replay")
      level = result->GetValue("Level").ToInt(0);
    else if (StartsWithIgnoreCase(button, "button_level"))
      level = ParseInt(std::string_view(button).substr(std::string_view("button_level").size()));
    // Only a passed real level replays, e.g. "button_level3" with current level 5 starts level 3
    // as a replay.
    if (level && *level >= 1 && *level < current_ && *level <= kLastLevel)
      StartLevel(int(*level), true);
  } else if (EqualsIgnoreCase(name, "GS_Mirel")) {
    // GS_Mirel opened from button_mirel finds the flag false, so only the screen opened by
    // LevelClosed resumes NextStep.
    if (nextStepPending_) {
      nextStepPending_ = false;
      NextStep();
    }
  }
}

void TLumessaGameScreenMap::LevelClosed(const Ref<IParamCollection>& result) {
  Ref<IUserProfile> profile = Profile();
  // A forced quit from the level screen also closes the map, before any bookkeeping.
  if (result && IsYes(result->GetValue("force_quit"))) {
    if (Owner()) Owner()->CloseScreen(Ref<IGameScreenSlave>(this), nullptr);
    return;
  }
  if (!profile) return;
  Ref<IParamCollection> values = profile->GetParams();
  const TLevelOutcome outcome = RecordLevelResult(*values, result.get(), current_);
  if (outcome.kind == TLevelOutcome::kReplay) {
    // The replayed level's button may change from completed to expert.
    if (Ref<IWidget> button = GetLevelButton(outcome.level))
      button->SetProperty("state", TVariant(int64_t(GetLevelState(outcome.level, current_))));
    SaveProfiles();
    ShowCounters();
    Ref<IParamCollection> params = NewParams();
    params->SetValue("prev_income", TVariant(outcome.prevIncome));
    params->SetValue("new_income", TVariant(outcome.newIncome));
    // The dialog opens on every recorded replay, with both incomes, even when nothing improved.
    Open("GS_ReplayUpdate", params);
    return;
  }
  // Results that were not recorded leave the map as it was.
  if (outcome.kind != TLevelOutcome::kFirstCompletion) return;
  current_ = outcome.currentLevel;
  SaveProfiles();
  ShowCounters();
  // A new skill level is shown first; the map goes on once that screen has closed.
  if (RaiseSkillLevel(*values,
                      GamePart<IMirelSkillLevelCollection>(Owner(), kSkillLevelsPart).get())) {
    SaveProfiles();
    Ref<IParamCollection> params = NewParams();
    params->SetValue("mirel_need_to_upgrade", TVariant("yes"));
    // If GS_Mirel cannot open, the flag stays false and NextStep runs right away.
    if (Open("GS_Mirel", params)) {
      nextStepPending_ = true;
      return;
    }
  }
  NextStep();
}

void TLumessaGameScreenMap::NextStep() {
  const int c = current_;
  // current_ is already the next level. If that level's definition asks for the map, the transfer
  // scenario animates from the just-completed level and refreshes the map on exit.
  if (c <= kLastLevel && Facts(c).showMap) {
    StartMapScenario("scenario_leveltransfer", MakeParams({{"level", TVariant(int64_t(c - 1))}}));
    if (c == 6) Open("GS_Map_HintReplay");
    return;
  }
  // Without the scenario, the map is refreshed here before the next level starts.
  Refresh();
  if (c <= kLastLevel) {
    // The player goes straight into the next level; without one the map stays.
    StartLevel(c, false);
    return;
  }
  Ref<IUserProfile> profile = Profile();
  // The final history is offered once per profile; the flag is saved before it opens.
  if (!profile || profile->GetParams()->GetValue("show_final_history").ToString() == "yes") return;
  profile->GetParams()->SetValue("show_final_history", TVariant("yes"));
  SaveProfiles();
  Open("GS_FinalHistory");
}

// ---------------------------------------------------------------------------------------------
// Scroll scenario

const TPropertyTable& TLumessaMapScrollScenario::Properties() const {
  using S = TLumessaMapScrollScenario;
  using P = TPropertyDef<S>;
  // "addscrollstep" writes through AddStep and reads back the last step asked; "finished" is
  // read-only. "speed" stays within 1..100000, so a move always advances.
  static const TPropertyTable table(
      TScenario::Properties(),
      {
          P::String<&S::mapWidget_>("mapwidget", "window:/background"),
          P::Int<&S::speed_>("speed", 900).Clamp(1, 100000),
          P::Int<&S::minShift_>("minshift", -100000),
          P::Int<&S::maxShift_>("maxshift", 100000),
          P::Property(
              "addscrollstep", [](const S& s) { return TVariant(int64_t(s.lastStep_)); },
              [](S& s, const TVariant& v) { s.AddStep(ClampToInt(v.ToInt(0))); }),
          P::Property("finished", [](const S& s) { return TVariant(s.finished_); }),
      });
  return table;
}

Ref<IWidget> TLumessaMapScrollScenario::Target() const {
  return FindWidget(mapWidget_);
}

// While finished, a new step starts from the target's present shift. While still moving, steps
// pile onto the pending goal. E.g. a goal of 100 and a step of -50 give 50, within the bounds.
void TLumessaMapScrollScenario::AddStep(int steps) {
  lastStep_ = steps;
  Ref<IWidget> target = Target();
  if (!target) return;
  const int now = IntOf(target, "mapshift", 0);
  if (finished_) {
    shift_ = now;
    goal_ = now;
  }
  const int64_t wanted = int64_t(goal_) + steps;
  // Using the lesser bound as the floor keeps std::clamp valid even if minshift exceeds maxshift.
  goal_ = int(std::clamp<int64_t>(wanted, std::min(minShift_, maxShift_), maxShift_));
  // A step that lands on the present shift ends at once with nothing to animate.
  finished_ = goal_ == now;
}

void TLumessaMapScrollScenario::DoAdvanceTime(int dt) {
  TScenario::DoAdvanceTime(dt);
  if (finished_ || dt <= 0) return;
  Ref<IWidget> target = Target();
  if (!target) {
    finished_ = true;
    return;
  }
  // Moves speed × dt / 1000 per tick without passing the goal. E.g. speed 900 and dt 20 give 18 a
  // tick, so 0 to 50 goes 18, 36, 50.
  const double step = double(speed_) * dt / 1000.0;
  shift_ = goal_ > shift_ ? std::min<double>(goal_, shift_ + step)
                          : std::max<double>(goal_, shift_ - step);
  // Only the rounded shift is written; shift_ keeps the fraction for the next tick.
  target->SetProperty("mapshift", TVariant(int64_t(std::lround(shift_))));
  finished_ = shift_ == goal_;
}

// ---------------------------------------------------------------------------------------------
// Map scenarios

const TPropertyTable& TLumessaMapBaseScenario::Properties() const {
  using S = TLumessaMapBaseScenario;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(
      TStateScenario::Properties(),
      {P::Property(
          "gamescreen_map", [](const S& s) { return TVariant(Ref<IInterface>(s.map_)); },
          [](S& s, const TVariant& v) { s.map_ = v.ToInterface<IGameScreenMap>(); })});
  return table;
}

// The map owns the tree the scenario lives in: the reference back goes with the tree.
void TLumessaMapBaseScenario::Detach() {
  // Holds the scenario itself while the reference to the map is dropped and the base detaches.
  Ref<IWidget> keep(this);
  map_.reset();
  TStateScenario::Detach();
}

void TLumessaMapBaseScenario::ClearReferences() {
  map_.reset();
  TStateScenario::ClearReferences();
}

TLumessaMapLevelTransferScenario::TLumessaMapLevelTransferScenario() {
  // The states run enter, then scrollmap, then exit. Scrollmap moves on once the map is gone or
  // has stopped scrolling.
  AddState("enter", "scrollmap", {.enter = [this](TState&) { Enter(); }});
  AddState("scrollmap", "exit",
           {.condition = [this](TState&) { return !Map() || !Map()->IsScrolling(); }});
  AddState("exit", "", {.enter = [this](TState&) { Exit(); }});
}

const TPropertyTable& TLumessaMapLevelTransferScenario::Properties() const {
  using S = TLumessaMapLevelTransferScenario;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(TLumessaMapBaseScenario::Properties(),
                                    {P::Int<&S::level_>("level", 0)});
  return table;
}

void TLumessaMapLevelTransferScenario::Enter() {
  Ref<IGameScreenMap> map = Map();
  // Level 0, the default, or a missing map completes the scenario at once.
  if (level_ == 0 || !map) {
    Complete();
    return;
  }
  const int current = map->GetCurrentLevel();
  // Redraws only the completed level and the next one, with the map's current level.
  for (int level : {level_, level_ + 1})
    if (Ref<IWidget> button = map->GetLevelButton(level))
      button->SetProperty("state", TVariant(int64_t(map->GetLevelState(level, current))));
  Ref<IWidget> from = map->GetSalonOfLevel(level_);
  if (from) from->SetProperty("state", TVariant(int64_t(map->GetSalonState(from, current))));
  map->MovePersonageTo(level_ + 1);
  Ref<IWidget> to = map->GetSalonOfLevel(current);
  // A new salon is noted only when both salons are found and their "SalonName" values differ.
  if (to && from &&
      to->GetProperty("SalonName").ToString() != from->GetProperty("SalonName").ToString())
    newSalon_ = to->GetProperty("SalonName").ToString();
  // Scrolls by the difference between the target salon's shift and the map's present shift.
  if (to) map->ScrollBy(IntOf(to, "mapshift", 0) - map->GetMapShift());
}

void TLumessaMapLevelTransferScenario::Exit() {
  // Only the map screen class has Refresh and Open, so another map interface ends the scenario
  // here silently.
  auto* screen = dynamic_cast<TLumessaGameScreenMap*>(Map().get());
  if (!screen) return;
  // The mark of the current level follows the figure.
  screen->Refresh();
  if (newSalon_.empty()) return;
  Ref<IParamCollection> params = NewParams();
  params->SetValue("SalonName", TVariant(newSalon_));
  params->SetValue("newsalon", TVariant(true));
  screen->Open("GS_Map_NewSalon", params);
}

// ---------------------------------------------------------------------------------------------
// New salon

void TLumessaGameScreenMapNewSalon::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  const std::string shown = params ? params->GetValue("SalonName").ToString() : std::string();
  Ref<IWidget> salons = FindWidget("salons");
  Ref<IWidgetCollection> children = salons ? salons->GetChildren() : nullptr;
  for (int i = 0; children && i < children->Count(); ++i)
    if (Ref<IWidget> salon = children->GetByIndex(i))
      salon->SetVisible(!shown.empty() && EqualsIgnoreCase(salon->GetName(), shown));
  if (Ref<IWidget> title = FindWidget("label_title_newsalon"))
    title->SetVisible(params && IsYes(params->GetValue("newsalon")));
}

bool TLumessaGameScreenMapNewSalon::HandleEvent(const Ref<IWidget>& sender, int code,
                                                const TVariant& parameter) {
  // Any code-1 event closes the screen.
  if (code != 1 || !Owner()) return TGameScreen::HandleEvent(sender, code, parameter);
  Owner()->CloseScreen(Ref<IGameScreenSlave>(this), nullptr);
  return true;
}

void RegisterMapClasses() {
  // These names are the ones that window definitions use to create the classes.
  RegisterObjectClass<TLumessaGameScreenMap>("LumessaGameScreenMap");
  RegisterObjectClass<TLumessaGameScreenMapNewSalon>("LumessaGameScreenMapNewSalon");
  RegisterObjectClass<TLumessaMapScrollScenario>("LumessaMapScrollScenario");
  RegisterObjectClass<TLumessaMapLevelTransferScenario>("LumessaMapLevelTransferScenario");
}

}  // namespace lumessa
