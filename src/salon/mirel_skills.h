// The heroine's skills: the skill screen with its medals, the new-rank screen and the dialog
// that confirms a medal.
//
//   TLumessaGameScreenMirel          "LumessaGameScreenMirel" ("GS_Mirel"): holds the control
//                                    "mirel_control"; opened with "mirel_need_to_upgrade"
//   TLumessaGameScreenNewMirelLevel  "LumessaGameScreenNewMirelLevel" ("GS_NewMirelLevel"):
//                                    the heroine's new rank
//   TLumessaMirelControl             "LumessaMirelControl": rank, skill points, the medals of
//                                    the six skills, hover hints, taking a medal
//   TMirelMedal                      "LumessaMirelMedal": one medal and its four pictures
//   TLumessaMedalControl             "LumessaMedalControl": "take this medal?" with a big medal
//
// Skills: "charity", "speed" and "charisma" are kept in the profile as "mirel_level_" + skill,
// the station skills "track", "bath" and "yoga" as "mirel_level" + skill.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "salon/salon_screens.h"
#include "widgets/control.h"

namespace lumessa {

class IUserProfile;

inline constexpr std::array<std::string_view, 6> kMirelSkills = {"charity", "speed", "charisma",
                                                                 "track",   "bath",  "yoga"};
// The event the medal dialog sends to its screen with {"take_medal" = "yes" / "no"}.
inline constexpr int kEventMedalAnswer = 32773;

// The profile key of a skill's level.
std::string SkillProfileKey(std::string_view skill);
// The station skills have small medals (and small rings).
bool IsStationSkill(std::string_view skill);

class TMirelMedal : public TVisualGroupWidget {
 public:
  // "medal_state", "skill", "upgrade_level", "medal_level", "short_text", "hint_text",
  // "desc_text".
  const TPropertyTable& Properties() const override;
  void SetOwner(IWidgetOwner* owner) override;

  const std::string& GetMedalState() const { return state_; }
  // Of the children "medal_full", "medal_possible", "medal_empty" and "medal_highlighted" only
  // the one named by the state is visible.
  void SetMedalState(std::string_view state);
  const std::string& GetSkill() const { return skill_; }
  int GetUpgradeLevel() const { return upgradeLevel_; }
  int GetMedalLevel() const { return medalLevel_; }
  const std::string& GetShortText() const { return shortText_; }
  const std::string& GetHintText() const { return hintText_; }
  const std::string& GetDescText() const { return descText_; }

 private:
  std::string state_ = "medal_empty";
  std::string skill_;
  int upgradeLevel_ = 0;
  int medalLevel_ = 0;
  std::string shortText_;
  std::string hintText_;
  std::string descText_;
};

// The confirmation dialog. Its buttons report to it: "button_take" answers "yes",
// "button_cancel" "no"; either removes the big medal, hides the dialog and sends
// kEventMedalAnswer on to the screen.
class TLumessaMedalControl : public TControlWidget, public virtual IEventHandler {
 public:
  // "hint_text": the medal's description, shown in the child "hint_text".
  const TPropertyTable& Properties() const override;
  // Message 3 with {"skill"}: shows itself with a big medal from the factory "medal_big" + skill.
  void HandleMessage(int code, const TVariant& data) override;

  // IEventHandler, for its own buttons.
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  Ref<IEngine> GetEngine() const override { return TControlWidget::GetEngine(); }
  Ref<IScreenNavigator> GetScreenOwner() const override;
  Ref<IEventHandler> GetEventHandler() const override {
    return Ref<IEventHandler>(const_cast<TLumessaMedalControl*>(this));
  }

  // Answers as the buttons do.
  void Answer(bool take);
  const std::string& GetHintText() const { return hintText_; }
  void SetHintText(const std::string& text);

 private:
  std::string hintText_;
};

class TLumessaMirelControl : public TControlWidget {
 public:
  // "hint_width" (200) and "hint_height" (60): where the hover hint sits above a medal.
  const TPropertyTable& Properties() const override;
  // Message 2: the skill screen's parameters ("mirel_need_to_upgrade").
  void HandleMessage(int code, const TVariant& data) override;
  // A left press on a possible medal opens the dialog.
  bool HandleMouse(uint32_t message, TPoint point, uint32_t keys) override;
  void Detach() override;
  void ClearReferences() override;

  // The dialog's answer: with `take` the medal being confirmed is taken.
  void MedalAnswer(bool take);
  // Opens the dialog for a possible medal; false for any other.
  bool OpenDialog(const Ref<TMirelMedal>& medal);

  bool IsUpgradePending() const { return needUpgrade_; }
  bool IsDialogOpen() const { return dialogOpen_; }
  int GetMirelLevel() const { return level_; }
  // The current level's rank text (a macro), empty when the table lacks the level.
  const std::string& GetRank() const { return rank_; }
  // The medals of a skill, in order.
  std::vector<Ref<TMirelMedal>> Medals(std::string_view skill) const;
  // The medal under a point in screen coordinates; none when there is none.
  Ref<TMirelMedal> MedalAt(TPoint screen) const;
  const Ref<TMirelMedal>& GetHovered() const { return hovered_; }

 protected:
  // The control's step, then the hover hint.
  void DoAdvanceTime(int dt) override;

 private:
  Ref<IWidget> Part(std::string_view name) const;
  Ref<IUserProfile> Profile() const;
  // Labels, rank and medals from the profile and the skill table.
  void Rebuild();
  void RebuildSkill(std::string_view skill, int skillLevel);
  void AddRing(const Ref<TMirelMedal>& medal, bool small);
  void ClearRings();
  void UpdateHover();

  int hintWidth_ = 200;
  int hintHeight_ = 60;

  int level_ = 0;
  int64_t skillPoints_ = 0;
  std::string rank_;
  Ref<TMirelMedal> hovered_;
  Ref<TMirelMedal> confirming_;
  Ref<TLumessaMedalControl> dialog_;
  bool needUpgrade_ = false;
  bool dialogOpen_ = false;
};

class TLumessaGameScreenMirel : public TLumessaGameScreenHints {
 public:
  void SetOwner(IGameScreenOwner* owner) override;
  void Done() override;
  // The dialog's answer goes to the control; "button_close" and "button_play" close the screen
  // with {"Button" = name} (not while a medal must still be taken); the hint's own close
  // button is the hint mechanism's.
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  // After the new rank was shown: the hint about skills.
  void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) override;
  const Ref<TLumessaMirelControl>& GetControl() const { return control_; }

 protected:
  // The parameters go to "mirel_control" (message 2).
  void BeforeShow(const Ref<IParamCollection>& params) override;
  // With an upgrade pending, "GS_NewMirelLevel" shows the new rank.
  void AfterShow(const Ref<IParamCollection>& params) override;

 private:
  bool IsInHints(const Ref<IWidget>& widget) const;
  Ref<TLumessaMirelControl> control_;
};

class TLumessaGameScreenNewMirelLevel : public TGameScreen {
 public:
  // A click closes it with {"Button" = name}.
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;

 protected:
  // The widget "mirel_rank" shows the parameter "mirel_rank".
  void BeforeShow(const Ref<IParamCollection>& params) override;
};

}  // namespace lumessa
