// Particle systems: emission arithmetic (rate with carry, fixed steps with the clock moved back,
// the initial burst), death and the tree's lingering parents, bounds and the redraw, messages,
// properties, both drawing modes against the surface operations, and bad numbers from data.
#include "widgets/particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "particle_scene.h"
#include "persistence/param_collection.h"
#include "support/log_capture.h"
#include "widget_test_util.h"

namespace lumessa {
namespace {

using test::ScreenFixture;
using test::TLogCapture;

// Outputs dead, x, y, pic, r, g, b, a; inputs age and vx.
constexpr const char* kParticleSpace = R"(
  <paramspace><paramdefs>
    <paramdef name="dead" static="yes"/><paramdef name="x" static="yes"/>
    <paramdef name="y" static="yes"/><paramdef name="pic" static="yes"/>
    <paramdef name="r" static="yes"/><paramdef name="g" static="yes"/>
    <paramdef name="b" static="yes"/><paramdef name="a" static="yes"/>
    <paramdef name="age" col="1" static="yes"/><paramdef name="vx" col="1" static="yes"/>
  </paramdefs></paramspace>)";

// Moves right by 1 px per 100 ms from x = 5 + vx (vx is the index within its emission), dies
// once its age passes "life".
constexpr const char* kMover = R"(
  dead := max(0, age - life)
  x := 5 + vx + age / 100
  y := 6
  a := 255)";

std::string CreateFunction(double count, const std::string& extraDefs = "",
                           const std::string& expression = "vx0 := index") {
  return R"(<function type="function_eval" name="Create"><paramspace><paramdefs>
      <paramdef name="age0" static="yes"/><paramdef name="vx0" static="yes"/>
      <paramdef name="count" col="2" static="yes" value=")" +
         std::to_string(count) + R"("/>
      <paramdef name="index" col="2" static="yes"/>
      <paramdef name="total_index" col="2" static="yes"/>)" +
         extraDefs + "</paramdefs></paramspace><expression>" + expression +
         "</expression></function>";
}

// Builds the "Update" function over the same cell layout as kParticleSpace, plus "life" in column
// 2, which kMover reads as the age a particle may pass. The tree's types pass 0 because their
// expressions never read it.
std::string UpdateFunction(const std::string& expression, int life) {
  return R"(<function type="function_eval" name="Update"><paramspace><paramdefs>
      <paramdef name="dead" static="yes"/><paramdef name="x" static="yes"/>
      <paramdef name="y" static="yes"/><paramdef name="pic" static="yes"/>
      <paramdef name="r" static="yes"/><paramdef name="g" static="yes"/>
      <paramdef name="b" static="yes"/><paramdef name="a" static="yes"/>
      <paramdef name="age" col="1" static="yes"/><paramdef name="vx" col="1" static="yes"/>
      <paramdef name="life" col="2" static="yes" value=")" +
         std::to_string(life) + R"("/>
    </paramdefs></paramspace><expression>)" +
         expression + "</expression></function>";
}

// Tests fill this positionally as {attributes, count, update, life, space}, so every Load call
// below depends on the field order.
struct TFlat {
  // Pasted verbatim into the system's widget tag, for example delta_step or drawmode.
  std::string attributes;
  // Create's rate in particles a second. 0 leaves emission to init_creation_count and to messages.
  double count = 0;
  std::string update = kMover;  // empty: no "Update"
  int life = 1000000;
  // The system's paramspace. Tests swap it to shrink the particles' cells or to grow them.
  std::string space = kParticleSpace;
};

// A system at (10, 20) whose pictures are a red 4x2 and a green 3x3 rectangle.
std::string FlatXml(const TFlat& f) {
  // The Complex main function carries time in column 1 and speed and surface in column 2, the keys
  // the properties test sets. Update is left out when TFlat::update is empty, so nothing rewrites
  // the cells a message sets.
  return R"(<widget type="group_widget" name="root" visible="yes"><widgets>
    <widget type="function_particle_system" name="ps" visible="yes" anchor_left="10"
            anchor_top="20" )" +
         f.attributes + R"(>
      <widgets>
        <widget type="rect_widget" name="p0" visible="yes" width="4" height="2"
                color="$FFFF0000"/>
        <widget type="rect_widget" name="p1" visible="yes" width="3" height="3"
                color="$FF00FF00"/>
      </widgets>)" +
         f.space + R"(
      <function type="function_complex">
        <paramspace><paramdefs>
          <paramdef name="time" col="1" static="yes"/>
          <paramdef name="speed" col="2" static="yes"/>
          <paramdef name="surface" col="2" static="yes"/>
        </paramdefs></paramspace>
        <functions>)" +
         CreateFunction(f.count) + (f.update.empty() ? "" : UpdateFunction(f.update, f.life)) +
         R"(</functions>
      </function>
    </widget></widgets></widget>)";
}

