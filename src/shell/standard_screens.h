// The shell screens every game has besides the profile screens (shell/profile_screens.h):
//
//   TGameScreenOptions         "GameScreenOptions": full screen and hints (check boxes), sound
//                              and music volume (track bars), bound to the engine settings and
//                              game options; a change takes effect at once
//   TGameScreenSplash          "GameScreenSplash": shown while the resources load; shown again
//                              with "LoadComplete" it goes on to the main screen, or waits for
//                              its "wait_button_name" button
//   TGameScreenSplashProgress  "GameScreenSplashProgress": the splash with a loading bar
//                              ("image_loading" with its "progress"), then "image_loaded"
//   TGameScreenSplashLogos     "GameScreenSplashLogos": closes when its sequence control has
//                              stepped past the last logo
//   TGameScreenQuit            "GameScreenQuit": the close query; "button_exit" quits
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/game_screen.h"

namespace lumessa {

inline constexpr std::string_view kHighScoresScreen = "GS_HighScores";

class TGameScreenOptions : public TGameScreen {
 public:
  // Takes the two check boxes and the two track bars.
  void SetOwner(IGameScreenOwner* owner) override;
  void Done() override;
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  // Escape closes the screen.
  bool HandleKey(uint32_t message, uint32_t key, uint32_t keyData) override;

 protected:
  // Each control shows its setting; a setting the engine does not have hides its control.
  void BeforeShow(const Ref<IParamCollection>& params) override;

 private:
  void ShowCheckBox(const Ref<IWidget>& box, const TVariant& value);
  void ShowTrackBar(const Ref<IWidget>& bar, const TVariant& value);
  TVariant EngineParam(std::string_view name) const;

  Ref<IWidget> screenMode_;
  Ref<IWidget> showHints_;
  Ref<IWidget> soundVolume_;
  Ref<IWidget> musicVolume_;
  // Set while BeforeShow fills the controls in: a track bar reports the position it is given,
  // which is no change of the player's (and must not tick).
  bool filling_ = false;
};

class TGameScreenSplash : public TGameScreen {
 public:
  // With "LoadComplete": waits for the wait button when the window has it, else continues.
  void Show(const Ref<IParamCollection>& params) override;
  // Any event of the wait button continues, once everything has loaded.
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;

  const std::string& GetWaitButtonName() const { return waitButtonName_; }
  // Shown with "LoadComplete" and not gone on yet.
  bool IsWaiting() const { return waiting_; }

  // "wait_button_name" (always saved).
  const TPropertyTable& Properties() const override;

 protected:
  // The wait button is there: the player has to press it.
  virtual void OnWaitForButton() {}
  // The game goes to the main screen.
  virtual void Continue();

 private:
  std::string waitButtonName_;
  bool waiting_ = false;
};

class TGameScreenSplashProgress : public TGameScreenSplash {
 public:
  // While loading, every time step moves the bar one update further.
  void AdvanceTime(int dt) override;

  bool IsLoaded() const { return loaded_; }
  int GetUpdateCount() const { return updateCount_; }
  int GetTotalUpdates() const { return totalUpdates_; }

  // "TotalUpdates", at least 1: the bar is count / total.
  const TPropertyTable& Properties() const override;

 protected:
  // The wait button and "image_loaded" replace "image_loading"; the default cursor comes back.
  void OnWaitForButton() override;
  // Then the splash's resource groups go.
  void Continue() override;

 private:
  bool loaded_ = false;
  int updateCount_ = 0;
  int totalUpdates_ = 200;
};

class TGameScreenSplashLogos : public TGameScreen {
 public:
  // The end of the sequence closes the screen.
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
};

class TGameScreenQuit : public TGameScreen {
 public:
  bool HandleEvent(const Ref<IWidget>& sender, int code, const TVariant& parameter) override;
  // Whatever was opened over the query, its closing ends the program.
  void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) override;

 private:
  void Quit();
};

// Registers the standard screens (and the profile screens) under their kind names.
void RegisterStandardScreenClasses();

}  // namespace lumessa
