/*
 * Two statistics screens live here: the level screen and the VIP screen. The level screen starts
 * its window's "stat_scenario" and passes the board's parameters to it as message 1. The scenario
 * turns them into a TLevelResult, fills the money texts and resets its counters. It then moves
 * through its states: zeroing the mood counters, showing one client icon per "delay" of state
 * time, showing the medal when the goal is met, and adding the extra skill points at exit. The VIP
 * screen fills its texts itself, and its scenario counts two figures up through the widgets'
 * "value" property. Any click closes either screen.
 */
#include "salon/statistics.h"

#include <algorithm>
#include <utility>

#include "core/log.h"
#include "persistence/languages.h"
#include "persistence/property_table.h"
#include "salon/salon_api.h"
#include "salon/services.h"
#include "widgets/control.h"

namespace lumessa {

namespace {

void SetText(const Ref<IWidget>& widget, const std::string& text) {
  if (widget) widget->SetProperty("text_utf8", TVariant(text));
}

std::string MoneyText(int64_t money) {
  return FormatThousands(ClampToInt(money));
}

Ref<IParamCollection> ParamsOf(const TVariant& value) {
  return Query<IParamCollection>(value.ToInterface());
}

// A null collection gives 0; otherwise the key's value is converted with 0 as the fallback, so a
// missing key also reads as 0.
int64_t IntParam(const Ref<IParamCollection>& params, std::string_view key) {
  return params ? params->GetValue(key).ToInt(0) : 0;
}

// Any click closes a statistics screen with the control's name.
bool CloseWithWidgetName(TGameScreen& screen, const Ref<IWidget>& sender, int code) {
  // Returning false for other codes, or when there is no sender or owner, lets the callers' ||
  // hand the event to TGameScreen::HandleEvent. Returning true keeps the base handler from also
  // seeing the click.
  if (code != kEventClick || !sender || !screen.Owner()) return false;
  Ref<IParamCollection> result = NewObject<TParamCollection>();
  result->SetValue("widgetname", TVariant(sender->GetName()));
  screen.Owner()->CloseScreen(Ref<IGameScreenSlave>(&screen), result);
  return true;
}

// Starts "scenario_make_visible_widgets" in the window: each path shows at its time.
void RevealInTurn(TGameScreen& screen, std::initializer_list<std::pair<const char*, int64_t>> at) {
  Ref<IParamCollection> times = NewObject<TParamCollection>();
  for (const auto& [path, time] : at) times->SetValue(path, TVariant(time));
  // With no window nothing starts and nothing is logged; only a failed start is logged.
  if (screen.Window() && !StartScenario(*screen.Window(), "scenario_make_visible_widgets", times))
    Log("%s: no \"scenario_make_visible_widgets\"; the money shows at once",
        screen.GetName().c_str());
}

}  // namespace

// Every missing field stays 0, and a null collection also leaves clients empty, so the scenario's
// "client" state ends at once for such a result.
TLevelResult TLevelResult::From(const Ref<IParamCollection>& params) {
  TLevelResult r;
  r.levelMoney = IntParam(params, "level_money");
  r.levelTips = IntParam(params, "level_tips");
  r.goalMoney = IntParam(params, "goal_money");
  r.expertMoney = IntParam(params, "expert_money");
  r.expertSkills = IntParam(params, "expert_skills");
  r.minigameSkills = IntParam(params, "minigame_skills");
  if (params) r.clients = Query<IClientCollection>(params->GetValue("clients").ToInterface());
  return r;
}

// ---------------------------------------------------------------------------------------------
// The level's statistics screen

void TLumessaGameScreenStatistics::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  scenario_ = Window() ? StartScenario(*Window(), "stat_scenario", nullptr) : nullptr;
  // Without a scenario, CloseWhenShown receives the incoming parameters, and nothing is ever sent
  // as message 1.
  if (!scenario_) {
    Log("%s: no \"stat_scenario\"; the screen closes", GetName().c_str());
    CloseWhenShown(params);
    return;
  }
  // Code 1 is the message the scenario's HandleMessage routes to Start.
  scenario_->HandleMessage(1, TVariant(Ref<IInterface>(params)));
}

