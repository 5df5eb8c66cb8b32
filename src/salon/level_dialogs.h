// The small screens around a level: what the level asks for, the choice of day, a failed level,
// a replayed level's summary and the income update after a replay.
//
//   TLumessaGameScreenLevelInfo     "LumessaGameScreenLevelInfo" ("GS_LevelInfo"): the level's
//                                   title, goal and expert money, the services in demand today
//                                   and the level's pictures
//   TLumessaGameScreenUserCustoms   "LumessaGameScreenUserCustoms" ("GS_UserCustoms"): two
//                                   days to choose from, each with its changed prices
//   TLumessaGameScreenLevelFailed   "LumessaGameScreenLevelFailed" ("GS_LevelFailed")
//   TLumessaGameScreenReplayLevel   "LumessaGameScreenReplayLevel" ("GS_Replay"): what the
//                                   player has made of a level so far
//   TLumessaGameScreenReplayUpdate  "LumessaGameScreenReplayUpdate" ("GS_ReplayUpdate"): the old
//                                   and new income of a replayed level, revealed one by one
//
// Each closes with {"Button" = the clicked widget's name} unless it says otherwise.
#pragma once

#include <string>

#include "shell/game_screen.h"

namespace lumessa {

class TLumessaGameScreenLevelInfo : public TGameScreen {
 public:
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;

 protected:
  void BeforeShow(const Ref<IParamCollection>& params) override;

 private:
  // The icons of the services in demand today (factor above 1), centred in the window.
  void PlaceServiceIcons(const std::string& preferences);
  // The window's own width, else the screen's.
  int WindowWidth() const;
  void PlaceImages(const std::string& images);
};

class TLumessaGameScreenUserCustoms : public TGameScreen {
 public:
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  const std::string& GetChoice() const { return choice_; }

 protected:
  void BeforeShow(const Ref<IParamCollection>& params) override;

 private:
  // Fills "customs/<index>" with the old and new prices of one day.
  void ShowDay(int index, const std::string& dayCosts);

  std::string choice_;
};

class TLumessaGameScreenLevelFailed : public TGameScreen {
 public:
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  bool IsReplay() const { return replay_; }
  bool IsFirstLevel() const { return firstLevel_; }

 protected:
  void BeforeShow(const Ref<IParamCollection>& params) override;

 private:
  bool replay_ = false;
  bool firstLevel_ = false;
};

class TLumessaGameScreenReplayLevel : public TGameScreen {
 public:
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;

 protected:
  void BeforeShow(const Ref<IParamCollection>& params) override;

 private:
  int level_ = -1;
};

class TLumessaGameScreenReplayUpdate : public TGameScreenQueryDialog {
 public:
  // "delay" (500 ms): the pause before each figure appears.
  const TPropertyTable& Properties() const override;

 protected:
  // The figures as money texts (not as the query dialog's plain texts), then revealed by the
  // window's "scenario_make_visible_widgets".
  void BeforeShow(const Ref<IParamCollection>& params) override;

 private:
  int delay_ = 500;
};

}  // namespace lumessa
