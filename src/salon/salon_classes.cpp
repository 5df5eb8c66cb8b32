/*
 * Fills the class registry with the salon's kind names, so that data can create its level
 * definitions, boards, mini-games, screens, controls and widgets by name. Each RegisterObjectClass
 * call binds one kind name to one class. The salon definitions are attached to the main screen
 * kind as an extension instead, and the map's classes come from RegisterMapClasses. The header
 * says this runs once at start-up and that registering a name twice is an error, so any new kind
 * name must differ from every name already listed here.
 */
#include "salon/salon_classes.h"

#include "salon/client.h"
#include "salon/level_board.h"
#include "salon/level_def.h"
#include "salon/level_dialogs.h"
#include "salon/map_screen.h"
#include "salon/mini_games.h"
#include "salon/mirel_skills.h"
#include "salon/salon_definitions.h"
#include "salon/salon_screens.h"
#include "salon/shop.h"
#include "salon/station.h"
#include "salon/statistics.h"
#include "salon/tool_stations.h"
#include "salon/tutorial.h"
#include "salon/worker.h"
#include "shell/main_screen.h"

namespace lumessa {

// Data reaches each class only through the exact string given here, so renaming one breaks
// whatever refers to the old name. The mixed casing ("LumessaButtonControl",
// "lumessa_info_control", "Lumessa_mouse_cursor_widget") has to stay as written.
void RegisterSalonClasses() {
  // The level definition goes under the constant the header calls the level files' default type,
  // not under a literal name.
  RegisterObjectClass<TLumessaLevelDef>(kDefaultLevelDefType);
  RegisterObjectClass<TGameBoardControlGame>("GameBoardControlGame");
  RegisterObjectClass<TLumessaControlMiniGame2>("ControlMiniGame2");
  RegisterObjectClass<TLumessaControlMiniGame2_2>("ControlMiniGame2_2");
  RegisterObjectClass<TLumessaControlMiniGame2_2_2>("ControlMiniGame2_2_2");
  RegisterObjectClass<TLumessaControlMiniGame2Tutorial>("ControlMiniGame2Tutorial");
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
  RegisterObjectClass<TGameBoardControlShop>("GameBoardControlShop");
  RegisterObjectClass<TShopItemWidget>("shop_item");
  RegisterObjectClass<TLumessaControlUpgrade>("lumessa_control_upgrade");
  RegisterObjectClass<TLumessaControlBottleShop>("lumessa_control_bottle_shop");
  RegisterObjectClass<TLumessaStateScenarioShopBuyingComplete>("scenario_shop_buying_complete");
  RegisterObjectClass<TLumessaGameScreenShop>("LumessaGameScreenShop");
  // statistics, skill levels and medals
  RegisterObjectClass<TLumessaGameScreenStatistics>("LumessaGameScreenStatistics");
  RegisterObjectClass<TLumessaStateScenarioStatistics>("LumessaScenarioStatistics");
  RegisterObjectClass<TLumessaGameScreenStatisticsVIP>("LumessaGameScreenStatisticsVIP");
  RegisterObjectClass<TLumessaStateScenarioStatisticsVIP>("LumessaScenarioStatisticsVIP");
  RegisterObjectClass<TLumessaGameScreenMirel>("LumessaGameScreenMirel");
  RegisterObjectClass<TLumessaGameScreenNewMirelLevel>("LumessaGameScreenNewMirelLevel");
  RegisterObjectClass<TLumessaMirelControl>("LumessaMirelControl");
  RegisterObjectClass<TMirelMedal>("LumessaMirelMedal");
  RegisterObjectClass<TLumessaMedalControl>("LumessaMedalControl");
  RegisterObjectClass<TGameBoardControlTutorial>("GameBoardControlTutorial");
  RegisterObjectClass<TLumessaGameScreenTutorial>("LumessaGameScreenTutorial");
  RegisterObjectClass<TLumessaGameScreenHistoryEvent>("LumessaGameScreenHistoryEvent");
  RegisterObjectClass<TLumessaGameScreenHistory>("LumessaGameScreenHistory");
  RegisterObjectClass<TLumessaGameScreenFinalHistory>("LumessaGameScreenFinalHistory");
  // The board's moving pieces and the two tool stations, each under its own lower-case kind name.
  RegisterObjectClass<TClient>("lumessa_client");
  RegisterObjectClass<TStation>("lumessa_station");
  RegisterObjectClass<TWorker>("lumessa_worker");
  RegisterObjectClass<TToolStation>("lumessa_tool_station");
  RegisterObjectClass<TToolStationBottles>("lumessa_tool_station_bottles");
  // Not a class of its own. TSalonDefinitions is attached to screens of kMainScreenKind, and that
  // is how the shared definition collections get loaded and published.
  RegisterGameScreenExtension<TSalonDefinitions>(kMainScreenKind);
  // The map's classes are registered by their own function rather than listed here.
  RegisterMapClasses();
}

}  // namespace lumessa
