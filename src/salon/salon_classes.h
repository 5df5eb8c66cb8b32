// The kind names of the salon simulation in the class registry.
#pragma once

namespace lumessa {

// Registers "cn_LumessaLevelDef" (the level files' default type). The other records are created
// by class inside their collections. Called once at start-up; registering twice is an error.
void RegisterSalonClasses();

}  // namespace lumessa