// Sets each pair on a fresh TParamCollection in list order. Values may be numbers, text or
// anything else a TVariant holds, so tests can send names and kinds the system must skip.
Ref<IParamCollection> Params(std::initializer_list<std::pair<const char*, TVariant>> values) {
  Ref<TParamCollection> params = NewObject<TParamCollection>();
  for (const auto& [name, value] : values) params->SetValue(name, value);
  return params;
}

// One opaque pixel copied over black at alpha 255 and transparency 255 (opacity 254).
uint32_t CopiedPixel(uint32_t pixel) {
  // 255 * 255 / 256 is 254 in integer arithmetic, the opacity expected for alpha 255 at
  // transparency 255. The result is therefore the exact pixel a copyrect particle leaves on black.
  Ref<TSurface> s = MakeSurface(1, 1);
  s->DrawSurface(test::FilledSurface(1, 1, pixel).get(), {0, 0, 1, 1}, bmNormal, 255 * 255 / 256,
                 {0, 0, 1, 1});
  return s->GetPixel(0, 0);
}

class Particles : public ScreenFixture {
 protected:
  // Attaches the flat system's XML to the fixture's screen and returns the widget named "ps",
  // which is null if the type did not load.
  Ref<TFunctionParticleSystem> Load(const TFlat& f) {
    Attach(FlatXml(f));
    return Find<TFunctionParticleSystem>("ps");
  }
  // Get takes the column first. Column 0 holds the outputs in kParticleSpace order (row 0 dead, 1
  // x, 2 y, 3 pic, 4 to 7 r, g, b, a). Column 1 holds the inputs (row 0 age, row 1 vx).
  float Cell(const TFunctionParticleSystem& ps, int i, int col, int row) {
    return ps.ParticleCells(i).Get(col, row);
  }
  // Needs an exact match: a rectangle that only overlaps the wanted one, or contains it, does not
  // count.
  bool Invalidated(const TRect& rect) {
    for (const TRect& r : screen->invalidated)
      if (r == rect) return true;
    return false;
  }
};

// ---------------------------------------------------------------------------------------------
// Emission

struct TEmissionCase {
  const char* name;
  const char* attributes;
  double count;
  std::vector<int> counts;     // live particles after each 100 ms frame
  std::vector<int64_t> times;  // the widget's clock after each frame
};

TEST_F(Particles, EmissionFollowsRateCarryFixedStepsAndBurst) {
  // At 2.5 a second each 100 ms frame adds 0.25, so the carry reaches 1 after frame 4 and 2 after
  // frame 8. At 25 a second a 40 ms step makes one particle: 100 ms gives two steps (clock 80, 20
  // ms waiting), then 120 ms gives three (clock 200), then 100 ms gives two (clock 280). At 8 a
  // second a 250 ms step makes two, hence the jumps by 2. At 10 a second with no usable step, each
  // frame makes one.
  const TEmissionCase cases[] = {
      {"2.5 a second: the fraction carries, one every 400 ms",
       "",
       2.5,
       {0, 0, 0, 1, 1, 1, 1, 2},
       {100, 200, 300, 400, 500, 600, 700, 800}},
      {"steps of 40 ms: two or three slices a frame, the rest waits, the clock ends on a step",
       "delta_step=\"40\"",
       25,
       {2, 5, 7},
       {80, 200, 280}},
      {"a step longer than the frame: the clock keeps the frames' advance until one completes",
       "delta_step=\"250\"",
       8,
       {0, 0, 2, 2, 4},
       {100, 200, 450, 550, 800}},
      {"init_creation_count: one burst on the first step, never again",
       "init_creation_count=\"10\"",
       0,
       {10, 10, 10},
       {100, 200, 300}},
      {"a negative step is no fixed step", "delta_step=\"-5\"", 10, {1, 2, 3}, {100, 200, 300}},
  };
  // Each case loads a fresh system and releases the tree at its end, so no particle, carry or
  // clock passes into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ps = Load({c.attributes, c.count});
    ASSERT_TRUE(ps);
    for (size_t i = 0; i < c.counts.size(); ++i) {
      // Frame(100) advances the screen by 100 ms. The currenttime property shows where the
      // widget's own clock stands, which with a fixed step can differ from the frames' total.
      screen->Frame(100);
      EXPECT_EQ(ps->ParticleCount(), c.counts[i]) << "after frame " << i + 1;
      EXPECT_EQ(ps->GetProperty("currenttime").ToInt(), c.times[i]) << "after frame " << i + 1;
    }
    screen->ReleaseTree();
  }
}

