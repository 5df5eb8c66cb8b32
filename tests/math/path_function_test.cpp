// Path functions: points along each kind at chosen steps (with and without looping), lengths
// and bounds against hand-computed values, the composite's playback over its parts, and data
// that would divide by zero, halve without end or carry absurd numbers.
#include "math/path_function.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "math_test_util.h"
#include "persistence/xml_storage.h"

namespace lumessa {
namespace {

using test::LoadFunction;

constexpr double kPi = std::numbers::pi;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Cells (2, 0) .. (2, 9) by meaning.
struct TPathCells {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0, n = 0, length = 0, c0 = 0, c1 = 0, c2 = 0, c3 = 0;
};

// The "paramspace" element of a path: results x, y, the step, the constants of column 2, and
// column 3 (the arc's) when `arcColumn` is set (radii and angles 0, the given direction).
std::string SpaceXml(const TPathCells& c, bool arcColumn = false, float direction = 1) {
  std::ostringstream s;
  s.precision(9);
  s << R"(<paramspace><paramdefs><paramdef name="x" static="yes"/>)"
    << R"(<paramdef name="y" static="yes"/><paramdef name="step" col="1" static="yes"/>)";
  const float values[] = {c.x0, c.y0, c.x1, c.y1, c.n, c.length, c.c0, c.c1, c.c2, c.c3};
  const char* names[] = {"x0", "y0", "x1", "y1", "TotalTime", "len", "c0", "c1", "c2", "c3"};
  for (int i = 0; i < 10; ++i)
    s << R"(<paramdef col="2" static="yes" name=")" << names[i] << R"(" value=")" << values[i]
      << R"("/>)";
  if (arcColumn) {
    for (const char* name : {"r0", "r1", "a0", "a1"})
      s << R"(<paramdef col="3" static="yes" name=")" << name << R"("/>)";
    s << R"(<paramdef col="3" static="yes" name="direction" value=")" << direction << R"("/>)";
  }
  s << "</paramdefs></paramspace>";
  return s.str();
}

std::string PathXml(const char* type, const TPathCells& c, const std::string& attributes = "",
                    const std::string& inner = "", bool arcColumn = false, float direction = 1) {
  return std::string("<function type=\"") + type + "\" " + attributes + ">" +
         SpaceXml(c, arcColumn, direction) + inner + "</function>";
}

// The path loaded, bound as a host binds it and prepared.
Ref<IPathFunction> Bound(const std::string& xml) {
  Ref<IPathFunction> f = Query<IPathFunction>(LoadFunction(xml));
  EXPECT_TRUE(f) << xml;
  if (!f) return {};
  f->SetOwner(nullptr);
  f->Prepare();
  return f;
}

Ref<IPathFunction> Arc(const TPathCells& c, float direction, bool loop = false) {
  return Bound(PathXml("path_arc", c, loop ? "loop=\"yes\"" : "", "", true, direction));
}

// Writes the cells by name after binding: values no data file spells (NaN, infinities).
void SetCells(IPathFunction& f, const TPathCells& c) {
  const float values[] = {c.x0, c.y0, c.x1, c.y1, c.n, c.length, c.c0, c.c1, c.c2, c.c3};
  const char* names[] = {"x0", "y0", "x1", "y1", "TotalTime", "len", "c0", "c1", "c2", "c3"};
  for (int i = 0; i < 10; ++i) f.SetValueByName(names[i], values[i]);
}

// A bound path of that kind with those cells, prepared.
Ref<IPathFunction> BoundWith(const char* type, const TPathCells& c,
                             const std::string& attributes = "", float direction = 1) {
  Ref<IPathFunction> f = Bound(PathXml(type, {}, attributes, "", true, direction));
  if (!f) return {};
  SetCells(*f, c);
  f->SetValueByName("direction", direction);
  f->Prepare();
  return f;
}

struct TPoint2 {
  double x, y;
};

TPoint2 At(IPathFunction& f, int64_t step) {
  f.CalculateAt(step);
  return {f.GetX(), f.GetY()};
}

