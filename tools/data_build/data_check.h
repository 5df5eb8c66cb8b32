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

// Removes the files below appDir that the list (a file of absolute paths, one a line) does not
// name, and the folders that become empty; returns what it removed. Throws TSourceError when
// the list cannot be read.
std::vector<std::string> PruneDataSet(const std::string& appDir, const std::string& listFile);

}  // namespace lumessa::datatool
