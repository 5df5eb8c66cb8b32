/*
 * Puts each process-wide table back to its start-up state in one call, leaving the class registry
 * untouched.
 */
#include "persistence/process_state.h"

#include "archives/data_file.h"
#include "core/log.h"
#include "core/random.h"
#include "persistence/global_options.h"
#include "persistence/languages.h"
#include "persistence/xml_storage.h"

namespace lumessa {

void ResetProcessState() {
  ResetLogEnabled();
  // Reseeding with the start-up seed makes every test see the same random sequence.
  SeedProgramRandom(kInitialProgramSeed);
  ResetDataFileState();
  GlobalOptions().SetUserDataFolder("");
  ResetLanguages();
  ClearStorageCache();
}

}  // namespace lumessa
