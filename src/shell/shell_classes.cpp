#include "shell/shell_classes.h"

#include "shell/controls.h"
#include "shell/game.h"
#include "shell/high_scores_screen.h"
#include "shell/record_grid.h"

namespace lumessa {

void RegisterShellClasses() {
  RegisterObjectClass<TGame>("Game");
  RegisterObjectClass<TGameScreen>("GameScreen");
  RegisterObjectClass<TGameScreenQueryDialog>("GameScreenQueryDialog");
  RegisterControlClasses();
  RegisterObjectClass<THighScoresGridControl>("HighScoresGridControl");
  RegisterObjectClass<TLumessaGameScreenHighScores>("LumessaGameScreenHighScores");
}

}  // namespace lumessa
