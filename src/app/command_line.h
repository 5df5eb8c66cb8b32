// The game's command line.
#pragma once

#include <cstddef>
#include <string>

#include "engine/engine.h"

namespace lumessa {

// Far beyond any real script (a million events is some 20 MB); the read stops there, so a path
// such as /dev/urandom cannot take the memory.
inline constexpr size_t kMaxInputScriptSize = size_t(64) << 20;

struct TCommandLine {
  TEngineOptions options;
  std::string screenshot;  // after the last frame
  bool log = false;
  bool help = false;
};

// Paths are taken relative to the directory the program was started in. The input script is
// read and parsed here, and --user-dir is created when missing. False with a one-line reason.
bool ParseCommandLine(int argc, const char* const* argv, TCommandLine& out, std::string& error);

extern const char* const kCommandLineHelp;

// The data set next to the running program: the build's build/game/, or an install's
// share/lumessa/; empty when neither is there.
std::string DefaultApplicationFolder();

}  // namespace lumessa
