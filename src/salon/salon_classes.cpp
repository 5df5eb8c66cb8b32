#include "salon/salon_classes.h"

#include "salon/level_def.h"
#include "salon/salon_definitions.h"
#include "salon/tool_stations.h"
#include "shell/main_screen.h"

namespace lumessa {

void RegisterSalonClasses() {
  RegisterObjectClass<TLumessaLevelDef>(kDefaultLevelDefType);
  RegisterObjectClass<TToolStation>("lumessa_tool_station");
  RegisterObjectClass<TToolStationBottles>("lumessa_tool_station_bottles");
  RegisterGameScreenExtension<TSalonDefinitions>(kMainScreenKind);
}

}  // namespace lumessa
