// The path search written the plain way, for the tests and the benchmark only: a depth-first
// walk over every simple route with branch and bound, names looked up at every step through
// the graph's public interface. It takes exponential time on densely linked graphs, which is
// why the graph itself does not use it; its answers are what the graph's own search must give.
#pragma once

#include <string>

#include "math/path_graph.h"

namespace lumessa::test {

// FindPath of the graph, step by step as the rules state it.
bool ReferenceFindPath(IPathGraph& graph, int x1, int y1, int x2, int y2,
                       Ref<ISpotCollection>& path);

// "name(x,y,z) name(x,y,z) ..." of a found path, or "none".
std::string DescribePath(const Ref<ISpotCollection>& path);

}  // namespace lumessa::test
