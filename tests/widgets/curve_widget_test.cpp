// The curve widget: the antialiaser's cells against hand-computed coverage, where the stamps
// land in the picture, the bounds, the growth over time and its direction, and paths or keys
// with absurd numbers.
#include "widgets/curve_widget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "widget_test_util.h"

namespace lumessa {
namespace {

using test::ScreenFixture;

using TCells = std::map<std::pair<int, int>, int>;

// Runs the points through an antialiaser; each cell's alpha, and how often cells came out twice.
TCells Antialias(std::initializer_list<std::pair<double, double>> points, int* repeats = nullptr) {
  TCells cells;
  int twice = 0;
  auto emit = [&](int x, int y, int alpha) {
    twice += cells.count({x, y}) ? 1 : 0;
    cells[{x, y}] = alpha;
  };
  TCurveAntialiaser line;
  for (const auto& [x, y] : points) line.Add(x, y, emit);
  line.Finish(emit);
  if (repeats) *repeats = twice;
  return cells;
}

TEST(CurveAntialiaser, CoverageFallsOffWithTheDistanceToTheTrail) {
  // A horizontal trail through the corners (10, 10) .. (14, 10): distance 0 on the trail, 1 beside
  // it (alpha (1.5 - 1) * 255), √2 at the ends' diagonals, 2 and beyond nothing.
  int repeats = -1;
  const TCells cells = Antialias({{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}, &repeats);
  TCells want;
  for (int x = 10; x <= 14; ++x) {
    want[{x, 10}] = 255;
    want[{x, 9}] = want[{x, 11}] = 128;
  }
  want[{9, 10}] = want[{15, 10}] = 128;
  for (int x : {9, 15})
    for (int y : {9, 11}) want[{x, y}] = 22;  // (1.5 - √2) * 255
  EXPECT_EQ(cells, want);
  EXPECT_EQ(repeats, 0) << "a straight trail emits each cell once";

  // One point between four corners, √½ from each.
  EXPECT_EQ(Antialias({{10.5, 10.5}}),
            (TCells{{{10, 10}, 202}, {{11, 10}, 202}, {{10, 11}, 202}, {{11, 11}, 202}}));
  // Going up and left slides the window the other way.
  EXPECT_EQ(Antialias({{12, 10}, {11, 10}, {10, 10}}).size(), 3u * 3 + 2 + 4);
}

TEST(CurveAntialiaser, AFarJumpEndsOneLineAndStartsAnother) {
  const auto start = std::chrono::steady_clock::now();
  const TCells cells = Antialias({{0, 0}, {1e12, -1e12}, {std::nan(""), 5}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(cells.at({0, 0}), 255);
  EXPECT_EQ(cells.at({kMaxCoord, -kMaxCoord}), 255) << "held at the coordinate limit";
  EXPECT_EQ(cells.at({0, 5}), 255) << "NaN reads as 0";
}

// ---------------------------------------------------------------------------------------------

struct TCurve {
  std::string attributes = R"(smooth="no" drawmode="copyrect")";
  std::string path = "path_segment";
  float x0 = 2, y0 = 3, x1 = 6, y1 = 3;
  int brushWidth = 1, brushHeight = 1;
};

std::string CurveXml(const TCurve& c) {
  auto v = [](float f) { return std::to_string(f); };
  return R"(<widget type="group_widget" name="root" visible="yes"><widgets>
    <widget type="curve_widget" name="curve" visible="yes" )" +
         c.attributes + R"(><widgets>
      <widget type="rect_widget" name="brush" visible="yes" width=")" +
         std::to_string(c.brushWidth) + R"(" height=")" + std::to_string(c.brushHeight) +
         R"(" color="$FFFF0000"/></widgets>
      <function type=")" +
         c.path + R"("><paramspace><paramdefs>
        <paramdef name="x" static="yes"/><paramdef name="y" static="yes"/>
        <paramdef name="t" col="1" static="yes"/>
        <paramdef name="x0" col="2" static="yes" value=")" +
         v(c.x0) + R"("/><paramdef name="y0" col="2" static="yes" value=")" + v(c.y0) +
         R"("/><paramdef name="x1" col="2" static="yes" value=")" + v(c.x1) +
         R"("/><paramdef name="y1" col="2" static="yes" value=")" + v(c.y1) + R"("/>
        <paramdef name="TotalTime" col="2" static="yes"/>
        <paramdef name="len" col="2" static="yes"/>
      </paramdefs></paramspace></function>
    </widget></widgets></widget>)";
}

class Curves : public ScreenFixture {
 protected:
  Ref<TCurveWidget> Load(const TCurve& c) {
    if (screen->root) screen->ReleaseTree();
    Attach(CurveXml(c));
    return Find<TCurveWidget>("curve");
  }
  // The curve drawn at (x, y) of a black surface of that size, as text by the red channel: '#'
  // full red, 'a' .. 'z' in steps of 10, '.' black, '?' any other colour.
  std::vector<std::string> Drawn(TCurveWidget& curve, int w, int h, int x = 0, int y = 0) {
    Ref<TSurface> s = MakeSurface(w, h);
    curve.Draw(s.get(), x, y);
    std::vector<std::string> rows;
    for (int r = 0; r < h; ++r) {
      std::string row;
      for (int col = 0; col < w; ++col) {
        const uint32_t p = s->GetPixel(col, r) & 0xFFFFFF;
        const uint32_t red = p >> 16;
        if (p == 0)
          row += '.';
        else if ((p & 0xFFFF) != 0)
          row += '?';
        else
          row += red == 255 ? '#' : char('a' + red / 10);
      }
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(Curves, StampsTheBrushCentredOnEveryStep) {
  // Length 4, one step a pixel: five stamps of a 3 x 1 brush centred on (2..6, 3).
  Ref<TCurveWidget> curve = Load({.brushWidth = 3});
  EXPECT_EQ(curve->TotalSteps(), 4);
  EXPECT_FLOAT_EQ(curve->Path()->GetValueByName("TotalTime"), 4) << "the path learns the steps";
  EXPECT_EQ(curve->GetBounds(), (TRect{0, 1, 10, 5})) << "the segment grown by brush + 1";
  EXPECT_EQ(Drawn(*curve, 10, 5), (std::vector<std::string>{
                                      "..........",
                                      "..........",
                                      "..........",
                                      ".#######..",
                                      "..........",
                                  }));
  // Anchors move the picture and the bounds; "draw_shift" spaces the stamps.
  Ref<TCurveWidget> moved = Load({.attributes = R"(smooth="no" drawmode="copyrect" draw_shift="2"
                                                   anchor_left="3" anchor_top="1")"});
  EXPECT_EQ(moved->TotalSteps(), 2);
  EXPECT_EQ(moved->GetBounds(), (TRect{3, 2, 11, 6}));
  EXPECT_EQ(Drawn(*moved, 12, 6, 3, 1)[4], ".....#.#.#..");
}

TEST_F(Curves, SmoothCurvesStampTheAntialiasedCells) {
  Ref<TCurveWidget> curve = Load({.attributes = R"(drawmode="fillcolor" fillcolor="$FFFF0000")"});
  // Full red on the trail, half (128) beside it, 22 at the ends' diagonals, each blended with
  // the black below (a picture made first on a transparent surface would darken the soft edges
  // twice).
  EXPECT_EQ(Drawn(*curve, 10, 6), (std::vector<std::string>{
                                      "..........",
                                      "..........",
                                      ".cmmmmmc..",
                                      ".m#####m..",
                                      ".cmmmmmc..",
                                      "..........",
                                  }));
  // The fill colour is taken at run time; the brush's own colour is only its shape.
  curve->SetProperty("fillcolor", TVariant(int64_t(0xFF00FF00)));
  Ref<TSurface> s = MakeSurface(10, 6);
  curve->Draw(s.get(), 0, 0);
  EXPECT_EQ(s->GetPixel(4, 3) & 0xFFFFFF, 0x00FF00u);
  // The widget's transparency scales every stamp.
  curve->SetTransparentLevel(0);
  EXPECT_EQ(Drawn(*curve, 10, 6)[3], "..........");
}

TEST_F(Curves, BoundsStayOnTheScreen) {
  Ref<TCurveWidget> curve = Load({.x0 = -100, .y0 = -50, .x1 = 900, .y1 = 700});
  EXPECT_EQ(curve->GetBounds(), TCurveWidget::kScreen);
}

TEST_F(Curves, GrowsOverTheDrawTimeBothWays) {
  Ref<TCurveWidget> curve = Load({.attributes = R"(smooth="no" stepping="yes" drawtime="1000")",
                                  .x0 = 0,
                                  .y0 = 0,
                                  .x1 = 40,
                                  .y1 = 0});
  EXPECT_EQ(curve->TotalSteps(), 40);
  EXPECT_EQ(curve->DrawnSteps(), 0);
  EXPECT_EQ(curve->GetProperty("state").ToInt(), 0);
  screen->Frame(250);
  EXPECT_EQ(curve->DrawnSteps(), 10);
  screen->TakeInvalidated();
  screen->Frame(500);
  EXPECT_EQ(curve->DrawnSteps(), 30);
  EXPECT_FALSE(screen->TakeInvalidated().empty()) << "a grown curve is redrawn";
  screen->Frame(250);
  EXPECT_EQ(curve->DrawnSteps(), 40);
  EXPECT_EQ(curve->GetProperty("state").ToInt(), 0) << "at the end, not past it";
  screen->Frame(5000);
  EXPECT_EQ(curve->GetProperty("state").ToInt(), 1);
  EXPECT_EQ(curve->DrawnSteps(), 40);

  curve->SetProperty("stepping_direction", TVariant(int64_t(-1)));
  EXPECT_EQ(curve->GetProperty("state").ToInt(), 0);
  screen->Frame(500);
  EXPECT_EQ(curve->DrawnSteps(), 20);
  curve->SetProperty("currentT", TVariant(0.25));
  EXPECT_EQ(curve->DrawnSteps(), 10);
  screen->Frame(300);
  EXPECT_EQ(curve->GetProperty("state").ToInt(), 1);
  EXPECT_EQ(curve->DrawnSteps(), 0);

  // Drawn at once without stepping.
  Ref<TCurveWidget> once = Load({.x0 = 0, .y0 = 0, .x1 = 40, .y1 = 0});
  EXPECT_EQ(once->DrawnSteps(), 40);
  EXPECT_EQ(once->GetProperty("state").ToInt(), 1);
}

TEST_F(Curves, AbsurdKeysAndPathsStayBounded) {
  struct {
    TCurve curve;
    int steps;
  } cases[] = {
      {{.attributes = R"(draw_shift="0")"}, TCurveWidget::kMaxSteps},
      {{.attributes = R"(draw_shift="-2")"}, 0},
      {{.attributes = R"(draw_shift="0.000001")"}, TCurveWidget::kMaxSteps},
      {{.attributes = R"(stepping="yes" drawtime="0")"}, 4},
      {{.x0 = -3e38f, .y0 = 3e38f, .x1 = 3e38f, .y1 = -3e38f}, TCurveWidget::kMaxSteps},
      {{.path = "path_bezier", .x1 = 1e30f, .y1 = 1e30f}, TCurveWidget::kMaxSteps},
      {{.path = "function_sum"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curve.attributes + " " + c.curve.path);
    Ref<TCurveWidget> curve = Load(c.curve);
    screen->Frame(10);
    EXPECT_EQ(curve->TotalSteps(), c.steps);
    const TRect b = curve->GetBounds();
    EXPECT_TRUE(b.IsEmpty() || TCurveWidget::kScreen.Intersect(b) == b);
    Ref<TSurface> s = MakeSurface(800, 600, true);
    curve->Draw(s.get(), 0, 0);
  }
}

}  // namespace
}  // namespace lumessa
