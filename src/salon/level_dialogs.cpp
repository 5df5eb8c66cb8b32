/*
 * Fills in and answers the level's dialog screens: level information, day choice, level failed,
 * replay summary and income update. Each BeforeShow reads the parameters it was opened with and
 * writes them into named widgets. When the data it needs is missing, the screen closes as soon as
 * it is shown. Each HandleEvent closes the screen through its owner with a result collection
 * holding the button name, the chosen day or the level. The information and day-choice screens
 * share ShowLevelTexts, which reads the level's reference and then its definition file.
 */
#include "salon/level_dialogs.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/log.h"
#include "persistence/languages.h"
#include "persistence/property_table.h"
#include "salon/level_def.h"
#include "salon/salon_definitions.h"
#include "salon/services.h"
#include "shell/profiles.h"
#include "widgets/scenario.h"
#include "widgets/widget_group.h"

namespace lumessa {

namespace {

// Icons in demand are 37 pixels wide on a 56-pixel pitch, centred in the window.
constexpr int kIconWidth = 37;
constexpr int kIconGap = 19;

// A widget missing from the layout is skipped, so layouts may leave any field out.
void SetText(const Ref<IWidget>& widget, const std::string& text) {
  if (widget) widget->SetProperty("text_utf8", TVariant(text));
}

// Clamped to int before it is formatted with thousands separators.
void SetMoneyText(const Ref<IWidget>& widget, int64_t money) {
  SetText(widget, FormatThousands(ClampToInt(money)));
}

// The pressed button's name goes back as "Button"; it is empty when there is no sender.
Ref<IParamCollection> ButtonResult(const Ref<IWidget>& sender) {
  Ref<IParamCollection> result = NewObject<TParamCollection>();
  result->SetValue("Button", TVariant(sender ? sender->GetName() : std::string()));
  return result;
}

// Removes every child of the named group; the group, when there is one.
TGroupWidget* ClearedGroup(const TGameScreen& screen, std::string_view name) {
  // Null when no widget has that name or it is not a group; nothing is cleared then.
  auto* group = dynamic_cast<TGroupWidget*>(screen.FindWidget(name).get());
  if (group) group->Children().Clear();
  return group;
}

// The level's title, goal and expert money, shared by the information and day-choice screens.
// False when the level has no reference.
bool ShowLevelTexts(TGameScreen& screen, int level) {
  Ref<ILevelDefRefCollection> levels =
      GamePart<ILevelDefRefCollection>(screen.Owner(), kLevelDefRefsPart);
  Ref<TLevelDefRef> ref = levels ? levels->GetLevelDefRef(level) : nullptr;
  if (!ref) {
    Log("%s: there is no level %d; the screen closes", screen.GetName().c_str(), level);
    return false;
  }
  // The macro is set before %text_level_info% is expanded, so the title text can use the level's
  // display name.
  SetMacro("pattern_level", ref->GetDisplayName());
  SetText(screen.FindWidget("level"), ExpandText("%text_level_info%"));
  // Reading the definition loads the level file; when that fails, both money fields show 0.
  Ref<ILevelDef> def = levels->GetLevelDef(level);
  SetMoneyText(screen.FindWidget("goal_money"), def ? ParamInt32(*def, "goal_money", 0) : 0);
  SetMoneyText(screen.FindWidget("expert_money"), def ? ParamInt32(*def, "expert_money", 0) : 0);
  return true;
}

int LevelParam(const Ref<IParamCollection>& params, std::string_view key) {
  // -1 when there are no parameters or the value does not read as an integer.
  return params ? ClampToInt(params->GetValue(key).ToInt(-1)) : -1;
}

std::string TextParam(const Ref<IParamCollection>& params, std::string_view key) {
  return params ? params->GetValue(key).ToString() : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Level information

void TLumessaGameScreenLevelInfo::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  PlaceServiceIcons(TextParam(params, "day_preferences"));
  PlaceImages(TextParam(params, "level_info_images"));
  const int level = LevelParam(params, "level");
  if (!ShowLevelTexts(*this, level)) {
    CloseWhenShown(nullptr);
    return;
  }
  // The description key is built from the number: level 3 reads "%text_level3%".
  SetText(FindWidget("level_info"), ExpandText("%text_level" + std::to_string(level) + "%"));
}

void TLumessaGameScreenLevelInfo::PlaceServiceIcons(const std::string& preferences) {
  // The label stays hidden unless at least one icon is placed.
  TGroupWidget* icons = ClearedGroup(*this, "icons");
  if (Ref<IWidget> label = FindWidget("label_preferences")) label->SetVisible(false);
  std::vector<std::string> wanted;
  // Only factors above 1 count: 1.5 is shown, while 1 or a value that is not a number (read as 0)
  // is not.
  for (const auto& [service, factor] : ParseParamPairs(preferences))
    if (TVariant(factor).ToFloat(0) > 1) wanted.push_back(service);
  if (wanted.empty() || !icons) return;
  const int n = int(wanted.size());
  // Example with 3 services in an 800-pixel window: total = 19*2 + 37*3 = 149, x0 = lround(651 /
  // 2) = 326, so the icons start at 326, 382 and 438.
  const int total = kIconGap * (n - 1) + kIconWidth * n;
  const int x0 = int(std::lround((WindowWidth() - total) / 2.0));
  int placed = 0;
  for (const std::string& service : wanted) {
    // Positions count only the icons placed, so a service without an icon leaves no gap, but the
    // row stays centred for the full count.
    const int left = (kIconWidth + kIconGap) * placed + x0;
    Ref<IParamCollection> at = MakeParams({{"anchor_left", TVariant(int64_t(left))}});
    if (Ref<IWidget> icon = icons->CreateWidget("service_" + service, at)) {
      // Placed here too: the factory need not use the parameter.
      icon->SetAnchorLeft(left);
      icons->AddChild(icon);
      ++placed;
    } else {
      Log("%s: no icon \"service_%s\" for a service in demand", GetName().c_str(), service.c_str());
    }
  }
  if (Ref<IWidget> label = FindWidget("label_preferences")) label->SetVisible(placed > 0);
}

int TLumessaGameScreenLevelInfo::WindowWidth() const {
  // The window's width when it is positive, else the engine's "ScreenWidth", else 800.
  if (Window() && Window()->GetWidth() > 0) return Window()->GetWidth();
  Ref<IEngine> engine = GetEngine();
  return engine ? ClampToInt(engine->GetParam("ScreenWidth").ToInt(800)) : 800;
}

void TLumessaGameScreenLevelInfo::PlaceImages(const std::string& images) {
  TGroupWidget* group = ClearedGroup(*this, "images");
  if (!group) return;
  // Each pair names the new widget (key) and the factory that makes it (value).
  for (const auto& [key, factory] : ParseParamPairs(images)) {
    if (Ref<IWidget> image = group->CreateWidget(factory, MakeParams({{"name", TVariant(key)}})))
      group->AddChild(image);
    else
      Log("%s: no picture \"%s\" for the level", GetName().c_str(), factory.c_str());
  }
}

bool TLumessaGameScreenLevelInfo::HandleEvent(const Ref<IWidget>& sender, int code,
                                              const TVariant& parameter) {
  // Code 1 closes the screen with the sender's name; every other code goes to the base screen.
  if (code != 1 || !Owner()) return TGameScreen::HandleEvent(sender, code, parameter);
  Owner()->CloseScreen(Ref<IGameScreenSlave>(this), ButtonResult(sender));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Day choice

void TLumessaGameScreenUserCustoms::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  // Cleared so that OK stays disabled until a day is picked on this showing.
  choice_.clear();
  if (!ShowLevelTexts(*this, LevelParam(params, "level"))) {
    CloseWhenShown(nullptr);
    return;
  }
  // Boxes "customs/0" and "customs/1" take the parameters suffixed 1 and 2.
  for (int i = 0; i < 2; ++i) {
    const std::string box = "customs/" + std::to_string(i);
    if (Ref<IWidget> custom = FindWidget(box)) {
      custom->SetProperty("resourcename",
                          TVariant(TextParam(params, "icon" + std::to_string(i + 1))));
      custom->SetProperty("CheckBoxState", TVariant(false));
    }
    ShowDay(i, TextParam(params, "day_costs" + std::to_string(i + 1)));
  }
  if (Ref<IWidget> ok = FindWidget("button_ok")) ok->SetEnabled(false);
}

void TLumessaGameScreenUserCustoms::ShowDay(int index, const std::string& dayCosts) {
  const std::string box = "customs/" + std::to_string(index) + "/";
  Ref<IServiceCollection> services = GamePart<IServiceCollection>(Owner(), kServicesPart);
  const std::vector<TDayCost> costs = ParseDayCosts(dayCosts);
  // At most two prices are shown per day; any further pairs are ignored.
  for (size_t k = 0; k < 2; ++k) {
    const std::string n = std::to_string(k + 1);
    const bool shown = k < costs.size();
    for (const char* part : {"old_label", "old_cost", "new_label", "new_cost"})
      if (Ref<IWidget> widget = FindWidget(box + part + n); widget && k > 0)
        widget->SetVisible(shown);
    if (!shown) continue;
    const TDayCost& cost = costs[k];
    // The old price is the service's cost; it is 0 when the service is not found.
    Ref<IService> service = services ? services->GetService(TVariant(cost.service)) : nullptr;
    const std::string label = ExpandText("%service_" + cost.service + "%");
    SetText(FindWidget(box + "old_label" + n), label);
    SetMoneyText(FindWidget(box + "old_cost" + n), service ? service->GetCost() : 0);
    SetText(FindWidget(box + "new_label" + n), label);
    SetMoneyText(FindWidget(box + "new_cost" + n), cost.cost);
  }
}

bool TLumessaGameScreenUserCustoms::HandleEvent(const Ref<IWidget>& sender, int code,
                                                const TVariant& parameter) {
  if (code == 9 && sender) {
    // The selected radio item's name becomes the choice; an index that is negative or finds no
    // child leaves the earlier choice in place.
    const int64_t index = sender->GetProperty("RadioGroupItemIndex").ToInt(-1);
    if (Ref<IWidget> item = index >= 0 ? sender->GetChildren()->GetByIndex(int(index)) : nullptr)
      choice_ = item->GetName();
    if (Ref<IWidget> ok = FindWidget("button_ok")) ok->SetEnabled(!choice_.empty());
    return true;
  }
  // OK closes the screen only when a day has been chosen; otherwise the event goes to the base
  // screen.
  if (code == 1 && sender && sender->GetName() == "button_ok" && !choice_.empty() && Owner()) {
    Ref<IParamCollection> result = NewObject<TParamCollection>();
    result->SetValue("custom_choice", TVariant(choice_));
    Owner()->CloseScreen(Ref<IGameScreenSlave>(this), result);
    return true;
  }
  return TGameScreen::HandleEvent(sender, code, parameter);
}

// ---------------------------------------------------------------------------------------------
// Level failed

void TLumessaGameScreenLevelFailed::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  for (const char* key : {"level_money", "goal_money"})
    SetMoneyText(FindWidget(key), params ? params->GetValue(key).ToInt(0) : 0);
  replay_ = TextParam(params, "Replay") == "yes";
  // The first-level flag holds only when the level is not a replay.
  firstLevel_ = TextParam(params, "first_level") == "yes" && !replay_;
  // Each showing hides the shop button and shows the exit button.
  if (Ref<IWidget> shop = FindWidget("button_shop")) shop->SetVisible(false);
  if (Ref<IWidget> exit = FindWidget("button_exit")) exit->SetVisible(true);
}

bool TLumessaGameScreenLevelFailed::HandleEvent(const Ref<IWidget>& sender, int code,
                                                const TVariant& parameter) {
  if (code != 1 || !Owner()) return TGameScreen::HandleEvent(sender, code, parameter);
  Owner()->CloseScreen(Ref<IGameScreenSlave>(this), ButtonResult(sender));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Replay summary

void TLumessaGameScreenReplayLevel::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  // -1 when the value does not read as an integer.
  level_ = params ? ClampToInt(params->GetValue("Level").ToInt(-1)) : -1;
  // Only a missing "Level" closes the screen; a value that is not a number goes on as level -1.
  if (!params || params->GetValue("Level").IsEmpty()) {
    CloseWhenShown(nullptr);
    return;
  }
  Ref<IUserProfile> profile = CurrentProfile(Owner());
  // Without a current profile, the texts keep what the layout had.
  if (!profile) return;
  Ref<ILevelDefRefCollection> levels = GamePart<ILevelDefRefCollection>(Owner(), kLevelDefRefsPart);
  SetMacro("pattern_level", levels ? levels->GetDisplayName(level_) : std::to_string(level_));
  SetText(FindWidget("TitleText"), ExpandText("%label_title_replay%"));
  const std::string n = std::to_string(level_);
  auto stat = [&](std::string_view key) {
    // Profile keys carry the level number: for level 3, "clients3".
    return profile->GetParams()->GetValue(std::string(key) + n).ToInt(0);
  };
  SetMoneyText(FindWidget("level_total_money"), stat("total_level_money"));
  SetText(FindWidget("skill_points"), std::to_string(stat("skills")));
  // Clients served are clients minus lost ones, never below 0: 10 with 3 lost shows 7.
  SetText(FindWidget("client_served"),
          std::to_string(std::max<int64_t>(0, stat("clients") - stat("died_clients"))));
  SetText(FindWidget("client_no_served"), std::to_string(stat("died_clients")));
}

bool TLumessaGameScreenReplayLevel::HandleEvent(const Ref<IWidget>& sender, int code,
                                                const TVariant& parameter) {
  if (code != 1 || !Owner()) return TGameScreen::HandleEvent(sender, code, parameter);
  Ref<IParamCollection> result = ButtonResult(sender);
  // The level goes back with the result, so the caller knows which one was summed up.
  result->SetValue("Level", TVariant(int64_t(level_)));
  Owner()->CloseScreen(Ref<IGameScreenSlave>(this), result);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Income update

const TPropertyTable& TLumessaGameScreenReplayUpdate::Properties() const {
  using S = TLumessaGameScreenReplayUpdate;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(TGameScreenQueryDialog::Properties(),
                                    {P::Int<&S::delay_>("delay", 500).Clamp(0, 60000)});
  return table;
}

void TLumessaGameScreenReplayUpdate::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  // With no parameters, or an empty collection, there is nothing to show, so the screen closes.
  if (!params || params->Count() == 0) {
    CloseWhenShown(nullptr);
    return;
  }
  const int64_t before = params->GetValue("prev_income").ToInt(0);
  const int64_t now = params->GetValue("new_income").ToInt(0);
  const int64_t delay = delay_;
  const std::pair<const char*, int64_t> shown[] = {
      {"window:/prev_income", before},
      {"window:/new_income", now},
      {"window:/extra_income", std::max<int64_t>(0, now - before)}};
  Ref<IParamCollection> times = NewObject<TParamCollection>();
  for (size_t i = 0; i < std::size(shown); ++i) {
    SetMoneyText(FindWidget(shown[i].first), shown[i].second);
    // Each figure's time is the delay times its position: with 500 they are 500, 1000 and 1500.
    times->SetValue(shown[i].first, TVariant(delay * int64_t(i + 1)));
  }
  // The scenario gets the times keyed by widget path; the figures already hold their text whether
  // or not it starts, and without a window it is not tried and nothing is logged.
  if (Window() && !StartScenario(*Window(), "scenario_make_visible_widgets", times))
    Log("%s: no \"scenario_make_visible_widgets\"; the figures show at once", GetName().c_str());
}

}  // namespace lumessa
