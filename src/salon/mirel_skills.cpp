/*
 * The skill screen, its medals and the medal dialog. The screen's BeforeShow passes its parameters
 * to the control as message 2. The control then reads the profile's "mirel_level", "skills" and
 * each skill's level, sets each medal's state and, while an upgrade is pending, rings the one
 * medal per skill that may be taken. A left press on that medal opens the dialog with message 3.
 * The dialog's buttons send kEventMedalAnswer to the screen, which passes it to MedalAnswer; that
 * stores the new level, saves the profiles and rebuilds. While an upgrade is pending the screen
 * will not close, and AfterShow opens "GS_NewMirelLevel".
 */
#include "salon/mirel_skills.h"

#include <algorithm>

#include "core/log.h"
#include "persistence/languages.h"
#include "persistence/property_table.h"
#include "salon/salon_definitions.h"
#include "salon/skill_levels.h"
#include "shell/profiles.h"
#include "widgets/scenario.h"
#include "widgets/screen_navigation.h"

namespace lumessa {

namespace {

// SetMedalState shows only the picture whose name equals the state, so a state outside this list
// hides all four.
constexpr std::string_view kMedalStates[] = {"medal_full", "medal_possible", "medal_empty",
                                             "medal_highlighted"};
// Rings are centred on the medal: big medals are 70 pixels wide, small ones 54.
constexpr int kRingOffset = 35;
// Each offset is half the medal's width (70 / 2 = 35, 54 / 2 = 27); AddRing adds it to the medal's
// top-left corner.
constexpr int kSmallRingOffset = 27;

// Null when the variant holds no interface or one that is not a parameter collection; callers
// treat that as "no parameters".
Ref<IParamCollection> ParamsOf(const TVariant& value) {
  return Query<IParamCollection>(value.ToInterface());
}

// Missing layout parts are skipped, so a layout may leave out any labelled widget.
void SetText(const Ref<IWidget>& widget, const std::string& text) {
  if (widget) widget->SetProperty("text_utf8", TVariant(text));
}

void Show(const Ref<IWidget>& widget, bool show) {
  if (widget) widget->SetVisible(show);
}

// Walks owner, then its event handler, then that handler's screen owner, giving null at the first
// missing link or when the navigator is not a game screen owner.
IGameScreenOwner* GameOf(const IWidget& widget) {
  Ref<IWidgetOwner> owner = widget.GetOwner();
  Ref<IEventHandler> handler = owner ? owner->GetEventHandler() : Ref<IEventHandler>();
  Ref<IScreenNavigator> navigator = handler ? handler->GetScreenOwner() : nullptr;
  return dynamic_cast<IGameScreenOwner*>(navigator.get());
}

}  // namespace

// "speed" gives "mirel_level_speed", but the station skill "bath" gives "mirel_levelbath".
std::string SkillProfileKey(std::string_view skill) {
  return (IsStationSkill(skill) ? "mirel_level" : "mirel_level_") + std::string(skill);
}

bool IsStationSkill(std::string_view skill) {
  return skill == "track" || skill == "bath" || skill == "yoga";
}

// ---------------------------------------------------------------------------------------------
// TMirelMedal

const TPropertyTable& TMirelMedal::Properties() const {
  using M = TMirelMedal;
  using P = TPropertyDef<M>;
  // Built once and shared by every medal; "medal_state" goes through SetMedalState so the pictures
  // follow the property.
  static const TPropertyTable table(
      TVisualGroupWidget::Properties(),
      {P::String<&M::state_>("medal_state", "medal_empty").Set<&M::SetMedalState>(),
       P::String<&M::skill_>("skill"), P::Int<&M::upgradeLevel_>("upgrade_level", 0),
       P::Int<&M::medalLevel_>("medal_level", 0), P::String<&M::shortText_>("short_text"),
       P::String<&M::hintText_>("hint_text"), P::String<&M::descText_>("desc_text")});
  return table;
}

void TMirelMedal::SetOwner(IWidgetOwner* owner) {
  TVisualGroupWidget::SetOwner(owner);
  // Reapplies the state once the medal has an owner, so a state set earlier also updates the
  // pictures.
  SetMedalState(state_);
}

void TMirelMedal::SetMedalState(std::string_view state) {
  state_ = state;
  // A missing picture is skipped; the others still follow the state.
  for (std::string_view name : kMedalStates)
    if (Ref<IWidget> picture = GetChild(TVariant(name))) picture->SetVisible(name == state_);
}

// ---------------------------------------------------------------------------------------------
// TLumessaMedalControl

const TPropertyTable& TLumessaMedalControl::Properties() const {
  using D = TLumessaMedalControl;
  using P = TPropertyDef<D>;
  // Setting "hint_text" goes through SetHintText, so the child label updates with the property.
  static const TPropertyTable table(
      TControlWidget::Properties(),
      {P::Property(
          "hint_text", [](const D& d) { return TVariant(d.hintText_); },
          [](D& d, const TVariant& v) { d.SetHintText(v.ToString()); })});
  return table;
}

void TLumessaMedalControl::SetHintText(const std::string& text) {
  hintText_ = text;
  SetText(GetChild(TVariant("hint_text")), text);
}

Ref<IScreenNavigator> TLumessaMedalControl::GetScreenOwner() const {
  Ref<IEventHandler> handler = Owner() ? Owner()->GetEventHandler() : Ref<IEventHandler>();
  return handler ? handler->GetScreenOwner() : nullptr;
}

// Only message 3 with a parameter collection is handled here; anything else goes to the base
// control.
void TLumessaMedalControl::HandleMessage(int code, const TVariant& data) {
  Ref<IParamCollection> params = ParamsOf(data);
  if (code != 3 || !params) {
    TControlWidget::HandleMessage(code, data);
    return;
  }
  SetVisible(true);
  const std::string skill = params->GetValue("skill").ToString();
  // Removing the previous big medal first keeps at most one "big_medal" child when the dialog
  // opens again.
  if (Ref<IWidget> old = GetChild(TVariant("big_medal"))) Children().Remove(old.get());
  if (Ref<IWidget> big = CreateWidget("medal_big" + skill, MakeParams({{"name", "big_medal"}}))) {
    // Named explicitly so both the removal above and Answer find it as "big_medal".
    big->SetName("big_medal");
    AddChild(big);
  } else {
    Log("medal dialog: no \"medal_big%s\"", skill.c_str());
  }
}

// Clicks from its own two buttons become answers; every other event goes on to the owner's
// handler, and the result is false when there is none.
bool TLumessaMedalControl::HandleEvent(const Ref<IWidget>& sender, int code,
                                       const TVariant& parameter) {
  if (code == kEventClick && sender && sender->GetName() == "button_take") {
    Answer(true);
    return true;
  }
  if (code == kEventClick && sender && sender->GetName() == "button_cancel") {
    Answer(false);
    return true;
  }
  Ref<IEventHandler> handler = Owner() ? Owner()->GetEventHandler() : Ref<IEventHandler>();
  return handler && handler->HandleEvent(sender, code, parameter);
}

void TLumessaMedalControl::Answer(bool take) {
  // Holds a reference to this dialog until the answer has been sent.
  Ref<IWidget> keep(this);
  if (Ref<IWidget> big = GetChild(TVariant("big_medal"))) Children().Remove(big.get());
  SetVisible(false);
  Ref<IParamCollection> answer = MakeParams({{"take_medal", TVariant(take ? "yes" : "no")}});
  // The big medal is removed and the dialog hidden before the event goes out, so the screen
  // handles the answer with the dialog already closed.
  SendEvent(kEventMedalAnswer, TVariant(Ref<IInterface>(answer)));
}

// ---------------------------------------------------------------------------------------------
// TLumessaMirelControl

const TPropertyTable& TLumessaMirelControl::Properties() const {
  using C = TLumessaMirelControl;
  using P = TPropertyDef<C>;
  // Both sizes are clamped to 0 .. 4000.
  static const TPropertyTable table(TControlWidget::Properties(),
                                    {P::Int<&C::hintWidth_>("hint_width", 200).Clamp(0, 4000),
                                     P::Int<&C::hintHeight_>("hint_height", 60).Clamp(0, 4000)});
  return table;
}

// Drops the medal and dialog references before the base detach, so the control no longer holds
// those widgets once detached.
void TLumessaMirelControl::Detach() {
  Ref<IWidget> keep(this);
  hovered_.reset();
  confirming_.reset();
  dialog_.reset();
  TControlWidget::Detach();
}

void TLumessaMirelControl::ClearReferences() {
  hovered_.reset();
  confirming_.reset();
  dialog_.reset();
  TControlWidget::ClearReferences();
}

// A name not found under the control is looked up again under "window:/", so a part may sit
// outside the control.
Ref<IWidget> TLumessaMirelControl::Part(std::string_view name) const {
  if (Ref<IWidget> own = FindWidget(name)) return own;
  return FindWidget("window:/" + std::string(name));
}

Ref<IUserProfile> TLumessaMirelControl::Profile() const {
  return CurrentProfile(GameOf(*this));
}

// Message 2 restarts the screen's state: any dialog in progress is forgotten and hidden, and
// everything is rebuilt from the profile.
void TLumessaMirelControl::HandleMessage(int code, const TVariant& data) {
  if (code != 2) {
    TControlWidget::HandleMessage(code, data);
    return;
  }
  Ref<IParamCollection> params = ParamsOf(data);
  // Only the exact value "yes" marks an upgrade as pending; missing parameters mean none.
  needUpgrade_ = params && params->GetValue("mirel_need_to_upgrade").ToString() == "yes";
  dialogOpen_ = false;
  confirming_.reset();
  dialog_ = Query<TLumessaMedalControl>(Part("medal_dialog"));
  if (dialog_) dialog_->SetVisible(false);
  Rebuild();
  // While an upgrade is pending the close button stays hidden, and "button_play" stays hidden
  // until a medal is taken.
  Show(Part("button_close"), !needUpgrade_);
  Show(Part("button_play"), false);
}

// The skill table is keyed by the level as text: at level 3 "3" gives the rank and "4" the points
// needed next. With no next entry both next-level labels are hidden.
void TLumessaMirelControl::Rebuild() {
  Ref<IUserProfile> profile = Profile();
  Ref<IParamCollection> values = profile ? profile->GetParams() : Ref<IParamCollection>();
  level_ = values ? ClampToInt(values->GetValue("mirel_level").ToInt(0)) : 0;
  skillPoints_ = values ? values->GetValue("skills").ToInt(0) : 0;
  SetText(Part("skill_points"), FormatThousands(ClampToInt(skillPoints_)));

  Ref<IMirelSkillLevelCollection> table =
      GamePart<IMirelSkillLevelCollection>(GameOf(*this), kSkillLevelsPart);
  Ref<IMirelSkillLevel> current =
      table ? table->GetSkillLevel(TVariant(std::to_string(level_))) : nullptr;
  Ref<IMirelSkillLevel> next =
      table ? table->GetSkillLevel(TVariant(std::to_string(level_ + 1))) : nullptr;
  if (next)
    SetText(Part("next_level_points"),
            FormatThousands(next->GetIntValue("skill_points", 0, false)));
  Show(Part("next_level_points"), bool(next));
  Show(Part("label_next_level_stars"), bool(next));
  rank_ = current ? current->GetStringValue("mirel_rank", "", false) : std::string();
  SetText(Part("mirel_rank"), ExpandText(rank_));

  // Rings are cleared before the medals are rebuilt, because RebuildSkill adds a fresh ring for
  // each medal it offers.
  ClearRings();
  for (std::string_view skill : kMirelSkills)
    RebuildSkill(skill, values ? ClampToInt(values->GetValue(SkillProfileKey(skill)).ToInt(0)) : 0);
}

// Only children of "medal_group/<skill>medals" that are medals are kept, in child order.
std::vector<Ref<TMirelMedal>> TLumessaMirelControl::Medals(std::string_view skill) const {
  std::vector<Ref<TMirelMedal>> medals;
  Ref<IWidget> group = Part("medal_group/" + std::string(skill) + "medals");
  Ref<IWidgetCollection> children = group ? group->GetChildren() : nullptr;
  for (int i = 0; children && i < children->Count(); ++i)
    if (Ref<TMirelMedal> medal = Query<TMirelMedal>(children->GetByIndex(i)))
      medals.push_back(medal);
  return medals;
}

// The info label starts as the macro "%" + skill + level + "%", for example "%speed2%". It is
// replaced by a medal's short text when that medal's upgrade level equals the skill level.
void TLumessaMirelControl::RebuildSkill(std::string_view skill, int skillLevel) {
  Ref<IWidget> info = Part(std::string(skill) + "level_info");
  SetText(info, ExpandText("%" + std::string(skill) + std::to_string(skillLevel) + "%"));
  // One medal of a skill at a time may be taken: the first one within reach after those owned.
  bool offered = false;
  // Example: skill level 1, upgrade levels 1, 2, 3, all medal levels 0, upgrade pending: the first
  // is full, the second possible with a ring, the third empty. An owned medal clears `offered`, so
  // a later unowned one may be offered again.
  for (const Ref<TMirelMedal>& medal : Medals(skill)) {
    const int upgrade = medal->GetUpgradeLevel();
    if (upgrade <= skillLevel) {
      medal->SetMedalState("medal_full");
      offered = false;
      if (upgrade == skillLevel) SetText(info, ExpandText(medal->GetShortText()));
    } else if (needUpgrade_ && level_ >= medal->GetMedalLevel() && !offered) {
      medal->SetMedalState("medal_possible");
      offered = true;
      AddRing(medal, IsStationSkill(skill));
    } else {
      medal->SetMedalState("medal_empty");
    }
  }
}

// Does nothing without a group widget "ellipses"; a factory failure is logged and no ring is
// added.
void TLumessaMirelControl::AddRing(const Ref<TMirelMedal>& medal, bool small) {
  auto* rings = dynamic_cast<TGroupWidget*>(Part("ellipses").get());
  if (!rings) return;
  Ref<IWidget> ring = CreateWidget(small ? "medal_ellipse_small" : "medal_ellipse",
                                   MakeParams({{"name", TVariant(medal->GetName())}}));
  if (!ring) {
    Log("skills: no ring for the medal \"%s\"", medal->GetName().c_str());
    return;
  }
  // Where the medal is, in the rings' own space, and then to its centre.
  const TRect at = GetScreenRect(medal.get());
  const TPoint local = rings->ScreenToChildLocal({at.left, at.top});
  const int offset = small ? kSmallRingOffset : kRingOffset;
  // The ring takes the medal's name.
  ring->SetName(medal->GetName());
  ring->SetAnchorLeft(local.x + offset);
  ring->SetAnchorTop(local.y + offset);
  rings->AddChild(ring);
}

void TLumessaMirelControl::ClearRings() {
  if (auto* rings = dynamic_cast<TGroupWidget*>(Part("ellipses").get())) rings->Children().Clear();
}

// Returns the first visible medal containing the point, searching skills in kMirelSkills order.
Ref<TMirelMedal> TLumessaMirelControl::MedalAt(TPoint screen) const {
  for (std::string_view skill : kMirelSkills)
    for (const Ref<TMirelMedal>& medal : Medals(skill))
      if (medal->GetVisible() && medal->ContainsPoint(medal->ScreenToLocal(screen), false))
        return medal;
  return nullptr;
}

// Only a left press with no dialog open can open one; a press on a medal that is not possible
// falls through to the base control.
bool TLumessaMirelControl::HandleMouse(uint32_t message, TPoint point, uint32_t keys) {
  if (message == kMsgLeftDown && !dialogOpen_) {
    Ref<TMirelMedal> medal = MedalAt(point);
    if (medal && OpenDialog(medal)) return true;
  }
  return TControlWidget::HandleMouse(message, point, keys);
}

bool TLumessaMirelControl::OpenDialog(const Ref<TMirelMedal>& medal) {
  // Refused for a missing medal, a medal that is not "medal_possible", a missing dialog or a
  // dialog already open.
  if (!medal || medal->GetMedalState() != "medal_possible" || !dialog_ || dialogOpen_) return false;
  confirming_ = medal;
  dialogOpen_ = true;
  dialog_->SetProperty("hint_text", TVariant(medal->GetDescText()));
  dialog_->HandleMessage(3, TVariant(Ref<IInterface>(MakeParams({{"skill", medal->GetSkill()}}))));
  // With dialogOpen_ now set, this hides the hover hint.
  UpdateHover();
  return true;
}

void TLumessaMirelControl::MedalAnswer(bool take) {
  // Moving the medal out clears confirming_ on every answer, including a cancel.
  Ref<TMirelMedal> medal = std::move(confirming_);
  dialogOpen_ = false;
  if (!take || !medal) return;
  PlaySound("sound_new_medal", false, 0, 0);
  medal->SetMedalState("medal_full");
  if (Ref<IUserProfile> profile = Profile()) {
    // The stored level is the medal's upgrade level; a failed save is only logged.
    profile->GetParams()->SetValue(SkillProfileKey(medal->GetSkill()),
                                   TVariant(int64_t(medal->GetUpgradeLevel())));
    Ref<IUserProfileCollection> profiles =
        GamePart<IUserProfileCollection>(GameOf(*this), kProfilesPart);
    Ref<IEngine> engine = GetEngine();
    if (profiles && !profiles->Save(engine.get())) Log("skills: the profiles were not saved");
  }
  // Clearing the pending upgrade before Rebuild means no medal is offered again, and the screen
  // may now be closed with "button_play".
  needUpgrade_ = false;
  Rebuild();
  Show(Part("button_play"), true);
  Show(Part("button_close"), false);
}

void TLumessaMirelControl::DoAdvanceTime(int dt) {
  TControlWidget::DoAdvanceTime(dt);
  // Runs after the base step, so the hint follows the cursor on every time step.
  UpdateHover();
}

// With no engine or with the dialog open no medal counts as hovered, and the hint is hidden.
void TLumessaMirelControl::UpdateHover() {
  Ref<IEngine> engine = GetEngine();
  hovered_ = engine && !dialogOpen_ ? MedalAt(engine->GetCursorPos()) : nullptr;
  Ref<IWidget> hint = Part("medal_hint");
  if (!hint) return;
  if (!hovered_) {
    hint->SetVisible(false);
    return;
  }
  const std::string& state = hovered_->GetMedalState();
  // Empty or highlighted medals show "%hint_medal_disabled%" instead of their own hint.
  const bool known = state == "medal_possible" || state == "medal_full";
  hint->SetProperty("text", TVariant(ExpandText(known ? hovered_->GetHintText()
                                                      : std::string("%hint_medal_disabled%"))));
  const TRect medal = GetScreenRect(hovered_.get());
  const TPoint origin = hint->ScreenToLocal({0, 0});
  // The hint is centred above the medal and kept off the screen's left and top edges, then shifted
  // by the hint's local position of the screen origin. Example: medal 300 .. 370 wide, top 500:
  // left 335 - 100 = 235, top 500 - 60 = 440.
  hint->SetAnchorLeft(std::max(0, (medal.left + medal.right) / 2 - hintWidth_ / 2) + origin.x);
  hint->SetAnchorTop(std::max(0, medal.top - hintHeight_) + origin.y);
  hint->SetVisible(true);
}

// ---------------------------------------------------------------------------------------------
// The skill screen

void TLumessaGameScreenMirel::SetOwner(IGameScreenOwner* owner) {
  TLumessaGameScreenHints::SetOwner(owner);
  // The control is looked up once, when the screen is owned, and released in Done.
  control_ = Query<TLumessaMirelControl>(FindWidget("mirel_control"));
}

void TLumessaGameScreenMirel::Done() {
  control_.reset();
  TLumessaGameScreenHints::Done();
}

void TLumessaGameScreenMirel::BeforeShow(const Ref<IParamCollection>& params) {
  TLumessaGameScreenHints::BeforeShow(params);
  // Without parameters an empty collection is sent, so the control still rebuilds, with no upgrade
  // pending.
  Ref<IParamCollection> given = params ? params : NewObject<TParamCollection>();
  if (control_) control_->HandleMessage(2, TVariant(Ref<IInterface>(given)));
}

void TLumessaGameScreenMirel::AfterShow(const Ref<IParamCollection>& params) {
  TLumessaGameScreenHints::AfterShow(params);
  // The new-rank screen opens only after this screen is shown and only while an upgrade is
  // pending; it receives the current rank text.
  if (!control_ || !control_->IsUpgradePending() || !Owner()) return;
  Owner()->ShowScreen("GS_NewMirelLevel", MakeParams({{"mirel_rank", control_->GetRank()}}));
}

// Walks up the owners from the widget and stops when an owner is not a widget.
bool TLumessaGameScreenMirel::IsInHints(const Ref<IWidget>& widget) const {
  Ref<IWidget> hints = FindWidget("hints");
  for (Ref<IWidget> w = widget; w && hints; w = Query<IWidget>(w->GetOwner()))
    if (w == hints) return true;
  return false;
}

bool TLumessaGameScreenMirel::HandleEvent(const Ref<IWidget>& sender, int code,
                                          const TVariant& parameter) {
  // Holds a reference to this screen while it may close itself.
  Ref<IGameScreenSlave> keep(this);
  if (code == kEventMedalAnswer) {
    Ref<IParamCollection> answer = ParamsOf(parameter);
    if (control_)
      control_->MedalAnswer(answer && answer->GetValue("take_medal").ToString() == "yes");
    return true;
  }
  const std::string name = sender ? sender->GetName() : std::string();
  // Clicks on the hint's own buttons are excluded here and go on to the hint mechanism below.
  if (code == kEventClick && (name == "button_close" || name == "button_play") &&
      !IsInHints(sender)) {
    // A rank-up is not left without its medal.
    if (control_ && control_->IsUpgradePending()) return true;
    if (Owner())
      Owner()->CloseScreen(Ref<IGameScreenSlave>(this), MakeParams({{"Button", TVariant(name)}}));
    return true;
  }
  return TLumessaGameScreenHints::HandleEvent(sender, code, parameter);
}

// Asks itself for the skill hint with no sender; the base HandleEvent handles kEventShowHint.
void TLumessaGameScreenMirel::OnChildClosed(std::string_view name,
                                            const Ref<IParamCollection>& result) {
  TLumessaGameScreenHints::OnChildClosed(name, result);
  if (name != "GS_NewMirelLevel") return;
  HandleEvent(nullptr, kEventShowHint,
              TVariant(Ref<IInterface>(MakeParams({{"hint", "hint_mirel_skill"}}))));
}

// ---------------------------------------------------------------------------------------------
// The new rank

void TLumessaGameScreenNewMirelLevel::BeforeShow(const Ref<IParamCollection>& params) {
  TGameScreen::BeforeShow(params);
  // Without parameters the rank widget gets empty text.
  if (Ref<IWidget> rank = FindWidget("mirel_rank"))
    rank->SetProperty("text", params ? params->GetValue("mirel_rank") : TVariant(""));
}

bool TLumessaGameScreenNewMirelLevel::HandleEvent(const Ref<IWidget>& sender, int code,
                                                  const TVariant& parameter) {
  // Any click with a sender closes this screen with that sender's name; everything else goes to
  // the base screen.
  if (code != kEventClick || !sender || !Owner())
    return TGameScreen::HandleEvent(sender, code, parameter);
  Owner()->CloseScreen(Ref<IGameScreenSlave>(this),
                       MakeParams({{"Button", TVariant(sender->GetName())}}));
  return true;
}

}  // namespace lumessa
