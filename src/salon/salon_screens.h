// The screens that frame a salon level, and the level's information panel.
//
//   TLumessaInfoControl            "lumessa_info_control": money and hearts (counting up), the
//                                  goal and expert marks, the clock, "salon closed"
//   TLumessaMouseCursor            "Lumessa_mouse_cursor_widget": carries a dragged client
//                                  (message 1 with "widget"; message 2 gives it back)
//   TLumessaGameScreenHints        the hint mechanism of the level, shop and heroine screens
//   TLumessaGameScreenGame         "LumessaGameScreenGame": hosts the board "gameboard" and runs
//                                  the sequence around a level (shop, tutorial, story, results)
//   TLumessaGameScreenMiniMenu     "LumessaGameScreenMiniMenu": the pause menu
//
// Screens opened by name: "GS_Shop", "GS_Statistics", "GS_GameVIP", "GS_MiniMenu",
// "GS_QueryMainMenu", "GS_QueryRestart", "GS_Options", "GS_Tutorial", "GS_LevelFailed",
// "GS_LevelInfo", "GS_UserCustoms", "GS_HistoryEvent". One that the data does not declare is
// skipped (the game logs it), and the sequence goes on as if it had closed at once where that
// keeps the level playable (a level from 3 on starts without the shop).
#pragma once

#include <string>
#include <string_view>

#include "salon/level_board.h"
#include "shell/game_screen.h"
#include "widgets/control.h"

namespace lumessa {

class TLumessaInfoControl : public TControlWidget, public virtual ILevelInfoPanel {
 public:
  const TPropertyTable& Properties() const override;

  // ILevelInfoPanel
  void SetMoney(int money, bool animate) override;
  void SetHearts(int hearts, bool animate) override;
  void SetLevelDef(const Ref<ILevelDef>& level) override;
  void SalonClosed() override;

  // The clock's frame for `seconds` left of the level's day.
  void SetTime(int seconds);
  int GetMoney() const { return money_; }

 private:
  void SetCounter(std::string_view child, int value, bool animate);
  Ref<IWidget> Scenario(std::string_view name) const;

  int money_ = 0;
  int goal_ = 0;
  int expert_ = 0;
  int dayLength_ = 0;
};

class TLumessaMouseCursor : public TVisualGroupWidget {
 public:
  void HandleMessage(int code, const TVariant& data) override;
  const Ref<IWidget>& GetCarried() const { return carried_; }
  void Detach() override;

 private:
  Ref<IWidget> carried_;
};

class TLumessaGameScreenHints : public TGameScreen {
 public:
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;

 protected:
  // The screen's board, when it has one.
  virtual Ref<TGameBoardControlGame> Board() const { return nullptr; }

 private:
  bool boardMouseStop_ = true;
};

class TLumessaGameScreenGame : public TLumessaGameScreenHints {
 public:
  void SetOwner(IGameScreenOwner* owner) override;
  void Done() override;
  void Hide() override;
  void OnAppActivate(bool active) override;
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) override;

  int GetLevel() const { return level_; }
  bool IsReplay() const { return replay_; }

 protected:
  Ref<TGameBoardControlGame> Board() const override { return board_; }
  void AfterShow(const Ref<IParamCollection>& params) override;

 private:
  // The level starts now when forced, replaying, or below level 3; else the shop comes first.
  void Start(bool forced);
  void TutorialCheck();
  void StoryCheck();
  void Restart() { Start(replay_); }
  // The level's results as the screen's result.
  void Leave();
  void Quit();
  bool Open(std::string_view name, const Ref<IParamCollection>& params = nullptr);
  Ref<IUserProfile> Profile() const;

  int level_ = 1;
  bool replay_ = false;
  Ref<TGameBoardControlGame> board_;
};

class TLumessaGameScreenMiniMenu : public TGameScreen {
 public:
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  bool HandleKey(uint32_t message, uint32_t key, uint32_t keyData) override;
  bool HandleMouse(uint32_t message, TPoint point, uint32_t keys) override;

 protected:
  // Stacks the visible buttons evenly in "buttons".
  void BeforeShow(const Ref<IParamCollection>& params) override;

 private:
  void CloseWith(const std::string& name);
  std::string chosen_;
};

}  // namespace lumessa
