// Transform widgets: the picture is rendered only when something changed, hit testing maps the
// point back through the transform (pixel by pixel, at the picture's edges too), the sub-pixel
// move, the zoom geometry, the turn at and near 0 degrees, the timed turn, the cut sector at its
// empty and full angles, the scroll area's limits, the contour and a mask of another size.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <string_view>

#include "widget_test_util.h"
#include "widgets/surface_widgets.h"
#include "widgets/transform_widgets.h"

namespace lumessa {
namespace {

using test::FilledSurface;
using test::Picture;
using test::ScreenFixture;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;

// The screen's root (a group with mouse stop) holding one transform "t" at (ax, ay) of the given
// kind and attributes, which decorates `child`.
std::string Scene(std::string_view type, std::string_view attributes, std::string_view child,
                  double ax = 100, double ay = 100) {
  return std::string(R"(<widget type="group_widget" name="root" visible="yes" mousestop="yes">
      <widgets><widget type=")") +
         std::string(type) + R"(" name="t" visible="yes" mousestop="yes" anchor_left=")" +
         std::to_string(ax) + R"(" anchor_top=")" + std::to_string(ay) + "\" " +
         std::string(attributes) + "><widgets>" + std::string(child) +
         "</widgets></widget></widgets></widget>";
}

// A w x h picture: "left" red and "right" blue halves, in a group "pic" at (0, 0).
std::string Halves(int w = 40, int h = 20) {
  const std::string half = std::to_string(w / 2);
  const std::string height = std::to_string(h);
  return R"(<widget type="group_widget" name="pic" visible="yes" mousestop="yes"><widgets>
      <widget type="rect_widget" name="left" visible="yes" mousestop="yes" width=")" +
         half + "\" height=\"" + height + R"(" color="$FFFF0000"/>
      <widget type="rect_widget" name="right" visible="yes" mousestop="yes" anchor_left=")" +
         half + "\" width=\"" + half + "\" height=\"" + height + R"(" color="$FF0000FF"/>
      </widgets></widget>)";
}

std::string Rect(int w, int h, const char* color = "$FFFF0000", bool visible = true) {
  return std::string(R"(<widget type="rect_widget" name="r" mousestop="yes" visible=")") +
         (visible ? "yes" : "no") + "\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\" color=\"" + color + "\"/>";
}

// A rectangle that counts its draws: a transform draws its decorated widget once per render.
class TCountingRect : public TRectWidget {
 public:
  void Draw(ISurface* surface, int x, int y) override {
    ++draws;
    TRectWidget::Draw(surface, x, y);
  }
  int draws = 0;
};

class Transforms : public ScreenFixture {
 protected:
  Ref<TTransformWidget> Load(std::string_view type, std::string_view attributes,
                             std::string_view child, double ax = 100, double ay = 100) {
    screen->ReleaseTree();
    Attach(Scene(type, attributes, child, ax, ay));
    transform = Find<TTransformWidget>("t");
    return transform;
  }
  // Runs a frame and draws the whole screen into a fresh picture.
  void FrameAndDraw() {
    screen->Frame(10);
    picture = MakeSurface(240, 240, true);
    screen->root->Draw(picture.get(), 0, 0);
  }
  std::string HitName(TPoint p) {
    Ref<IWidget> hit = screen->root->WidgetAtPos(p);
    return hit ? hit->GetName() : std::string("-");
  }

