// The process-wide state, in one place. The program keeps a few tables for the whole process:
//   core         the class registry, the program's random generator, the log switch
//   archives     the data-file state (application folder, archive extension, current reader)
//   persistence  the options store, the languages, the storage cache
// Everything else belongs to an object (the engine and what it owns) and is passed down. The
// working directory is not among them: nothing in the program changes it, and relative data
// paths resolve against the application folder.
#pragma once

namespace lumessa {

// Every table above back to how a fresh process has it, so that no test depends on the one
// before it. The class registry is kept: it holds what the Register...Classes functions put
// there, the same for every test, and registering twice is an error.
void ResetProcessState();

}  // namespace lumessa
