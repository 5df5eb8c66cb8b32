// lumessa-font: renders a bitmap font face for the game from a recipe (an XML <face> element
// naming a TrueType file, a size, colours and effects) into an atlas PNG and its glyph table,
// the "resource" element that a font resource takes as its template.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "font_atlas.h"
#include "png_writer.h"
#include "recipe.h"

using namespace lumessa;
using namespace lumessa::datatool;

namespace {

// Printed to stdout for --help or -h, and after "wrong arguments" to stderr.
constexpr const char* kUsage =
    "Usage: lumessa-font --font-dir=DIR --image-path=DATAPATH RECIPE OUT.png OUT_GLYPHS.xml\n"
    "  RECIPE     <face font=\"DejaVuSans-Bold.ttf\" size=\"20\" fill=\"#FFFFFF\"\n"
    "                   [fill_bottom=\"#...\"] [oblique=\"0.2\"] [outline=\"2\" "
    "outline_color=\"#...\"]\n"
    "                   [shadow_x=\"1\" shadow_y=\"2\" shadow_blur=\"2\" shadow_color=\"#...\"]\n"
    "                   [tracking=\"1\"] [chars=\"ascii latin1 typographic symbols\"]/>\n"
    "  DATAPATH   the atlas as the game names it (data\\fonts\\body.png)\n";

// Each number is checked against the range given in its call, with the last argument as the
// default when the attribute is absent. The font must already exist as a regular file under
// fontDir. The code points come from the "chars" sets, which default to ascii, latin1 and
// typographic. The required set is always ASCII, even when "chars" names only "symbols", so a face
// without an ASCII glyph still fails.
TFaceStyle ReadRecipe(const TRecipe& recipe, const std::string& fontDir) {
  pugi::xml_node face = recipe.Root();
  TFaceStyle s;
  std::string font = recipe.Text(face, "font");
  s.fontFile = (std::filesystem::path(fontDir) / font).string();
  if (!std::filesystem::is_regular_file(s.fontFile))
    recipe.Fail(face, "the font \"" + font + "\" is not in " + fontDir);
  s.size = recipe.Number(face, "size", 4, 200);
  s.oblique = recipe.Number(face, "oblique", -1, 1, 0);
  s.fillTop = recipe.Color(face, "fill");
  // Without fill_bottom, the gradient has the same colour at both ends, which gives a flat fill.
  s.fillBottom = face.attribute("fill_bottom") ? recipe.Color(face, "fill_bottom") : s.fillTop;
  s.outline = recipe.Number(face, "outline", 0, 20, 0);
  s.outlineColor = recipe.Color(face, "outline_color", "#000000");
  s.shadowX = recipe.Number(face, "shadow_x", -20, 20, 0);
  s.shadowY = recipe.Number(face, "shadow_y", -20, 20, 0);
  s.shadowBlur = recipe.Number(face, "shadow_blur", 0, 20, 0);
  s.shadowColor = recipe.Color(face, "shadow_color", "#00000000");
  s.tracking = int(recipe.Number(face, "tracking", -20, 20, 0));
  std::string sets = recipe.Text(face, "chars", "ascii latin1 typographic");
  for (const std::string& name : SplitWords(sets))
    if (!AddCharacterSet(name, s.codePoints))
      recipe.Fail(face, "unknown character set \"" + name + "\"");
  AddCharacterSet("ascii", s.requiredCodePoints);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fontDir, imagePath;
  std::vector<std::string> files;
  // Options take their value after "=". Any other "--" argument stops the scan, so later arguments
  // are not read and the count check below usually fails.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.starts_with("--font-dir="))
      fontDir = a.substr(11);
    else if (a.starts_with("--image-path="))
      imagePath = a.substr(13);
    else if (a.starts_with("--"))
      break;
    else
      files.emplace_back(a);
  }
  // Exit status is 2 for bad arguments and 1 for a recipe or source error.
  if (files.size() != 3 || fontDir.empty() || imagePath.empty()) {
    std::fprintf(stderr, "lumessa-font: wrong arguments\n%s", kUsage);
    return 2;
  }
  try {
    TSourceFile source(files[0]);
    TRecipe recipe(source, "face");
    TFaceStyle style = ReadRecipe(recipe, fontDir);
    TFontAtlas atlas = RenderFontAtlas(style);
    // A glyph that is missing but not required is simply absent from the table. The first missing
    // required one stops the run before any file is written.
    for (uint32_t code : atlas.missing)
      for (uint32_t required : style.requiredCodePoints)
        if (code == required)
          recipe.Fail(recipe.Root(), "the font has no glyph for U+" + std::to_string(code));

    // The file attribute is the game's data path from --image-path, not the PNG written here. Each
    // cell becomes a symbol whose "scancode" is its code point.
    pugi::xml_document doc;
    pugi::xml_node resource = doc.append_child("resource");
    resource.append_attribute("file") = imagePath.c_str();
    resource.append_attribute("format") = "png";
    pugi::xml_node symbols = resource.append_child("symbols");
    for (const TGlyphCell& c : atlas.cells) {
      pugi::xml_node s = symbols.append_child("symbol");
      s.append_attribute("scancode") = c.code;
      s.append_attribute("left") = c.left;
      s.append_attribute("top") = c.top;
      s.append_attribute("width") = c.width;
      s.append_attribute("height") = c.height;
      s.append_attribute("wleft") = c.wleft;
      s.append_attribute("wright") = c.wright;
    }
    // The table is serialised before either file is written, and the PNG is written before the
    // glyph table.
    std::ostringstream text;
    doc.save(text, " ", pugi::format_indent | pugi::format_no_declaration);
    WritePng(files[1], atlas.width, atlas.height, atlas.rgba);
    WriteOutput(files[2], text.str());
  } catch (const TSourceError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
