#include "salon/salon_classes.h"

#include "salon/client.h"
#include "salon/level_board.h"
#include "salon/level_def.h"
#include "salon/level_dialogs.h"
#include "salon/map_screen.h"
#include "salon/mini_games.h"
#include "salon/salon_definitions.h"
#include "salon/salon_screens.h"
#include "salon/station.h"
#include "salon/tool_stations.h"
#include "salon/worker.h"
#include "shell/main_screen.h"

namespace lumessa {

void RegisterSalonClasses() {
  RegisterObjectClass<TLumessaLevelDef>(kDefaultLevelDefType);
  RegisterObjectClass<TGameBoardControlGame>("GameBoardControlGame");
  RegisterObjectClass<TLumessaControlMiniGame2>("ControlMiniGame2");
  RegisterObjectClass<TLumessaControlMiniGame2_2>("ControlMiniGame2_2");
  RegisterObjectClass<TLumessaControlMiniGame2_2_2>("ControlMiniGame2_2_2");
  RegisterObjectClass<TLumessaControlMiniGameVolume>("ControlMiniGameVolume");
  RegisterObjectClass<TLumessaButtonControl>("LumessaButtonControl");
  RegisterObjectClass<TLumessaInfoControl>("lumessa_info_control");
  RegisterObjectClass<TLumessaMouseCursor>("Lumessa_mouse_cursor_widget");
  RegisterObjectClass<TLumessaGameScreenGame>("LumessaGameScreenGame");
  RegisterObjectClass<TLumessaGameScreenMiniMenu>("LumessaGameScreenMiniMenu");
  RegisterObjectClass<TLumessaGameScreenLevelInfo>("LumessaGameScreenLevelInfo");
  RegisterObjectClass<TLumessaGameScreenUserCustoms>("LumessaGameScreenUserCustoms");
  RegisterObjectClass<TLumessaGameScreenLevelFailed>("LumessaGameScreenLevelFailed");
  RegisterObjectClass<TLumessaGameScreenReplayLevel>("LumessaGameScreenReplayLevel");
  RegisterObjectClass<TLumessaGameScreenReplayUpdate>("LumessaGameScreenReplayUpdate");
  RegisterObjectClass<TClient>("lumessa_client");
  RegisterObjectClass<TStation>("lumessa_station");
  RegisterObjectClass<TWorker>("lumessa_worker");
  RegisterObjectClass<TToolStation>("lumessa_tool_station");
  RegisterObjectClass<TToolStationBottles>("lumessa_tool_station_bottles");
  RegisterGameScreenExtension<TSalonDefinitions>(kMainScreenKind);
  RegisterMapClasses();
}

}  // namespace lumessa
