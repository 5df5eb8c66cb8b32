// The game executable: reads the command line, registers every class, and runs the engine.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/register_classes.h"
#include "archives/atomic_file.h"
#include "core/log.h"
#include "core/text.h"
#include "engine/engine.h"
#include "engine/screenshot.h"

namespace {

namespace fs = std::filesystem;

int Fail(const std::string& reason) {
  std::fprintf(stderr, "lumessa: %s\n", reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumessa;
  // "-install" and "-uninstall" (any letter case, first argument only) end at once.
  if (argc > 1) {
    std::string first = AsciiLower(argv[1]);
    if (first == "-install" || first == "-uninstall") return 0;
  }

  // Past a file-size limit a write then fails with EFBIG: the save is logged and the old file
  // stays, instead of the kernel ending the game at its first save.
  std::signal(SIGXFSZ, SIG_IGN);

  TCommandLine cmd;
  std::string error;
  if (!ParseCommandLine(argc, argv, cmd, error)) return Fail(error);
  if (cmd.help) {
    std::fputs(kCommandLineHelp, stdout);
    return 0;
  }
  if (cmd.log) SetLogEnabled(true);
  if (cmd.options.applicationFolder.empty())
    cmd.options.applicationFolder = DefaultApplicationFolder();
  if (cmd.options.applicationFolder.empty())
    return Fail("no game data found; give it with --app-dir DIR");

  // Asked to terminate, the game saves and exits with 0 (the engine ends its run).
  CatchTerminationSignals();
  try {
    RegisterAllClasses();
    Ref<TEngine> engine = Query<TEngine>(CreateObjectByType("Engine"));
    if (!engine) return Fail("the engine is not registered");
    Ref<IApplication> app = engine;
    const std::string recordFile = cmd.options.recordFile;
    engine->Configure(std::move(cmd.options));
    if (!app->Init(kGameDefinitionFile)) {
      app->Done();
      return Fail(engine->StartupError());
    }
    RemoveStaleTemporaries(engine->GetUserDataFolder());
    app->Run();
    if (!engine->StartupError().empty()) {  // the display could not be set up
      app->Done();
      return Fail(engine->StartupError());
    }
    // A script relies on its screenshots: one that is not written fails the run.
    std::string failed = engine->FailedScreenshot();
    if (!cmd.screenshot.empty() && !WriteScreenshot(*engine->ScreenSurface(), cmd.screenshot) &&
        failed.empty())
      failed = cmd.screenshot;
    app->Done();
    if (!failed.empty()) return Fail("cannot write the screenshot " + failed);
    if (engine->RecordFailed()) return Fail("cannot write the record " + recordFile);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}