#define EXPECT_POINT(f, step, ex, ey, tol)              \
  do {                                                  \
    TPoint2 p_ = At(*(f), step);                        \
    EXPECT_NEAR(p_.x, ex, tol) << "x at step " << step; \
    EXPECT_NEAR(p_.y, ey, tol) << "y at step " << step; \
  } while (0)

// ---------------------------------------------------------------------------------------------

TEST(PathFunctionTest, EveryKindIsRegisteredAsAPath) {
  for (const char* type : {"path_segment", "path_segment_accelerate", "path_arc", "path_bezier",
                           "path_composite", "path_arbitrary"})
    EXPECT_TRUE(
        Query<IPathFunction>(LoadFunction(std::string("<function type=\"") + type + "\"/>")))
        << type;
}

struct TSegmentCase {
  int64_t step;
  bool loop;
  double x;
};

TEST(PathFunctionTest, SegmentStepsExtrapolateWithoutLoopAndWrapWithIt) {
  const TSegmentCase cases[] = {
      {0, false, 0}, {5, false, 50}, {10, false, 100}, {15, false, 150}, {-5, false, -50},
      {5, true, 50}, {15, true, 50}, {10, true, 0},    {25, true, 50},
  };
  for (const TSegmentCase& c : cases) {
    Ref<IPathFunction> f = Bound(PathXml("path_segment", {.x1 = 100, .y1 = 0, .n = 10},
                                         c.loop ? "loop=\"yes\"" : "loop=\"no\""));
    SCOPED_TRACE(testing::Message() << "step " << c.step << (c.loop ? " loop" : ""));
    EXPECT_POINT(f, c.step, c.x, 0, 1e-4);
  }
}

TEST(PathFunctionTest, SegmentLengthRoundsTheSquaredLengthAndPrepareStoresIt) {
  struct {
    TPathCells cells;
    double length;
    TRect bounds;
  } cases[] = {
      {{.x1 = 1, .y1 = 1}, std::sqrt(2.0), {0, 0, 1, 1}},
      {{.x1 = 0.6f, .y1 = 0.6f}, 1, {0, 0, 1, 1}},  // 0.72 rounds to 1
      {{.x1 = 0.3f, .y1 = 0.3f}, 0, {0, 0, 0, 0}},  // 0.18 rounds to 0
      {{.x0 = 30, .y0 = 40, .x1 = 0, .y1 = 0}, 50, {0, 0, 30, 40}},
      {{.x0 = -2.6f, .y0 = 7.5f, .x1 = 3.4f, .y1 = -1.5f}, std::sqrt(117.0), {-3, -2, 3, 8}},
  };
  for (const auto& c : cases) {
    Ref<IPathFunction> f = Bound(PathXml("path_segment", c.cells));
    EXPECT_DOUBLE_EQ(f->GetLength(), c.length) << c.cells.x1;
    EXPECT_FLOAT_EQ(f->GetValueByName("len"), float(c.length)) << "the length cell after Prepare";
    EXPECT_EQ(f->GetBounds(), c.bounds) << c.cells.x1;
  }
}

TEST(PathFunctionTest, AcceleratedSegmentTravelsItsDistanceAlongTheLength) {
  // w = 1, a = 2: d(s) = s² + s; length 100 along the x axis, N only for looping.
  Ref<IPathFunction> f =
      Bound(PathXml("path_segment_accelerate", {.x1 = 100, .y1 = 0, .n = 5, .c0 = 1, .c1 = 2}));
  EXPECT_DOUBLE_EQ(f->GetLength(), 100);
  EXPECT_POINT(f, 0, 0, 0, 1e-4);
  EXPECT_POINT(f, 3, 12, 0, 1e-4);
  EXPECT_POINT(f, 9, 90, 0, 1e-4);
  EXPECT_POINT(f, 10, 110, 0, 1e-4);

  Ref<IPathFunction> diagonal = Bound(PathXml(
      "path_segment_accelerate", {.x0 = 10, .y0 = 10, .x1 = 40, .y1 = 50, .c0 = 5, .c1 = 0}));
  EXPECT_POINT(diagonal, 5, 10 + 30 * 25.0 / 50, 10 + 40 * 25.0 / 50, 1e-4);

  Ref<IPathFunction> looping = Bound(PathXml(
      "path_segment_accelerate", {.x1 = 100, .y1 = 0, .n = 5, .c0 = 1, .c1 = 2}, "loop=\"yes\""));
  EXPECT_POINT(looping, 8, 12, 0, 1e-4);  // step 8 wraps to 3
}

