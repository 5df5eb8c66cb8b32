// Sound files for the game's mixer: 16-bit PCM WAV for effects, Ogg Vorbis for music.
#pragma once

#include <string>

#include "synth.h"

namespace lumessa::datatool {

// Both throw TSourceError naming the file when it cannot be written.
void WriteWav(const std::string& path, const TAudio& audio);
// quality: the Vorbis VBR quality, -0.1 .. 1.
void WriteOgg(const std::string& path, const TAudio& audio, double quality);

}  // namespace lumessa::datatool
