#include "salon/salon_classes.h"

#include "salon/level_def.h"

namespace lumessa {

void RegisterSalonClasses() {
  RegisterObjectClass<TLumessaLevelDef>(kDefaultLevelDefType);
}

}  // namespace lumessa
