// Path queries of a worker, each beside the plain branch-and-bound search (the tests'
// reference) on the same graph and the same queries in the same run:
//   - a salon-sized graph of 200 spots, a 20 x 10 grid 40 pixels apart with its diagonals;
//   - a small salon of 40 spots, 8 x 5, likewise.
// The queries are 256 random points of the floor (a fixed seed), snapped to the spots as the
// game does; one iteration runs them all, and "per_query" is the CPU time of one. The plain
// search takes seconds to hours for one query across the 200-spot grid (its time grows about
// tenfold per grid step walked), so beside it the two searches answer short walks there: end
// points at most 3 grid steps apart in each direction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "math/path_graph.h"
#include "path_graph_reference.h"
#include "persistence/xml_storage.h"

using namespace lumessa;

namespace {

constexpr int kSpacing = 40;

// The storage form of a columns x rows grid whose every spot links to its eight neighbours.
std::string GridXml(int columns, int rows) {
  auto name = [&](int c, int r) { return "s" + std::to_string(r * columns + c); };
  std::string spots, segments;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      spots += "<spot name=\"" + name(c, r) + "\" posx=\"" + std::to_string(c * kSpacing) +
               "\" posy=\"" + std::to_string(r * kSpacing) + "\"/>";
      const std::pair<int, int> ahead[] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
      for (auto [dc, dr] : ahead) {
        if (c + dc < 0 || c + dc >= columns || r + dr >= rows) continue;
        segments += "<segment from=\"" + name(c, r) + "\" to=\"" + name(c + dc, r + dr) + "\"/>";
      }
    }
  return "<worker_paths><spots>" + spots + "</spots><segments>" + segments +
         "</segments></worker_paths>";
}

struct TScene {
  Ref<TPathGraph> graph;
  std::vector<std::array<int, 4>> queries;
};

// reach: how far the end point may lie from the start point in each direction (0: anywhere).
TScene MakeScene(int columns, int rows, int reach) {
  TScene scene;
  scene.graph = MakeRef<TPathGraph>();
  scene.graph->LoadFromStorage(LoadStorageFromText(GridXml(columns, rows)));
  std::mt19937 rng(7);
  const int right = (columns - 1) * kSpacing + 10, bottom = (rows - 1) * kSpacing + 10;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 256; ++i) {
    const int x1 = pick(-10, right), y1 = pick(-10, bottom);
    if (reach == 0) {
      scene.queries.push_back({x1, y1, pick(-10, right), pick(-10, bottom)});
    } else {
      scene.queries.push_back({x1, y1, std::clamp(x1 + pick(-reach, reach), -10, right),
                               std::clamp(y1 + pick(-reach, reach), -10, bottom)});
    }
  }
  return scene;
}

template <bool kPlain>
void RunQueries(benchmark::State& state, int columns, int rows, int reach) {
  TScene scene = MakeScene(columns, rows, reach);
  if (scene.graph->Count() != columns * rows) {
    state.SkipWithError("graph did not load");
    return;
  }
  int64_t spots = 0, found = 0;
  for (auto _ : state) {
    for (const auto& q : scene.queries) {
      Ref<ISpotCollection> path;
      if constexpr (kPlain)
        test::ReferenceFindPath(*scene.graph, q[0], q[1], q[2], q[3], path);
      else
        scene.graph->FindPath(q[0], q[1], q[2], q[3], path);
      found += path ? 1 : 0;
      spots += path ? path->Count() : 0;
      benchmark::DoNotOptimize(path);
    }
  }
  const double queries = double(state.iterations()) * double(scene.queries.size());
  state.counters["per_query"] =
      benchmark::Counter(queries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The same figure on both sides shows that both answered the same queries.
  state.counters["spots/path"] = double(spots) / double(found ? found : 1);
}

constexpr int kShort = 3 * kSpacing;

void BM_FindPath200(benchmark::State& state) {
  RunQueries<false>(state, 20, 10, 0);
}
void BM_FindPath200Short(benchmark::State& state) {
  RunQueries<false>(state, 20, 10, kShort);
}
void BM_PlainSearch200Short(benchmark::State& state) {
  RunQueries<true>(state, 20, 10, kShort);
}
void BM_FindPath40(benchmark::State& state) {
  RunQueries<false>(state, 8, 5, 0);
}
void BM_PlainSearch40(benchmark::State& state) {
  RunQueries<true>(state, 8, 5, 0);
}
BENCHMARK(BM_FindPath200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPath200Short)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearch200Short)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPath40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearch40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
