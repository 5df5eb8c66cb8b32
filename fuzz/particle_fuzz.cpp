// Particle definitions as data files hold them: any bytes are loaded as a function particle
// system and as a multi particle system (the root element's attributes and children as either
// widget's), attached to a screen and run for a few frames of varying length, with particles
// added and cleared by message, properties written and every frame drawn. Besides crashes,
// hangs and leaks it checks that the live particles stay within the documented limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "persistence/param_collection.h"
#include "persistence/xml_storage.h"
#include "widget_fakes.h"
#include "widgets/particle_system.h"

using namespace lumessa;

namespace {

template <class T>
void Run(const Ref<IHierStorage>& root, uint8_t seed) {
  Ref<T> system = NewObject<T>();
  system->Load(root);
  Ref<test::TTestScreen> screen = NewObject<test::TTestScreen>();
  screen->SetRoot(Ref<IWidget>(system.get()));
  Ref<TSurface> surface = MakeSurface(48, 48, (seed & 1) != 0);
  Ref<TParamCollection> params = NewObject<TParamCollection>();
  params->SetValue("x", 3);
  params->SetValue("y", -1e30);
  params->SetValue("particle_type", "spark");
  static const int kFrames[] = {10, 0, 100, -7, 1000, 10, 3, 250};
  for (int i = 0; i < 8; ++i) {
    const int dt = kFrames[(i + seed) % 8];
    screen->Frame(dt);
    screen->invalidated.clear();
    if (i == 2) system->HandleMessage(1, TVariant(Ref<IInterface>(params.get())));
    if (i == 5 && (seed & 2)) system->HandleMessage(2, TVariant());
    if (i == 3) system->SetProperty("count", 1e9);
    if (i == 4 && (seed & 4)) system->SetProperty("static_images", false);
    if (i == 6) system->Restart();
    system->Draw(surface.get(), int(seed % 64) - 16, 20);
    if (system->ParticleCount() > kMaxLiveParticles + 1) __builtin_trap();
  }
  screen->ReleaseTree();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  test::EnsureWidgetClasses();
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Ref<IHierStorage> root = LoadStorageFromText(text);
  if (!root) return 0;
  Run<TFunctionParticleSystem>(root, data[0]);
  Run<TMultiParticleSystem>(root, data[0]);
  return 0;
}