TEST(PathFunctionTest, ArcSweepsByDirection) {
  const TPathCells quarter{.x0 = 10, .y0 = 0, .x1 = 0, .y1 = 10, .n = 8};
  Ref<IPathFunction> up = Arc(quarter, 1);
  EXPECT_FLOAT_EQ(up->GetValueByName("a0"), 0);
  EXPECT_FLOAT_EQ(up->GetValueByName("a1"), float(kPi / 2));
  EXPECT_FLOAT_EQ(up->GetValueByName("r0"), 10);
  EXPECT_NEAR(up->GetLength(), 10 * kPi / 2, 1e-5);
  EXPECT_NEAR(up->GetValueByName("len"), 10 * kPi / 2, 1e-5);
  EXPECT_POINT(up, 0, 10, 0, 1e-4);
  EXPECT_POINT(up, 4, 10 * std::cos(kPi / 4), 10 * std::sin(kPi / 4), 1e-4);
  EXPECT_POINT(up, 8, 0, 10, 1e-4);

  // Direction 0: a0 becomes 2π and the angle sweeps down to π/2, three quarters.
  Ref<IPathFunction> down = Arc(quarter, 0);
  EXPECT_FLOAT_EQ(down->GetValueByName("a0"), float(2 * kPi));
  EXPECT_FLOAT_EQ(down->GetValueByName("a1"), float(kPi / 2));
  EXPECT_NEAR(down->GetLength(), 10 * 3 * kPi / 2, 1e-4);
  EXPECT_POINT(down, 4, 10 * std::cos(5 * kPi / 4), 10 * std::sin(5 * kPi / 4), 1e-4);

  // Any other direction leaves the angles as atan2 gives them.
  Ref<IPathFunction> other = Arc({.x0 = 0, .y0 = 10, .x1 = 10, .y1 = 0, .n = 8}, 7);
  EXPECT_FLOAT_EQ(other->GetValueByName("a0"), float(kPi / 2));
  EXPECT_FLOAT_EQ(other->GetValueByName("a1"), 0);
}

TEST(PathFunctionTest, ArcWithUnequalRadiiIsASpiral) {
  // Around (5, 5): from radius 10 at angle 0 to radius 20 at angle π.
  Ref<IPathFunction> f = Arc({.x0 = 15, .y0 = 5, .x1 = -15, .y1 = 5, .n = 10, .c0 = 5, .c1 = 5}, 1);
  EXPECT_FLOAT_EQ(f->GetValueByName("r1"), 20);
  EXPECT_NEAR(f->GetLength(), kPi * 10, 1e-4) << "measured on the start radius";
  EXPECT_POINT(f, 5, 5, 5 + 15, 1e-4);
  EXPECT_POINT(f, 10, -15, 5, 1e-4);
}

