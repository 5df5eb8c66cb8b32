#include "salon/salon_classes.h"

#include "salon/level_def.h"
#include "salon/salon_definitions.h"
#include "shell/main_screen.h"

namespace lumessa {

void RegisterSalonClasses() {
  RegisterObjectClass<TLumessaLevelDef>(kDefaultLevelDefType);
  RegisterGameScreenExtension<TSalonDefinitions>(kMainScreenKind);
}

}  // namespace lumessa