TEST_F(Particles, EachEmissionNumbersItsParticles) {
  // No rate and a burst of three, so all three come from one emission and carry index 0, 1 and 2.
  auto ps = Load({"init_creation_count=\"3\""});
  screen->Frame(100);
  ASSERT_EQ(ps->ParticleCount(), 3);
  // After one 100 ms frame each particle has age 100, so kMover gives x = 5 + i + 100 / 100, for
  // example 8 for the third.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(Cell(*ps, i, 1, 1), float(i)) << "vx from Create's index";
    EXPECT_FLOAT_EQ(Cell(*ps, i, 1, 0), 100) << "born, updated with 0, then aged by the frame";
    EXPECT_FLOAT_EQ(Cell(*ps, i, 0, 1), 5 + i + 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Death

TEST_F(Particles, ARaisedDeathFlagRemovesTheParticleAtTheEndOfThatStep) {
  // With life 250, dead is 0 at ages 100 and 200 and becomes 50 at 300. The count is read after
  // each frame, so removal shows in the same frame the flag rises.
  auto ps = Load({"init_creation_count=\"1\"", 0, kMover, 250});
  std::vector<int> counts;
  for (int i = 0; i < 4; ++i) {
    screen->Frame(100);
    counts.push_back(ps->ParticleCount());
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 0, 0})) << "age 300 > 250 in the third frame";
}