TEST(PathFunctionTest, ArcBoundsTakeTheAxisPointsTheSweepPasses) {
  struct {
    TPathCells cells;
    float direction;
    TRect bounds;
  } cases[] = {
      // Half circle over the top: (0, 10) widens the end points' box.
      {{.x0 = 10, .y0 = 0, .x1 = -10, .y1 = 0}, 1, {-10, 0, 10, 10}},
      // The other half: down through (0, -10).
      {{.x0 = 10, .y0 = 0, .x1 = -10, .y1 = 0}, 0, {-10, -10, 10, 0}},
      // A quarter passes no axis point beyond its ends.
      {{.x0 = 10, .y0 = 0, .x1 = 0, .y1 = 10}, 1, {0, 0, 10, 10}},
      // Three quarters from (10, 0) down to (0, 10): (-10, 0) and (0, -10) on the way.
      {{.x0 = 10, .y0 = 0, .x1 = 0, .y1 = 10}, 0, {-10, -10, 10, 10}},
      // Fractional ends: floor for left and top, away from zero for right and bottom.
      // Around (0.5, 0.5) with radius √13: the top point (0.5, 4.1) lies between the angles.
      {{.x0 = 3.5f, .y0 = 2.5f, .x1 = -2.5f, .y1 = 3.5f, .c0 = 0.5f, .c1 = 0.5f}, 1, {-3, 2, 4, 5}},
  };
  for (const auto& c : cases) {
    Ref<IPathFunction> f = Arc(c.cells, c.direction);
    EXPECT_EQ(f->GetBounds(), c.bounds)
        << "from (" << c.cells.x0 << ", " << c.cells.y0 << ") direction " << c.direction;
  }
}

// The Bezier point at u by the polynomial, for the reference polyline.
TPoint2 BezierPoint(const TPathCells& c, double u) {
  const double v = 1 - u;
  return {v * v * v * c.x0 + 3 * u * v * v * c.c0 + 3 * u * u * v * c.c2 + u * u * u * c.x1,
          v * v * v * c.y0 + 3 * u * v * v * c.c1 + 3 * u * u * v * c.c3 + u * u * u * c.y1};
}

TEST(PathFunctionTest, BezierPointsAndLength) {
  const TPathCells curve{
      .x0 = 0, .y0 = 0, .x1 = 300, .y1 = 0, .n = 4, .c0 = 0, .c1 = 200, .c2 = 300, .c3 = 200};
  Ref<IPathFunction> f = Bound(PathXml("path_bezier", curve));
  EXPECT_POINT(f, 0, 0, 0, 1e-4);
  EXPECT_POINT(f, 2, 150, 150, 1e-3);
  EXPECT_POINT(f, 4, 300, 0, 1e-4);
  // The box of its four points: it holds the whole curve (whose top is 150), so that a curve
  // widget sized by it draws all of it.
  const TRect box = f->GetBounds();
  EXPECT_EQ(box, (TRect{0, 0, 300, 200}));
  for (int i = 0; i <= 100; ++i) {
    const TPoint2 p = BezierPoint(curve, i / 100.0);
    EXPECT_TRUE(box.left <= p.x && p.x <= box.right && box.top <= p.y && p.y <= box.bottom) << i;
  }

  double reference = 0;
  TPoint2 last = BezierPoint(curve, 0);
  for (int i = 1; i <= 100000; ++i) {
    const TPoint2 p = BezierPoint(curve, i / 100000.0);
    reference += std::hypot(p.x - last.x, p.y - last.y);
    last = p;
  }
  // Pieces end within one unit of flat, and each chord is rounded to whole squared units.
  EXPECT_NEAR(f->GetLength(), reference, 0.01 * reference);
  EXPECT_FLOAT_EQ(f->GetValueByName("len"), float(f->GetLength()));

  // Control points on the chord: the chord's length, no halving.
  Ref<IPathFunction> flat = Bound(
      PathXml("path_bezier", {.x1 = 30, .y1 = 40, .c0 = 6, .c1 = 8, .c2 = 24.3f, .c3 = 32.4f}));
  EXPECT_DOUBLE_EQ(flat->GetLength(), 50);
  // Beyond the ends, off the chord's extension: still the chord.
  Ref<IPathFunction> overshoot =
      Bound(PathXml("path_bezier", {.x1 = 100, .c0 = -50, .c1 = 0.5f, .c2 = 150, .c3 = -0.5f}));
  EXPECT_DOUBLE_EQ(overshoot->GetLength(), 100);
}

