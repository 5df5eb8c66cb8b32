// The service mini-games the level opens beside its board when a service is played as a game.
//
//   TLumessaControlMiniGame2        "ControlMiniGame2": a grid with one hidden heart per row;
//                                   three found (or "button_ok") end it, result -1 .. 2
//   TLumessaControlMiniGame2_2      "ControlMiniGame2_2": hearts appear only where chosen, and
//                                   a chosen cell's hint goes
//   TLumessaControlMiniGame2_2_2    "ControlMiniGame2_2_2": a heart shows while the mouse rests
//                                   on its cell
//   TLumessaControlMiniGame2Tutorial "ControlMiniGame2Tutorial": the first row's heart is in
//                                   its first cell and that row is played alone until it is
//                                   found; the tutorial hears of the first and the last heart
//   TLumessaControlMiniGameVolume   "ControlMiniGameVolume": a hand sweeps round a dial; where
//                                   the player stops it gives -1, 0 or 1
//   TLumessaButtonControl           "LumessaButtonControl": a button with "sound_buttonclick"
//
// Both games find the board as the screen's "gameboard", tell it the result, and then raise
// kEventMiniGameEnded to their screen: the game's notice that a mini-game is over.
#pragma once

#include <string>
#include <vector>

#include "salon/level_board.h"
#include "widgets/button.h"
#include "widgets/effects.h"

namespace lumessa {

inline constexpr int kEventMiniGameEnded = 32770;

class TLumessaButtonControl : public TButtonControl {
 public:
  bool OnMouseDown(TPoint point, uint32_t keys, int button) override;
};

class TLumessaControlMiniGame2 : public TAppearanceEffectWdiget,
                                 public virtual IServiceMiniGame,
                                 public virtual IEventHandler {
 public:
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;

  // IServiceMiniGame
  void StartMiniGame(const Ref<IStation>& station, std::string_view type) override;
  void HideMiniGame() override { SetVisible(false); }

  // IWidgetOwner: the cell buttons report here.
  Ref<IEventHandler> GetEventHandler() const override;
  // IEventHandler: a click on "button_ok" finishes, on a cell chooses it.
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  Ref<IEngine> GetEngine() const override { return TAppearanceEffectWdiget::GetEngine(); }
  Ref<IScreenNavigator> GetScreenOwner() const override;

  // The game ends: the result (-1 .. 2) goes to the board.
  void Finish();
  int GetFoundCount() const { return found_; }
  bool IsMarked(int row, int column) const;
  const Ref<IWidget>& GetGridPanel() const { return panel_; }

  const TPropertyTable& Properties() const override;

 protected:
  void DoAdvanceTime(int dt) override;
  // Hides the hearts, marks one cell per row and shows the hints the heroine's skill gives.
  virtual void SetUp();
  // A cell's button was clicked.
  virtual void Choose(int index);
  // The column hiding the row's heart.
  virtual int HeartColumn(int row);
  // A new heart widget, as the variant shows it.
  virtual bool HeartsStartVisible() const { return true; }
  Ref<IWidget> PanelChild(const std::string& name) const;
  Ref<IWidget> CellButton(int index) const { return PanelChild(std::to_string(index)); }
  // Marked cells whose button is still enabled, less one.
  int CountResult(bool disableAll);
  void End();
  void ResetGrid();

  IStationOwner* board_ = nullptr;
  Ref<IStation> station_;
  int heartsPerRows_ = 0;
  int rows_ = 0;
  int columns_ = 0;
  std::vector<bool> grid_;
  Ref<IWidget> panel_;
  int found_ = 0;
  Ref<IWidget> closing_;
  std::string closingName_;
};

class TLumessaControlMiniGame2_2 : public TLumessaControlMiniGame2 {
 protected:
  bool HeartsStartVisible() const override { return false; }
  void Choose(int index) override;
};

class TLumessaControlMiniGame2_2_2 : public TLumessaControlMiniGame2_2 {
 protected:
  void DoAdvanceTime(int dt) override;

 private:
  int hoveredCell_ = -1;
  TPoint restPoint_{};
  int restTime_ = 0;
};

class TLumessaControlMiniGame2Tutorial : public TLumessaControlMiniGame2_2_2 {
 protected:
  int HeartColumn(int row) override;
  void SetUp() override;
  void Choose(int index) override;

 private:
  // Every cell takes the mouse, or only those of the first row.
  void SetCellsTakeMouse(bool all);
};

class TLumessaControlMiniGameVolume : public TAppearanceEffectWdiget,
                                      public virtual IServiceMiniGame {
 public:
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;

  // IServiceMiniGame
  void StartMiniGame(const Ref<IStation>& station, std::string_view type) override;
  void HideMiniGame() override { SetVisible(false); }

  bool HandleMouse(uint32_t message, TPoint point, uint32_t keys) override;
  // Code 1 stops the hand; other messages go to the screen's handler.
  void HandleMessage(int code, const TVariant& data) override;

  // Stops the hand and reads the result from its angle.
  void Stop();
  int GetResult() const { return result_; }
  int GetMode() const { return mode_; }
  // The result for a hand stopped at `degrees` in that mode.
  static int ResultFor(int mode, int degrees);

 protected:
  void DoAdvanceTime(int dt) override;

 private:
  void End();

  IStationOwner* board_ = nullptr;
  Ref<IStation> station_;
  int mode_ = 0;
  int result_ = 0;
  bool stopped_ = true;
  std::string pending_;
};

}  // namespace lumessa
