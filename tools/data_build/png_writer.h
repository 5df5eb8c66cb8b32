// Writes straight-alpha RGBA pixels as an 8-bit RGBA PNG, the kind the game's image loader
// reads with its alpha channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumessa::datatool {

// rgba holds width * height pixels, 4 bytes each (R, G, B, A), rows from the top. Throws
// TSourceError naming the file when it cannot be written.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace lumessa::datatool
