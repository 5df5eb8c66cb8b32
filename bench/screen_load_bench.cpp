// Loading the data set's screens into widget trees (every screen file of data/screens with the
// parts it references), beside raw pugixml parsing the same texts; and reading and writing
// widget properties by name. Both are what the declared property tables replaced hand-written
// code for, so these figures compare the two.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/register_classes.h"
#include "persistence/xml_storage.h"
#include "widgets/effects.h"

using namespace lumessa;

namespace {

namespace fs = std::filesystem;

// The screen sources, with their part references made plain (the built set enciphers them).
const std::vector<std::string>& Screens() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator("data/screens")) {
      if (e.path().extension() != ".xml") continue;
      std::ifstream in(e.path());
      std::stringstream buffer;
      buffer << in.rdbuf();
      std::string text = buffer.str();
      const std::string key = "\\cryptkey=@DATA_KEY@";
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.erase(at, key.size());
      out.push_back(std::move(text));
    }
    return out;
  }();
  return texts;
}

void BM_LoadScreens(benchmark::State& state) {
  int widgets = 0;
  for (auto _ : state) {
    ClearStorageCache();  // each run reads the parts again, as a fresh start does
    for (const std::string& text : Screens()) {
      Ref<IHierStorage> root = LoadStorageFromText(text);
      Ref<IHierStorage> window = root ? root->GetChild("window", 0) : Ref<IHierStorage>();
      Ref<TAppearanceEffectWdiget> w = NewObject<TAppearanceEffectWdiget>();
      w->Load(window);
      benchmark::DoNotOptimize(w.get());
      ++widgets;
    }
  }
  state.counters["screens"] = double(Screens().size());
}

int CountAttributes(pugi::xml_node node) {
  int n = 0;
  for (pugi::xml_attribute a : node.attributes()) n += a.value()[0] != 0;
  for (pugi::xml_node c : node.children()) n += CountAttributes(c);
  return n;
}

void BM_PugixmlParseScreens(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : Screens()) {
      pugi::xml_document doc;
      doc.load_buffer(text.data(), text.size());
      benchmark::DoNotOptimize(CountAttributes(doc));
    }
  }
}

// A property of the widget base, one of a derived class, and an unknown name (the whole
// lookup, then the aliases and extra parameters).
void BM_GetProperty(benchmark::State& state) {
  static const char* const names[] = {"transparentlevel", "resourcename", "nosuchproperty"};
  const char* name = names[state.range(0)];
  Ref<IHierStorage> root =
      LoadStorageFromText(R"(<w type="image_widget" resourcename="img" width="10" height="10"/>)");
  Ref<IWidget> w = Query<IWidget>(CreateFromNode(root));
  for (auto _ : state) benchmark::DoNotOptimize(w->GetProperty(name));
  state.SetLabel(name);
}

void BM_SetProperty(benchmark::State& state) {
  Ref<IHierStorage> root =
      LoadStorageFromText(R"(<w type="image_widget" resourcename="img" width="10" height="10"/>)");
  Ref<IWidget> w = Query<IWidget>(CreateFromNode(root));
  int64_t i = 0;
  for (auto _ : state) w->SetProperty("transparentlevel", TVariant(++i & 255));
}

}  // namespace

BENCHMARK(BM_LoadScreens);
BENCHMARK(BM_PugixmlParseScreens);
BENCHMARK(BM_GetProperty)->DenseRange(0, 2);
BENCHMARK(BM_SetProperty);

int main(int argc, char** argv) {
  // Part references are relative to the data set's folder.
  fs::current_path(LUMESSA_SOURCE_DIR);
  RegisterAllClasses();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