  Ref<TTransformWidget> transform;
  Ref<TSurface> picture;
};

// ---------------------------------------------------------------------------------------------
// Rendering only on change

struct TChangeCase {
  const char* type;
  const char* attributes;
  const char* property;  // a property of the transform whose change re-renders
  const char* value;
};

void PrintTo(const TChangeCase& c, std::ostream* os) {
  *os << c.type << " " << c.attributes << ", then " << c.property << " = " << c.value;
}

class RenderOnChange : public Transforms, public ::testing::WithParamInterface<TChangeCase> {};

TEST_P(RenderOnChange, RendersOnceUntilTheDecoratedWidgetOrAPropertyChanges) {
  const TChangeCase& c = GetParam();
  screen->engine->AddResource("mask", MakeRef<test::TFakeImage>(FilledSurface(30, 30, kRed)));
  Load(c.type, c.attributes, "");
  Ref<TCountingRect> rect = NewObject<TCountingRect>();
  rect->SetProperty("visible", true);
  rect->SetWidth(20);
  rect->SetHeight(10);
  rect->SetColor(kRed);
  transform->SetProperty("widget", TVariant(Ref<IWidget>(rect)));

  FrameAndDraw();
  EXPECT_EQ(rect->draws, 1);
  for (int i = 0; i < 3; ++i) FrameAndDraw();
  EXPECT_EQ(rect->draws, 1) << "nothing changed: the prepared picture is drawn again";
  screen->TakeInvalidated();

  // Moving the whole widget by whole pixels redraws it elsewhere without a new render.
  transform->SetAnchorLeft(transform->GetAnchorLeft() + 1);
  FrameAndDraw();
  EXPECT_EQ(rect->draws, 1);
  EXPECT_FALSE(screen->TakeInvalidated().empty());

  // A change inside the decorated widget: one render, and only the transform's rectangle is
  // redrawn (the decorated widget's own rectangle means nothing on the screen).
  rect->SetColor(kGreen);
  screen->Frame(10);
  const std::vector<TRect> invalidated = screen->TakeInvalidated();
  ASSERT_FALSE(invalidated.empty());
  for (const TRect& r : invalidated) EXPECT_EQ(r, GetScreenRect(transform.get()));
  FrameAndDraw();
  EXPECT_EQ(rect->draws, 2);

  transform->SetProperty(c.property, c.value);
  EXPECT_TRUE(transform->NeedsRepaint()) << c.property;
  FrameAndDraw();
  EXPECT_EQ(rect->draws, 3);
  EXPECT_FALSE(transform->NeedsRepaint());
  FrameAndDraw();
  EXPECT_EQ(rect->draws, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RenderOnChange,
    ::testing::Values(
        TChangeCase{"smooth_move_widget", "", "anchor_left", "101.5"},
        TChangeCase{"zoom_widget", R"(zoom="2")", "zoomy", "3"},
        TChangeCase{"zoom_widget", R"(zoom="2")", "smooth", "yes"},
        TChangeCase{"rotate_widget", R"(angle="30")", "angle", "45"},
        TChangeCase{"masked_widget", R"(resourcename="mask")", "need_to_repaint", "yes"},
        TChangeCase{"contour_widget", R"(contourcolor="$FF0000FF")", "contourcolor", "$FF00FF00"},
        TChangeCase{"cutsector_widget", R"(endangle="90")", "endangle", "180"},
        TChangeCase{"scrollarea_widget", R"(width="10" height="10")", "shiftleft", "5"}),
    [](const auto& info) {
      return std::string(info.param.type) + "_" + std::to_string(info.index);
    });

TEST_F(Transforms, ACenterChangeReRendersOnlyWhenItsSubPixelPlacementChanges) {
  Load("zoom_widget", R"(zoom="2" centerx="10")", Rect(20, 10));
  FrameAndDraw();
  transform->SetProperty("centerx", 12);  // 2 * 12: still whole
  EXPECT_FALSE(transform->NeedsRepaint());
  EXPECT_EQ(transform->GetBounds().left, 100 - 24);
  transform->SetProperty("centerx", 12.25);  // 24.5: the picture moves by half a pixel
  EXPECT_TRUE(transform->NeedsRepaint());
}

TEST_F(Transforms, WithoutADecoratedWidgetNothingIsDrawnOrHit) {
  for (const char* type : {"smooth_move_widget", "zoom_widget", "rotate_widget", "masked_widget",
                           "contour_widget", "cutsector_widget"}) {
    Load(type, R"(zoom="3" angle="20")", "");
    FrameAndDraw();
    EXPECT_EQ(transform->GetWidth(), 0) << type;
    EXPECT_EQ(transform->GetHeight(), 0) << type;
    EXPECT_EQ(transform->PreparedSurface(), nullptr) << type;
    EXPECT_EQ(HitName({100, 100}), "-") << type;
  }
  Load("scrollarea_widget", R"(width="10" height="8")", "");
  EXPECT_EQ(transform->GetBounds(), (TRect{100, 100, 110, 108})) << "its own rectangle";
  EXPECT_EQ(HitName({105, 105}), "-");
}

// ---------------------------------------------------------------------------------------------
// Sub-pixel move

TEST_F(Transforms, SmoothMoveKeepsTheWholeAnchorAndAQuantizedFraction) {
  struct {
    double anchor;
    double step;
    double whole;
    double fraction;
  } cases[] = {
      {10.3, 0.25, 10, 0.25}, {10.74, 0.25, 10, 0.5}, {-0.3, 0.25, -1, 0.5},
      {10.3, 0, 10, 0.3},     {7, 0.25, 7, 0},        {10.99, 2, 10, 0},  // step limited to 1
  };
  for (const auto& c : cases) {
    Load("smooth_move_widget", "sampling_step=\"" + std::to_string(c.step) + "\"", Rect(4, 1), 0,
         0);
    auto* w = dynamic_cast<TSmoothMoveWidget*>(transform.get());
    ASSERT_TRUE(w);
    w->SetAnchorLeft(c.anchor);
    EXPECT_EQ(w->GetAnchorLeft(), c.whole) << c.anchor;
    EXPECT_NEAR(w->GetFractionX(), c.fraction, 1e-9) << c.anchor << " step " << c.step;
  }
}

TEST_F(Transforms, SmoothMoveReRendersOncePerSamplingStep) {
  Load("smooth_move_widget", "", Rect(4, 1), 10, 0);
  FrameAndDraw();
  screen->TakeInvalidated();
  transform->SetAnchorLeft(10.3);
  EXPECT_TRUE(transform->NeedsRepaint());
  FrameAndDraw();
  EXPECT_FALSE(screen->TakeInvalidated().empty());
  transform->SetAnchorLeft(10.4);
  EXPECT_FALSE(transform->NeedsRepaint()) << "still fraction 0.25";
  FrameAndDraw();
  EXPECT_TRUE(screen->TakeInvalidated().empty());

  // A quarter pixel to the right: the first column keeps three quarters of the picture's first
  // pixel, the extra column one quarter of its last; the colour stays red.
  EXPECT_EQ(transform->GetBounds(), (TRect{10, 0, 15, 2}));
  EXPECT_NEAR(int(picture->GetPixel(10, 0) >> 24), 191, 1);
  EXPECT_EQ(picture->GetPixel(12, 0), kRed);
  EXPECT_NEAR(int(picture->GetPixel(14, 0) >> 24), 64, 1);
  EXPECT_EQ(picture->GetPixel(14, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(picture->GetPixel(9, 0), 0u);
  EXPECT_EQ(picture->GetPixel(15, 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Zoom geometry

TEST_F(Transforms, ZoomSizeAndPlacementKeepTheCenterAtTheAnchor) {
  struct {
    const char* attributes;
    TRect bounds;  // with the anchor at (100, 100), over a 40 x 20 picture
    double zoomx;
  } cases[] = {
      {R"(zoom="2" centerx="10" centery="5")", {80, 90, 161, 131}, 2},
      {R"(zoom="0")", {100, 100, 101, 101}, 0.01},
      {R"(zoom="-0.001")", {100, 100, 101, 101}, 0.01},
      {R"(zoomx="0.5" zoomy="3" centerx="7" centery="3")", {97, 91, 118, 152}, 0.5},
      {R"(zoom="-2" centerx="10" centery="5")", {80, 90, 161, 131}, -2},
      {R"(zoom="1e30")", {100, 100, 40101, 20101}, 1000},
  };
  for (const auto& c : cases) {
    Load("zoom_widget", c.attributes, Halves());
    EXPECT_EQ(transform->GetBounds(), c.bounds) << c.attributes;
    EXPECT_NEAR(transform->GetProperty("zoom").ToFloat(), c.zoomx, 1e-6) << c.attributes;
    FrameAndDraw();  // a picture too large to keep is skipped, not allocated
  }
}

// ---------------------------------------------------------------------------------------------
// Hit testing through the transform

struct THitCase {
  const char* type;
  const char* attributes;
  double anchorLeft = 100;  // a fraction places the picture below whole pixels
};

void PrintTo(const THitCase& c, std::ostream* os) {
  *os << c.type << " " << c.attributes << " at " << c.anchorLeft;
}

class HitTesting : public Transforms, public ::testing::WithParamInterface<THitCase> {};

// Every pixel of the drawn picture (and a margin around it): a transparent pixel hits nothing,
// a red one the left half and a blue one the right half of the decorated picture.
TEST_P(HitTesting, EveryPixelHitsWhatItShows) {
  const THitCase& c = GetParam();
  Load(c.type, c.attributes, Halves(), c.anchorLeft, 100);
  FrameAndDraw();
  const TRect area = GetScreenRect(transform.get());
  ASSERT_FALSE(area.IsEmpty());
  int red = 0, blue = 0;
  for (int y = area.top - 2; y < area.bottom + 2; ++y) {
    for (int x = area.left - 2; x < area.right + 2; ++x) {
      const uint32_t pixel = picture->GetPixel(x, y);
      const std::string hit = HitName({x, y});
      if ((pixel >> 24) == 0) {
        EXPECT_EQ(hit, "-") << x << "," << y;
      } else if (pixel == kRed) {
        ++red;
        EXPECT_EQ(hit, "left") << x << "," << y;
      } else if (pixel == kBlue) {
        ++blue;
        EXPECT_EQ(hit, "right") << x << "," << y;
      } else {
        EXPECT_NE(hit, "-") << x << "," << y << ": a blended edge pixel is still the picture";
      }
    }
  }
  EXPECT_GT(red, 40);
  EXPECT_GT(blue, 40);
}

INSTANTIATE_TEST_SUITE_P(
    ZoomAndRotate, HitTesting,
    ::testing::Values(THitCase{"zoom_widget", R"(zoom="2" centerx="10" centery="5")"},
                      THitCase{"zoom_widget", R"(zoom="0.5")"},
                      THitCase{"zoom_widget", R"(zoomx="3" zoomy="1.5" centerx="7.3")"},
                      THitCase{"zoom_widget", R"(zoom="-1" centerx="20")"},
                      THitCase{"zoom_widget", R"(zoom="1" centerx="3.5")", 100.25},
                      THitCase{"rotate_widget", R"(angle="90" centerx="20" centery="10")"},
                      THitCase{"rotate_widget", R"(angle="30")"},
                      THitCase{"rotate_widget", R"(angle="180" zoom="2" centerx="5")"},
                      THitCase{"rotate_widget", R"(angle="45" zoom="0.5" centerx="5" centery="3")",
                               100.5},
                      THitCase{"rotate_widget", R"(angle="0" zoom="1.5" centerx="9")"},
                      THitCase{"rotate_widget", R"(angle="-120" zoomx="2" zoomy="-1")"}),
    [](const auto& info) {
      return std::string(info.param.type) + "_" + std::to_string(info.index);
    });

TEST_F(Transforms, ScreenToLocalOfTheDecoratedWidgetUndoesTheZoom) {
  Load("zoom_widget", R"(zoom="2" centerx="10" centery="5")", Halves());
  FrameAndDraw();
  Ref<IWidget> pic = transform->FindWidget("pic");
  // The picture starts at (80, 90); each picture pixel covers 2 x 2 screen pixels.
  for (int k : {0, 1, 19, 20, 39}) {
    EXPECT_EQ(pic->ScreenToLocal({80 + 2 * k, 90}), (TPoint{k, 0})) << k;
    EXPECT_EQ(pic->ScreenToLocal({81 + 2 * k, 129}), (TPoint{k, 19})) << k;
  }
}

// ---------------------------------------------------------------------------------------------
// Rotation at and near 0 degrees

TEST_F(Transforms, TheUnrotatedPictureMatchesTheRotatedOneAsTheAngleApproachesZero) {
  // Nearest sampling on both sides; a whole center at zoom 1, where the unrotated picture is
  // copied rather than sampled.
  for (const char* zoom : {"1", "2", "0.75"}) {
    const std::string base = std::string("zoom=\"") + zoom + "\" centerx=\"" +
                             (zoom == std::string("1") ? "13" : "13.3") + "\" centery=\"4\"";
    Load("rotate_widget", base + " angle=\"0\"", Halves());
    FrameAndDraw();
    const TRect area = GetScreenRect(transform.get());
    Ref<TSurface> straight = picture;
    for (const char* angle : {"0.001", "359.999", "360", "-720"}) {
      Load("rotate_widget", base + " angle=\"" + angle + "\"", Halves());
      FrameAndDraw();
      // The rectangle may step by a pixel where the pivot's whole part flips (-7 to -6.9999);
      // the picture on the screen stays.
      const TRect both = area.Union(GetScreenRect(transform.get()));
      int differ = 0;
      for (int y = both.top; y < both.bottom; ++y)
        for (int x = both.left; x < both.right; ++x)
          differ += picture->GetPixel(x, y) != straight->GetPixel(x, y);
      EXPECT_EQ(differ, 0) << "zoom " << zoom << ", angle " << angle;
    }
  }
}

TEST_F(Transforms, TimedRotationTurnsOnceAroundPerRotationTime) {
  Load("rotate_widget_timed", R"(rotate="yes" startangle="30" rotationtime="1000")", Halves());
  EXPECT_EQ(transform->GetProperty("angle").ToFloat(), 30);
  for (int i = 0; i < 25; ++i) screen->Frame(10);
  EXPECT_DOUBLE_EQ(transform->GetProperty("angle").ToFloat(), 30 - 90);

  Load("rotate_widget_timed", R"(rotate="yes" startangle="30" rotationtime="0")", Halves());
  for (int i = 0; i < 5; ++i) FrameAndDraw();
  EXPECT_EQ(transform->GetProperty("angle").ToFloat(), 30) << "no turn, no division by zero";

  Load("rotate_widget_timed", R"(startangle="30" rotationtime="1000")", Halves());
  for (int i = 0; i < 5; ++i) screen->Frame(10);
  EXPECT_EQ(transform->GetProperty("angle").ToFloat(), 30) << "\"rotate\" off";
}

// ---------------------------------------------------------------------------------------------
// Cut sector

TEST_F(Transforms, TheCutSectorClearsTheDirectionsBetweenItsAngles) {
  // Probes around the center (10, 5) of a 21 x 11 picture, y growing downward.
  const TPoint probes[] = {{15, 8},
                           {15, 2},
                           {5, 2},
                           {5, 8},  // lower right, upper right,
                                    // upper left, lower left
                           {15, 5},
                           {10, 8},
                           {2, 5},
                           {10, 2}};  // right, down, left, up rays
  struct {
    double start, end;
    const char* cleared;  // per probe: 'x' cleared, '.' kept
  } cases[] = {
      {0, 90, "x...x..."},    {-90, 0, ".x.....x"},   {0, 0, "........"},
      {90, 0, "........"},    {0, 360, "xxxxxxxx"},   {-180, 180, "xxxxxxxx"},
      {360, 450, "x...x..."}, {170, 190, "......x."}, {-45, 600, "xxxxxxxx"},
  };
  for (const auto& c : cases) {
    Load("cutsector_widget",
         "centerx=\"10\" centery=\"5\" startangle=\"" + std::to_string(c.start) + "\" endangle=\"" +
             std::to_string(c.end) + "\"",
         Rect(21, 11));
    ISurface* s = transform->PreparedSurface();
    ASSERT_TRUE(s);
    std::string cleared;
    for (TPoint p : probes) cleared += s->GetPixel(p.x, p.y) == 0 ? 'x' : '.';
    EXPECT_EQ(cleared, c.cleared) << c.start << ".." << c.end;
  }
}

TEST_F(Transforms, TheCutSectorHitsOnlyWhatIsLeft) {
  Load("cutsector_widget", R"(centerx="10" centery="5" startangle="0" endangle="90")",
       Rect(21, 11));
  FrameAndDraw();
  EXPECT_EQ(HitName({105, 102}), "r");
  EXPECT_EQ(HitName({115, 108}), "-");
}

// ---------------------------------------------------------------------------------------------
// Scroll area

TEST_F(Transforms, TheScrollAreaShowsOnlyItsWindowOntoTheDecoratedWidget) {
  struct {
    int shiftLeft, shiftTop;
    std::string row0, row9;  // picture rows 0 and 9: R red, B blue, . transparent
    TPoint child;            // what the area's top-left pixel is in the decorated widget
  } cases[] = {
      {0, 0, "RRRRRRRRRR", "RRRRRRRRRR", {0, 0}},
      {15, 0, "RRRRRBBBBB", "RRRRRBBBBB", {15, 0}},
      {35, 15, "BBBBB.....", "..........", {35, 15}},
      {-5, -5, "..........", ".....RRRRR", {-5, -5}},
      {1000000000, 0, "..........", "..........", {kMaxCoord, 0}},
  };
  for (const auto& c : cases) {
    Load("scrollarea_widget",
         "width=\"10\" height=\"10\" shiftleft=\"" + std::to_string(c.shiftLeft) +
             "\" shifttop=\"" + std::to_string(c.shiftTop) + "\"",
         Halves());
    FrameAndDraw();
    EXPECT_EQ(transform->GetBounds(), (TRect{100, 100, 110, 110}));
    const auto rows = Picture(*transform->PreparedSurface(), {{kRed, 'R'}, {kBlue, 'B'}});
    EXPECT_EQ(rows[0], c.row0) << c.shiftLeft << "," << c.shiftTop;
    EXPECT_EQ(rows[9], c.row9) << c.shiftLeft << "," << c.shiftTop;
    EXPECT_EQ(transform->FindWidget("pic")->ScreenToLocal({100, 100}), c.child);
    // Outside the window nothing of the decorated widget is hit, though it lies there.
    EXPECT_EQ(HitName({110, 100}), "-");
  }
  Load("scrollarea_widget", R"(width="10" height="10" shiftleft="35" shifttop="15")", Halves());
  FrameAndDraw();
  EXPECT_EQ(HitName({100, 100}), "right");
  EXPECT_EQ(HitName({107, 107}), "-");
}

// ---------------------------------------------------------------------------------------------
// Contour

TEST_F(Transforms, AContourOfThicknessOneOutlinesTheOpaquePixels) {
  const std::map<uint32_t, char> legend = {{kRed, 'R'}, {kGreen, 'g'}, {0x8000FF00, 'h'}};
  Load("contour_widget", R"(contourcolor="$FF00FF00")", Rect(2, 2), 10, 10);
  FrameAndDraw();
  EXPECT_EQ(transform->GetBounds(), (TRect{9, 9, 13, 13}));
  EXPECT_EQ(Picture(*transform->PreparedSurface(), legend),
            (std::vector<std::string>{"hggh", "gRRg", "gRRg", "hggh"}));
  // Drawn in place: the decorated rectangle where it would be without the contour.
  EXPECT_EQ(picture->GetPixel(10, 10), kRed);
  EXPECT_EQ(picture->GetPixel(9, 10), kGreen);
  EXPECT_EQ(HitName({9, 10}), "t") << "the outline belongs to the contour widget";
  EXPECT_EQ(HitName({10, 10}), "r");

  Load("contour_widget", R"(contourcolor="$FF00FF00")", Rect(2, 2, "$FFFF0000", false), 10, 10);
  FrameAndDraw();
  EXPECT_EQ(Picture(*transform->PreparedSurface(), legend),
            (std::vector<std::string>{"hggh", "g..g", "g..g", "hggh"}))
      << "a hidden decorated widget still shows its outline";

  Load("contour_widget", R"(contourcolor="$FF00FF00" showcontour="no")", Rect(2, 2), 10, 10);
  FrameAndDraw();
  EXPECT_EQ(Picture(*transform->PreparedSurface(), legend),
            (std::vector<std::string>{"....", ".RR.", ".RR.", "...."}));
}

TEST_F(Transforms, AThickContourWeighsTheCornersByDistance) {
  Load("contour_widget", R"(contourcolor="$FF00FF00" contourthickness="2")", Rect(1, 1), 10, 10);
  ISurface* s = transform->PreparedSurface();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->GetWidth(), 5);
  // min(t^2 / d^2, 1) of 255: d^2 = 8 gives 128 (127.5 to even), d^2 = 5 gives 204.
  const int expected[5][5] = {{128, 204, 255, 204, 128},
                              {204, 255, 255, 255, 204},
                              {255, 255, 255, 255, 255},
                              {204, 255, 255, 255, 204},
                              {128, 204, 255, 204, 128}};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(int(s->GetPixel(x, y) >> 24), expected[y][x]) << x << "," << y;
  EXPECT_EQ(s->GetPixel(2, 2), kRed);
}

TEST_F(Transforms, TheAlphaLimitDecidesWhichPixelsAreOutlined) {
  for (int limit : {99, 100}) {
    Load("contour_widget",
         "contourcolor=\"$FF00FF00\" alphalimit=\"" + std::to_string(limit) + "\"",
         Rect(2, 2, "$64FF0000"), 10, 10);  // alpha 100
    ISurface* s = transform->PreparedSurface();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetPixel(0, 1) == kGreen, limit < 100) << limit;
  }
}

// ---------------------------------------------------------------------------------------------
// Mask

TEST_F(Transforms, AMaskOfAnotherSizeKeepsOnlyWhereBothExist) {
  // A 10 x 20 mask over a 20 x 10 picture, its first column transparent.
  Ref<TSurface> mask = FilledSurface(10, 20, 0xFF000000);
  for (int y = 0; y < 20; ++y) mask->SetPixel(0, y, 0);
  screen->engine->AddResource("mask", MakeRef<test::TFakeImage>(mask));
  Load("masked_widget", R"(resourcename="mask")", Rect(20, 10));
  FrameAndDraw();
  EXPECT_EQ(transform->GetBounds(), (TRect{100, 100, 120, 110}));
  const auto rows = Picture(*transform->PreparedSurface(), {{kRed, 'R'}});
  EXPECT_EQ(rows[0], ".RRRRRRRRR..........");
  EXPECT_EQ(rows[9], ".RRRRRRRRR..........");
  EXPECT_EQ(HitName({105, 105}), "r");
  EXPECT_EQ(HitName({100, 105}), "-");
  EXPECT_EQ(HitName({115, 105}), "-") << "transparent though inside the rectangle";

  screen->engine->AddResource("big", MakeRef<test::TFakeImage>(FilledSurface(40, 40, kBlue)));
  Load("masked_widget", R"(resourcename="big")", Rect(20, 10));
  FrameAndDraw();
  EXPECT_EQ(Picture(*transform->PreparedSurface(), {{kRed, 'R'}})[9], std::string(20, 'R'));

  Load("masked_widget", R"(resourcename="missing")", Rect(20, 10));
  FrameAndDraw();
  EXPECT_EQ(picture->GetPixel(105, 105), 0u);
  EXPECT_EQ(HitName({105, 105}), "-");
}

// ---------------------------------------------------------------------------------------------
// Storage

TEST_F(Transforms, KeysSurviveASaveAndALoad) {
  struct {
    const char* type;
    const char* attributes;
    std::vector<const char*> saved;     // keys that must be written
    std::vector<const char*> notSaved;  // keys that must not be
  } cases[] = {
      {"zoom_widget",
       R"(zoomx="2" zoomy="3" centerx="1.5" smooth="yes" sampling_step="0.5")",
       {"zoomx", "zoomy", "centerx", "centery", "smooth", "sampling_step"},
       {"zoom"}},
      {"zoom_widget", R"(zoom="2")", {"zoom"}, {"zoomx", "zoomy"}},
      {"rotate_widget_timed",
       R"(rotate="yes" startangle="15" rotationtime="500")",
       {"angle", "rotate", "startangle", "rotationtime"},
       {}},
      {"contour_widget",
       R"(alphalimit="7" contourcolor="$FF112233" contourthickness="3" showcontour="no")",
       {"alphalimit", "contourcolor", "contourthickness", "showcontour"},
       {}},
      {"cutsector_widget",
       R"(centerx="3" centery="4" startangle="-10" endangle="80")",
       {"centerx", "centery", "startangle", "endangle"},
       {}},
      {"scrollarea_widget",
       R"(width="30" height="20" shifttop="4")",
       {"width", "height", "shifttop"},
       {"shiftleft"}},
      {"masked_widget", R"(resourcename="mask")", {"resourcename"}, {}},
  };
  for (const auto& c : cases) {
    Ref<IWidget> w =
        test::LoadWidget("<widget type=\"" + std::string(c.type) + "\" " + c.attributes + ">" +
                         "<widgets>" + Rect(4, 4) + "</widgets></widget>");
    ASSERT_TRUE(w) << c.type;
    Ref<IHierStorage> saved = Query<IHierStorage>(CreateStorage("widget"));
    Query<IStorable>(w)->Save(saved);
    for (const char* key : c.saved)
      EXPECT_TRUE(saved->ReadValueView(key, TVariant())) << c.type << " " << key;
    for (const char* key : c.notSaved)
      EXPECT_FALSE(saved->ReadValueView(key, TVariant())) << c.type << " " << key;
    Ref<IWidget> again = Query<IWidget>(CreateFromNode(saved));
    ASSERT_TRUE(again) << c.type;
    for (const char* key : c.saved) {
      if (std::string_view(key) == "resourcename") continue;  // a key, not a property
      EXPECT_EQ(again->GetProperty(key).ToFloat(), w->GetProperty(key).ToFloat())
          << c.type << " " << key;
    }
    EXPECT_EQ(again->GetChild(TVariant(0))->GetWidth(), 4) << "the decorated widget is kept";
    ReleaseWidget(w);
    ReleaseWidget(again);
  }
}

}  // namespace
}  // namespace lumessa
