// Surface drawing speed beside its peers on the same pixels: pixman (OVER, SRC, a solid colour
// through a mask, a bilinear turn), SDL2's blended blit, and memcpy of the same bytes as the
// physical limit. Two scenes: one 800x600 frame, and 64x64 sprites scattered over it.
// Pixels are random, alpha uniform over 0..255, so no side can skip work on opaque or empty runs.
// After the table a summary gives each of our rates as a ratio to pixman OVER (a8r8g8b8 onto
// a8r8g8b8) and, for copies and fills, to memcpy. With --benchmark_repetitions=N the summary
// takes each benchmark's best run, which is what survives a machine busy with other work.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/surface.h"

namespace lumessa {
namespace {

// A frame covers 800*600 = 480,000 pixels. The sprite scene covers 64 sprites of 64*64, which is
// 262,144 pixels.
constexpr int kW = 800, kH = 600, kSprite = 64, kSprites = 64;
constexpr double kTurn = 30;  // degrees, for the rotated draws

// Each mt19937 output is a full 32-bit value, so all four channels of a pixel, including alpha,
// are uniform over 0..255.
std::vector<uint32_t> RandomPixels(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> v(static_cast<size_t>(count));
  for (auto& p : v) p = rng();
  return v;
}

// The pixels are copied row by row through GetRow. The seed selects the same random content that
// the peer structs below get with the same seed.
Ref<TSurface> SurfaceOf(int w, int h, bool alpha, uint32_t seed) {
  Ref<TSurface> s = MakeSurface(w, h, alpha);
  std::vector<uint32_t> px = RandomPixels(w * h, seed);
  for (int y = 0; y < h; ++y) std::memcpy(s->GetRow(y), px.data() + y * w, size_t(w) * 4);
  return s;
}

// A pixman image over its own copy of the pixels.
struct TPixmanImage {
  // `bits` is declared before `image`, so the buffer exists when the image is created over it.
  // pixman draws into this buffer and does not copy it.
  std::vector<uint32_t> bits;
  pixman_image_t* image = nullptr;
  TPixmanImage(pixman_format_code_t format, int w, int h, uint32_t seed)
      : bits(RandomPixels(w * h, seed)) {
    // The stride is w*4 bytes, one row of tightly packed 32-bit pixels.
    image = pixman_image_create_bits(format, w, h, bits.data(), w * 4);
  }
  // The image is released in the destructor body, which runs before `bits` is freed, so pixman
  // never holds a dangling buffer.
  ~TPixmanImage() { pixman_image_unref(image); }
};

struct TSdlSurface {
  std::vector<uint32_t> bits;
  SDL_Surface* surface = nullptr;
  TSdlSurface(uint32_t format, int w, int h, uint32_t seed) : bits(RandomPixels(w * h, seed)) {
    // SDL wraps the caller's pixels without copying them, so `bits` must outlive `surface`; the
    // destructor frees the surface first.
    surface = SDL_CreateRGBSurfaceWithFormatFrom(bits.data(), w, h, 32, w * 4, format);
  }
  ~TSdlSurface() { SDL_FreeSurface(surface); }
};

// Where the sprites go: fixed, spread over the frame, partly overlapping.
const std::vector<TPoint>& SpritePositions() {
  // The positions are built once with seed 7, so every benchmark draws the same layout.
  static const std::vector<TPoint> positions = [] {
    std::mt19937 rng(7);
    std::vector<TPoint> p;
    for (int i = 0; i < kSprites; ++i)
      p.push_back({int(rng() % (kW - kSprite)), int(rng() % (kH - kSprite))});
    return p;
  }();
  return positions;
}

enum class Scene { kFrame, kSprites };

int64_t PixelsPerIteration(Scene scene) {
  // For example, the frame gives 480,000 and the sprites give 64*64*64 = 262,144.
  return scene == Scene::kFrame ? int64_t(kW) * kH : int64_t(kSprites) * kSprite * kSprite;
}

void Finish(benchmark::State& state, Scene scene) {
  // kIsRate divides the total by the elapsed time. Dividing the pixel total by 1e6 first makes the
  // counter read in megapixels per second.
  state.counters["Mpix/s"] =
      benchmark::Counter(double(state.iterations()) * double(PixelsPerIteration(scene)) / 1e6,
                         benchmark::Counter::kIsRate);
}

// Runs draw(x, y, size) once for the frame or once per sprite.
template <class Draw>
void RunScene(benchmark::State& state, Scene scene, Draw&& draw) {
  for (auto _ : state) {
    if (scene == Scene::kFrame) {
      draw(0, 0, kW, kH);
    } else {
      for (TPoint p : SpritePositions()) draw(p.x, p.y, kSprite, kSprite);
    }
    // ClobberMemory forces the writes to the destination to be treated as observable, so the draws
    // cannot be optimised out.
    benchmark::ClobberMemory();
  }
  Finish(state, scene);
}

// ---------------------------------------------------------------------------------------------
// Ours

struct TOurs {
  // The seeds match the peers: source 2, destination 4, mask 3 and opaque source 1, the same as
  // memcpy's source. Both sides therefore blend identical pixels.
  Ref<TSurface> opaqueSource = SurfaceOf(kW, kH, false, 1);
  Ref<TSurface> alphaSource = SurfaceOf(kW, kH, true, 2);
  Ref<TSurface> mask = SurfaceOf(kW, kH, true, 3);
  Ref<TSurface> dstAlpha = SurfaceOf(kW, kH, true, 4);
  Ref<TSurface> dstOpaque = SurfaceOf(kW, kH, false, 5);
};
TOurs& Ours() {
  // One shared instance is built on first use. Its destinations keep the results of every earlier
  // benchmark, which does not matter with random content.
  static TOurs ours;
  return ours;
}

void OurDrawSurface(benchmark::State& state, Scene scene, bool srcAlpha, bool dstAlpha, int mode,
                    int opacity) {
  TOurs& o = Ours();
  ISurface* src = srcAlpha ? o.alphaSource.get() : o.opaqueSource.get();
  ISurface* dst = dstAlpha ? o.dstAlpha.get() : o.dstOpaque.get();
  RunScene(state, scene, [&](int x, int y, int w, int h) {
    // The source and destination rectangles are the same because both surfaces are 800x600, so
    // each pixel meets its counterpart at the same place.
    dst->DrawSurface(src, RectOfSize(x, y, w, h), mode, opacity, RectOfSize(x, y, w, h));
  });
}

void OurDrawColor(benchmark::State& state, Scene scene, bool maskAlpha) {
  TOurs& o = Ours();
  o.mask->SetHasAlpha(maskAlpha);
  RunScene(state, scene, [&](int x, int y, int w, int h) {
    // 0xFF3366CC is the same colour as pixman's 16-bit {0x3333, 0x6666, 0xCCCC, 0xFFFF}, because
    // each 8-bit channel is repeated to fill 16 bits.
    o.dstAlpha->DrawColor(0xFF3366CC, o.mask.get(), bmNormal, 255, RectOfSize(x, y, w, h),
                          RectOfSize(x, y, w, h));
  });
  o.mask->SetHasAlpha(true);
}

void OurTurn(benchmark::State& state, Scene scene) {
  TOurs& o = Ours();
  // The sprite is made before the timed loop, with seed 6, the same as PixmanTurn's source.
  Ref<TSurface> sprite = SurfaceOf(kSprite, kSprite, true, 6);
  RunScene(state, scene, [&](int x, int y, int w, int h) {
    if (scene == Scene::kFrame) {
      // In the frame scene, the whole 800x600 source is drawn once, placed at the frame's middle
      // (400, 300).
      o.dstAlpha->DrawTransformed(o.alphaSource.get(), {kW / 2, kH / 2}, 0, 0, 1, 1, true, kTurn);
    } else {
      // The sprite's middle on the middle of its place.
      TPoint c{x + w / 2, y + h / 2};
      // As an example, a sprite placed at (100, 50) gives c = (132, 82), and the two offsets come
      // to 32-132 = -100 and 32-82 = -50.
      o.dstAlpha->DrawTransformed(sprite.get(), c, kSprite / 2.0 - c.x, kSprite / 2.0 - c.y, 1, 1,
                                  true, kTurn);
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Peers

void PixmanComposite(benchmark::State& state, Scene scene, pixman_op_t op,
                     pixman_format_code_t srcFormat, pixman_format_code_t dstFormat) {
  // The seeds 2 and 4 give the same source and destination pixels as TOurs.
  TPixmanImage src(srcFormat, kW, kH, 2), dst(dstFormat, kW, kH, 4);
  RunScene(state, scene, [&](int x, int y, int w, int h) {
    // The arguments are: source at (x, y), no mask, destination at (x, y), then the size. Each
    // sprite therefore reads and writes the same region.
    pixman_image_composite32(op, src.image, nullptr, dst.image, x, y, 0, 0, x, y, w, h);
  });
}

void PixmanColorThroughMask(benchmark::State& state, Scene scene) {
  // pixman colours use 16 bits per channel, in the order red, green, blue, alpha.
  pixman_color_t color{0x3333, 0x6666, 0xCCCC, 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&color);
  TPixmanImage mask(PIXMAN_a8r8g8b8, kW, kH, 3), dst(PIXMAN_a8r8g8b8, kW, kH, 4);
  RunScene(state, scene, [&](int x, int y, int w, int h) {
    // The solid fill is the same everywhere, so its origin is 0, 0. The mask is read at the same
    // (x, y) as the destination.
    pixman_image_composite32(PIXMAN_OP_OVER, solid, mask.image, dst.image, 0, 0, x, y, x, y, w, h);
  });
  pixman_image_unref(solid);
}

void PixmanTurn(benchmark::State& state, Scene scene) {
  // The frame scene turns an 800x600 picture and the sprite scene turns a 64x64 one, the same
  // sizes that OurTurn draws.
  const int sw = scene == Scene::kFrame ? kW : kSprite, sh = scene == Scene::kFrame ? kH : kSprite;
  TPixmanImage src(PIXMAN_a8r8g8b8, sw, sh, 6), dst(PIXMAN_a8r8g8b8, kW, kH, 4);
  // Bilinear filtering matches the filtered turn on our side.
  pixman_image_set_filter(src.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // Destination to source: move the middle to the origin, turn, move back.
  const double a = kTurn * std::numbers::pi / 180;
  // pixman applies an image transform from destination coordinates to source coordinates, so the
  // matrix is built in that direction.
  pixman_f_transform ft;
  pixman_f_transform_init_translate(&ft, -sw / 2.0, -sh / 2.0);
  // pixman takes the angle as its cosine and sine; for 30 degrees these are about 0.866 and 0.5.
  pixman_f_transform_rotate(&ft, nullptr, std::cos(a), std::sin(a));
  pixman_f_transform_translate(&ft, nullptr, sw / 2.0, sh / 2.0);
  pixman_transform t;
  // The double matrix is converted to pixman's fixed-point transform, which is the form the image
  // accepts.
  pixman_transform_from_pixman_f_transform(&t, &ft);
  pixman_image_set_transform(src.image, &t);
  RunScene(state, scene, [&](int x, int y, int w, int h) {
    // The source origin is always 0, 0, so each sprite's place receives the whole turned picture,
    // written with SRC.
    pixman_image_composite32(PIXMAN_OP_SRC, src.image, nullptr, dst.image, 0, 0, 0, 0, x, y, w, h);
  });
}

void SdlBlend(benchmark::State& state, Scene scene, uint32_t dstFormat) {
  TSdlSurface src(SDL_PIXELFORMAT_ARGB8888, kW, kH, 2), dst(dstFormat, kW, kH, 4);
  // The BLEND mode makes SDL weight each source pixel by its own alpha. The destination is
  // ARGB8888 or RGB888, depending on the entry.
  SDL_SetSurfaceBlendMode(src.surface, SDL_BLENDMODE_BLEND);
  RunScene(state, scene, [&](int x, int y, int w, int h) {
    SDL_Rect r{x, y, w, h};
    // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so a copy
    // is passed and `r` is kept unchanged.
    SDL_Rect d = r;
    SDL_BlitSurface(src.surface, &r, dst.surface, &d);
  });
}

void Memcpy(benchmark::State& state, Scene scene) {
  // Both buffers have the frame's layout, so every row is copied to the same offset, giving the
  // physical limit for the same bytes.
  std::vector<uint32_t> src = RandomPixels(kW * kH, 1), dst(size_t(kW) * kH);
  RunScene(state, scene, [&](int x, int y, int w, int h) {
    for (int r = 0; r < h; ++r)
      std::memcpy(dst.data() + (y + r) * kW + x, src.data() + (y + r) * kW + x, size_t(w) * 4);
  });
}

// ---------------------------------------------------------------------------------------------
// Registration and the ratio summary

struct TEntry {
  std::string name;
  std::function<void(benchmark::State&, Scene)> run;
  // kOurs rows get a ratio to pixman OVER. kOursCopy rows also get a ratio to memcpy. kPeer rows
  // are skipped in the summary.
  enum Kind { kOurs, kOursCopy, kPeer } kind;
  // This holds the `name` of another entry, so the summary can find its rate under that name plus
  // a scene suffix.
  std::string peer = {};  // the closest peer doing the same work, for the summary
};

const std::vector<TEntry>& Entries() {
  // This table drives both registration and the summary. Entries are registered in this order,
  // each once per scene.
  static const std::vector<TEntry> entries = {
      {"ours/copy", [](auto& s, Scene c) { OurDrawSurface(s, c, false, true, bmNormal, 255); },
       TEntry::kOursCopy, "pixman/src_xrgb"},
      {"ours/blend255", [](auto& s, Scene c) { OurDrawSurface(s, c, true, true, bmNormal, 255); },
       TEntry::kOurs},
      {"ours/blend255_noalpha_dst",
       [](auto& s, Scene c) { OurDrawSurface(s, c, true, false, bmNormal, 255); }, TEntry::kOurs,
       "pixman/over_argb_xrgb"},
      {"ours/blend128", [](auto& s, Scene c) { OurDrawSurface(s, c, true, true, bmNormal, 128); },
       TEntry::kOurs},
      {"ours/opaque128", [](auto& s, Scene c) { OurDrawSurface(s, c, false, true, bmNormal, 128); },
       TEntry::kOurs},
      {"ours/screen", [](auto& s, Scene c) { OurDrawSurface(s, c, true, true, bmScreen, 255); },
       TEntry::kOurs},
      {"ours/overlay", [](auto& s, Scene c) { OurDrawSurface(s, c, true, true, bmOverlay, 255); },
       TEntry::kOurs},
      {"ours/linearlight",
       [](auto& s, Scene c) { OurDrawSurface(s, c, true, true, bmLinearLight, 255); },
       TEntry::kOurs},
      {"ours/addition", [](auto& s, Scene c) { OurDrawSurface(s, c, true, true, bmAddition, 255); },
       TEntry::kOurs},
      {"ours/maxopaque",
       [](auto& s, Scene c) { OurDrawSurface(s, c, true, true, bmMaxOpaque, 255); }, TEntry::kOurs},
      {"ours/color_through_mask", [](auto& s, Scene c) { OurDrawColor(s, c, true); }, TEntry::kOurs,
       "pixman/color_through_mask"},
      {"ours/fill", [](auto& s, Scene c) { OurDrawColor(s, c, false); }, TEntry::kOursCopy},
      {"ours/turn_filtered", [](auto& s, Scene c) { OurTurn(s, c); }, TEntry::kOurs,
       "pixman/turn_bilinear"},
      {"pixman/over_argb_argb",
       [](auto& s, Scene c) {
         PixmanComposite(s, c, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8);
       },
       TEntry::kPeer},
      {"pixman/over_argb_xrgb",
       [](auto& s, Scene c) {
         PixmanComposite(s, c, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, PIXMAN_x8r8g8b8);
       },
       TEntry::kPeer},
      {"pixman/src_xrgb",
       [](auto& s, Scene c) {
         // SRC from x8r8g8b8 onto x8r8g8b8 is a plain copy, the peer for "ours/copy".
         PixmanComposite(s, c, PIXMAN_OP_SRC, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8);
       },
       TEntry::kPeer},
      {"pixman/color_through_mask", [](auto& s, Scene c) { PixmanColorThroughMask(s, c); },
       TEntry::kPeer},
      {"pixman/turn_bilinear", [](auto& s, Scene c) { PixmanTurn(s, c); }, TEntry::kPeer},
      {"sdl/blend_argb_argb", [](auto& s, Scene c) { SdlBlend(s, c, SDL_PIXELFORMAT_ARGB8888); },
       TEntry::kPeer},
      {"sdl/blend_argb_xrgb", [](auto& s, Scene c) { SdlBlend(s, c, SDL_PIXELFORMAT_RGB888); },
       TEntry::kPeer},
      {"memcpy", [](auto& s, Scene c) { Memcpy(s, c); }, TEntry::kPeer},
  };
  return entries;
}

const char* SceneName(Scene s) {
  // These suffixes must match at registration and in the summary, because rates are looked up by
  // the full name.
  return s == Scene::kFrame ? "frame800x600" : "sprites64";
}

// Keeps the console table and remembers each rate for the summary.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The console table is printed first, unchanged, and the rates are recorded afterwards.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("Mpix/s");
      // Only single runs with the counter are kept. Aggregate rows such as mean and median, and
      // failed runs, are skipped.
      if (r.run_type == Run::RT_Iteration && !r.error_occurred && it != r.counters.end()) {
        // A name seen for the first time starts at 0. std::max then keeps the best of the
        // repetitions.
        double& best = rates_[r.run_name.str()];
        best = std::max(best, it->second.value);
      }
    }
  }

  void PrintSummary() const {
    std::printf("\nRatios (ours / peer, higher is faster):\n");
    for (Scene scene : {Scene::kFrame, Scene::kSprites}) {
      std::string sn = SceneName(scene);
      // A missing peer has rate 0, and the `> 0` checks below then leave out that ratio.
      double over = Rate("pixman/over_argb_argb/" + sn), copy = Rate("memcpy/" + sn);
      for (const TEntry& e : Entries()) {
        if (e.kind == TEntry::kPeer) continue;
        double ours = Rate(e.name + "/" + sn);
        // Entries that did not run, for example because a filter excluded them, have no rate and
        // get no summary line.
        if (ours <= 0) continue;
        std::printf("  %-32s %-13s %8.0f Mpix/s", e.name.c_str(), sn.c_str(), ours);
        // For example, 1200 Mpix/s for ours against 800 for pixman OVER prints x1.50.
        if (over > 0) std::printf("   x%.2f pixman OVER", ours / over);
        if (e.kind == TEntry::kOursCopy && copy > 0) std::printf("   x%.2f memcpy", ours / copy);
        if (double peer = e.peer.empty() ? 0 : Rate(e.peer + "/" + sn); peer > 0)
          std::printf("   x%.2f %s", ours / peer, e.peer.c_str());
        std::printf("\n");
      }
    }
    // This compares the same blend at opacity 128 and 255 on the full frame only.
    double b255 = Rate("ours/blend255/frame800x600"), b128 = Rate("ours/blend128/frame800x600");
    if (b255 > 0 && b128 > 0)
      std::printf("  opacity 128 / opacity 255 (frame): x%.2f\n", b128 / b255);
  }

 private:
  double Rate(const std::string& name) const {
    auto it = rates_.find(name);
    // An unknown name gives 0, which every caller treats as "not run".
    return it == rates_.end() ? 0 : it->second;
  }
  std::map<std::string, double> rates_;
};

}  // namespace
}  // namespace lumessa

int main(int argc, char** argv) {
  using namespace lumessa;
  // This registers 21 entries times 2 scenes, which makes 42 benchmarks. `e` refers into the
  // static table, which lives for the whole program.
  for (const TEntry& e : Entries()) {
    for (Scene scene : {Scene::kFrame, Scene::kSprites}) {
      benchmark::RegisterBenchmark((e.name + "/" + SceneName(scene)).c_str(),
                                   [&e, scene](benchmark::State& s) { e.run(s, scene); })
          ->Unit(benchmark::kMicrosecond);
    }
  }
  // Registration comes before Initialize, so flags such as --benchmark_filter and
  // --benchmark_repetitions apply to these benchmarks.
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The summary runs after all benchmarks have finished, when every rate has been recorded.
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
