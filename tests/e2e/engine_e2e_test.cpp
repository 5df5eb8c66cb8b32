// The executable on a tiny application folder of our own: an enciphered definition naming the
// game, a resource file, a PNG inside a ".qvd" archive; the picture must come out exactly.
#include <gtest/gtest.h>

#include "e2e_harness.h"
#include "support/image_fixtures.h"
#include "support/test_files.h"

namespace lumessa::e2e {
namespace {

// A 16 x 8 picture: a red-to-blue ramp whose right half is half transparent, so both the copy
// and the blend of the image path show in the screenshot.
std::string RampPng() {
  std::vector<uint16_t> rgba;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      rgba.insert(rgba.end(), {uint16_t(255 - x * 16), uint16_t(y * 32), uint16_t(x * 16),
                               uint16_t(x < 8 ? 255 : 128)});
    }
  }
  return test::EncodePng(16, 8, 6, 8, rgba);
}

TAppFolder MakeFixture() {
  TAppFolder app(test::MakeTestFolder() / "app");
  app.WriteDefinition(R"(<game type="Game" maings="Main">
  <params>
    <param name="ScreenWidth" value="64"/>
    <param name="ScreenHeight" value="48"/>
    <param name="ShowRects" value="no"/>
  </params>
  <resourcefiles>
    <resourcefile name="art" filename="data\res.xml" loadmode="synch"/>
  </resourcefiles>
  <gamescreens>
    <gamescreen type="GameScreen" name="Main"><window>
      <widgets>
        <widget type="rect_widget" name="back" visible="yes" width="64" height="48" color="$FF204060"/>
        <widget type="image_widget" name="logo" visible="yes" anchor_left="8" anchor_top="20" z="1"
                width="16" height="8" resourcename="ramp"/>
      </widgets>
    </window></gamescreen>
  </gamescreens>
</game>)");
  app.WriteEnciphered("data/res.xml", R"(<resources><content>
    <resource name="ramp" type="ImageResource" file="data\art\ramp.png" format="png"/>
  </content></resources>)");
  app.Write("data/art.qvd", test::MakeZip({{"ramp.png", RampPng()}}));
  return app;
}

TEST(EngineE2E, RendersTheFixtureExactly) {
  TAppFolder app = MakeFixture();
  std::string shot = (app.Root() / "shot.png").string();
  TRunResult run =
      RunGame({"--headless", "--app-dir", app.Root().string(), "--user-dir",
               (app.Root() / "user").string(), "--frames", "10", "--screenshot", shot});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectMatchesGolden(shot, "engine_fixture");
}

TEST(EngineE2E, WrongKeyFailsWithOneLine) {
  TAppFolder app = MakeFixture();
  app.Write("data/ini/Lumessa.ini", "not enciphered at all");
  TRunResult run = RunGame({"--headless", "--app-dir", app.Root().string(), "--user-dir",
                            (app.Root() / "user").string(), "--frames", "3"});
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
}  // namespace lumessa::e2e