bool TLumessaGameScreenStatistics::HandleEvent(const Ref<IWidget>& sender, int code,
                                               const TVariant& parameter) {
  return CloseWithWidgetName(*this, sender, code) ||
         TGameScreen::HandleEvent(sender, code, parameter);
}

void TLumessaGameScreenStatistics::Done() {
  // The scenario reference is dropped before the base teardown, so the screen no longer holds it.
  scenario_.reset();
  TGameScreen::Done();
}

// ---------------------------------------------------------------------------------------------
// Its scenario

TLumessaStateScenarioStatistics::TLumessaStateScenarioStatistics() {
  // Waits for the result: a scenario started without one shows nothing.
  AddState("enter", "client",
           {.enter =
                [this](TState&) {
                  // Five counters match moods_[5] and the clamped mood range 0..4 used in
                  // ShowClient.
                  for (int k = 0; k < 5; ++k)
                    ShowNumber("window:/skill_clients" + std::to_string(k), 0);
                },
            .condition = [this](TState&) { return started_; }});
  // The update callback keeps calling ShowDueClients as the state time grows. The state ends when
  // there is no collection or every client has been shown.
  AddState(
      "client", "expert",
      {.enter = [this](TState&) { ShowDueClients(); },
       .update = [this](TState&, int) { ShowDueClients(); },
       .condition =
           [this](TState&) { return !result_.clients || shown_ >= result_.clients->Count(); }});
  AddState("expert", "exit",
           {.enter = [this](TState&) { ShowMedal(); }, .condition = TimerElapsed});
  AddState("exit", "", {.enter = [this](TState&) { Finish(); }});
}

const TPropertyTable& TLumessaStateScenarioStatistics::Properties() const {
  using S = TLumessaStateScenarioStatistics;
  using P = TPropertyDef<S>;
  // "cols" is clamped to at least 1, which keeps the index % cols_ and index / cols_ in ShowClient
  // from dividing by zero. "rowheight" and "colwidth" are not clamped.
  static const TPropertyTable table(
      TStateScenario::Properties(),
      {P::Int<&S::delay_>("delay", 500).Clamp(1, 60000),
       P::Int<&S::cols_>("cols", 1).Clamp(1, 1000), P::Int<&S::rowHeight_>("rowheight", 50),
       P::Int<&S::colWidth_>("colwidth", 300),
       P::Int<&S::medalTime_>("appearing_medal_time", 500).Clamp(0, 60000)});
  return table;
}

void TLumessaStateScenarioStatistics::ClearReferences() {
  // result_ holds a counted reference to the client collection, and this releases it.
  result_.clients.reset();
  TStateScenario::ClearReferences();
}

void TLumessaStateScenarioStatistics::HandleMessage(int code, const TVariant& data) {
  // Any code-1 message starts the scenario, even when the data holds no parameter collection. In
  // that case From yields an all-zero result, and started_ still becomes true.
  if (code == 1)
    Start(TLevelResult::From(ParamsOf(data)));
  else
    TStateScenario::HandleMessage(code, data);
}

void TLumessaStateScenarioStatistics::ShowNumber(std::string_view path, int64_t value) const {
  SetText(Widget(path), std::to_string(value));
}

