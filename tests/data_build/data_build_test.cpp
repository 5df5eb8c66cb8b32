// The data build's tools: what they write must be what the game reads (enciphered XML, PNGs
// with alpha, font cells laid out for the text widget, sounds and seamless music loops), and a
// broken source must stop the build with a message that says where.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <tuple>

#include "archives/cipher.h"
#include "archives/program_keys.h"
#include "audio/sample_decoder.h"
#include "audio_writer.h"
#include "core/stream.h"
#include "data_check.h"
#include "engine/engine.h"
#include "font_atlas.h"
#include "music.h"
#include "people.h"
#include "png_compare.h"
#include "png_writer.h"
#include "recipe.h"
#include "resources/image_decode.h"
#include "support/test_files.h"
#include "svg_render.h"
#include "synth.h"
#include "xml_source.h"

namespace lumessa::datatool {
namespace {

namespace fs = std::filesystem;
using test::MakeTestFolder;
using test::ReadFile;
using test::WriteFile;

// The message of the TSourceError that f throws; empty when it throws none.
template <class F>
std::string ErrorOf(F&& f) {
  // Only TSourceError is caught. Any other exception escapes and fails the test, so a case
  // expecting an empty message also proves nothing of another kind was thrown.
  try {
    f();
  } catch (const TSourceError& e) {
    return e.what();
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Recipes and XML sources

TEST(Recipe, ColoursAreReadInTheirThreeFormsAndNothingElse) {
  struct TCase {
    const char* text;
    bool valid;
    double r, g, b, a;
  };
  // The accepted forms are #RGB, #RRGGBB and #RRGGBBAA, with surrounding spaces ignored. Each
  // channel is its byte over 255, so "#80ff0040" gives red 128/255 and alpha 64/255; a missing
  // alpha is 1. A missing hash, a non-hex digit or any other length is refused.
  const TCase cases[] = {
      {"#FFF", true, 1, 1, 1, 1},      {"#80ff0040", true, 128 / 255.0, 1, 0, 64 / 255.0},
      {" #000000 ", true, 0, 0, 0, 1}, {"FFFFFF", false, 0, 0, 0, 0},
      {"#12345", false, 0, 0, 0, 0},   {"#GG0000", false, 0, 0, 0, 0},
      {"#", false, 0, 0, 0, 0},        {"#123456789", false, 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    std::optional<TColor> color = ParseColor(c.text);
    // ASSERT stops at the first case whose validity is wrong, so the fields below are only read
    // from a colour that exists.
    ASSERT_EQ(color.has_value(), c.valid) << c.text;
    if (!color) continue;
    EXPECT_NEAR(color->r, c.r, 1e-9) << c.text;
    EXPECT_NEAR(color->g, c.g, 1e-9) << c.text;
    EXPECT_NEAR(color->b, c.b, 1e-9) << c.text;
    EXPECT_NEAR(color->a, c.a, 1e-9) << c.text;
  }
}

TEST(XmlSource, IsWrittenCompactAndEncipheredWithTheKeyInPlaceOfItsPlaceholder) {
  fs::path dir = MakeTestFolder();
  WriteFile(dir / "in.xml",
            "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<game name=\"x\">\n"
            "  <gamescreen _outstorage=\"file=a.xml\\cryptkey=@DATA_KEY@\"/>\n"
            "  <text>two\nlines</text>\n</game>\n");
  // The declaration, the comment and the whitespace between elements are dropped, but the newline
  // inside the text element is kept.
  const std::string expected =
      std::string("<game name=\"x\"><gamescreen _outstorage=\"file=a.xml\\cryptkey=") +
      kDefinitionFileKey + "\"/><text>two\nlines</text></game>";
  // The cipher key follows the output's name: shipped player files have keys of their own.
  const std::pair<const char*, const char*> cases[] = {
      {"x.ini", kDefinitionFileKey},
      {"highscores.dat", kHighScoresFileKey},
      {"Users.DAT", kProfilesFileKey},
  };
  // Each output gets the same text, with the placeholder always replaced by kDefinitionFileKey.
  // Only the key that enciphers the whole file changes with the name, and "Users.DAT" shows the
  // name is matched without regard to case.
  for (auto [name, key] : cases) {
    WriteXmlSource((dir / "in.xml").string(), (dir / "out" / name).string(), true);
    // Deciphering with the key expected for that name must give back the compact text exactly.
    EXPECT_EQ(DecodeText(ReadFile(dir / "out" / name), key, kTextFormatHex), expected) << name;
  }
}

TEST(XmlSource, ABrokenSourceNamesItsLineAndColumnAndWritesNothing) {
  fs::path dir = MakeTestFolder();
  WriteFile(dir / "in.xml", "<game>\n  <widget name=\"a\">\n  </widgte>\n</game>\n");
  const std::string error =
      ErrorOf([&] { WriteXmlSource((dir / "in.xml").string(), (dir / "out.xml").string(), true); });
  EXPECT_NE(error.find((dir / "in.xml").string() + ":3:"), std::string::npos) << error;
  EXPECT_NE(error.find("not well-formed XML"), std::string::npos) << error;
  // The failed build leaves no output file behind.
  EXPECT_FALSE(fs::exists(dir / "out.xml"));
}

TEST(LanguageFile, RefusesMissingRequiredStringsAndNamesGivenTwice) {
  fs::path dir = MakeTestFolder();
  struct TCase {
    const char* strings;
    const char* expected;  // empty: accepted
  };
  // The cases check three rules. thousand_separator is required, and names clash without regard to
  // case, with the second spelling being the one reported. Every string also needs a name.
  const TCase cases[] = {
      {"<string name=\"thousand_separator\">,</string><string name=\"CreateNewUser\">New</string>",
       ""},
      {"<string name=\"CreateNewUser\">New</string>", "\"thousand_separator\" is missing"},
      {"<string name=\"thousand_separator\">,</string><string name=\"createnewuser\">a</string>"
       "<string name=\"CreateNewUser\">b</string>",
       "\"CreateNewUser\" is defined twice"},
      {"<string>nameless</string>", "a <string> without a name"},
  };
  for (const TCase& c : cases) {
    WriteFile(dir / "in.lng", std::string("<language id=\"en\" name=\"English\"><strings>") +
                                  c.strings + "</strings></language>");
    const std::string error =
        ErrorOf([&] { WriteLanguageFile((dir / "in.lng").string(), (dir / "out.lng").string()); });
    // An empty expectation means the file must be accepted with no message at all.
    if (*c.expected == '\0')
      EXPECT_EQ(error, "") << c.strings;
    else
      EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

// ---------------------------------------------------------------------------------------------
// SVG art

TEST(Svg, RendersAtItsOwnPixelSizeWithAlphaThatTheGameReads) {
  fs::path dir = MakeTestFolder();
  // The width carries a px unit and the height none. Both are accepted as whole pixels and become
  // the picture's size.
  WriteFile(dir / "a.svg",
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40px\" height=\"30\">"
            "<circle cx=\"20\" cy=\"15\" r=\"10\" fill=\"#FF0000\"/></svg>");
  RenderSvg((dir / "a.svg").string(), (dir / "a.png").string(), LUMESSA_RSVG_CONVERT);
  auto stream = TFileStream::Open((dir / "a.png").string(), TFileStream::Mode::Read);
  ASSERT_TRUE(stream);
  std::string error;
  Ref<TSurface> image = DecodePng(*stream, error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->GetWidth(), 40);
  EXPECT_EQ(image->GetHeight(), 30);
  EXPECT_TRUE(image->GetHasAlpha());
  // GetPixel packs alpha in the top byte and red below it, so the circle's centre is opaque pure
  // red.
  EXPECT_EQ(image->GetPixel(20, 15), 0xFFFF0000u);
  EXPECT_EQ(image->GetPixel(1, 1) >> 24, 0u) << "outside the circle is transparent";
}

TEST(Svg, BrokenArtStopsWithAMessageAndLeavesNoPicture) {
  fs::path dir = MakeTestFolder();
  struct TCase {
    const char* svg;
    const char* expected;
  };
  const TCase cases[] = {
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect",
       "not well-formed XML"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" height=\"10\"/>", "needs \"width\""},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10mm\" height=\"10\"/>",
       "in whole pixels"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
       "<rect width=\"5\" height=\"5\" fill=\"url(#missing\"/></svg>",
       ""},  // rsvg draws what it can; not an error of ours
      {"<picture width=\"10\" height=\"10\"/>", "must be <svg>"},
  };
  for (const TCase& c : cases) {
    // The picture is removed first so one left by an earlier case cannot satisfy or spoil this
    // case's check.
    fs::remove(dir / "a.png");
    WriteFile(dir / "a.svg", c.svg);
    const std::string error = ErrorOf([&] {
      RenderSvg((dir / "a.svg").string(), (dir / "a.png").string(), LUMESSA_RSVG_CONVERT);
    });
    // A dangling url() is drawn by the renderer without a failure, so that case checks neither
    // message nor picture.
    if (*c.expected == '\0') continue;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.svg << ": " << error;
    EXPECT_FALSE(fs::exists(dir / "a.png")) << c.svg;
  }
}

// ---------------------------------------------------------------------------------------------
// Fonts

class Font : public testing::Test {
 protected:
  // The style is a bold 20-pixel face with top and bottom fill colours, a 2-pixel outline, a
  // blurred half-transparent shadow 2 pixels down and one pixel of tracking. It covers the ASCII
  // and Latin-1 sets plus one code point the face lacks.
  static TFaceStyle Style() {
    TFaceStyle s;
    s.fontFile = std::string(LUMESSA_DEJAVU_DIR) + "/DejaVuSans-Bold.ttf";
    s.size = 20;
    s.fillTop = *ParseColor("#FFFFFF");
    s.fillBottom = *ParseColor("#FFD0E0");
    s.outline = 2;
    s.outlineColor = *ParseColor("#6E1543");
    s.shadowY = 2;
    s.shadowBlur = 1;
    s.shadowColor = *ParseColor("#00000080");
    s.tracking = 1;
    AddCharacterSet("ascii", s.codePoints);
    AddCharacterSet("latin1", s.codePoints);
    s.codePoints.push_back(0xE000);  // private use: DejaVu has no glyph there
    return s;
  }
};

TEST_F(Font, CellsAreOneLineHighDisjointAndHoldAllTheInk) {
  const TFontAtlas atlas = RenderFontAtlas(Style());
  // U+E000 has no glyph, so it gets no cell and is listed in missing instead, leaving 95 + 96
  // cells.
  ASSERT_EQ(atlas.cells.size(), 95u + 96u);
  EXPECT_EQ(atlas.missing, std::vector<uint32_t>{0xE000});
  // The owner map has one entry per atlas pixel, holding the index of the cell that covers it, or
  // -1.
  std::vector<int> owner(size_t(atlas.width) * size_t(atlas.height), -1);
  for (size_t i = 0; i < atlas.cells.size(); ++i) {
    const TGlyphCell& c = atlas.cells[i];
    EXPECT_EQ(c.height, atlas.cells[0].height) << "U+" << c.code;
    ASSERT_GE(c.left, 0);
    ASSERT_GE(c.top, 0);
    ASSERT_LE(c.left + c.width, atlas.width);
    ASSERT_LE(c.top + c.height, atlas.height);
    for (int y = c.top; y < c.top + c.height; ++y)
      for (int x = c.left; x < c.left + c.width; ++x) {
        int& o = owner[size_t(y) * size_t(atlas.width) + size_t(x)];
        // A pixel already owned means two cells share it. o is only used as an index on failure,
        // when it is not -1.
        ASSERT_EQ(o, -1) << "cells of U+" << c.code << " and U+" << atlas.cells[size_t(o)].code
                         << " overlap";
        o = int(i);
      }
  }
  // The alpha of pixel p is byte p * 4 + 3 of the RGBA buffer, and any ink there must fall inside
  // some cell.
  for (size_t p = 0; p < owner.size(); ++p)
    if (atlas.rgba[p * 4 + 3] != 0) {
      ASSERT_NE(owner[p], -1) << "ink outside every cell";
    }
}

TEST_F(Font, TheTypographicAdvanceIsTheCellLessItsOverhangs) {
  // In running text the widget advances by width + wleft + wright: the font's own advance plus
  // the tracking, whatever the outline and the shadow add to the cell.
  TFaceStyle plain = Style();
  // The bare face drops the outline, the shadow (by making its colour transparent) and the
  // tracking.
  plain.outline = 0;
  plain.shadowColor.a = 0;
  plain.tracking = 0;
  const TFontAtlas bare = RenderFontAtlas(plain);
  const TFontAtlas dressed = RenderFontAtlas(Style());
  ASSERT_EQ(bare.cells.size(), dressed.cells.size());
  int wider = 0;
  for (size_t i = 0; i < bare.cells.size(); ++i) {
    const TGlyphCell& b = bare.cells[i];
    const TGlyphCell& d = dressed.cells[i];
    // Only the one pixel of tracking changes the advance. wleft and wright shrink by whatever the
    // outline and shadow add to the width.
    EXPECT_EQ(d.width + d.wleft + d.wright, b.width + b.wleft + b.wright + 1) << "U+" << d.code;
    if (d.width > b.width) ++wider;
  }
  // More than 150 of the 191 cells must grow wider under the outline.
  EXPECT_GT(wider, 150) << "the outline widens the cells";
}

TEST_F(Font, OnASingleLineACellIsTheAdvanceOrItsInkWhicheverIsWider) {
  // A single line advances by the cell's width: a cell wider than the face's advance must owe
  // every column to its ink, or outlined letters drift apart.
  const TFontAtlas dressed = RenderFontAtlas(Style());
  // Returns the strongest alpha anywhere down one column of a cell.
  auto columnAlpha = [&](const TGlyphCell& c, int column) {
    int alpha = 0;
    for (int y = c.top; y < c.top + c.height; ++y)
      alpha = std::max<int>(
          alpha,
          dressed.rgba[(size_t(y) * size_t(dressed.width) + size_t(c.left + column)) * 4 + 3]);
    return alpha;
  };
  int widerThanAdvance = 0;
  for (const TGlyphCell& c : dressed.cells) {
    const int advance = c.width + c.wleft + c.wright;
    // The cell is at least the advance, so wleft + wright is never positive.
    ASSERT_GE(c.width, advance) << "U+" << c.code;
    if (c.width == advance) continue;
    ++widerThanAdvance;
    // A cell wider than its advance must have ink of alpha 60 or more in both edge columns, so no
    // edge column is empty padding.
    EXPECT_GE(columnAlpha(c, 0), 60) << "U+" << c.code << ": an empty first column";
    EXPECT_GE(columnAlpha(c, c.width - 1), 60) << "U+" << c.code << ": an empty last column";
  }
  EXPECT_GT(widerThanAdvance, 100) << "the outline widens most letters";

  // A plain face keeps its own spacing.
  TFaceStyle plain = Style();
  plain.outline = 0;
  plain.shadowColor.a = 0;
  const TFontAtlas bare = RenderFontAtlas(plain);
  const auto exact = std::count_if(bare.cells.begin(), bare.cells.end(),
                                   [](const TGlyphCell& c) { return c.wleft + c.wright == 0; });
  // More than nine tenths of the cells must have no overhang at all: 191 * 9 / 10 is 171, so at
  // least 172.
  EXPECT_GT(exact, int64_t(bare.cells.size()) * 9 / 10);
}

TEST_F(Font, AFaceThatCannotBeReadIsAnError) {
  TFaceStyle s = Style();
  // The path points into a fresh folder where nothing was written.
  s.fontFile = MakeTestFolder() / "missing.ttf";
  EXPECT_NE(ErrorOf([&] { RenderFontAtlas(s); }).find("not a font"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Sounds and music

// A recipe file written into the test folder and read back as the tools read it.
struct TRecipeFile {
  // The comma operator writes the file before its path becomes the source. source is declared
  // before recipe, so it is built first, and the recipe is read from the element named by root.
  TRecipeFile(const fs::path& dir, const std::string& xml, const char* root)
      : source((WriteFile(dir / "recipe.xml", xml), (dir / "recipe.xml").string())),
        recipe(source, root) {}
  TSourceFile source;
  TRecipe recipe;
};

TEST(Synth, ASoundHasItsLengthAndPeakAndTheGameDecodesIt) {
  fs::path dir = MakeTestFolder();
  TRecipeFile r(dir,
                "<sound length=\"0.1\" gain=\"0.5\"><voice wave=\"sine\" freq=\"880\" "
                "decay=\"0.03\" level=\"0.9\"/><voice wave=\"noise\" decay=\"0.01\" "
                "highpass=\"2000\" level=\"0.2\"/></sound>",
                "sound");
  TAudio audio = RenderSound(r.recipe);
  // 0.1 s of sound comes to 4410 frames.
  ASSERT_EQ(audio.Frames(), 4410u);
  float peak = 0;
  for (float s : audio.samples) peak = std::max(peak, std::fabs(s));
  // The loudest sample of the two voices is brought to the gain, 0.5.
  EXPECT_NEAR(peak, 0.5f, 1e-4);
  EXPECT_EQ(audio.samples.back(), 0.0f) << "it ends in silence, without a click";
  // The WAV is read back with the game's decoder, which must find one channel and every frame.
  WriteWav((dir / "a.wav").string(), audio);
  std::string error;
  std::optional<TDecodedSample> decoded = DecodeWav(ReadFile(dir / "a.wav"), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->channels, 1);
  EXPECT_EQ(decoded->Frames(), 4410);
}

TEST(Synth, ALoopRunsOnFromItsEndIntoItsStartAtAnEvenLevel) {
  fs::path dir = MakeTestFolder();
  // A held tone whose cycles fit the loop (the blend must not swell), held noise (it must not
  // dip) and a tone a quarter cycle out at the seam (which must not jump).
  const char* const voices[] = {"wave=\"sine\" freq=\"100\"", "wave=\"noise\" lowpass=\"4000\"",
                                "wave=\"sine\" freq=\"95.5\""};
  for (const char* voice : voices) {
    TRecipeFile r(dir,
                  std::string("<sound length=\"0.5\" gain=\"0.5\" crossfade=\"0.15\"><voice ") +
                      voice + " attack=\"0.05\" sustain=\"1\" level=\"0.8\"/></sound>",
                  "sound");
    const TAudio audio = RenderSound(r.recipe);
    // The loop is exactly half a second: kSynthRate / 2 frames, with nothing added for the
    // crossfade.
    ASSERT_EQ(audio.Frames(), size_t(kSynthRate / 2)) << voice;
    const std::vector<float>& s = audio.samples;
    float largestStep = 0;
    for (size_t i = 1; i < s.size(); ++i)
      largestStep = std::max(largestStep, std::fabs(s[i] - s[i - 1]));
    // The step from the last sample back to the first must be no bigger than any step inside the
    // loop. The 100 Hz tone fits 50 cycles in 0.5 s, while 95.5 Hz fits 47.75, leaving the quarter
    // cycle the blend must hide.
    const float seam = std::fabs(s.front() - s.back());
    EXPECT_LE(seam, largestStep) << voice << ": the seam jumps by " << seam;
    // The level in 20 ms windows all round the loop, the seam in the middle of one of them.
    const size_t window = kSynthRate / 50;
    std::vector<double> levels;
    // Windows start half a window in. With 25 windows in the loop, the last one runs from 24.5 to
    // 25.5 windows and wraps through the seam by the modulo.
    for (size_t from = window / 2; from < s.size(); from += window) {
      double e = 0;
      for (size_t i = from; i < from + window; ++i) e += double(s[i % s.size()]) * s[i % s.size()];
      levels.push_back(std::sqrt(e / double(window)));
    }
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    // The loudest window may be at most 25% above the quietest.
    EXPECT_LT(*high / *low, 1.25) << voice << ": the level swells or dips";
  }

  // A ping just before the end rings on at the start; the middle stays silent.
  TRecipeFile r(dir,
                "<sound length=\"0.5\" crossfade=\"0.1\"><voice wave=\"sine\" freq=\"800\" "
                "start=\"0.45\" decay=\"0.05\"/></sound>",
                "sound");
  const TAudio ping = RenderSound(r.recipe);
  // Sums the squared mono samples over a span given in seconds.
  auto energy = [&](double from, double to) {
    double e = 0;
    for (size_t i = size_t(from * kSynthRate); i < size_t(to * kSynthRate); ++i)
      e += double(ping.samples[i]) * ping.samples[i];
    return e;
  };
  // The first 0.05 s must carry more than a tenth of the energy of the last 0.05 s, where the ping
  // starts.
  EXPECT_GT(energy(0, 0.05), 0.1 * energy(0.45, 0.5)) << "what rings past the end wraps";
  EXPECT_LT(energy(0.15, 0.4), 1e-9);
}

TEST(Synth, RecipeErrorsNameTheElementAndTheAttribute) {
  fs::path dir = MakeTestFolder();
  struct TCase {
    const char* xml;
    const char* root;
    const char* expected;
  };
  const TCase cases[] = {
      {"<sound length=\"0.1\"/>", "sound", "at least one <voice>"},
      {"<sound length=\"0.1\"><voice wave=\"organ\"/></sound>", "sound", "\"wave\" must be"},
      {"<sound length=\"20\"><voice wave=\"sine\"/></sound>", "sound",
       "\"length\" must be a number from 0.005 to 10"},
      {"<sound length=\"1\" crossfade=\"0.8\"><voice wave=\"sine\"/></sound>", "sound",
       "\"crossfade\" must be a number from 0.005 to 0.5"},
      {"<music tempo=\"90\" bars=\"1\"><chords>Fmaj7 Hm</chords></music>", "music",
       "unknown chord \"Hm\""},
      {"<music tempo=\"90\" bars=\"1\"><chords>C</chords><part instrument=\"tuba\" "
       "play=\"chords\"/></music>",
       "music", "unknown instrument \"tuba\""},
      {"<music tempo=\"90\" bars=\"1\"><chords>C</chords><part instrument=\"bell\" "
       "play=\"melody\" notes=\"C5 X9\"/></music>",
       "music", "unknown note \"X9\""},
  };
  for (const TCase& c : cases) {
    const std::string error = ErrorOf([&] {
      // The recipe is read inside the lambda too, so an error found while reading it is caught
      // like one found while rendering.
      TRecipeFile r(dir, c.xml, c.root);
      if (std::string_view(c.root) == "music")
        RenderMusic(r.recipe);
      else
        RenderSound(r.recipe);
    });
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.xml << ": " << error;
    EXPECT_NE(error.find("recipe.xml:1:"), std::string::npos) << error;
  }
}

TEST(Music, ALoopIsExactlyItsBarsLongAndWhatRingsOnWrapsToItsStart) {
  fs::path dir = MakeTestFolder();
  // Two bars at 120 beats a minute: 4 s. The pad chord of the second bar rings past the end of
  // the loop; its release must sound at the loop's start, where nothing else plays.
  TRecipeFile r(dir,
                "<music tempo=\"120\" beats=\"4\" bars=\"2\" gain=\"0.8\"><chords>C F</chords>"
                "<part instrument=\"pad\" play=\"chords\" from_bar=\"2\" humanize=\"0\"/>"
                "</music>",
                "music");
  TAudio audio = RenderMusic(r.recipe);
  ASSERT_EQ(audio.channels, 2);
  // Two bars of four beats at 120 beats a minute are 8 beats, which is 4 s. The pad plays only
  // from bar 2.
  ASSERT_EQ(audio.Frames(), size_t(4 * kSynthRate));
  auto energy = [&](size_t from, size_t to) {
    double e = 0;
    // Samples are interleaved in two channels, so frame indices are doubled.
    for (size_t i = from * 2; i < to * 2; ++i) e += double(audio.samples[i]) * audio.samples[i];
    return e;
  };
  // tenth is 0.1 s in frames, so the silent span below runs from 1.5 s to 2 s, inside the first
  // bar.
  const size_t tenth = kSynthRate / 10;
  EXPECT_GT(energy(0, tenth), 1.0) << "the release of the last chord opens the loop";
  EXPECT_LT(energy(tenth * 15, tenth * 20), 1e-9) << "the middle of the first bar is silent";
  // The file keeps the exact length, or the game's loop would skip or gap.
  WriteOgg((dir / "m.ogg").string(), audio, 0.1);
  std::string error;
  std::optional<TDecodedSample> decoded = DecodeOgg(ReadFile(dir / "m.ogg"), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->channels, 2);
  // The decoded Ogg must hold exactly as many frames as were rendered.
  EXPECT_EQ(decoded->Frames(), int64_t(audio.Frames()));
}

// ---------------------------------------------------------------------------------------------
// The check of a built data set

TEST(DataCheck, FindsMissingFilesAndResourcesThatNoFileDeclares) {
  fs::path app = MakeTestFolder();
  auto write = [&](const char* path, const std::string& xml, bool encipher = true) {
    // Files are enciphered with the definition key unless encipher is false, as for the language
    // file below.
    WriteFile(app / path, encipher ? EncodeText(xml, kDefinitionFileKey, kTextFormatHex) : xml);
  };
  write(
      "data/ini/Lumessa.ini",
      "<game type=\"Game\"><resourcefiles><resourcefile name=\"r\" filename=\"data\\res\\r.xml\"/>"
      "</resourcefiles><gamescreens><gamescreen type=\"GameScreen\" name=\"S\" _outstorage="
      "\"file=data\\screens\\s.xml\\cryptkey=" +
          std::string(kDefinitionFileKey) + "\"/></gamescreens></game>");
  write("data/res/r.xml",
        "<resources><content>"
        "<resource type=\"ImageResource\" name=\"img_here\" file=\"data\\images\\here.png\"/>"
        "<resource type=\"ImageResource\" name=\"img_gone\" file=\"data\\images\\gone.png\"/>"
        "</content></resources>");
  // Only the existence of here.png matters, not its contents.
  WriteFile(app / "data/images/here.png", "png");
  write("data/screens/s.xml",
        "<gamescreen><window><widgets>"
        "<widget type=\"image_widget\" name=\"a\" resourcename=\"img_here\" text=\"%known%\"/>"
        "<widget type=\"image_widget\" name=\"b\" resourcename=\"img_typo\"/>"
        "<widget type=\"text_widget\" name=\"c\" text=\"%unknown%\"/>"
        "<widget type=\"sound_widget\" name=\"d\" resourcename=\"its_own_sound\"/>"
        "</widgets><widgetfactories><widgetfactory name=\"price\"><widgetstring>"
        // the game fills a factory's "text"; other names are still the language file's
        "<widget type=\"text_widget\" name=\"e\" text=\"+%text% %missing%\"/>"
        "</widgetstring></widgetfactory></widgetfactories></window></gamescreen>");
  write("lang/default.lng",
        "<language id=\"en\" name=\"English\"><strings><string name=\"known\">k</string>"
        "</strings></language>",
        false);
  const TCheckReport report = CheckDataSet(app.string());
  // There must be exactly two errors, in this order: the missing gone.png, then the widget's
  // undeclared img_typo. The sound widget's resourcename and the factory's %text% raise nothing.
  ASSERT_EQ(report.errors.size(), 2u) << testing::PrintToString(report.errors);
  EXPECT_NE(report.errors[0].find("data\\images\\gone.png: missing"), std::string::npos);
  EXPECT_NE(report.errors[1].find("\"img_typo\" is declared nowhere"), std::string::npos);
  // %known% is in the language file. %unknown% and %missing% are not, and they count only as
  // warnings.
  ASSERT_EQ(report.warnings.size(), 2u) << testing::PrintToString(report.warnings);
  EXPECT_NE(report.warnings[0].find("%unknown%"), std::string::npos);
  EXPECT_NE(report.warnings[1].find("%missing%"), std::string::npos);
}

}  // namespace
}  // namespace lumessa::datatool

namespace lumessa::datatool {
namespace {

TEST(DataCheck, FollowsTheSalonsReferences) {
  fs::path app = MakeTestFolder();
  // Each file is enciphered with the key passed, so the skills file can use a key of its own.
  auto write = [&](const char* path, const std::string& xml, std::string_view key) {
    WriteFile(app / path, EncodeText(xml, key, kTextFormatHex));
  };
  auto param = [](const char* name, const char* value) {
    return std::string("<param name=\"") + name + "\" value=\"" + value + "\"/>";
  };
  auto level = [&](const char* number, const char* file) {
    return std::string("<level level=\"") + number + "\"><properties>" + param("filename", file) +
           "</properties></level>";
  };
  // Spot names clash without regard to case, so "A" repeats "a". The segments join a with b and c
  // with d, so the spots form two parts, and the segment to x names no spot. The service "cash"
  // finds the station type "Cash", but "table" finds nothing.
  write("data/ini/Lumessa.ini",
        "<game type=\"Game\"><gamescreens><gamescreen type=\"LumessaGameScreenMain\" name=\"M\">"
        "<salons><salon_def name=\"1\"><worker_paths><spots>"
        "<spot name=\"a\"/><spot name=\"b\" posx=\"9\"/><spot name=\"c\"/><spot name=\"d\"/>"
        "<spot name=\"A\"/></spots><segments>"
        "<segment from=\"a\" to=\"b\"/><segment from=\"b\" to=\"x\"/>"
        "<segment from=\"c\" to=\"d\"/></segments></worker_paths>"
        "<widgetfactory name=\"client\"><widgetstring>"
        "<image_widget name=\"%name%\" resourcename=\"%type%_walk\"/>"
        "<image_widget name=\"w\" resourcename=\"img_client_typo\"/>"
        "</widgetstring></widgetfactory></salon_def></salons>"
        "<station_types><station_type name=\"Cash\"/></station_types>"
        "<services><service name=\"cash\"><properties>" +
            param("station_type_name", "cash") +
            "</properties></service><service name=\"massage\"><properties>" +
            param("station_type_name", "table") +
            "</properties></service></services>"
            "<levels>" +
            level("1", "data\\levels\\1.xml") + level("2", "data\\levels\\2.xml") +
            level("3", "data\\levels\\3.xml") + "<level level=\"4\"/></levels>" +
            "</gamescreen></gamescreens></game>",
        kDefinitionFileKey);
  write("data/levels/1.xml", "<level/>", kDefinitionFileKey);  // salon "1" by default
  write("data/levels/2.xml",
        "<level><properties>" + param("SalonName", "9") + "</properties></level>",
        kDefinitionFileKey);
  // This placeholder has no string in the empty language file, so it raises the one warning.
  write("data/ini/skills.dat",
        "<mirel_skill_levels><skilllevel name=\"0\">" + param("mirel_rank", "%rank_nobody%") +
            "</skilllevel></mirel_skill_levels>",
        kSkillsFileKey);
  WriteFile(app / "lang/default.lng", "<language><strings/></language>");

  const TCheckReport report = CheckDataSet(app.string());
  // The entries are listed in the order the errors are reported, and each need only appear within
  // its message. Level 3's file is never written, and level 4 has no properties.
  const std::vector<std::string> expected = {
      "data\\levels\\2.xml: \"SalonName\" names no salon \"9\"",
      "data\\levels\\3.xml: missing (named by data\\ini\\Lumessa.ini (level \"3\"))",
      "data\\ini\\Lumessa.ini (level \"4\"): no \"filename\"",
      "(service \"massage\"): \"station_type_name\" names no station type \"table\"",
      "(salon \"1\"): the spot \"A\" is named twice",
      "(salon \"1\"): the segment from \"b\" to \"x\" names a missing spot \"x\"",
      "(salon \"1\"): the walking graph is not connected (2 of 4 spots cannot be reached",
      "the resource \"img_client_typo\" is declared nowhere",
  };
  ASSERT_EQ(report.errors.size(), expected.size()) << testing::PrintToString(report.errors);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(report.errors[i].find(expected[i]), std::string::npos) << expected[i] << "\n"
                                                                     << report.errors[i];
  // The factory's %name% and %type% raise no warning; only the skills file's placeholder does.
  ASSERT_EQ(report.warnings.size(), 1u) << testing::PrintToString(report.warnings);
  EXPECT_NE(report.warnings[0].find("%rank_nobody%"), std::string::npos);
}

TEST(DataCheck, PruningRemovesWhatTheBuildNoLongerMakesAndKeepsTheRest) {
  std::filesystem::path app = test::MakeTestFolder();
  for (const char* f : {"data/ini/Lumessa.ini", "data/images/old/gone.png", "lang/default.lng",
                        "data/images/ui/kept.png"})
    test::WriteFile(app / f, "x");
  // The list holds absolute paths, one per line, and the blank line is ignored. lang/default.lng
  // lies outside the pruned data folder.
  test::WriteFile(app / "list.txt", (app / "data/ini/Lumessa.ini").string() + "\n" +
                                        (app / "lang/default.lng").string() + "\n\n" +
                                        (app / "data/images/ui/kept.png").string() + "\n");
  const std::vector<std::string> removed =
      PruneDataSet((app / "data").string(), (app / "list.txt").string());
  // Only the unlisted file under the data folder is removed, and its path is returned.
  EXPECT_EQ(removed, std::vector<std::string>{(app / "data/images/old/gone.png").string()});
  EXPECT_FALSE(std::filesystem::exists(app / "data/images/old")) << "emptied folders go too";
  EXPECT_TRUE(std::filesystem::exists(app / "data/images/ui/kept.png"));
  EXPECT_TRUE(std::filesystem::exists(app / "data/ini/Lumessa.ini"));
}

}  // namespace
}  // namespace lumessa::datatool

namespace lumessa::datatool {
namespace {

TEST(PngCompare, CountsTheDifferingPixelsAndBoxesThem) {
  std::filesystem::path dir = test::MakeTestFolder();
  // The image is 4 by 3 RGBA with every byte 200. Byte (y * 4 + x) * 4 + channel belongs to pixel
  // (x, y).
  std::vector<uint8_t> rgba(4 * 3 * 4, 200);
  WritePng((dir / "a.png").string(), 4, 3, rgba);
  rgba[(1 * 4 + 2) * 4 + 3] = 0;  // alpha of (2, 1)
  rgba[(2 * 4 + 3) * 4 + 0] = 1;  // red of (3, 2)
  WritePng((dir / "b.png").string(), 4, 3, rgba);
  // This file has the same bytes, laid out as 3 by 4.
  WritePng((dir / "c.png").string(), 3, 4, rgba);
  TPngDifference same = ComparePngs((dir / "a.png").string(), (dir / "a.png").string());
  EXPECT_TRUE(same.sameSize);
  EXPECT_EQ(same.pixels, 0);
  TPngDifference d = ComparePngs((dir / "a.png").string(), (dir / "b.png").string());
  EXPECT_EQ(d.pixels, 2);
  // The box spans the two changed pixels, (2, 1) and (3, 2), with right and bottom one past them.
  EXPECT_EQ(std::tie(d.left, d.top, d.right, d.bottom), std::make_tuple(2, 1, 4, 3));
  // Pictures of different sizes are reported as such instead of being compared pixel by pixel.
  EXPECT_FALSE(ComparePngs((dir / "a.png").string(), (dir / "c.png").string()).sameSize);
  test::WriteFile(dir / "bad.png", "not a picture");
  EXPECT_NE(ErrorOf([&] {
              ComparePngs((dir / "a.png").string(), (dir / "bad.png").string());
            }).find("not a readable PNG"),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// People

// A small person: a hip with a leg of two bones, a body part coloured by a slot.
constexpr const char* kPeopleLibrary =
    "<people>\n"
    "  <part name=\"block\"><rect x=\"-4\" width=\"8\" height=\"20\" fill=\"{skin}\" "
    "stroke=\"{skin:dark}\"/></part>\n"
    "  <part name=\"foot\"><rect x=\"-4\" y=\"20\" width=\"10\" height=\"4\" "
    "fill=\"#000\"/></part>\n"
    "  <rig name=\"r\">\n"
    "    <bone name=\"hip\" y=\"-44\"/>\n"
    "    <bone name=\"thigh\" parent=\"hip\"/>\n"
    "    <bone name=\"shin\" parent=\"thigh\" y=\"20\"/>\n"
    "  </rig>\n"
    "  <view name=\"v\" rig=\"r\">\n"
    "    <layer bone=\"thigh\" part=\"block\"/>\n"
    "    <layer bone=\"shin\" part=\"{lower}\"/>\n"
    "  </view>\n"
    "  <figure name=\"f\" skin=\"#C08060\" lower=\"block\"/>\n"
    "  <pose name=\"p\"><joint bone=\"thigh\" sy=\"0.5\"/></pose>\n"
    "</people>\n";

TEST(People, AStretchedBoneMovesWhatHangsFromItWithoutStretchingIt) {
  fs::path dir = MakeTestFolder();
  WriteFile(dir / "lib.xml", kPeopleLibrary);
  WriteFile(dir / "a.xml",
            "<people><include file=\"lib.xml\"/>\n"
            "<sheet name=\"s\" figure=\"f\" view=\"v\" pose=\"p\" cell=\"20x50\" origin=\"10,48\"/>"
            "</people>");
  TPeopleRecipe recipe((dir / "a.xml").string());
  // The hip's (10, 4) is the origin (10, 48) moved by the hip's y of -44.
  const std::string svg = recipe.ComposeSheet("s");
  // The thigh is drawn at half height from the hip (10, 4); the shin starts at the thigh's
  // scaled end, 20 * 0.5 below, at full size.
  EXPECT_NE(svg.find("<g transform=\"matrix(1 0 0 0.5 10 4)\"><rect"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<g transform=\"matrix(1 0 0 1 10 14)\"><rect"), std::string::npos) << svg;
  // The slot's colour and its outline shade.
  EXPECT_NE(svg.find("fill=\"#C08060\" stroke=\"#6f4036\""), std::string::npos) << svg;
}

TEST(People, ComposingIsDeterministicAndAStripMovesFrameByFrame) {
  fs::path dir = MakeTestFolder();
  WriteFile(dir / "lib.xml", kPeopleLibrary);
  WriteFile(dir / "a.xml",
            "<people><include file=\"lib.xml\"/>\n"
            "<sheet name=\"walk\" figure=\"f\" view=\"v\" pose=\"p\" frames=\"4\" cell=\"20x50\" "
            "origin=\"10,48\">"
            "<swing bone=\"thigh\" angle=\"30\"/></sheet>"
            "<sheet name=\"back\" figure=\"f\" view=\"v\" pose=\"p\" frames=\"4\" cell=\"20x50\" "
            "mirror=\"yes\"><swing bone=\"thigh\" angle=\"30\"/></sheet>"
            "</people>");
  // Each recipe is read afresh, and the same sheet composes to the same text. The mirrored sheet
  // composes differently.
  const std::string first = TPeopleRecipe((dir / "a.xml").string()).ComposeSheet("walk");
  EXPECT_EQ(first, TPeopleRecipe((dir / "a.xml").string()).ComposeSheet("walk"));
  EXPECT_NE(first, TPeopleRecipe((dir / "a.xml").string()).ComposeSheet("back"));

  // Rendered: four cells side by side, and the swing puts the foot elsewhere in each.
  fs::create_directories(dir / "out");
  const std::vector<std::string> written =
      BuildPeople((dir / "a.xml").string(), (dir / "out").string(), LUMESSA_RSVG_CONVERT);
  // BuildPeople writes one picture for each sheet.
  ASSERT_EQ(written.size(), 2u);
  auto stream = TFileStream::Open((dir / "out" / "walk.png").string(), TFileStream::Mode::Read);
  ASSERT_TRUE(stream);
  std::string error;
  Ref<TSurface> strip = DecodePng(*stream, error);
  ASSERT_TRUE(strip) << error;
  // Four 20 by 50 cells side by side make an 80 by 50 strip.
  ASSERT_EQ(strip->GetWidth(), 80);
  ASSERT_EQ(strip->GetHeight(), 50);
  std::vector<int> lowest(4, -1);  // the lowest inked row of each cell
  for (int f = 0; f < 4; ++f)
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 20; ++x)
        if (strip->GetPixel(f * 20 + x, y) >> 24) lowest[size_t(f)] = y;
  EXPECT_GT(lowest[0], lowest[1]) << "the leg swung up in the second frame";
  EXPECT_EQ(lowest[1], lowest[3]) << "a sine swing is symmetric about its middle";
}

TEST(People, RecipeErrorsNameTheFileTheLineAndWhatIsMissing) {
  fs::path dir = MakeTestFolder();
  WriteFile(dir / "lib.xml", kPeopleLibrary);
  struct TCase {
    const char* body;  // after the include, from line 2 on
    const char* file;  // the file the error is in, and its line
    int line;
    const char* expected;
  };
  const TCase cases[] = {
      {"<figure name=\"g\" lower=\"block\"/>\n"
       "<sheet name=\"s\" figure=\"g\" view=\"v\"/>",
       "lib.xml", 2, "uses the slot {skin}, which the figure \"g\" does not define"},
      {"<figure name=\"g\" skin=\"#fff\" lower=\"knee\"/>\n"
       "<sheet name=\"s\" figure=\"g\" view=\"v\"/>",
       "lib.xml", 11, "the part \"knee\" is not defined"},
      {"<sheet name=\"s\" figure=\"f\" view=\"v\">\n"
       "<swing bone=\"elbow\" angle=\"3\"/></sheet>",
       "a.xml", 3, "the bone \"elbow\" is not in the rig \"r\""},
      {"<sheet name=\"s\" figure=\"f\" view=\"v\" pose=\"run\"/>", "a.xml", 2,
       "the pose \"run\" is not defined"},
      {"<sheet name=\"s\" figure=\"f\" view=\"v\"><swing bone=\"hip\" angel=\"3\"/></sheet>",
       "a.xml", 2, "unknown attribute \"angel\""},
      {"<figure name=\"g\" skin=\"white\" lower=\"block\"/>\n"
       "<sheet name=\"s\" figure=\"g\" view=\"v\"/>",
       "lib.xml", 2, "only a colour slot has a :dark or :light shade"},
      {"\n<for a=\"1 2\" b=\"x\"><sheet name=\"s{a}\" figure=\"f\" view=\"v\"/></for>", "a.xml", 3,
       "the lists differ in length"},
      {"<part name=\"block\"/>", "a.xml", 2, "the part \"block\" is defined twice (first at "},
  };
  for (const TCase& c : cases) {
    WriteFile(dir / "a.xml",
              std::string("<people><include file=\"lib.xml\"/>\n") + c.body + "\n</people>");
    const std::string error = ErrorOf([&] {
      TPeopleRecipe recipe((dir / "a.xml").string());
      // Every sheet is composed, since some faults only show when a sheet is built.
      for (const std::string& name : recipe.SheetNames()) recipe.ComposeSheet(name);
    });
    const std::string where = (dir / c.file).string() + ":" + std::to_string(c.line) + ":";
    // rfind at position 0 checks that the message starts with path:line:.
    EXPECT_EQ(error.rfind(where, 0), 0u) << c.body << "\n" << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.body << "\n" << error;
  }
}

}  // namespace
}  // namespace lumessa::datatool
