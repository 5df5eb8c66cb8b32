// The kind names of the salon simulation in the class registry.
#pragma once

namespace lumessa {

// Registers "cn_LumessaLevelDef" (the level files' default type), the level's board
// "GameBoardControlGame", the service mini-games ("ControlMiniGame2", "ControlMiniGame2_2",
// "ControlMiniGame2_2_2", "ControlMiniGameVolume", "LumessaButtonControl"), the level's screens
// and panel ("LumessaGameScreenGame", "LumessaGameScreenMiniMenu", "lumessa_info_control",
// "Lumessa_mouse_cursor_widget"), the widgets
// "lumessa_client",
// "lumessa_station", "lumessa_worker", "lumessa_tool_station" and
// "lumessa_tool_station_bottles", and the main menu's salon
// collections (an extension of its screen kind). The other records are created by class inside
// their collections. Called once at start-up; registering twice is an error.
void RegisterSalonClasses();

}  // namespace lumessa