TEST(PathFunctionTest, BezierWhoseChordRoundsToZeroStillGetsALength) {
  // A closed loop: the first chord is 0, the halves have real chords.
  const TPathCells loop{.x1 = 0, .y1 = 0, .c0 = 100, .c1 = 0, .c2 = 100, .c3 = 100};
  Ref<IPathFunction> f = Bound(PathXml("path_bezier", loop));
  double reference = 0;
  TPoint2 last = BezierPoint(loop, 0);
  for (int i = 1; i <= 100000; ++i) {
    const TPoint2 p = BezierPoint(loop, i / 100000.0);
    reference += std::hypot(p.x - last.x, p.y - last.y);
    last = p;
  }
  EXPECT_NEAR(f->GetLength(), reference, 0.01 * reference);

  // All four points within one unit: a point, at once.
  Ref<IPathFunction> point = Bound(PathXml(
      "path_bezier",
      {.x0 = 5, .y0 = 5, .x1 = 5.2f, .y1 = 5, .c0 = 5.5f, .c1 = 5.5f, .c2 = 4.5f, .c3 = 5.3f}));
  EXPECT_DOUBLE_EQ(point->GetLength(), 0);

  // A tiny chord beside a far control point, and coordinates that are not numbers: the halving
  // stops at its depth limit.
  for (const TPathCells& c :
       {TPathCells{.x1 = 0.1f, .c0 = 0, .c1 = 1e30f, .c2 = 0.1f, .c3 = -1e30f},
        TPathCells{.x1 = kNaN, .c0 = 5, .c1 = 5, .c2 = 6, .c3 = 6},
        TPathCells{.x0 = -kInf, .x1 = kInf, .c1 = 5}}) {
    Ref<IPathFunction> odd = BoundWith("path_bezier", c);
    const auto start = std::chrono::steady_clock::now();
    const double length = odd->GetLength();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(length < 0) << length;
  }
  EXPECT_TRUE(std::isnan(BoundWith("path_bezier", {.x1 = kNaN})->GetLength()));
  EXPECT_EQ(BoundWith("path_bezier", {.x0 = -kInf, .x1 = kInf})->GetLength(), kInf);
}

// Two segments of 10 and 20 steps: (0, 0) -> (100, 0) -> (100, 200); own end point (-1, -1).
std::string CompositeXml(const std::string& attributes = "") {
  return PathXml("path_composite", {.x1 = -1, .y1 = -1}, attributes,
                 "<functions>" + PathXml("path_segment", {.x1 = 100, .y1 = 0, .n = 10}) +
                     PathXml("path_segment", {.x0 = 100, .y0 = 0, .x1 = 100, .y1 = 200, .n = 20}) +
                     "</functions>");
}

TEST(PathFunctionTest, CompositePlaysItsPartsOneAfterAnother) {
  Ref<IPathFunction> f = Bound(CompositeXml());
  EXPECT_EQ(f->GetSteps(), 30) << "the parts' steps, written at Prepare";
  EXPECT_DOUBLE_EQ(f->GetLength(), 300);
  EXPECT_FLOAT_EQ(f->GetValueByName("len"), 300);
  EXPECT_EQ(f->GetBounds(), (TRect{0, 0, 100, 200}));

  struct {
    int64_t step;
    double x, y;
  } steps[] = {{0, 0, 0},      {5, 50, 0},   {10, 100, 0},  {25, 100, 150},
               {29, 100, 190}, {30, -1, -1}, {31, -1, -1},  {7, 70, 0},
               {20, 100, 100}, {-3, -30, 0}, {500, -1, -1}, {12, 100, 20}};
  for (const auto& s : steps) EXPECT_POINT(f, s.step, s.x, s.y, 1e-4);

  Ref<IPathFunction> looping = Bound(CompositeXml("loop=\"yes\""));
  EXPECT_POINT(looping, 35, 50, 0, 1e-4);
  EXPECT_POINT(looping, 60, 0, 0, 1e-4);
}

