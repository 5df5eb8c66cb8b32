// A 10 ms frame of 5,000 live particles (the fountain of tests/widgets/particle_scene.h: 50
// born and 50 dead a frame; position, picture and fade from functions; 16 x 16 pictures with
// alpha) through the particle system, beside the same motion as a plain C++ loop over structs
// drawing the same pictures with the same surface operation. The tests check that the loop
// moves exactly the particles the system moves.
//
// Goals: the system's frame within 2 ms and within 3 times the loop's. A running system
// allocates nothing: the counter "allocs_in_1000_frames" counts every operator new of 1,000
// frames after the warm-up.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "allocation_counter.h"
#include "particle_scene.h"

namespace lumessa {
namespace {

using test::THandFountain;
using test::TParticleScene;

// Long enough for the first particles to die: the steady state.
constexpr int kWarmFrames = 150;

void BM_ParticleSystemFrame(benchmark::State& state) {
  TParticleScene scene;
  SeedProgramRandom(1);
  for (int i = 0; i < kWarmFrames; ++i) scene.SystemFrame(10);
  // Counted outside the timing loop, where nothing but the frames runs.
  const long before = lumessa::bench::allocations.load();
  for (int i = 0; i < 1000; ++i) scene.SystemFrame(10);
  state.counters["allocs_in_1000_frames"] = double(lumessa::bench::allocations.load() - before);
  for (auto _ : state) scene.SystemFrame(10);
  state.counters["particles"] = scene.system->ParticleCount();
}
BENCHMARK(BM_ParticleSystemFrame)->Unit(benchmark::kMicrosecond);

// The peer: the same particles in a vector of structs, drawn with the system's own pictures.
void BM_HandLoopFrame(benchmark::State& state) {
  TParticleScene scene;  // for its pictures and surface
  THandFountain hand;
  SeedProgramRandom(1);
  for (int i = 0; i < kWarmFrames; ++i) hand.Step(10);
  const TPictureList& pictures = scene.system->Pictures();
  for (auto _ : state) {
    hand.Step(10);
    hand.Draw(*scene.surface, pictures, 255);
  }
  state.counters["particles"] = double(hand.particles.size());
}
BENCHMARK(BM_HandLoopFrame)->Unit(benchmark::kMicrosecond);

// The two halves of the system's frame: the time step and dirty pass alone, and the drawing.
void BM_ParticleSystemStepOnly(benchmark::State& state) {
  TParticleScene scene;
  SeedProgramRandom(1);
  for (int i = 0; i < kWarmFrames; ++i) scene.SystemFrame(10);
  for (auto _ : state) {
    scene.screen->root->AdvanceTime(10);
    scene.screen->root->UpdateDirty(false, false);
    scene.screen->invalidated.clear();
  }
  state.counters["particles"] = scene.system->ParticleCount();
}
BENCHMARK(BM_ParticleSystemStepOnly)->Unit(benchmark::kMicrosecond);

void BM_HandLoopStepOnly(benchmark::State& state) {
  THandFountain hand;
  SeedProgramRandom(1);
  for (int i = 0; i < kWarmFrames; ++i) hand.Step(10);
  for (auto _ : state) hand.Step(10);
  state.counters["particles"] = double(hand.particles.size());
}
BENCHMARK(BM_HandLoopStepOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumessa

BENCHMARK_MAIN();
