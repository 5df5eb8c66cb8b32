/*
 * Registers every class group the program creates by type name, with one registration call per
 * module. This must run before objects such as the engine can be made from their names.
 */
#include "app/register_classes.h"

#include "engine/engine.h"
#include "math/function.h"
#include "persistence/persist_object.h"
#include "resources/resource_catalogue.h"
#include "resources/sound.h"
#include "salon/salon_classes.h"
#include "shell/shell_classes.h"
#include "widgets/widget_classes.h"

namespace lumessa {

void RegisterAllClasses() {
  RegisterEngineClasses();
  RegisterPersistenceClasses();
  RegisterResourceClasses();
  RegisterSoundClasses();
  RegisterMathClasses();
  RegisterWidgetClasses();
  RegisterShellClasses();
  RegisterSalonClasses();
}

}  // namespace lumessa
