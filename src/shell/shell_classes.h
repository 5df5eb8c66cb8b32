// The kind names of the game shell in the class registry.
#pragma once

namespace lumessa {

// Registers "Game", "GameScreen", "GameScreenQueryDialog", the settings commands,
// "HighScoresGridControl", "LumessaGameScreenHighScores" and the standard screens (the controls
// are the widgets' own, RegisterWidgetClasses). Called once at start-up;
// registering twice is an error.
void RegisterShellClasses();

}  // namespace lumessa
