// lumessa-data: the data build's source steps. Checks XML sources and writes them compact,
// enciphered with the game's definition-file key where the game expects that; renders SVG art
// to PNG through rsvg-convert; makes the people's frame strips from their recipe; checks a built
// data set for references that lead nowhere.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "data_check.h"
#include "people.h"
#include "png_compare.h"
#include "recipe.h"
#include "svg_render.h"
#include "xml_source.h"

using namespace lumessa::datatool;

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  lumessa-data xml [--encipher] IN OUT    check an XML source and write it compact;\n"
    "                                          \"@DATA_KEY@\" becomes the definition-file key,\n"
    "                                          --encipher enciphers the result with the\n"
    "                                          program's key for OUT's file name (that key,\n"
    "                                          or a player file's own: highscores.dat)\n"
    "  lumessa-data lang IN OUT                check a language file and copy it\n"
    "  lumessa-data svg [--rsvg=PATH] IN OUT.png  render SVG art at its own pixel size\n"
    "  lumessa-data people [--rsvg=PATH] RECIPE OUTDIR  render every sheet of a people\n"
    "                                          recipe to OUTDIR/NAME.png\n"
    "  lumessa-data check [--prune=LIST] APPDIR  check that every file the game definition\n"
    "                                          leads to exists and every resource name is\n"
    "                                          declared; first remove the files of APPDIR that\n"
    "                                          the list (one path a line) does not hold\n"
    "  lumessa-data compare A.png B.png        the same picture pixel for pixel? (status 1 if "
    "not)\n";

// Returns 2 so that a misused command line can be told apart from a failed step, which returns 1,
// and from success, which returns 0.
int Usage(const char* message) {
  std::fprintf(stderr, "lumessa-data: %s\n%s", message, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out argv[0], so args[0] is the command and the rest are its options and operands.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command given");
  std::string_view command = args[0];
  // Help is only recognised in the command's place; "--help" after a command is rejected as an
  // unknown option by the loop below.
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  bool encipher = false;
  std::string rsvg = "rsvg-convert";
  std::string prune;
  std::vector<std::string> files;
  // Options and operands can be mixed in any order after the command, and a repeated option keeps
  // its last value. Anything that does not start with "--" is an operand. For example, "svg a.svg
  // --rsvg=/opt/r b.png" gives rsvg "/opt/r" and files {a.svg, b.png}; 7 and 8 are the lengths of
  // "--rsvg=" and "--prune=".
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--encipher")
      encipher = true;
    else if (args[i].starts_with("--rsvg="))
      rsvg = std::string(args[i].substr(7));
    else if (args[i].starts_with("--prune="))
      prune = std::string(args[i].substr(8));
    else if (args[i].starts_with("--"))
      return Usage("unknown option");
    else
      files.emplace_back(args[i]);
  }
  try {
    // Each command needs its exact operand count, and only xml accepts --encipher. --rsvg and
    // --prune are accepted with any command and ignored where unused; a mismatch falls through to
    // the usage error.
    if (command == "xml" && files.size() == 2) {
      WriteXmlSource(files[0], files[1], encipher);
    } else if (command == "lang" && files.size() == 2 && !encipher) {
      WriteLanguageFile(files[0], files[1]);
    } else if (command == "svg" && files.size() == 2 && !encipher) {
      RenderSvg(files[0], files[1], rsvg);
    } else if (command == "people" && files.size() == 2 && !encipher) {
      BuildPeople(files[0], files[1], rsvg);
    } else if (command == "check" && files.size() == 1 && !encipher) {
      // Pruning comes before the check, so the check sees the data set as it stands after the
      // removal.
      if (!prune.empty())
        for (const std::string& removed : PruneDataSet(files[0], prune))
          std::printf("data: removed %s (not made by the build any more)\n", removed.c_str());
      TCheckReport report = CheckDataSet(files[0]);
      // Warnings are printed but never change the exit status; only a non-empty error list returns
      // 1.
      for (const std::string& w : report.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
      for (const std::string& e : report.errors) std::fprintf(stderr, "error: %s\n", e.c_str());
      if (!report.errors.empty()) {
        std::fprintf(stderr, "lumessa-data: the data set in %s has %zu error(s)\n",
                     files[0].c_str(), report.errors.size());
        return 1;
      }
    } else if (command == "compare" && files.size() == 2 && !encipher) {
      TPngDifference d = ComparePngs(files[0], files[1]);
      // A size mismatch is reported on its own, without a pixel count. Otherwise any differing
      // pixel gives status 1 along with the box enclosing all the differences.
      if (!d.sameSize) {
        std::fprintf(stderr, "%s and %s differ in size\n", files[0].c_str(), files[1].c_str());
        return 1;
      }
      if (d.pixels > 0) {
        std::fprintf(stderr, "%s and %s differ in %ld pixels, within (%d, %d)-(%d, %d)\n",
                     files[0].c_str(), files[1].c_str(), d.pixels, d.left, d.top, d.right,
                     d.bottom);
        return 1;
      }
    } else {
      return Usage("wrong command or arguments");
    }
  } catch (const TSourceError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
