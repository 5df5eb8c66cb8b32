// The game shell through the executable: options stored by the Alt shortcuts, and closing the
// window while loading and afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e_harness.h"
#include "persistence/global_options.h"
#include "support/image_fixtures.h"
#include "support/test_files.h"

namespace lumessa::e2e {
namespace {

namespace fs = std::filesystem;

// The main screen's rect colour "$FF306050" without its alpha byte, since CentreColour masks alpha
// off before comparing.
constexpr uint32_t kMainColor = 0x00306050;
// The same for the Quit screen's "$FFA02070"; a screenshot in this colour shows the close-query
// screen on top.
constexpr uint32_t kQueryColor = 0x00A02070;

// A main screen and a close-query screen, each one colour; "late" is loaded with frame pumping
// after start-up and holds enough pictures to take several frames.
TAppFolder MakeShellFixture() {
  TAppFolder app(test::MakeTestFolder() / "app");
  // Full screen is off here, so the first Alt+Enter must turn it on and store "yes". The Quit
  // screen named by closequerygs is the screen that the second close brings up.
  app.WriteDefinition(R"(<game type="Game" maings="Main" closequerygs="Quit">
  <params>
    <param name="ScreenWidth" value="32"/>
    <param name="ScreenHeight" value="24"/>
    <param name="ShowRects" value="no"/>
    <param name="FullScreenMode" value="no"/>
  </params>
  <resourcefiles>
    <resourcefile name="late" filename="data\late.xml" loadmode="asynch"/>
  </resourcefiles>
  <gamescreens>
    <gamescreen type="GameScreen" name="Main"><window><widgets>
      <widget type="rect_widget" name="back" visible="yes" width="32" height="24" color="$FF306050"/>
    </widgets></window></gamescreen>
    <gamescreen type="GameScreenQueryDialog" name="Quit"><window><widgets>
      <widget type="rect_widget" name="back" visible="yes" width="32" height="24" color="$FFA02070"/>
    </widgets></window></gamescreen>
  </gamescreens>
</game>)");
  // Eight image resources that all point at the same dot.png, so that loading "late" takes several
  // frames while frames are pumped.
  std::string list = "<resources><content>";
  for (int i = 0; i < 8; ++i)
    list += "<resource name=\"p" + std::to_string(i) +
            "\" type=\"ImageResource\" file=\"data\\art\\dot.png\" format=\"png\"/>";
  list += "</content></resources>";
  app.WriteEnciphered("data/late.xml", list);
  // The resource paths data\art\dot.png are served from this archive at data/art.qvd; the picture
  // is a 1 x 1 RGBA PNG with 8 bits per channel.
  app.Write("data/art.qvd",
            test::MakeZip({{"dot.png", test::EncodePng(1, 1, 6, 8, {1, 2, 3, 255})}}));
  return app;
}

// Returns the RGB of a screenshot's middle pixel; for a 32 x 24 picture that is index 12 * 32 + 16
// = 400. If the file does not decode, the test gets a non-fatal failure and 0, so the colour
// comparison that follows fails too.
uint32_t CentreColour(const fs::path& png) {
  std::string error;
  std::optional<TImage> image = ReadImage(png, error);
  if (!image) {
    ADD_FAILURE() << png << ": " << error;
    return 0;
  }
  return image
             ->pixels[size_t(image->height / 2) * size_t(image->width) + size_t(image->width / 2)] &
         0xFFFFFF;
}

// Writes the script to input.txt, replacing any earlier one, and builds a headless command line
// whose user folder lies under the app root. The run ends after `frames` frames.
std::vector<std::string> Args(const TAppFolder& app, const std::string& script, int frames) {
  std::ofstream(app.Root() / "input.txt") << script;
  return {"--headless",
          "--app-dir",
          app.Root().string(),
          "--user-dir",
          (app.Root() / "user").string(),
          "--input",
          (app.Root() / "input.txt").string(),
          "--frames",
          std::to_string(frames)};
}

TEST(ShellE2E, AltEnterIsStoredAsAPersistedOption) {
  TAppFolder app = MakeShellFixture();
  // At frame 20 Alt+Enter arrives as character 13 with Alt held; 25 frames gives the game time to
  // store the option before the run ends.
  TRunResult run = RunGame(Args(app, "20 altchar 13\n", 25));
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(fs::exists(app.Root() / "user/options.dat"));
  // Points this process's options store at the game's user folder, so GetGlobalOption reads what
  // the run wrote to options.dat.
  GlobalOptions().SetUserDataFolder((app.Root() / "user").string());
  EXPECT_EQ(GetGlobalOption("FullScreenMode"), "yes");

  // The next start reads it back: Alt+Enter again switches full screen off.
  run = RunGame(Args(app, "5 altchar 13\n", 8));
  ASSERT_EQ(run.status, 0) << run.err;
  GlobalOptions().SetUserDataFolder((app.Root() / "user").string());
  EXPECT_EQ(GetGlobalOption("FullScreenMode"), "no");
}

TEST(ShellE2E, ClosingIsRefusedWhileLoadingAndThenAsksFirst) {
  TAppFolder app = MakeShellFixture();
  const fs::path afterLoading = app.Root() / "after-loading.png";
  const fs::path asking = app.Root() / "asking.png";
  const fs::path late = app.Root() / "late.png";
  // Three closes at frames 2, 30 and 40, with at most 200 frames, so only an accepted close can
  // stop the run before frame 100.
  std::vector<std::string> args = Args(app,
                                       "2 close\n"    // while the pictures load: refused
                                       "30 close\n"   // asks through the close-query screen
                                       "40 close\n",  // asked already: the game ends
                                       200);
  // Screenshots at frame 20 (loading done, main screen), 35 (query open) and 100, which must never
  // be taken if the close at 40 ends the game.
  for (auto [frame, file] : {std::pair{20, afterLoading}, {35, asking}, {100, late}})
    args.insert(args.end(), {"--screenshot-at", std::to_string(frame) + ":" + file.string()});
  TRunResult run = RunGame(args);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(fs::exists(afterLoading)) << "the close during loading ended the game";
  EXPECT_EQ(CentreColour(afterLoading), kMainColor);
  ASSERT_TRUE(fs::exists(asking));
  EXPECT_EQ(CentreColour(asking), kQueryColor);
  // late.png is missing only if the run stopped between frames 35 and 100, which is when the third
  // close came.
  EXPECT_FALSE(fs::exists(late)) << "the close with the query open did not end the game";
}

}  // namespace
}  // namespace lumessa::e2e
