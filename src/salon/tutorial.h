// The guided first day and the story screens.
//
//   IGameBoardControlTutorial        what stations and the tutorial mini-game tell the tutorial:
//                                    the player did the expected thing (NextStep), or undid it
//   TGameBoardControlTutorial        "GameBoardControlTutorial": the level's board seating two
//                                    clients one after the other, with the clock standing still;
//                                    each step shows the next picture of "../states"
//   TLumessaGameScreenTutorial       "LumessaGameScreenTutorial" ("GS_Tutorial"): plays level 0
//                                    on its board "gameboard", then "GS_TutorialComplete"
//   TLumessaGameScreenHistoryEvent   "LumessaGameScreenHistoryEvent" ("GS_HistoryEvent"): of the
//                                    children of "events", only the one named "history_event"
//   TLumessaGameScreenHistory        "LumessaGameScreenHistory" ("GS_History"): a query dialog
//                                    revealing its widgets through "scenario_make_visible_widgets"
//   TLumessaGameScreenFinalHistory   "LumessaGameScreenFinalHistory" ("GS_FinalHistory"): the
//                                    story's end, as its data draws it
#pragma once

#include <string>

#include "salon/level_board.h"
#include "shell/game_screen.h"

namespace lumessa {

class IGameBoardControlTutorial : public virtual IStationOwner {
 public:
  // One step back (the player let the client go nowhere): the clock gets its second back.
  virtual void PreviousStep() = 0;
  // One step on; while the salon is open a second of the day goes with it.
  virtual void NextStep() = 0;
};

class TGameBoardControlTutorial : public TGameBoardControlGame,
                                  public virtual IGameBoardControlTutorial {
 public:
  // The step starts before the first (-1), nobody is seated yet, and nobody loses patience.
  void StartLevel(int level, bool replay) override;

  void PreviousStep() override { SetStep(step_ - 1, 1000); }
  void NextStep() override { SetStep(step_ + 1, -1000); }

  int GetStep() const { return step_; }
  int GetSeated() const { return seated_; }
  uint64_t StateHash() const override;

 protected:
  // The tutorial shows no hints of its own choosing.
  void DecideHints() override {}
  // The first client is seated instead of the opening scenario.
  void OpenSalon() override;
  // Nobody walks in by herself and the clock only moves with the steps.
  void OpenSalonStep(int) override {}
  bool PickUp(const Ref<IStation>& station) override;
  // A drop where she is welcome is a step on; at the cash desk the first client brings in the
  // second and closes the salon. Anywhere else it is a step back.
  void Drop(const Ref<IStation>& target) override;

 private:
  // The client manager's next client in the first waiting place with room; false without one.
  bool SeatClient();
  // The step moves by one; `clock` is added to the time left while the salon is open.
  void SetStep(int step, int clock);
  // Writes the step to the picture sequence "../states".
  void ShowStep();
  Ref<IStation> CashStation() const;

  int step_ = -1;
  int seated_ = 0;
};

class TLumessaGameScreenTutorial : public TGameScreen {
 public:
  void SetOwner(IGameScreenOwner* owner) override;
  void Done() override;
  // The board is cleared for the next time.
  void Hide() override;
  // 32771 and 32774 (the day is over either way) mark the tutorial as seen and open
  // "GS_TutorialComplete"; 32775 opens "GS_TutorialBasics".
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) override;

  const Ref<TGameBoardControlTutorial>& Board() const { return board_; }

 protected:
  // Level 0, not a replay; without a board the screen closes at once.
  void AfterShow(const Ref<IParamCollection>& params) override;

 private:
  void CloseSelf();

  Ref<TGameBoardControlTutorial> board_;
};

class TLumessaGameScreenHistoryEvent : public TGameScreen {
 public:
  // A click closes it with {"Button" = the sender's name}.
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;

 protected:
  void BeforeShow(const Ref<IParamCollection>& params) override;
};

class TLumessaGameScreenHistory : public TGameScreenQueryDialog {
 protected:
  // Starts (or starts over) the window's "scenario_make_visible_widgets".
  void BeforeShow(const Ref<IParamCollection>& params) override;
};

class TLumessaGameScreenFinalHistory : public TGameScreen {
 public:
  // A click closes it with {"Button" = the sender's name}.
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
};

}  // namespace lumessa
