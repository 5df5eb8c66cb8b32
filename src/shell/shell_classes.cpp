/*
 * Puts the shell's object classes into the class registry under the kind names that game and
 * screen definitions use, so that objects of those kinds can be created from their names.
 */
#include "shell/shell_classes.h"

#include "shell/custom_settings.h"
#include "shell/game.h"
#include "shell/high_scores_screen.h"
#include "shell/main_screen.h"
#include "shell/record_grid.h"
#include "shell/standard_screens.h"

namespace lumessa {

void RegisterShellClasses() {
  RegisterObjectClass<TGame>("Game");
  RegisterObjectClass<TGameScreen>("GameScreen");
  RegisterObjectClass<TGameScreenQueryDialog>("GameScreenQueryDialog");
  RegisterObjectClass<TParamSettingsCommand>("param_command");
  RegisterObjectClass<TLoadResourcesSettingsCommand>("load_resource_command");
  RegisterObjectClass<TAddWidgetSettingsCommand>("add_widget_command");
  RegisterObjectClass<TWidgetChangePropertyValueSettingsCommand>(
      "widget_change_property_value_command");
  RegisterObjectClass<THighScoresGridControl>("HighScoresGridControl");
  RegisterObjectClass<TLumessaGameScreenHighScores>("LumessaGameScreenHighScores");
  // This also registers the profile screens, so none of them is registered here again.
  RegisterStandardScreenClasses();
  RegisterObjectClass<TLumessaGameScreenMain>(kMainScreenKind);
}

}  // namespace lumessa
