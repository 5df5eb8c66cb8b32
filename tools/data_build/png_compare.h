// Compares two pictures pixel by pixel, for the start-up test's screenshots.
#pragma once

#include <string>

namespace lumessa::datatool {

struct TPngDifference {
  bool sameSize = true;
  long pixels = 0;                               // pixels whose colour or alpha differ
  int left = 0, top = 0, right = 0, bottom = 0;  // the box around them
};

// Throws TSourceError when either file is not a readable PNG.
TPngDifference ComparePngs(const std::string& a, const std::string& b);

}  // namespace lumessa::datatool
