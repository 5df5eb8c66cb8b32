// "LumessaGameScreenMain": the main menu. Each time it shows, and each time a screen over it
// closes, it greets the current player in "welcome_message", or asks for a name first
// ("GS_NewUser" with "Necessary") when there is no player yet; the name given becomes the
// current profile. After a visit to the map it shows the unlocked-games badge ("new_games") and
// the high-score screen with the player's new result.
//
// The salon definitions the main screen also loads and publishes as game parts belong to the
// salon subsystem: it adds them as an extension of this screen kind
// (RegisterGameScreenExtension in game_screen.h), not as a class of its own under the same kind
// name.
#pragma once

#include <string_view>

#include "shell/game_screen.h"

namespace lumessa {

inline constexpr std::string_view kMainScreenKind = "LumessaGameScreenMain";

class TLumessaGameScreenMain : public TGameScreen {
 public:
  void OnChildClosed(std::string_view name, const Ref<IParamCollection>& result) override;

 protected:
  void BeforeShow(const Ref<IParamCollection>& params) override;
  // Asks for a player's name once the menu has appeared, when there is no player.
  void AfterShow(const Ref<IParamCollection>& params) override;

 private:
  // Greets the current player; false when there is none.
  bool Welcome();
  // Shows "new_games" when the player has games she has not seen; the first time also opens
  // "GS_HintMiniGames".
  void CheckNewGames();
};

}  // namespace lumessa