TEST(PathFunctionTest, CompositeSkipsPartsWithoutStepsAndSubFunctionsThatAreNoPaths) {
  const std::string xml =
      PathXml("path_composite", {.x1 = 7, .y1 = 8}, "",
              "<functions>" + PathXml("path_segment", {.x1 = 10, .n = 0}) +
                  R"(<function type="function_sum"/>)" +
                  PathXml("path_segment", {.x0 = 50, .x1 = 60, .y1 = 0, .n = 10}) + "</functions>");
  Ref<IPathFunction> f = Bound(xml);
  EXPECT_EQ(f->GetSteps(), 10);
  EXPECT_POINT(f, 0, 50, 0, 1e-4);
  EXPECT_POINT(f, 10, 7, 8, 1e-4);
  EXPECT_EQ(f->GetBounds(), (TRect{0, 0, 60, 0})) << "the first part's box widened by the next";

  Ref<IPathFunction> empty = Bound(PathXml("path_composite", {.x1 = 7, .y1 = 8}));
  EXPECT_EQ(empty->GetSteps(), 0);
  EXPECT_POINT(empty, 0, 7, 8, 0);
  EXPECT_EQ(empty->GetLength(), 0);
}

TEST(PathFunctionTest, CompositeSavesAndReloadsItsParts) {
  Ref<IPathFunction> f = Query<IPathFunction>(LoadFunction(CompositeXml("loop=\"yes\"")));
  Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("function"));
  Query<IPersistObject>(f)->Save(saved);
  EXPECT_EQ(saved->GetChildCount("functions"), 1);
  EXPECT_EQ(ReadString(saved->GetChild("functions", 0)->GetChild("function", 0), "loop"), "no")
      << "loop is written even when off";
  Ref<IPathFunction> again = Query<IPathFunction>(CreateFromNode(saved));
  ASSERT_TRUE(again);
  again->SetOwner(nullptr);
  again->Prepare();
  EXPECT_EQ(again->GetSteps(), 30);
  EXPECT_POINT(again, 35, 50, 0, 1e-4);
}

