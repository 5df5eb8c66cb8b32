// lumessa-synth: synthesises the game's sound effects (a <sound> recipe into a 16-bit WAV) and
// music (a <music> recipe into a seamlessly looping Ogg Vorbis file).
#include <cstdio>
#include <string>
#include <string_view>

#include "audio_writer.h"
#include "music.h"
#include "recipe.h"
#include "synth.h"

using namespace lumessa::datatool;

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::puts(
        "Usage: lumessa-synth RECIPE OUT\n"
        "  a <sound> recipe makes a WAV file, a <music> recipe an Ogg Vorbis loop (or a WAV\n"
        "  when OUT ends in .wav)");
    return 0;
  }
  if (argc != 3) {
    std::fputs("lumessa-synth: needs RECIPE and OUT (see --help)\n", stderr);
    return 2;
  }
  try {
    TSourceFile source(argv[1]);
    pugi::xml_document probe = ParseXml(source);
    if (std::string_view(probe.document_element().name()) == "music") {
      TRecipe recipe(source, "music");
      TAudio audio = RenderMusic(recipe);
      // A WAV on request, to listen to or measure the loop without the encoder.
      if (std::string_view(argv[2]).ends_with(".wav"))
        WriteWav(argv[2], audio);
      else
        WriteOgg(argv[2], audio, recipe.Number(recipe.Root(), "quality", -0.1, 1, 0.3));
    } else {
      TRecipe recipe(source, "sound");
      WriteWav(argv[2], RenderSound(recipe));
    }
  } catch (const TSourceError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
