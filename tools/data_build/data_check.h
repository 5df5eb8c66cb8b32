// A built data set checked from the game definition down: every file that the definition,
// its resource files and the storage specs ("_outstorage") name must exist and parse, and every
// resource that a widget, sound or music names must be declared in one of the resource files.
// The game itself skips such mistakes quietly (the widget just draws nothing), so the build is
// where they are caught.
#pragma once

#include <string>
#include <vector>

namespace lumessa::datatool {

struct TCheckReport {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

TCheckReport CheckDataSet(const std::string& appDir);

}  // namespace lumessa::datatool