TEST_F(Particles, AParticleWithOneOutputCellNeverDiesByItsFlag) {
  // The replaced space has one output cell (dead) and one input (age). Update raises the flag
  // every step, yet the particle survives three frames and the cell still reads 1.
  auto ps = Load({"init_creation_count=\"1\"", 0, "dead := 1", 0,
                  R"(<paramspace><paramdefs><paramdef name="dead" static="yes"/>
                     <paramdef name="age" col="1" static="yes"/></paramdefs></paramspace>)"});
  for (int i = 0; i < 3; ++i) screen->Frame(100);
  ASSERT_EQ(ps->ParticleCount(), 1);
  EXPECT_FLOAT_EQ(Cell(*ps, 0, 0, 0), 1);
}

// ---------------------------------------------------------------------------------------------
// Bounds and redraw

TEST_F(Particles, BoundsAreTheParticlesPicturesAndBothAreasAreRedrawn) {
  auto ps = Load({"init_creation_count=\"1\"", 0, kMover, 250});
  EXPECT_EQ(ps->GetBounds(), (TRect{9, 19, 9, 19})) << "none yet: (-1,-1,-1,-1) at the anchor";
  screen->Frame(100);
  // x = 6, y = 6, the 4x2 picture centred: (4, 5)-(8, 7), moved by the anchor (10, 20).
  const TRect first{14, 25, 18, 27};
  EXPECT_EQ(ps->GetBounds(), first);
  EXPECT_TRUE(Invalidated(first));
  // Empties the screen's list, so the next checks see only what the following frame marked.
  screen->TakeInvalidated();

  screen->Frame(100);
  const TRect second{15, 25, 19, 27};
  EXPECT_EQ(ps->GetBounds(), second);
  EXPECT_TRUE(Invalidated(first)) << "the area the particle left";
  EXPECT_TRUE(Invalidated(second));
  screen->TakeInvalidated();

  // Age 300 passes life 250. The particle goes, and the area it last covered is still marked for
  // redraw.
  screen->Frame(100);  // dies
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_TRUE(Invalidated(second));
  screen->TakeInvalidated();
  screen->Frame(100);
  EXPECT_TRUE(screen->invalidated.empty()) << "nothing left, nothing redrawn";
}

TEST_F(Particles, ChildrenAreHiddenPicturesInOrder) {
  // No rate and no burst: nothing is emitted, and only the pictures taken from the children are
  // examined.
  auto ps = Load({});
  // One picture per child widget in document order: index 0 is the red 4x2 and index 1 the green
  // 3x3, so a pic cell chooses a child by position.
  ASSERT_EQ(ps->Pictures().size(), 2u);
  EXPECT_EQ(ps->Pictures()[0]->GetWidth(), 4);
  EXPECT_EQ(ps->Pictures()[1]->GetHeight(), 3);
  EXPECT_EQ(ps->Pictures()[1]->GetPixel(1, 1), 0xFF00FF00u);
  // The children serve only as pictures, so they are hidden and draw nothing themselves.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(ps->GetChildren()->GetByIndex(i)->GetVisible());
}

TEST_F(Particles, AnAbsurdlyLargePictureIsNotTaken) {
  // Collects what the system logs, so the rejected picture's message can be checked.
  TLogCapture log;
  Attach(R"(<widget type="function_particle_system" name="ps" visible="yes"><widgets>
      <widget type="rect_widget" visible="yes" width="3" height="3" color="$FFFFFFFF"/>
      <widget type="rect_widget" name="huge" visible="yes" width="20000" height="9000"
              color="$FFFFFFFF"/></widgets></widget>)");
  // This system has no name, so it is found by the empty name.
  auto ps = Find<TFunctionParticleSystem>("");
  // The rejected picture keeps its slot as an empty reference, so index 0 still means the first
  // child.
  ASSERT_EQ(ps->Pictures().size(), 2u);
  EXPECT_TRUE(ps->Pictures()[0]);
  EXPECT_FALSE(ps->Pictures()[1]) << "its index draws nothing";
  EXPECT_NE(log.Take().find("'huge' (20000 x 9000)"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Messages and properties

TEST_F(Particles, MessageOneAddsAParticleWithItsCellsByNameAndTwoClears) {
  // No rate and no Update, so the only particle is the message's and its cells stay as sent.
  auto ps = Load({"", 0, ""});
  // Message 1 matches parameter names to cell names. x, y and pic land in rows 1 to 3 of column 0.
  // bogus has no cell and is dropped, and the text given for a leaves that cell at 0.
  ps->HandleMessage(1, Params({{"x", 3}, {"y", 4.5}, {"pic", 1}, {"bogus", 7}, {"a", "text"}}));
  ASSERT_EQ(ps->ParticleCount(), 1);
  EXPECT_FLOAT_EQ(Cell(*ps, 0, 0, 1), 3);
  EXPECT_FLOAT_EQ(Cell(*ps, 0, 0, 2), 4.5);
  EXPECT_FLOAT_EQ(Cell(*ps, 0, 0, 3), 1);
  EXPECT_FLOAT_EQ(Cell(*ps, 0, 0, 7), 0) << "text is not a number";
  // The green 3x3 picture centred on (3, 4) (y 4.5 rounds to 4, halves to even).
  EXPECT_EQ(ps->GetBounds(), (TRect{12, 23, 15, 26}));
  // A short frame flushes the first area's invalidation, which is then discarded. The check after
  // clearing therefore sees only what the clear marked.
  screen->Frame(10);
  screen->TakeInvalidated();

  // Message 2 needs no parameters and removes every particle at once.
  ps->HandleMessage(2, TVariant());
  EXPECT_EQ(ps->ParticleCount(), 0);
  screen->Frame(10);
  EXPECT_TRUE(Invalidated(TRect{12, 23, 15, 26})) << "cleared particles are redrawn away";
}

TEST_F(Particles, PropertiesReachTheWidgetOrTheMainFunction) {
  auto ps = Load({"", 0});
  // The Complex function FlatXml builds. Its column-2 values are what the speed and surface
  // properties reach.
  const Ref<IFunction>& main = ps->MainFunction();
  ASSERT_TRUE(main);
  ps->SetProperty("delta_step", 40);
  EXPECT_EQ(ps->GetProperty("delta_step").ToInt(), 40);
  // Only numbers reach speed. Text, an empty variant and a null variant are each dropped, so 2.5
  // remains.
  ps->SetProperty("speed", 2.5);
  ps->SetProperty("speed", "fast");  // text: ignored
  ps->SetProperty("speed", TVariant());
  ps->SetProperty("speed", TVariant(TVariant::Null));
  EXPECT_FLOAT_EQ(main->GetValueByName("speed"), 2.5);
  // A double beyond float range is clamped to the largest float rather than stored as infinity.
  ps->SetProperty("speed", 1e300);
  EXPECT_FLOAT_EQ(main->GetValueByName("speed"), std::numeric_limits<float>::max());

  // A burst set after loading still fires on the next step, and the count property reports the
  // four particles.
  ps->SetProperty("init_creation_count", 4);
  screen->Frame(100);
  EXPECT_EQ(ps->GetProperty("count").ToInt(), 4);

  Ref<TSurface> surface = test::FilledSurface(2, 2, 0xFF123456);
  // An object property reaches the function's surface parameter as the same pointer.
  ps->SetProperty("surface", TVariant(Ref<IInterface>(surface.get())));
  EXPECT_EQ(main->GetParamSpace()->GetObjectByName("surface").get(),
            static_cast<IInterface*>(surface.get()));
  // "widget" hands over the widget's picture instead.
  ps->SetProperty("widget", TVariant(Ref<IInterface>(ps->GetChild(1).get())));
  Ref<ISurface> picture = Query<ISurface>(main->GetParamSpace()->GetObjectByName("surface"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetWidth(), 3);
  ps->SetProperty("anchor_left", 12);  // the widget's own keys stay the widget's
  EXPECT_EQ(ps->GetAnchorLeft(), 12);
}

// ---------------------------------------------------------------------------------------------
// Drawing

struct TDrawCase {
  const char* name;
  const char* attributes;  // drawmode, blendingmode, transparentlevel
  // Cell values sent by message 1, in kParticleSpace order.
  double x, y, pic, r, g, b, a;
  // What the cells mean after rounding and clamping; drawn: false when nothing may change.
  int wantR, wantG, wantB, wantA;
  bool drawn;
};

TEST_F(Particles, DrawingMatchesTheSurfaceOperations) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Worked example, "copy, opaque": the 4x2 picture lands at 2 + 5 - 2 = 5, 1 + 4 - 1 = 4. In the
  // clamped fill case, r 300 becomes 255, g -4 becomes 0 and b 17.4 becomes 17.
  const TDrawCase cases[] = {
      {"copy, opaque", "drawmode=\"copyrect\"", 5, 4, 0, 0, 0, 0, 255, 0, 0, 0, 255, true},
      {"copy, half transparent widget, screen blend",
       "drawmode=\"copyrect\" blendingmode=\"screen\" transparentlevel=\"128\"", 6, 5, 1, 0, 0, 0,
       200, 0, 0, 0, 200, true},
      {"copy, alpha 300 draws at 255", "drawmode=\"copyrect\"", 5, 4, 0, 0, 0, 0, 300, 0, 0, 0, 255,
       true},
      {"copy, alpha -5 draws nothing", "drawmode=\"copyrect\"", 5, 4, 0, 0, 0, 0, -5, 0, 0, 0, 0,
       false},
      {"fill, blue through the picture's shape", "", 5, 4, 0, 0, 0, 255, 255, 0, 0, 255, 255, true},
      {"fill, colour bytes clamped, added at 100",
       "blendingmode=\"addition\" transparentlevel=\"100\"", 7, 3, 1, 300, -4, 17.4, 128, 255, 0,
       17, 128, true},
      {"a picture index beyond the children", "", 5, 4, 5, 0, 0, 255, 255, 0, 0, 0, 0, false},
      {"a NaN picture index", "", 5, 4, nan, 0, 0, 255, 255, 0, 0, 0, 0, false},
      {"far off the surface", "drawmode=\"copyrect\"", 1e30, -1e30, 0, 0, 0, 0, 255, 0, 0, 0, 0,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Count 0 and no Update, so the single particle comes from the message below and its cells
    // stay as sent.
    auto ps = Load({c.attributes, 0, ""});
    ASSERT_TRUE(ps);
    ps->HandleMessage(1, Params({{"x", c.x},
                                 {"y", c.y},
                                 {"pic", c.pic},
                                 {"r", c.r},
                                 {"g", c.g},
                                 {"b", c.b},
                                 {"a", c.a}}));
    ASSERT_EQ(ps->ParticleCount(), 1);
    const uint32_t background = 0xFF204060;
    // Both surfaces start identical. The system draws into got, and the reference operation draws
    // into want.
    Ref<TSurface> got = test::FilledSurface(16, 12, background);
    Ref<TSurface> want = test::FilledSurface(16, 12, background);
    const int X = 2, Y = 1;
    ps->Draw(got.get(), X, Y);
    if (c.drawn) {
      // Only reached for drawn cases, so NaN and out-of-range picture indices never index Pictures
      // here.
      const int index = int(c.pic);
      const Ref<ISurface>& picture = ps->Pictures()[size_t(index)];
      const int w = picture->GetWidth(), h = picture->GetHeight();
      const TRect dest =
          RectOfSize(X + int(std::lround(c.x)) - w / 2, Y + int(std::lround(c.y)) - h / 2, w, h);
      // The blend follows the attribute text and falls back to normal when neither mode is named.
      const int blend = std::string(c.attributes).find("screen") != std::string::npos ? bmScreen
                        : std::string(c.attributes).find("addition") != std::string::npos
                            ? bmAddition
                            : bmNormal;
      const int transparency = ps->GetTransparentLevel();
      // Copy mode scales the opacity by alpha times the widget's transparency over 256. Fill mode
      // packs the clamped bytes as ARGB, uses the picture as the shape and passes the transparency
      // unscaled.
      if (std::string(c.attributes).find("copyrect") != std::string::npos)
        want->DrawSurface(picture.get(), {0, 0, w, h}, blend, c.wantA * transparency / 256, dest);
      else
        want->DrawColor(uint32_t(c.wantA) << 24 | uint32_t(c.wantR) << 16 | uint32_t(c.wantG) << 8 |
                            uint32_t(c.wantB),
                        picture.get(), blend, transparency, {0, 0, w, h}, dest);
    }
    // differ checks that the system matches the reference. changed checks whether anything was
    // drawn, so the cases that draw nothing also prove the background untouched.
    int differ = 0, changed = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        differ += got->GetPixel(x, y) != want->GetPixel(x, y);
        changed += got->GetPixel(x, y) != background;
      }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(changed > 0, c.drawn);
    screen->ReleaseTree();
  }
}

TEST_F(Particles, FillModeOpaqueBlueCoversExactlyThePicture) {
  auto ps = Load({"", 0, ""});
  // Cells not sent stay 0, so picture 0 is used and the colour is pure blue. Left is 3 - 4 / 2 = 1
  // and top is 2 - 2 / 2 = 1.
  ps->HandleMessage(1, Params({{"x", 3}, {"y", 2}, {"b", 255}, {"a", 255}}));
  Ref<TSurface> s = MakeSurface(8, 5);
  ps->Draw(s.get(), 0, 0);
  // The 4x2 picture centred on (3, 2): columns 1..4, rows 1..2.
  EXPECT_EQ(test::Picture(*s, {{0xFF0000FF, 'B'}, {0xFF000000, '.'}}),
            (std::vector<std::string>{"........", ".BBBB...", ".BBBB...", "........", "........"}));
}

// ---------------------------------------------------------------------------------------------
// Life cycle

TEST_F(Particles, RestartFetchesStaticPicturesAgainAndDetachFreesEverything) {
  auto ps = Load({"init_creation_count=\"5\""});
  screen->Frame(100);
  // The path property changes the child widget, but not the static picture already fetched.
  ps->SetProperty("p0/color", int64_t(0xFF0000FF));
  EXPECT_EQ(ps->Pictures()[0]->GetPixel(0, 0), 0xFFFF0000u) << "kept until restart";
  // Restart fetches the static pictures again, so the new colour appears.
  ps->Restart();
  EXPECT_EQ(ps->Pictures()[0]->GetPixel(0, 0), 0xFF0000FFu);
  screen->Frame(10);

  // Detaching drops every particle and every picture.
  ps->Detach();
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_TRUE(ps->Pictures().empty());
  // Given the root's owner again, the system is attached once more, and the burst set next fires
  // on the next step.
  ps->SetOwner(Query<IWidgetOwner>(screen->root).get());
  ps->SetProperty("init_creation_count", 2);
  screen->Frame(100);
  EXPECT_EQ(ps->ParticleCount(), 2) << "attached again, it runs again";
}

TEST_F(Particles, DynamicPicturesAreFetchedAroundEachDraw) {
  // With static_images off, no picture is held between draws.
  auto ps = Load({"static_images=\"no\" drawmode=\"copyrect\"", 0, ""});
  EXPECT_TRUE(ps->Pictures().empty());
  ps->HandleMessage(1, Params({{"x", 2}, {"y", 1}, {"a", 255}}));
  // Bounds still use the 4x2 picture's size: 2 - 2 = 0 and 1 - 1 = 0, moved by the anchor (10,
  // 20).
  EXPECT_EQ(ps->GetBounds(), (TRect{10, 20, 14, 22}));
  ps->SetProperty("p0/color", int64_t(0xFF00FF00));
  Ref<TSurface> s = MakeSurface(4, 2);
  // The picture is fetched at Draw, after the colour change, so green is drawn. The picture is
  // dropped again afterwards.
  ps->Draw(s.get(), 0, 0);
  EXPECT_EQ(s->GetPixel(0, 0), CopiedPixel(0xFF00FF00)) << "the current picture";
  EXPECT_TRUE(ps->Pictures().empty());
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST_F(Particles, ARateOfMillionsStopsAtTheLimitAndSaysSoOnce) {
  std::string bigSpace = kParticleSpace;
  // Inserted before the closing paramdefs tag, so "far" joins kParticleSpace's definitions. Row
  // 1999 gives column 2 2000 rows.
  bigSpace.insert(bigSpace.find("</paramdefs>"),
                  "<paramdef name=\"far\" col=\"2\" row=\"1999\" static=\"yes\"/>");
  struct TCase {
    const char* name;
    std::string space;
    int limit;
  } cases[] = {
      {"small particles: the particle limit", kParticleSpace, kMaxLiveParticles},
      // 8 outputs, 2 inputs and 2,000 cells in column 2 a particle.
      {"large particles: the cell limit", bigSpace, int(kMaxParticleCells / 2010)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    // 1e9 a second asks for 1e8 particles in the first 100 ms, far past either limit. The second
    // frame checks that the limit holds and that the log line is not repeated.
    auto ps = Load({"", 1e9, "a := 255", 1000000, c.space});
    screen->Frame(100);
    screen->Frame(100);
    EXPECT_EQ(ps->ParticleCount(), c.limit);
    const std::string text = log.Take();
    // Both cases expect the same text naming kMaxLiveParticles, even when the cell limit stopped
    // growth.
    const std::string line = "more than " + std::to_string(kMaxLiveParticles);
    ASSERT_NE(text.find(line), std::string::npos) << text;
    // The second search starts one past the first match, so any repeat is found.
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << "once: " << text;
    screen->ReleaseTree();
  }
}

TEST_F(Particles, BadNumbersNeitherCrashNorDrawOffTheSurface) {
  // Huge values from Update, a huge burst, a huge rate, a step that falls far behind.
  auto ps = Load({"init_creation_count=\"1000000000000\" delta_step=\"1\"", 1e30,
                  "x := vx * 1e30\ny := -vx * 1e30\npic := vx * 1e20\na := 1e38"});
  ASSERT_TRUE(ps);
  screen->Frame(100000);
  EXPECT_EQ(ps->ParticleCount(), kMaxLiveParticles);
  EXPECT_EQ(ps->GetProperty("currenttime").ToInt(), 100000) << "the steps it could not take";
  // NaN and infinite cells straight from a message.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Cleared first, so only the two message particles with NaN and infinite cells are drawn.
  ps->HandleMessage(2, TVariant());
  ps->HandleMessage(1, Params({{"x", nan}, {"y", inf}, {"a", nan}, {"r", -inf}}));
  ps->HandleMessage(1, Params({{"x", -inf}, {"y", 1e300}, {"pic", -1e300}}));
  // The black surface must stay unchanged, so neither of those particles may draw.
  Ref<TSurface> s = test::FilledSurface(8, 8, 0xFF000000);
  ps->Draw(s.get(), 0, 0);
  screen->Frame(10);
  const TRect b = ps->GetBounds();
  EXPECT_TRUE(b.left >= -kMaxCoord && b.right <= kMaxCoord + 20) << b.left << " " << b.right;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(s->GetPixel(x, y), 0xFF000000u) << "alpha NaN is 0";
}

// ---------------------------------------------------------------------------------------------
// The type tree

// The root type draws nothing (two output cells); sub-type "emitter" dies at age 200 and emits
// "spark"s at sparkRate a second while it lives; sparks die at age 300. Sub-type "plain" is
// only made by messages.
std::string TreeXml(double sparkRate, const char* emitterUpdate = "dead := max(0, age - 150)") {
  // Wraps one particle_type. It draws in copyrect mode, uses the shared kParticleSpace and a
  // Complex function of Create then Update, and nests inner sub-types.
  auto type = [](const char* name, const std::string& create, const std::string& update,
                 const std::string& inner) {
    return std::string("<particle_type name=\"") + name + "\" drawmode=\"copyrect\">" +
           kParticleSpace + "<function type=\"function_complex\"><functions>" + create + update +
           "</functions></function>" + inner + "</particle_type>";
  };
  // Sparks are made at sparkRate, turn opaque and raise dead past age 250.
  const std::string spark = type("spark", CreateFunction(sparkRate),
                                 UpdateFunction("dead := max(0, age - 250)\na := 255", 0), "");
  // Emitters have rate 0, so they come only from messages. Their nested sparks make them parents.
  const std::string emitter = type("emitter", CreateFunction(0), UpdateFunction(emitterUpdate, 0),
                                   "<particle_types>" + spark + "</particle_types>");
  // Create gains start_x in column 2 and copies it into vx0, and Update moves vx into x. The value
  // sent as start_x therefore ends up as the particle's x.
  const std::string plain = type(
      "plain",
      CreateFunction(0, "<paramdef name=\"start_x\" col=\"2\" static=\"yes\"/>", "vx0 := start_x"),
      UpdateFunction("x := vx\na := 255", 0), "");
  // The host's own space has only dead and x, and its single child p0 is the picture that plain
  // particles draw.
  return R"(<widget type="group_widget" name="root" visible="yes"><widgets>
    <widget type="multi_particle_system" name="tree" visible="yes" anchor_left="10"
            anchor_top="20">
      <widgets>
        <widget type="rect_widget" name="p0" visible="yes" width="4" height="2"
                color="$FFFF0000"/>
      </widgets>
      <paramspace><paramdefs><paramdef name="dead" static="yes"/>
        <paramdef name="x" static="yes"/></paramdefs></paramspace>
      <particle_types>)" +
         emitter + plain + "</particle_types></widget></widgets></widget>";
}

class ParticleTree : public ScreenFixture {
 protected:
  Ref<TMultiParticleSystem> Load(double sparkRate) {
    Attach(TreeXml(sparkRate));
    return Find<TMultiParticleSystem>("tree");
  }
};

TEST_F(ParticleTree, AParentStaysUntilItsChildrenAreGone) {
  // Ten sparks a second from each living emitter.
  auto tree = Load(10);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->ParticleCount(), 1) << "the root particle";
  // An empty message names no type, so the first sub-type is made.
  tree->HandleMessage(1, TVariant());  // an emitter, the first sub-type
  EXPECT_EQ(tree->ParticleCount(), 2);
  std::vector<int> counts;
  for (int i = 0; i < 5; ++i) {
    screen->Frame(100);
    counts.push_back(tree->ParticleCount());
  }
  // Frame 1: one spark (10 a second x 100 ms). Frame 2: the emitter's flag rises; it emits no
  // more but stays for its spark. Frame 4: the spark dies at 300 ms, and with it the emitter.
  EXPECT_EQ(counts, (std::vector<int>{3, 3, 3, 1, 1}));
  // The count property agrees: only the root is left.
  EXPECT_EQ(tree->GetProperty("count").ToInt(), 1);
}

TEST_F(ParticleTree, EachSliceRoundsItsOwnShareWithoutCarry) {
  // At 2.5 a second a 100 ms slice's share is 0.25, which rounds to 0. Unlike the flat system,
  // where that rate carried to one particle every 400 ms, nothing accumulates here.
  auto tree = Load(2.5);
  tree->HandleMessage(1, TVariant());
  screen->Frame(100);
  EXPECT_EQ(tree->ParticleCount(), 2) << "round(0.25) is 0 in every slice";
}

TEST_F(ParticleTree, MessagesChooseTheSubTypeAndSetCreateByName) {
  auto tree = Load(0);
  // particle_type chooses the sub-type by name. start_x has no cell, so it fills Create's column-2
  // parameter of that name.
  tree->HandleMessage(1, Params({{"particle_type", "plain"}, {"start_x", 7}}));
  // The plain particle draws the host's picture (the root type's widget) centred on (7, 0).
  EXPECT_EQ(tree->GetBounds(), (TRect{15, 19, 19, 21}));
  tree->HandleMessage(1, Params({{"particle_type", "no such type"}}));
  const TTreeParticle& root = tree->RootParticle();
  // The root's children are kept in the order the messages made them.
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].type->GetName(), "plain");
  EXPECT_FLOAT_EQ(root.children[0].cells.Get(0, 1), 7) << "Create's start_x, then Update";
  EXPECT_EQ(root.children[1].type->GetName(), "emitter") << "unknown names take the first";

  // Message 2 clears the whole tree, root included, and a fresh root particle is made.
  tree->HandleMessage(2, TVariant());
  EXPECT_EQ(tree->ParticleCount(), 1) << "a new root particle";
  screen->Frame(10);
  // With nothing to draw, the bounds fall back to (-1, -1, -1, -1) moved by the anchor.
  EXPECT_EQ(tree->GetBounds(), (TRect{9, 19, 9, 19}));
}

TEST_F(ParticleTree, DrawsEveryParticleWithItsTypesSettings) {
  auto tree = Load(0);
  tree->HandleMessage(1, Params({{"particle_type", "plain"}, {"start_x", 2}}));
  Ref<TSurface> s = MakeSurface(6, 3);
  // x 2 - 2 = 0 and y 0 - 1 + 1 = 0, so columns 0 to 3 of rows 0 and 1 are drawn.
  tree->Draw(s.get(), 0, 1);
  // The plain type copies at alpha 255 and the default transparency, giving exactly CopiedPixel's
  // red.
  EXPECT_EQ(test::Picture(*s, {{CopiedPixel(0xFFFF0000), 'R'}, {0xFF000000, '.'}}),
            (std::vector<std::string>{"RRRR..", "RRRR..", "......"}));
}

// ---------------------------------------------------------------------------------------------
// The benchmark's scene

// The benchmark's peer is only fair if it does the same work: the same particles, born from the
// same random numbers, in the same places with the same pictures and fades.
TEST(ParticleScene, TheHandLoopMovesTheSameParticlesAsTheSystem) {
  constexpr int kFrames = 150;
  test::TParticleScene scene;
  ASSERT_TRUE(scene.system);
  // Both runs start from the same seed, so each draws the same random sequence.
  SeedProgramRandom(7);
  for (int i = 0; i < kFrames; ++i) scene.SystemFrame(10);
  test::THandFountain hand;
  SeedProgramRandom(7);
  for (int i = 0; i < kFrames; ++i) hand.Step(10);

  ASSERT_EQ(scene.system->ParticleCount(), 5000) << "the steady state: 50 born, 50 dead a frame";
  ASSERT_EQ(int(hand.particles.size()), scene.system->ParticleCount());
  // Particles are compared by index, so the system and the hand loop must also keep the same
  // order.
  for (int i = 0; i < 5000; ++i) {
    const TCellMatrix& cells = scene.system->ParticleCells(i);
    const auto& p = hand.particles[size_t(i)];
    ASSERT_FLOAT_EQ(cells.Get(1, 0), p.age) << i;
    ASSERT_NEAR(cells.Get(0, 1), p.x, 1e-3) << i;
    ASSERT_NEAR(cells.Get(0, 2), p.y, 1e-3) << i;
    ASSERT_FLOAT_EQ(cells.Get(0, 3), float(p.pic)) << i;
    ASSERT_FLOAT_EQ(cells.Get(0, 7), p.a) << i;
  }
}

}  // namespace
}  // namespace lumessa