void TLumessaStateScenarioStatistics::Start(const TLevelResult& result) {
  result_ = result;
  started_ = true;
  // Each result resets the figures, so a second message 1 starts the counts over instead of adding
  // to them.
  shown_ = served_ = notServed_ = skillPoints_ = 0;
  std::fill(std::begin(moods_), std::end(moods_), 0);
  const int64_t total = result.Total();
  SetText(Widget("window:/level_money"), MoneyText(result.levelMoney));
  SetText(Widget("window:/level_tips"), MoneyText(result.levelTips));
  SetText(Widget("window:/level_total_money"), MoneyText(total));
  // Example: with delay 500, the three money texts appear at 500, 1000 and 1500 ms.
  const int64_t d = delay_;
  Ref<IParamCollection> times = NewObject<TParamCollection>();
  times->SetValue("window:/level_money", TVariant(d));
  times->SetValue("window:/level_tips", TVariant(2 * d));
  times->SetValue("window:/level_total_money", TVariant(3 * d));
  auto* window = dynamic_cast<TGroupWidget*>(FindWidget("window:").get());
  if (!window || !StartScenario(*window, "scenario_make_visible_widgets", times))
    Log("statistics: no \"scenario_make_visible_widgets\"; the money shows at once");
  ShowNumber("window:/client_served", 0);
  ShowNumber("window:/client_no_served", 0);
  for (const char* label : {"window:/label_client_served", "window:/label_client_no_served"})
    if (Ref<IWidget> widget = Widget(label)) {
      // The counts stand right before their labels; the blank keeps them apart (once).
      const std::string text = widget->GetProperty("text_utf8").ToString();
      // Example: "served" becomes " served", while " served" stays as it is, so repeated showings
      // never stack blanks. An empty label becomes a single blank.
      if (text.empty() || text.front() != ' ') SetText(widget, " " + text);
    }
  ShowNumber("window:/skill_points", 0);
  // The restart button shows only when the goal was missed. Example: total 900 against goal 1000
  // shows it, while a total of 1000 hides it.
  if (Ref<IWidget> restart = Widget("window:/button_restart"))
    restart->SetVisible(total < result.goalMoney);
  // Both medals start hidden; ShowMedal reveals at most one of them.
  for (const char* medal : {"window:/stat_medal", "window:/stat_medal_expert"})
    if (Ref<IWidget> widget = Widget(medal)) widget->SetVisible(false);
  // The icons of an earlier showing go.
  if (auto* clients = dynamic_cast<TGroupWidget*>(Widget("window:/Clients").get()))
    clients->Children().Clear();
}

void TLumessaStateScenarioStatistics::ShowDueClients() {
  if (!result_.clients) return;
  const int count = result_.clients->Count();
  while (shown_ < count && GetStateTime() >= int64_t(shown_ + 1) * delay_) ShowClient(shown_++);
}

void TLumessaStateScenarioStatistics::ShowClient(int index) {
  Ref<IClient> client = result_.clients->Get(index);
  if (!client) return;
  // Clamping keeps the index inside moods_[5] and the "skill_clients0".."skill_clients4" labels.
  const int mood = std::clamp(client->GetHearts(), 0, 4);
  Ref<IWidget> icon;
  auto* group = dynamic_cast<TGroupWidget*>(Widget("window:/Clients").get());
  const std::string name = std::to_string(index);
  // A gone client counts as not served and gets the "stat_dead_client" icon. Its mood is still
  // counted and added to the skill points below.
  if (client->GetState() == kClientGone) {
    ++notServed_;
    if (group)
      icon = Spawn(group, "stat_dead_client", MakeParams({{"name", TVariant(name)}}), false);
  } else {
    ++served_;
    Ref<IClientType> type = client->GetClientType();
    const std::string typeName = type ? type->GetName() : std::string();
    Ref<IParamCollection> params =
        MakeParams({{"name", TVariant(name)},
                    {"mood", TVariant(int64_t(mood))},
                    {"client_type", TVariant(typeName)},
                    {"VIP_visible", TVariant(client->GetVip() ? "yes" : "no")}});
    if (group) {
      // The factory named after the client type is tried first, and the generic "stat_client" is
      // used when it yields nothing.
      icon = Spawn(group, "stat_client" + typeName, params, false);
      if (!icon) icon = Spawn(group, "stat_client", params, false);
    }
  }
  if (icon) {
    // Example: with cols 3, index 4 gives col 1 and row 1. The icon then moves right by rowHeight_
    // (50) and down by colWidth_ (300).
    const int col = index % cols_;
    const int row = index / cols_;
    // Columns step by "rowheight" and rows by "colwidth": the data's names, kept as they are.
    icon->SetAnchorLeft(icon->GetAnchorLeft() + col * rowHeight_);
    icon->SetAnchorTop(icon->GetAnchorTop() + row * colWidth_);
  } else {
    Log("statistics: no icon for client %d", index);
  }
  // The sound and all counters update even when no icon could be made.
  PlaySound("sound_stat_client", false, 0, 0);
  ++moods_[mood];
  skillPoints_ += mood;
  ShowNumber("window:/skill_clients" + std::to_string(mood), moods_[mood]);
  ShowNumber("window:/client_served", served_);
  ShowNumber("window:/client_no_served", notServed_);
  ShowNumber("window:/skill_points", skillPoints_);
}