TEST(PathFunctionTest, ArbitraryPathComputesThePointInSharedCells) {
  // The eval sub-function binds to the path's cells by name.
  const std::string xml = PathXml("path_arbitrary", {.x0 = 3}, "",
                                  R"(<functions><function type="function_eval">
        <paramspace><paramdefs>
          <paramdef name="x"/><paramdef name="y"/><paramdef name="step" col="1"/>
          <paramdef name="x0" col="2"/>
        </paramdefs></paramspace>
        <expression>x := x0 + step * 2
y := step * step</expression></function></functions>)");
  Ref<IPathFunction> f = Bound(xml);
  EXPECT_POINT(f, 4, 11, 16, 0);
  EXPECT_EQ(f->GetLength(), 0);
  EXPECT_EQ(f->GetBounds(), TRect{});
  ASSERT_TRUE(f->GetFunctions());
  EXPECT_EQ(f->GetFunctions()->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// Data the paths cannot take at face value

TEST(PathFunctionTest, NoStepsPutsEveryStepAtTheStart) {
  for (float n : {0.0f, 0.9f, -5.0f, kNaN, -kInf}) {
    for (const char* loop : {"loop=\"no\"", "loop=\"yes\""}) {
      SCOPED_TRACE(testing::Message() << "N " << n << " " << loop);
      Ref<IPathFunction> seg =
          BoundWith("path_segment", {.x0 = 4, .y0 = 5, .x1 = 100, .y1 = 0, .n = n}, loop);
      EXPECT_EQ(seg->GetSteps(), 0);
      EXPECT_POINT(seg, 0, 4, 5, 0);
      EXPECT_POINT(seg, 7, 4, 5, 0);
      Ref<IPathFunction> arc =
          BoundWith("path_arc", {.x0 = 10, .y0 = 0, .x1 = 0, .y1 = 10, .n = n}, loop);
      EXPECT_POINT(arc, 3, 10, 0, 1e-4);
      Ref<IPathFunction> bez = BoundWith(
          "path_bezier", {.x0 = 1, .y0 = 2, .x1 = 9, .y1 = 9, .n = n, .c0 = 50, .c2 = 50}, loop);
      EXPECT_POINT(bez, 3, 1, 2, 0);
    }
  }
  // A step count beyond the int range is held at its end.
  EXPECT_EQ(BoundWith("path_segment", {.n = 1e20f})->GetSteps(), 2147483647);
}

TEST(PathFunctionTest, AcceleratedSegmentOfLengthZeroStaysAtItsStart) {
  Ref<IPathFunction> f = Bound(PathXml(
      "path_segment_accelerate", {.x0 = 3, .y0 = 4, .x1 = 3.3f, .y1 = 4.3f, .c0 = 1, .c1 = 2}));
  EXPECT_EQ(f->GetLength(), 0);
  EXPECT_POINT(f, 5, 3, 4, 0);
  // Calculated before any Prepare wrote the length, or with a length that is no number: the
  // same.
  Ref<IPathFunction> unprepared =
      Query<IPathFunction>(LoadFunction(PathXml("path_segment_accelerate", {.x1 = 100, .c0 = 1})));
  unprepared->SetOwner(nullptr);
  EXPECT_POINT(unprepared, 5, 0, 0, 0);
  unprepared->SetValueByName("len", kNaN);
  EXPECT_POINT(unprepared, 5, 0, 0, 0);
}

TEST(PathFunctionTest, AbsurdNumbersGiveAnswersWithoutHangingOrCrashing) {
  const TPathCells absurd[] = {
      {.x0 = kNaN, .y0 = kNaN, .x1 = kNaN, .y1 = kNaN, .n = kNaN, .length = kNaN},
      {.x0 = -kInf, .y0 = kInf, .x1 = kInf, .y1 = -kInf, .n = kInf, .c0 = kInf, .c1 = kNaN},
      {.x0 = 3e38f, .y0 = -3e38f, .x1 = -3e38f, .y1 = 3e38f, .n = 3e38f, .c0 = 3e38f},
      {.x0 = 1, .y0 = 1, .x1 = 2, .y1 = 2, .n = 2147483648.0f, .c0 = -1e20f, .c1 = 1e20f},
      {.x1 = 10, .n = -2147483648.0f, .c0 = kNaN, .c1 = kNaN, .c2 = kNaN, .c3 = kNaN},
  };
  const char* kinds[] = {"path_segment", "path_segment_accelerate", "path_arc", "path_bezier"};
  const float steps[] = {0, 1, -1, 1e30f, -1e30f, kNaN, kInf, -kInf, 2147483647.0f};
  for (const TPathCells& c : absurd) {
    for (const char* kind : kinds) {
      for (const char* loop : {"loop=\"no\"", "loop=\"yes\""}) {
        for (float direction : {0.0f, 1.0f, kNaN}) {
          SCOPED_TRACE(testing::Message() << kind << " " << loop << " x0 " << c.x0 << " N " << c.n
                                          << " direction " << direction);
          Ref<IPathFunction> f = BoundWith(kind, c, loop, direction);
          EXPECT_GE(f->GetSteps(), 0);
          EXPECT_FALSE(f->GetLength() < 0);
          const TRect b = f->GetBounds();
          EXPECT_LE(b.left, b.right);
          EXPECT_LE(b.top, b.bottom);
          for (float s : steps) {
            f->SetArg(0, s);
            f->Calculate();
          }
        }
      }
    }
  }
}

TEST(PathFunctionTest, ArcRadiiAndAnglesFromDataBeforePrepare) {
  // Column 3 set by the data and never prepared: a negative radius mirrors the point and its
  // length counts by size; angles far apart still take only the four axis points.
  Ref<IPathFunction> f =
      Query<IPathFunction>(LoadFunction(PathXml("path_arc", {.n = 4}, "", "", true, 1)));
  f->SetOwner(nullptr);
  f->SetValueByName("r0", -10);
  f->SetValueByName("r1", -10);
  f->SetValueByName("a1", 1e30f);
  EXPECT_FLOAT_EQ(float(f->GetLength()), 1e31f);
  EXPECT_EQ(f->GetBounds(), (TRect{-10, -10, 10, 10}));
  EXPECT_POINT(f, 0, -10, 0, 1e-4);
}

}  // namespace
}  // namespace lumessa
