// A busy salon frame by frame (the scene of tests/salon/busy_salon.h: 12 stations, 3 workers
// walking, about 20 clients with hearts displays and wish icons, money and hearts flying out),
// at 10 ms steps. Each frame is what the engine's frame does for the game screen that holds the
// board: the player's input (the scripted player), the time step, the dirty pass, drawing into
// the 800 x 600 screen surface, and presenting it into a 32-bit back buffer of the headless
// layout (when something was drawn), then validating. Not included: the engine's message pump
// and the game object's screen stack and cursor around the screen (see the report).
//
// Two peers in one run: drawing only the invalidated rectangles (what the game does) against
// drawing the whole screen every frame. Each frame is timed on its own; the counters give the
// median and the 99th percentile of a frame (µs), of its parts (step, draw, present), the dirty
// pixels per frame, and every operator new of the timed frames. The idle salon (closed, everyone
// gone, the workers home) must draw nothing and allocate nothing.
//
// Goals: the busy frame under 1 ms median and 2 ms at the 99th percentile; the dirty-rectangle
// frame clearly cheaper than the full redraw; an idle frame draws nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <vector>

#include "allocation_counter.h"
#include "busy_salon.h"
#include "engine/present.h"

namespace lumessa {
namespace {

using test::TBusySalon;
using Clock = std::chrono::steady_clock;

// 30 s of play: the waiting areas have filled up and money flies.
constexpr int kWarmFrames = 3000;
// 30 s of frames measured, each on its own.
constexpr int kFrames = 3000;

// A fresh folder for the salon's files, removed at the end.
class TTempFolder {
 public:
  TTempFolder() {
    char name[] = "/tmp/lumessa_salon_bench_XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~TTempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// The headless back buffer: 32 bits, red at 16, as the engine presents into.
class TBackBufferMemory {
 public:
  TBackBufferMemory() : pixels_(size_t(TBusySalon::kWidth) * TBusySalon::kHeight) {}
  TBackBuffer Buffer() {
    return {reinterpret_cast<uint8_t*>(pixels_.data()),
            TBusySalon::kWidth * 4,
            TBusySalon::kWidth,
            TBusySalon::kHeight,
            32,
            0xFF0000,
            0xFF00,
            0xFF};
  }

 private:
  std::vector<uint32_t> pixels_;
};

// The thread's processor time, µs: a frame's own work, without the time the (shared) machine
// gave to other processes meanwhile.
double ThreadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The value below which `fraction` of the samples lie (the samples get sorted).
double Percentile(std::vector<double>& samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[size_t(fraction * double(samples.size() - 1) + 0.5)];
}

// The frame of the busy salon, with dirty rectangles or a full redraw.
void BusyFrame(benchmark::State& state, bool dirtyRects) {
  TTempFolder folder;
  TBusySalon salon(folder.path);
  if (!salon.Ready()) {
    state.SkipWithError("the salon did not load");
    return;
  }
  TBackBufferMemory back;
  const TBackBuffer buffer = back.Buffer();
  for (int i = 0; i < kWarmFrames; ++i) salon.Frame(10);

  std::vector<double> total, cpu, step, draw, present;
  for (std::vector<double>* v : {&total, &cpu, &step, &draw, &present}) v->reserve(kFrames + 16);
  int64_t pixels = 0, clients = 0, scenarios = 0;
  long allocs = 0, framesAllocating = 0, frames = 0;
  for (auto _ : state) {
    const long before = lumessa::bench::allocations.load(std::memory_order_relaxed);
    const double cpu0 = ThreadMicros();
    const Clock::time_point t0 = Clock::now();
    salon.Step(10);
    const Clock::time_point t1 = Clock::now();
    bool drawn = true;
    if (dirtyRects)
      drawn = salon.DrawDirty();
    else
      salon.DrawAll();
    const Clock::time_point t2 = Clock::now();
    if (drawn) PresentSurface(*salon.screen->surface, buffer);
    const Clock::time_point t3 = Clock::now();
    const double cpu1 = ThreadMicros();
    const long allocated = lumessa::bench::allocations.load(std::memory_order_relaxed) - before;
    // Read before the frame is validated; outside the timing.
    pixels += dirtyRects ? (drawn ? salon.DirtyPixels() : 0)
                         : int64_t(TBusySalon::kWidth) * TBusySalon::kHeight;
    salon.Validate();
    state.SetIterationTime(std::chrono::duration<double>(t3 - t0).count());
    total.push_back(Micros(t3 - t0));
    cpu.push_back(cpu1 - cpu0);
    step.push_back(Micros(t1 - t0));
    draw.push_back(Micros(t2 - t1));
    present.push_back(Micros(t3 - t2));
    allocs += allocated;
    framesAllocating += allocated > 0 ? 1 : 0;
    clients += salon.board->ClientCount();
    scenarios += salon.ScenarioCount();
    ++frames;
  }
  if (frames == 0) return;
  const double n = double(frames);
  state.counters["median_us"] = Percentile(total, 0.5);
  state.counters["p99_us"] = Percentile(total, 0.99);
  state.counters["max_us"] = total.back();
  state.counters["cpu_median_us"] = Percentile(cpu, 0.5);
  state.counters["cpu_p99_us"] = Percentile(cpu, 0.99);
  state.counters["step_median_us"] = Percentile(step, 0.5);
  state.counters["draw_median_us"] = Percentile(draw, 0.5);
  state.counters["present_median_us"] = Percentile(present, 0.5);
  state.counters["dirty_px_per_frame"] = double(pixels) / n;
  state.counters["allocs_per_frame"] = double(allocs) / n;
  state.counters["frames_allocating_pct"] = 100.0 * double(framesAllocating) / n;
  state.counters["clients"] = double(clients) / n;
  state.counters["flyouts"] = double(scenarios) / n;
}

void BM_BusySalonDirtyRects(benchmark::State& state) {
  BusyFrame(state, true);
}
BENCHMARK(BM_BusySalonDirtyRects)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The peer: the same frames, the whole screen drawn and presented every frame.
void BM_BusySalonFullRedraw(benchmark::State& state) {
  BusyFrame(state, false);
}
BENCHMARK(BM_BusySalonFullRedraw)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The salon closed and empty, the workers home: the passes run and nothing is invalidated,
// drawn, presented or allocated.
void BM_IdleSalon(benchmark::State& state) {
  TTempFolder folder;
  TBusySalon salon(folder.path);
  if (!salon.Ready()) {
    state.SkipWithError("the salon did not load");
    return;
  }
  for (int i = 0; i < kWarmFrames / 2; ++i) salon.Frame(10);
  salon.board->arrivals = false;
  for (int i = 0; i < 60000 && !salon.Quiet(); ++i) salon.Frame(10);
  if (!salon.Quiet()) {
    state.SkipWithError("the salon did not empty");
    return;
  }
  salon.Frame(10);  // where the last of them was is redrawn once
  TBackBufferMemory back;
  const TBackBuffer buffer = back.Buffer();
  int64_t drawn = 0, pixels = 0;
  long allocs = 0;
  for (auto _ : state) {
    const long before = lumessa::bench::allocations.load(std::memory_order_relaxed);
    salon.Step(10);
    if (salon.DrawDirty()) {
      ++drawn;
      pixels += salon.DirtyPixels();
      PresentSurface(*salon.screen->surface, buffer);
    }
    salon.Validate();
    allocs += lumessa::bench::allocations.load(std::memory_order_relaxed) - before;
  }
  const double n = double(state.iterations());
  state.counters["draws_per_frame"] = double(drawn) / n;
  state.counters["dirty_px_per_frame"] = double(pixels) / n;
  state.counters["allocs_per_frame"] = double(allocs) / n;
}
BENCHMARK(BM_IdleSalon)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumessa

BENCHMARK_MAIN();
