/*
 * A reference path search for the tests. It takes the spot nearest each point by rounded distance,
 * then walks depth-first from the start spot over every simple route with a cost bound and keeps
 * the cheapest. The first search is bounded by twice the straight distance between the two spots
 * plus 3, and an unbounded search runs only when that finds nothing. The route is copied, framed
 * by "first" and "end" spots when a point lies off the spots, and the nearest graph spot at either
 * end is dropped when its point lies within 2 pixels of the way to the next spot.
 */
#include "path_graph_reference.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/variant.h"

namespace lumessa::test {

namespace {

// This caps link costs, and it is also the starting distance before any spot has been measured.
constexpr int64_t kMaxInt = std::numeric_limits<int>::max();

Ref<TSpot> MakeSpot(const std::string& name, int x, int y, int z) {
  Ref<TSpot> spot = NewObject<TSpot>();
  spot->Setup(name, x, y, z);
  return spot;
}

double Distance(const ISpot& a, const ISpot& b) {
  return PointDistance(a.GetPosX(), a.GetPosY(), b.GetPosX(), b.GetPosY());
}

class TPlainSearch {
 public:
  explicit TPlainSearch(IPathGraph& graph) : graph_(graph) {}

  Ref<IGraphSpot> endSpot;
  int64_t costLimit = 0;
  Ref<TSpotCollection> bestPath;
  Ref<TSpotCollection> currentPath;

  // A spot is walked only if no spot of its name is on currentPath yet, so routes stay simple and
  // a graph spot named "first" is blocked. Each call removes its spot on return, so currentPath
  // always holds the route to the current spot. Run is entered only below costLimit, or at 0 for
  // the start, so a later route of equal cost never replaces the first one found.
  void Run(const Ref<IGraphSpot>& x, int64_t cost) {
    if (!x || currentPath->Contains(x->GetName())) return;
    currentPath->Insert(x);
    if (x.get() == endSpot.get()) {
      Record(cost);
    } else {
      Ref<IParamCollection> links = x->GetLinks();
      for (int i = 0; i < links->Count(); ++i) {
        Ref<IParam> link = links->Get(TVariant(i));
        if (currentPath->Contains(link->GetName())) continue;
        // Costs as the graph counts them: below 0 as 0, above the 32-bit range at its top.
        const int64_t next = cost + std::clamp<int64_t>(link->GetValue().ToInt(), 0, kMaxInt);
        if (next < costLimit) Run(graph_.FindByName(link->GetName()), next);
      }
    }
    currentPath->Delete(TVariant(x->GetName()));
  }

 private:
  // New spots let callers change the result without touching the graph, and lowering costLimit
  // prunes every dearer branch after this.
  void Record(int64_t cost) {
    if (costLimit < cost) return;
    bestPath = NewObject<TSpotCollection>();
    for (int i = 0; i < currentPath->Count(); ++i) {
      Ref<ISpot> s = currentPath->GetByKey(TVariant(i));
      bestPath->Insert(MakeSpot(s->GetName(), s->GetPosX(), s->GetPosY(), s->GetZ()));
    }
    costLimit = cost;
  }

  IPathGraph& graph_;
};

}  // namespace

bool ReferenceFindPath(IPathGraph& graph, int x1, int y1, int x2, int y2,
                       Ref<ISpotCollection>& path) {
  path.reset();
  if (PointDistance(x1, y1, x2, y2) < 1) return false;

  int64_t startBest = kMaxInt, endBest = kMaxInt;
  Ref<IGraphSpot> startSpot, endSpot;
  for (int i = 0; i < graph.Count(); ++i) {
    Ref<IGraphSpot> s = graph.GetByIndex(i);
    // The scan stops once a distance of 0 is found, and the strict < keeps the earlier spot on
    // ties.
    if (startBest > 0) {
      const int d = RoundedDistance(x1, y1, s->GetPosX(), s->GetPosY());
      if (d < startBest) startBest = d, startSpot = s;
    }
    if (endBest > 0) {
      const int d = RoundedDistance(x2, y2, s->GetPosX(), s->GetPosY());
      if (d < endBest) endBest = d, endSpot = s;
    }
  }
  if (!startSpot || !endSpot) return false;

  TPlainSearch search(graph);
  search.endSpot = endSpot;
  search.currentPath = NewObject<TSpotCollection>();
  if (startBest > 0) search.currentPath->Insert(MakeSpot("first", x1, y1, 0));
  // For example, spots 100 apart give a bound of 203.
  search.costLimit = ClampToInt(RoundHalfEven(2 * Distance(*startSpot, *endSpot) + 3));
  search.Run(startSpot, 0);
  if (!search.bestPath) {
    search.costLimit = kMaxInt;
    search.Run(startSpot, 0);
  }

  Ref<TSpotCollection> found = search.bestPath;
  if (!found) return false;
  if (endBest > 0) found->Insert(MakeSpot("end", x2, y2, 0));
  // Index 0 is "first" and index 1 is startSpot, so index 2 is the next spot. For (40, 9) between
  // a(0,0) and b(100,0), 41.0 + 60.67 < 100 + 2, so a goes.
  if (found->Count() > 2 && startBest > 0) {
    Ref<ISpot> s = found->GetByKey(TVariant(2));
    if (Distance(*startSpot, *s) + 2 >
        PointDistance(x1, y1, startSpot->GetPosX(), startSpot->GetPosY()) +
            PointDistance(x1, y1, s->GetPosX(), s->GetPosY()))
      found->Delete(TVariant(startSpot->GetName()));
  }
  if (found->Count() > 2 && endBest > 0) {
    // "end" is last, so Count - 3 is the spot before endSpot.
    Ref<ISpot> p = found->GetByKey(TVariant(found->Count() - 3));
    if (Distance(*p, *endSpot) + 2 > PointDistance(x2, y2, endSpot->GetPosX(), endSpot->GetPosY()) +
                                         PointDistance(x2, y2, p->GetPosX(), p->GetPosY()))
      found->Delete(TVariant(endSpot->GetName()));
  }
  path = found;
  return true;
}

std::string DescribePath(const Ref<ISpotCollection>& path) {
  if (!path) return "none";
  std::string text;
  for (int i = 0; i < path->Count(); ++i) {
    Ref<ISpot> s = path->GetByKey(TVariant(i));
    if (!text.empty()) text += ' ';
    text += s->GetName() + "(" + std::to_string(s->GetPosX()) + "," + std::to_string(s->GetPosY()) +
            "," + std::to_string(s->GetZ()) + ")";
  }
  return text;
}

}  // namespace lumessa::test