void TLumessaStateScenarioStatistics::ShowMedal() {
  const int64_t total = result_.Total();
  // Below the goal there is no medal, no sound and no timer.
  if (total < result_.goalMoney) return;
  // Example: total 1500 with goal 1000 and expert 2000 shows the plain medal, while a total of
  // 2000 shows the expert one.
  const bool expert = total >= result_.expertMoney;
  if (Ref<IWidget> medal = Widget(expert ? "window:/stat_medal_expert" : "window:/stat_medal"))
    medal->SetVisible(true);
  PlaySound(expert ? "sound_stat_expert" : "sound_stat_medal", false, 0, 0);
  SetTimer(medalTime_);
}

void TLumessaStateScenarioStatistics::Finish() {
  // Mini-game skills are always added. Expert skills are added only when positive, and in that
  // case the macro gets their text before "expert_skill_points" starts.
  skillPoints_ += ClampToInt(result_.minigameSkills);
  if (result_.expertSkills > 0) {
    skillPoints_ += ClampToInt(result_.expertSkills);
    SetMacro("pattern_skill_points", std::to_string(result_.expertSkills));
    if (auto* window = dynamic_cast<TGroupWidget*>(FindWidget("window:").get()))
      StartScenario(*window, "expert_skill_points", nullptr);
  }
  ShowNumber("window:/skill_points", skillPoints_);
}

// ---------------------------------------------------------------------------------------------
// The VIP statistics

const TPropertyTable& TLumessaGameScreenStatisticsVIP::Properties() const {
  using S = TLumessaGameScreenStatisticsVIP;
  using P = TPropertyDef<S>;
  // Here "delay" may be 0, so all three texts can appear together; the level scenario's minimum is
  // 1.
  static const TPropertyTable table(TGameScreen::Properties(),
                                    {P::Int<&S::delay_>("delay", 500).Clamp(0, 60000)});
  return table;
}

void TLumessaGameScreenStatisticsVIP::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  const int64_t vip = IntParam(params, "vip_money");
  const int64_t level = IntParam(params, "level_money");
  SetText(FindWidget("window:/level_money"), MoneyText(level));
  SetText(FindWidget("window:/vip_money"), MoneyText(vip));
  // The shown total is never below zero, even if the VIP money is negative.
  SetText(FindWidget("window:/level_total_money"), MoneyText(std::max<int64_t>(0, level + vip)));
  const int64_t d = delay_;
  RevealInTurn(*this, {{"window:/level_money", d},
                       {"window:/vip_money", 2 * d},
                       {"window:/level_total_money", 3 * d}});
  // Unlike the level screen, a missing "stat_scenario" leaves this screen open with its static
  // texts.
  if (Ref<IWidget> scenario =
          Window() ? StartScenario(*Window(), "stat_scenario", nullptr) : nullptr)
    scenario->HandleMessage(1, TVariant(Ref<IInterface>(params)));
}

bool TLumessaGameScreenStatisticsVIP::HandleEvent(const Ref<IWidget>& sender, int code,
                                                  const TVariant& parameter) {
  return CloseWithWidgetName(*this, sender, code) ||
         TGameScreen::HandleEvent(sender, code, parameter);
}

void TLumessaStateScenarioStatisticsVIP::HandleMessage(int code, const TVariant& data) {
  Ref<IParamCollection> params = ParamsOf(data);
  // Other codes, and data that is not a parameter collection, go to the base scenario.
  if (code != 1 || !params) {
    TStateScenario::HandleMessage(code, data);
    return;
  }
  const int64_t vip = IntParam(params, "vip_money");
  const int64_t level = IntParam(params, "level_money");
  // The value is set to 0 before "animation" is switched on, and the target is set last.
  auto count = [this](std::string_view path, int64_t target) {
    Ref<IWidget> widget = FindWidget(path);
    if (!widget) return;
    widget->SetProperty("value", TVariant(int64_t(0)));
    widget->SetProperty("animation", TVariant(true));
    widget->SetProperty("value", TVariant(target));
  };
  count("window:/vip_money", vip);
  // This widget gets both sums together; for example, level 800 and VIP 200 count up to 1000.
  count("window:/level_money", level + vip);
}

}  // namespace lumessa
