// The statistics after a level and after its VIP games.
//
//   TLumessaGameScreenStatistics        "LumessaGameScreenStatistics" ("GS_Statistics"): the
//                                       level's money, its clients one by one with their mood,
//                                       the medal and the skill points earned
//   TLumessaStateScenarioStatistics     "LumessaScenarioStatistics": its scenario, created from
//                                       the window's factory "stat_scenario"
//   TLumessaGameScreenStatisticsVIP     "LumessaGameScreenStatisticsVIP" ("GS_StatisticsVIP"):
//                                       the day's money with the VIP money added
//   TLumessaStateScenarioStatisticsVIP  "LumessaScenarioStatisticsVIP": counts the VIP money up
//
// Both screens close with {"widgetname" = the clicked control's name}; the level screen decides
// what follows.
#pragma once

#include <cstdint>
#include <string>

#include "shell/game_screen.h"
#include "widgets/scenario.h"

namespace lumessa {

class IClientCollection;

// The level's result, as the board hands it over.
struct TLevelResult {
  int64_t levelMoney = 0;
  int64_t levelTips = 0;
  int64_t goalMoney = 0;
  int64_t expertMoney = 0;
  int64_t expertSkills = 0;
  int64_t minigameSkills = 0;
  Ref<IClientCollection> clients;

  int64_t Total() const { return levelMoney + levelTips; }
  static TLevelResult From(const Ref<IParamCollection>& params);
};

class TLumessaGameScreenStatistics : public TGameScreen {
 public:
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  // The scenario of the last showing; none when the data has no "stat_scenario".
  const Ref<IWidget>& GetScenario() const { return scenario_; }
  void Done() override;

 protected:
  // Starts "stat_scenario" and hands it the result (message 1); without it the screen closes
  // at once with the parameters.
  void BeforeShow(const Ref<IParamCollection>& params) override;

  Ref<IWidget> scenario_;
};

// States "enter" (the mood counters to 0), "client" (one client every "delay" ms), "expert"
// (the medal, shown for "appearing_medal_time" ms), "exit" (the extra skill points). Nothing
// starts before the result arrives.
class TLumessaStateScenarioStatistics : public TStateScenario {
 public:
  TLumessaStateScenarioStatistics();
  // "delay" (500), "cols" (1), "rowheight" (50), "colwidth" (300), "appearing_medal_time" (500).
  const TPropertyTable& Properties() const override;
  // Message 1: the level's result; sets the money texts and resets the screen's figures.
  void HandleMessage(int code, const TVariant& data) override;
  void ClearReferences() override;

  int GetSkillPoints() const { return skillPoints_; }
  int GetServed() const { return served_; }
  int GetNotServed() const { return notServed_; }
  int GetMoodCount(int mood) const { return moods_[mood]; }

 private:
  void Start(const TLevelResult& result);
  // Every client due by the state time.
  void ShowDueClients();
  void ShowClient(int index);
  void ShowMedal();
  void Finish();
  // The path's widget, from the screen's window.
  Ref<IWidget> Widget(std::string_view path) const { return FindWidget(path); }
  void ShowNumber(std::string_view path, int64_t value) const;

  int delay_ = 500;
  int cols_ = 1;
  int rowHeight_ = 50;
  int colWidth_ = 300;
  int medalTime_ = 500;

  bool started_ = false;
  TLevelResult result_;
  int shown_ = 0;
  int served_ = 0;
  int notServed_ = 0;
  int skillPoints_ = 0;
  int moods_[5] = {};
};

class TLumessaGameScreenStatisticsVIP : public TGameScreen {
 public:
  // "delay" (500 ms): the pause before each figure appears.
  const TPropertyTable& Properties() const override;
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;

 protected:
  // The money texts revealed one after another, and "stat_scenario" counting the VIP money up.
  void BeforeShow(const Ref<IParamCollection>& params) override;

 private:
  int delay_ = 500;
};

// Message 1 with "vip_money" and "level_money": "window:/vip_money" counts from 0 to the VIP
// money, "window:/level_money" from 0 to both together.
class TLumessaStateScenarioStatisticsVIP : public TStateScenario {
 public:
  void HandleMessage(int code, const TVariant& data) override;
};

}  // namespace lumessa
