// SVG art to PNG: each picture is drawn at the pixel size its SVG declares, so nothing is
// scaled at run time.
#pragma once

#include <string>

namespace lumessa::datatool {

// Checks that the SVG is well-formed and declares its width and height in pixels, renders it
// with rsvg-convert (the program at rsvgPath) and checks the PNG it made; the output is
// replaced only when all of that succeeded. Throws TSourceError naming the SVG otherwise.
void RenderSvg(const std::string& in, const std::string& out, const std::string& rsvgPath);

}  // namespace lumessa::datatool
