// Worker path graphs as salon definitions hold them: any bytes are loaded as the graph's
// element ("spots" and "segments") and a few path queries run on it. Besides crashes, hangs and
// leaks it checks that the search answers what the plain branch-and-bound search of the tests
// answers (on graphs small enough for that one), and that a saved graph saves the same again
// after loading.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "math/path_graph.h"
#include "path_graph_reference.h"
#include "persistence/xml_storage.h"

using namespace lumessa;

namespace {

// The plain search walks every route below its bound: beyond this many links it takes too long.
constexpr int kPlainSearchLinks = 24;

std::optional<std::string> Saved(IPathGraph& graph) {
  Ref<IHierStorageRoot> doc = CreateStorage("worker_paths");
  graph.SaveToStorage(Query<IHierStorage>(doc));
  return doc->GetDocumentText();
}

int LinkCount(IPathGraph& graph) {
  int links = 0;
  for (int i = 0; i < graph.Count(); ++i) links += graph.GetByIndex(i)->GetLinks()->Count();
  return links;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Ref<IHierStorage> root = LoadStorageFromText(text);
  if (!root) return 0;
  Ref<TPathGraph> graph = MakeRef<TPathGraph>();
  graph->LoadFromStorage(root);

  // Between spots, beside them, and from the input's own numbers.
  const int count = graph->Count();
  const bool compare = count <= 8 && LinkCount(*graph) <= kPlainSearchLinks;
  auto query = [&](int x1, int y1, int x2, int y2) {
    Ref<ISpotCollection> path, plain;
    graph->FindPath(x1, y1, x2, y2, path);
    if (!compare) return;
    test::ReferenceFindPath(*graph, x1, y1, x2, y2, plain);
    if (test::DescribePath(path) != test::DescribePath(plain)) __builtin_trap();
  };
  for (int i = 0; i < count && i < 4; ++i) {
    Ref<IGraphSpot> a = graph->GetByIndex(i);
    Ref<IGraphSpot> b = graph->GetByIndex(count - 1 - i);
    query(a->GetPosX(), a->GetPosY(), b->GetPosX(), b->GetPosY());
    query(a->GetPosX() + 3, a->GetPosY() - 1, b->GetPosX() - 2, b->GetPosY() + 5);
  }
  uint32_t mix[4] = {};
  for (size_t i = 0; i < size; ++i) mix[i % 4] = mix[i % 4] * 31u + data[i];
  query(int(mix[0] % 1200) - 100, int(mix[1] % 900) - 100, int(mix[2] % 1200) - 100,
        int(mix[3] % 900) - 100);

  // Saving writes the files "_outstorage" names; a fuzzer must not write where its input says.
  if (text.find("_outstorage") == std::string_view::npos) {
    std::optional<std::string> first = Saved(*graph);
    Ref<TPathGraph> again = MakeRef<TPathGraph>();
    again->LoadFromStorage(LoadStorageFromText(first.value_or("")));
    if (Saved(*again) != first) __builtin_trap();
  }
  ClearStorageCache();  // "_outstorage" files the input named
  return 0;
}
