// A transform widget drawn every frame in a game: a 200 x 60 picture zoomed, turned or moved by
// a fraction of a pixel, rendered again (the picture changed) and drawn, beside its peer, the
// plain DrawSurface of the same picture; and the same widget drawn when nothing changed, which
// is what a static transform costs per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "widget_fakes.h"
#include "widgets/transform_widgets.h"

namespace lumessa {
namespace {

constexpr int kPictureWidth = 200;
constexpr int kPictureHeight = 60;

// An opaque gradient with transparent rounded corners and a soft border, as a button has.
Ref<TSurface> MakePicture() {
  Ref<TSurface> s = MakeSurface(kPictureWidth, kPictureHeight, true);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const int dx = std::max({0, 12 - x, x - (kPictureWidth - 13)});
      const int dy = std::max({0, 12 - y, y - (kPictureHeight - 13)});
      const int d2 = dx * dx + dy * dy;
      const uint32_t alpha = d2 > 144 ? 0 : d2 > 100 ? 128 : 255;
      const uint32_t r = uint32_t(x * 255 / kPictureWidth), g = uint32_t(y * 255 / kPictureHeight);
      s->SetPixel(x, y, alpha << 24 | r << 16 | g << 8 | 0x80);
    }
  }
  return s;
}

// The transform at the middle of an 800 x 600 screen surface, decorating a surface widget that
// shows the picture.
class TTransformScene {
 public:
  TTransformScene(std::string_view type, std::string_view attributes) {
    test::EnsureWidgetClasses();
    const std::string xml = "<widget type=\"" + std::string(type) +
                            "\" visible=\"yes\" anchor_left=\"400\" anchor_top=\"300\" " +
                            std::string(attributes) +
                            "><widgets><widget type=\"surface_widget\" name=\"pic\" "
                            "visible=\"yes\"/></widgets></widget>";
    Ref<IWidget> root = Query<IWidget>(CreateFromNode(LoadStorageFromText(xml)));
    screen->SetRoot(root);
    root->FindWidget("pic")->SetProperty("surface", TVariant(Ref<ISurface>(picture)));
    transform = Query<TTransformWidget>(root);
  }
  ~TTransformScene() { screen->ReleaseTree(); }
  TTransformScene(const TTransformScene&) = delete;
  TTransformScene& operator=(const TTransformScene&) = delete;

  Ref<test::TTestScreen> screen = NewObject<test::TTestScreen>();
  Ref<TSurface> target = MakeSurface(800, 600);
  Ref<TSurface> picture = MakePicture();
  Ref<TTransformWidget> transform;
};

void CountPixels(benchmark::State& state, int64_t pixels) {
  state.counters["pixels"] = double(pixels);
  state.counters["pixel_rate"] =
      benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate);
}

// The peer: the picture blended onto the screen as it is.
void BM_PlainDrawSurface(benchmark::State& state) {
  TTransformScene scene("smooth_move_widget", "");
  const TRect whole{0, 0, kPictureWidth, kPictureHeight};
  for (auto _ : state) {
    scene.target->DrawSurface(scene.picture.get(), whole, bmNormal, 255,
                              RectOfSize(400, 300, kPictureWidth, kPictureHeight));
    benchmark::DoNotOptimize(scene.target->Bits());
  }
  CountPixels(state, int64_t(kPictureWidth) * kPictureHeight);
}
BENCHMARK(BM_PlainDrawSurface)->Unit(benchmark::kMicrosecond);

// Every frame a new sub-pixel position, a new zoom or a new angle (the property's value in
// frame i): render, then draw. The argument is "smooth" (bilinear) off or on.
template <class Value>
void RenderAndDraw(benchmark::State& state, std::string_view type, std::string_view attributes,
                   std::string_view property, Value&& valueInFrame) {
  TTransformScene scene(type, std::string(attributes) + (state.range(0) ? " smooth=\"yes\"" : ""));
  int64_t frame = 0;
  for (auto _ : state) {
    scene.transform->SetProperty(property, valueInFrame(++frame));
    scene.transform->Draw(scene.target.get(), 400, 300);
    benchmark::DoNotOptimize(scene.target->Bits());
  }
  CountPixels(state, int64_t(scene.transform->GetWidth()) * scene.transform->GetHeight());
}

void BM_SmoothMoveRenderAndDraw(benchmark::State& state) {
  // A quarter pixel each frame, the sampling step: every frame renders.
  RenderAndDraw(state, "smooth_move_widget", "", "anchor_left",
                [](int64_t i) { return 400 + 0.25 * double(i % 64); });
}
BENCHMARK(BM_SmoothMoveRenderAndDraw)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ZoomRenderAndDraw(benchmark::State& state) {
  // Zooms between 1.2 and 1.8, centered on the picture's middle.
  RenderAndDraw(state, "zoom_widget", R"(centerx="100" centery="30")", "zoom",
                [](int64_t i) { return 1.2 + 0.6 * double(i % 64) / 64; });
}
BENCHMARK(BM_ZoomRenderAndDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RotateRenderAndDraw(benchmark::State& state) {
  // Never a whole turn (which would take the unrotated path).
  RenderAndDraw(state, "rotate_widget", R"(centerx="100" centery="30")", "angle",
                [](int64_t i) { return 0.7 + 1.5 * double(i % 239); });
}
BENCHMARK(BM_RotateRenderAndDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Nothing changed: the prepared picture is drawn again, as every frame of a static transform.
void BM_RotateDrawPrepared(benchmark::State& state) {
  TTransformScene scene("rotate_widget", R"(centerx="100" centery="30" angle="30" smooth="yes")");
  scene.transform->Draw(scene.target.get(), 400, 300);
  for (auto _ : state) {
    scene.transform->Draw(scene.target.get(), 400, 300);
    benchmark::DoNotOptimize(scene.target->Bits());
  }
  CountPixels(state, int64_t(scene.transform->GetWidth()) * scene.transform->GetHeight());
}
BENCHMARK(BM_RotateDrawPrepared)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumessa

BENCHMARK_MAIN();
