/*
 * Decides whether diagnostic lines reach stderr. A process-wide flag, first read from LUMESSA_LOG
 * and changeable afterwards, gates LogV, and Log passes through LogV too.
 */
#include "core/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumessa {

namespace {

int EnvironmentLogState() {
  const char* env = std::getenv("LUMESSA_LOG");
  // Any non-empty value other than "0" enables logging.
  return env && *env && std::strcmp(env, "0") != 0 ? 1 : 0;
}

int& LogState() {
  static int state = EnvironmentLogState();
  return state;
}

}  // namespace

bool LogEnabled() {
  return LogState() != 0;
}

void SetLogEnabled(bool enabled) {
  LogState() = enabled ? 1 : 0;
}

void ResetLogEnabled() {
  LogState() = EnvironmentLogState();
}

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV("", format, args);
  va_end(args);
}

void LogV(const char* context, const char* format, va_list args) {
  if (!LogEnabled()) return;
  char line[1024];
  // A longer line is cut to fit the buffer, and vsnprintf still terminates it.
  std::vsnprintf(line, sizeof line, format, args);
  std::fprintf(stderr, "lumessa: %s%s\n", context, line);
}

}  // namespace lumessa
