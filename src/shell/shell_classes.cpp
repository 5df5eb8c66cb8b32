#include "shell/shell_classes.h"

#include "shell/controls.h"
#include "shell/game.h"
#include "shell/input_controls.h"

namespace lumessa {

void RegisterShellClasses() {
  RegisterObjectClass<TGame>("Game");
  RegisterObjectClass<TGameScreen>("GameScreen");
  RegisterObjectClass<TGameScreenQueryDialog>("GameScreenQueryDialog");
  RegisterControlClasses();
  RegisterInputControlClasses();
}

}  // namespace lumessa
