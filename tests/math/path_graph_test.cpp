#include "math/path_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "path_graph_reference.h"
#include "persistence/xml_storage.h"
#include "support/log_capture.h"

namespace lumessa {
namespace {

using test::DescribePath;
using test::ReferenceFindPath;
using test::TLogCapture;

Ref<TPathGraph> LoadGraph(const std::string& spots, const std::string& segments) {
  Ref<TPathGraph> graph = MakeRef<TPathGraph>();
  Ref<IHierStorage> root =
      LoadStorageFromText("<worker_paths><spots>" + spots + "</spots><segments>" + segments +
                          "</segments></worker_paths>");
  EXPECT_TRUE(root);
  graph->LoadFromStorage(root);
  return graph;
}

// "name(x,y,z):link=cost,link=cost name(...):..." in graph order, links in their order.
std::string DescribeGraph(IPathGraph& graph) {
  std::string text;
  for (int i = 0; i < graph.Count(); ++i) {
    Ref<IGraphSpot> s = graph.GetByIndex(i);
    if (!text.empty()) text += ' ';
    text += s->GetName() + "(" + std::to_string(s->GetPosX()) + "," + std::to_string(s->GetPosY()) +
            "," + std::to_string(s->GetZ()) + "):";
    Ref<IParamCollection> links = s->GetLinks();
    for (int k = 0; k < links->Count(); ++k) {
      Ref<IParam> link = links->Get(TVariant(k));
      text += (k ? "," : "") + link->GetName() + "=" + link->GetValue().ToString();
    }
  }
  return text;
}

std::string Find(IPathGraph& graph, int x1, int y1, int x2, int y2) {
  Ref<ISpotCollection> path;
  const bool found = graph.FindPath(x1, y1, x2, y2, path);
  EXPECT_EQ(found, bool(path));
  return DescribePath(path);
}

// ---------------------------------------------------------------------------------------------
// Spots and loading

TEST(Spot, LoadsAndSavesItsKeys) {
  Ref<TSpot> spot = NewObject<TSpot>();
  spot->Load(LoadStorageFromText(R"(<spot name="door" posx="-12" posy="40" z="3"/>)"));
  EXPECT_EQ(spot->GetName(), "door");
  EXPECT_EQ(spot->GetPosX(), -12);
  EXPECT_EQ(spot->GetPosY(), 40);
  EXPECT_EQ(spot->GetZ(), 3);
  EXPECT_EQ(spot->GetProperty("posy").ToInt(), 40);

  spot->Setup("chair", 0, 7, 0);
  Ref<IHierStorage> out = Query<IHierStorage>(CreateStorage("spot"));
  spot->Save(out);
  // Every coordinate is written, also at 0, and a spot has no "type" of its own.
  EXPECT_EQ(out->GetXml(), R"(<spot name="chair" posx="0" posy="7" z="0"/>)");
}

struct TLoadCase {
  const char* what;
  const char* spots;
  const char* segments;
  const char* graph;  // DescribeGraph after loading
  const char* log;    // a part of the log line, or "" for none
};

void PrintTo(const TLoadCase& c, std::ostream* os) {
  *os << c.what;
}

class GraphLoadTest : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(GraphLoadTest, LoadsAndSaysWhyItSkipped) {
  const TLoadCase& c = GetParam();
  TLogCapture capture;
  Ref<TPathGraph> graph = LoadGraph(c.spots, c.segments);
  const std::string log = capture.Take();
  EXPECT_EQ(DescribeGraph(*graph), c.graph);
  if (*c.log)
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  else
    EXPECT_EQ(log, "");
}

INSTANTIATE_TEST_SUITE_P(
    PathGraph, GraphLoadTest,
    ::testing::Values(
        // Links are symmetric and cost the rounded length (5 = 3-4-5; 14.14 -> 14).
        TLoadCase{"symmetric", R"(<spot name="a"/><spot name="b" posx="3" posy="4" z="2"/>
                   <spot name="c" posx="13" posy="14"/>)",
                  R"(<segment from="a" to="b"/><segment from="b" to="c"/>)",
                  "a(0,0,0):b=5 b(3,4,2):a=5,c=14 c(13,14,0):b=14", ""},
        // A repeated segment sets the same costs again; no second link appears.
        TLoadCase{"repeated", R"(<spot name="a"/><spot name="b" posx="10"/>)",
                  R"(<segment from="a" to="b"/><segment from="B" to="a"/>)",
                  "a(0,0,0):b=10 b(10,0,0):a=10", ""},
        TLoadCase{"self", R"(<spot name="a"/><spot name="b" posx="10"/>)",
                  R"(<segment from="a" to="a"/>)",
                  "a(0,0,0):a=0 b(10,0,0):", "links the spot to itself"},
        TLoadCase{"twice", R"(<spot name="a" posx="1"/><spot name="A" posx="2"/>)", "",
                  "a(1,0,0):", "the graph has a spot of that name already"},
        TLoadCase{"missing", R"(<spot name="a"/><spot name="b" posx="10"/>)",
                  R"(<segment from="a" to="zz"/><segment to="b"/>)",
                  "a(0,0,0): b(10,0,0):", "there is no spot 'zz'"},
        TLoadCase{"not a number", R"(<spot name="a" posx="abc" posy="5"/>)", "",
                  "a(0,5,0):", R"("posx" has the bad value "abc")"},
        TLoadCase{"out of range", R"(<spot name="a" posx="1" posy="99999999999"/>)", "",
                  "a(1,0,0):", R"("posy" has the bad value)"}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST(PathGraph, LoadWithoutChildrenIsEmptyAndReplacesTheSpots) {
  Ref<TPathGraph> graph = LoadGraph(R"(<spot name="a"/>)", "");
  ASSERT_EQ(graph->Count(), 1);
  graph->LoadFromStorage(LoadStorageFromText("<worker_paths/>"));
  EXPECT_EQ(graph->Count(), 0);
  Ref<ISpotCollection> path;
  EXPECT_FALSE(graph->FindPath(0, 0, 10, 10, path));
}

TEST(PathGraph, SavesEachSegmentOnceAndLoadsItBack) {
  Ref<TPathGraph> graph = LoadGraph(
      R"(<spot name="b" posx="10"/><spot name="a"/><spot name="c" posy="7" z="1"/>)",
      R"(<segment from="b" to="a"/><segment from="c" to="b"/><segment from="c" to="c"/>)");
  Ref<IHierStorage> out = Query<IHierStorage>(CreateStorage("worker_paths"));
  graph->SaveToStorage(out);
  graph->SaveToStorage(out);  // a second save replaces the first
  // From the spot whose name sorts first; the link of c to itself is not a segment.
  EXPECT_EQ(out->GetXml(),
            "<worker_paths><spots>"
            R"(<spot name="b" posx="10" posy="0" z="0"/>)"
            R"(<spot name="a" posx="0" posy="0" z="0"/>)"
            R"(<spot name="c" posx="0" posy="7" z="1"/>)"
            "</spots><segments>"
            R"(<segment from="b" to="c"/>)"
            R"(<segment from="a" to="b"/>)"
            "</segments></worker_paths>");
  Ref<TPathGraph> again = MakeRef<TPathGraph>();
  again->LoadFromStorage(out);
  EXPECT_EQ(DescribeGraph(*again), "b(10,0,0):c=12,a=10 a(0,0,0):b=10 c(0,7,1):b=12");
}

TEST(PathGraph, RecomputeLinkCostsMeasuresEveryPairAgain) {
  Ref<TPathGraph> graph =
      LoadGraph(R"(<spot name="a"/><spot name="b" posx="10"/><spot name="c" posx="20"/>)",
                R"(<segment from="a" to="b"/><segment from="a" to="a"/>)");
  graph->FindByName("b")->SetPosX(30);
  // A link set by hand in one direction only, from the spot that sorts first: the
  // recomputation adds the other direction.
  graph->FindByName("b")->GetLinks()->SetValue("c", TVariant(99));
  graph->RecomputeLinkCosts();
  EXPECT_EQ(DescribeGraph(*graph), "a(0,0,0):b=30,a=0 b(30,0,0):a=30,c=10 c(20,0,0):b=10");
}

TEST(PathGraph, DeletingASpotDeletesTheLinksToIt) {
  Ref<TPathGraph> graph = LoadGraph(
      R"(<spot name="a"/><spot name="b" posx="10"/><spot name="c" posx="20"/>)",
      R"(<segment from="a" to="b"/><segment from="b" to="c"/><segment from="c" to="a"/>)");
  ASSERT_EQ(Find(*graph, 0, 0, 20, 0), "a(0,0,0) b(10,0,0) c(20,0,0)");
  graph->Delete(TVariant("C"));
  EXPECT_EQ(DescribeGraph(*graph), "a(0,0,0):b=10 b(10,0,0):a=10");
  graph->Delete(TVariant(0));
  EXPECT_EQ(DescribeGraph(*graph), "b(10,0,0):");
  EXPECT_EQ(Find(*graph, 0, 0, 20, 0), "first(0,0,0) b(10,0,0) end(20,0,0)");
}

// ---------------------------------------------------------------------------------------------
// FindPath, one rule per case

// A 100-pixel square a b c d (clockwise from the top left) and, apart, e - f.
constexpr const char* kSquare =
    R"(<spot name="a"/><spot name="b" posx="100"/><spot name="c" posx="100" posy="100" z="4"/>
       <spot name="d" posy="100"/><spot name="e" posx="300"/><spot name="f" posx="300" posy="100"/>)";
// a's first link leads to b.
constexpr const char* kSquareSegments =
    R"(<segment from="a" to="b"/><segment from="b" to="c"/><segment from="c" to="d"/>
       <segment from="d" to="a"/><segment from="e" to="f"/>)";
// The same segments, a's first link leading to d.
constexpr const char* kSquareSegmentsDFirst =
    R"(<segment from="d" to="a"/><segment from="a" to="b"/><segment from="b" to="c"/>
       <segment from="c" to="d"/><segment from="e" to="f"/>)";
// s and t 100 apart, joined only by a 700-pixel detour through u and v, and a 0-cost pair g h at
// one spot beside s.
constexpr const char* kDetour =
    R"(<spot name="s"/><spot name="t" posx="100"/><spot name="u" posy="300"/>
       <spot name="v" posx="100" posy="300"/>)";
constexpr const char* kDetourSegments =
    R"(<segment from="s" to="u"/><segment from="u" to="v"/><segment from="v" to="t"/>)";

struct TPathCase {
  const char* rule;
  const char* spots;
  const char* segments;
  int x1, y1, x2, y2;
  const char* path;
};

void PrintTo(const TPathCase& c, std::ostream* os) {
  *os << c.rule;
}

class FindPathTest : public ::testing::TestWithParam<TPathCase> {};

TEST_P(FindPathTest, FollowsTheRule) {
  const TPathCase& c = GetParam();
  Ref<TPathGraph> graph = LoadGraph(c.spots, c.segments);
  EXPECT_EQ(Find(*graph, c.x1, c.y1, c.x2, c.y2), c.path) << c.rule;
  Ref<ISpotCollection> reference;
  ReferenceFindPath(*graph, c.x1, c.y1, c.x2, c.y2, reference);
  EXPECT_EQ(DescribePath(reference), c.path) << c.rule << " (the plain search)";
}

INSTANTIATE_TEST_SUITE_P(
    PathGraph, FindPathTest,
    ::testing::Values(
        TPathCase{"points_under_a_pixel_apart", kSquare, kSquareSegments, 10, 10, 10, 10, "none"},
        TPathCase{"empty_graph", "", "", 0, 0, 50, 50, "none"},
        // On a spot: no "first" and no "end"; of the two 200-pixel ways the one through a's
        // first link.
        TPathCase{"on_spots_equal_cost_first_link", kSquare, kSquareSegments, 0, 0, 100, 100,
                  "a(0,0,0) b(100,0,0) c(100,100,4)"},
        TPathCase{"on_spots_equal_cost_other_link_order", kSquare, kSquareSegmentsDFirst, 0, 0, 100,
                  100, "a(0,0,0) d(0,100,0) c(100,100,4)"},
        // Off the spots: "first" and "end" at the points themselves, z 0.
        TPathCase{"off_spots", kSquare, kSquareSegments, -10, 0, 100, 110,
                  "first(-10,0,0) a(0,0,0) b(100,0,0) c(100,100,4) end(100,110,0)"},
        // (40, 1) lies within 2 pixels of detour between a and b: a is skipped.
        TPathCase{"start_shortcut", kSquare, kSquareSegments, 40, 1, 100, 100,
                  "first(40,1,0) b(100,0,0) c(100,100,4)"},
        // (40, 9): 41.0 + 60.67 is still within 2 pixels of 100; (40, 12): 41.76 + 61.19 is not.
        TPathCase{"start_shortcut_within_two_pixels", kSquare, kSquareSegments, 40, 9, 100, 100,
                  "first(40,9,0) b(100,0,0) c(100,100,4)"},
        TPathCase{"start_shortcut_beyond_two_pixels", kSquare, kSquareSegments, 40, 12, 100, 100,
                  "first(40,12,0) a(0,0,0) b(100,0,0) c(100,100,4)"},
        TPathCase{"end_shortcut", kSquare, kSquareSegments, 0, 0, 100, 60,
                  "a(0,0,0) b(100,0,0) end(100,60,0)"},
        TPathCase{"both_shortcuts", kSquare, kSquareSegments, 30, 1, 99, 70,
                  "first(30,1,0) b(100,0,0) end(99,70,0)"},
        // Both points nearest to a: "first", a, "end", and a goes when a point lies on the way.
        TPathCase{"same_spot_kept", kSquare, kSquareSegments, -5, 0, 0, -5,
                  "first(-5,0,0) a(0,0,0) end(0,-5,0)"},
        TPathCase{"same_spot_start_on_the_way", kSquare, kSquareSegments, -3, 0, -10, 0,
                  "first(-3,0,0) end(-10,0,0)"},
        TPathCase{"same_spot_end_on_the_way", kSquare, kSquareSegments, -10, 0, -3, 0,
                  "first(-10,0,0) end(-3,0,0)"},
        // (-30, 50) is 58.3 from a and from d: the earlier spot, a, is the start.
        TPathCase{"equally_near_first_wins", kSquare, kSquareSegments, -30, 50, 100, 100,
                  "first(-30,50,0) a(0,0,0) b(100,0,0) c(100,100,4)"},
        // Rounded distances decide: x is 10.05 away, a 10; both count as 10, x comes first.
        TPathCase{"nearest_by_rounded_distance",
                  R"(<spot name="x" posx="1"/><spot name="a"/><spot name="b" posx="50"/>)",
                  R"(<segment from="x" to="b"/><segment from="a" to="b"/>)", 0, 10, 50, 0,
                  "first(0,10,0) x(1,0,0) b(50,0,0)"},
        TPathCase{"unconnected_parts", kSquare, kSquareSegments, 0, 0, 300, 0, "none"},
        // The straight way is not linked: the 700-pixel detour exceeds the first bound of
        // 2 * 100 + 3, and the unbounded second search finds it.
        TPathCase{"second_unbounded_search", kDetour, kDetourSegments, 0, 0, 100, 0,
                  "s(0,0,0) u(0,300,0) v(100,300,0) t(100,0,0)"},
        // The first path found (through w, 128) is dearer than the direct link found after it.
        TPathCase{
            "cheaper_path_found_later",
            R"(<spot name="s"/><spot name="t" posx="100"/><spot name="w" posx="50" posy="40"/>)",
            R"(<segment from="s" to="w"/><segment from="w" to="t"/>
                     <segment from="s" to="t"/>)",
            0, 0, 100, 0, "s(0,0,0) t(100,0,0)"},
        TPathCase{"segment_to_unknown_spot_ignored", kDetour,
                  R"(<segment from="s" to="nowhere"/><segment from="s" to="u"/>
                     <segment from="u" to="v"/><segment from="v" to="t"/>)",
                  0, 0, 100, 0, "s(0,0,0) u(0,300,0) v(100,300,0) t(100,0,0)"},
        // Spots are told apart by name on the path: a graph spot called "first" cannot be
        // walked through once the start point is off the spots, and an "end" spot on the path
        // keeps the end point from being added.
        TPathCase{"spot_named_first_is_blocked",
                  R"(<spot name="a"/><spot name="first" posx="50"/><spot name="b" posx="100"/>)",
                  R"(<segment from="a" to="first"/><segment from="first" to="b"/>)", -20, 0, 100, 0,
                  "none"},
        TPathCase{"spot_named_end_on_the_path", R"(<spot name="a"/><spot name="end" posx="100"/>)",
                  R"(<segment from="a" to="end"/>)", 0, 0, 100, 20, "a(0,0,0) end(100,0,0)"}),
    [](const auto& info) { return std::string(info.param.rule); });

TEST(PathGraph, ReturnsCopies) {
  Ref<TPathGraph> graph = LoadGraph(kSquare, kSquareSegments);
  Ref<ISpotCollection> path;
  ASSERT_TRUE(graph->FindPath(0, 0, 100, 0, path));
  path->GetByKey(TVariant(0))->SetPosX(55);
  path->GetByKey(TVariant(0))->SetName("moved");
  path->Clear();
  EXPECT_EQ(graph->FindByName("a")->GetPosX(), 0);
  EXPECT_EQ(Find(*graph, 0, 0, 100, 0), "a(0,0,0) b(100,0,0)");
}

TEST(PathGraph, AcceptsOnlyItsOwnSpotsOnce) {
  Ref<TPathGraph> graph = MakeRef<TPathGraph>();
  Ref<TPathGraphSpot> a = NewObject<TPathGraphSpot>();
  a->Setup("a", 0, 0, 0);
  EXPECT_TRUE(graph->Add(a));
  Ref<TPathGraphSpot> again = NewObject<TPathGraphSpot>();
  again->Setup("A", 5, 0, 0);
  EXPECT_FALSE(graph->Add(again));
  EXPECT_FALSE(graph->Add(Ref<IGraphSpot>()));
  EXPECT_EQ(graph->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// The search against the plain one

struct TRandomGraph {
  Ref<TPathGraph> graph;
  std::vector<std::pair<int, int>> positions;
};

// Names that collide by case, and the names the path gives its own end spots, come up too.
constexpr const char* kNames[] = {"a", "b", "c", "d", "e",     "f",   "g", "h",
                                  "i", "j", "k", "B", "first", "end", "l", "m"};

TRandomGraph RandomGraph(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  TRandomGraph r;
  const int n = pick(0, 9);
  // Coarse coordinates: duplicate positions, free segments and equal costs are common.
  const int step = pick(0, 2) == 0 ? 1 : 20;
  std::vector<std::string> names;
  std::string spots, segments;
  for (int i = 0; i < n; ++i) {
    names.push_back(kNames[pick(0, pick(0, 3) == 0 ? 15 : 10)]);
    r.positions.emplace_back(pick(0, 5) * step, pick(0, 4) * step);
    spots += "<spot name=\"" + names.back() + "\" posx=\"" + std::to_string(r.positions[i].first) +
             "\" posy=\"" + std::to_string(r.positions[i].second) + "\"/>";
  }
  const int links = n == 0 ? 0 : pick(0, n * 3);
  for (int i = 0; i < links; ++i) {
    const std::string to = pick(0, 20) == 0 ? "nowhere" : names[size_t(pick(0, n - 1))];
    segments += "<segment from=\"" + names[size_t(pick(0, n - 1))] + "\" to=\"" + to + "\"/>";
  }
  r.graph = LoadGraph(spots, segments);
  // Now and then costs set by hand: one direction only, equal costs, free links, and values
  // that are not lengths at all.
  if (n > 0 && pick(0, 2) == 0) {
    for (int k = pick(1, 6); k > 0; --k) {
      Ref<IGraphSpot> from = r.graph->GetByIndex(pick(0, r.graph->Count() - 1));
      const std::string to = names[size_t(pick(0, n - 1))];
      const int kind = pick(0, 9);
      if (kind == 0)
        from->GetLinks()->SetValue(to, TVariant(-3));
      else if (kind == 1)
        from->GetLinks()->SetValue(to, TVariant("x"));
      else
        from->GetLinks()->SetValue(to, TVariant(pick(0, 3) * 10));
    }
  }
  return r;
}

std::pair<int, int> RandomPoint(std::mt19937& rng, const TRandomGraph& g) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  if (!g.positions.empty() && pick(0, 2) == 0)
    return g.positions[size_t(pick(0, int(g.positions.size()) - 1))];
  return {pick(-20, 120), pick(-20, 100)};
}

TEST(PathGraph, FindsWhatThePlainSearchFindsOnRandomGraphs) {
  std::mt19937 rng(20240611);
  int found = 0, queries = 0;
  for (int round = 0; round < 4000; ++round) {
    TRandomGraph g = RandomGraph(rng);
    for (int q = 0; q < 8; ++q) {
      auto [x1, y1] = RandomPoint(rng, g);
      auto [x2, y2] = RandomPoint(rng, g);
      Ref<ISpotCollection> ours, plain;
      g.graph->FindPath(x1, y1, x2, y2, ours);
      ReferenceFindPath(*g.graph, x1, y1, x2, y2, plain);
      ++queries;
      found += ours ? 1 : 0;
      ASSERT_EQ(DescribePath(ours), DescribePath(plain))
          << "round " << round << ", from (" << x1 << "," << y1 << ") to (" << x2 << "," << y2
          << ") on " << DescribeGraph(*g.graph);
    }
  }
  // The comparison means something only if both answers occur often.
  EXPECT_GT(found, queries / 4);
  EXPECT_LT(found, queries * 3 / 4);
}

// Spots at one place link for free, so the walk can run into a group of them that leads nowhere
// but back through the start spot. The plain search tries every order of the group
// before it takes the last link of s (minutes for 12 spots); ours must not.
TEST(PathGraph, FreeLinksThatLeadNowhereAreNotWalked) {
  std::string spots = R"(<spot name="s"/><spot name="z" posx="100"/>)", segments;
  for (int i = 0; i < 12; ++i) {
    const std::string a = "a" + std::to_string(i);
    spots += "<spot name=\"" + a + "\"/>";
    segments += "<segment from=\"s\" to=\"" + a + "\"/>";
    for (int k = 0; k < i; ++k)
      segments += "<segment from=\"" + a + "\" to=\"a" + std::to_string(k) + "\"/>";
  }
  segments += R"(<segment from="s" to="z"/>)";
  Ref<TPathGraph> graph = LoadGraph(spots, segments);
  EXPECT_EQ(Find(*graph, 0, 0, 100, 0), "s(0,0,0) z(100,0,0)");
  EXPECT_EQ(Find(*graph, 0, 0, 110, 0), "s(0,0,0) z(100,0,0) end(110,0,0)");
}

// A 20 x 10 grid with diagonals, split by a wall between columns 9 and 10 that is open only in
// the bottom row: from one side of the wall to the other the first, bounded search finds
// nothing, and the unbounded one (exponential in the plain form) must still answer at once with
// a cheapest path.
TEST(PathGraph, UnboundedSearchOnALargeGraphFindsACheapestPath) {
  constexpr int kColumns = 20, kRows = 10;
  auto name = [](int c, int r) { return "s" + std::to_string(r * kColumns + c); };
  std::string spots, segments;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      spots += "<spot name=\"" + name(c, r) + "\" posx=\"" + std::to_string(c * 40) + "\" posy=\"" +
               std::to_string(r * 40) + "\"/>";
      const std::pair<int, int> ahead[] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
      for (auto [dc, dr] : ahead) {
        const int c2 = c + dc, r2 = r + dr;
        if (c2 < 0 || c2 >= kColumns || r2 >= kRows) continue;
        const bool crossesWall = std::min(c, c2) == 9 && std::max(c, c2) == 10;
        if (crossesWall && (r != kRows - 1 || r2 != kRows - 1)) continue;
        segments += "<segment from=\"" + name(c, r) + "\" to=\"" + name(c2, r2) + "\"/>";
      }
    }
  Ref<TPathGraph> graph = LoadGraph(spots, segments);

  // The cheapest cost from every spot to s10 (column 10, row 0), by Bellman-Ford over the links.
  const int n = graph->Count();
  std::vector<int64_t> toEnd(size_t(n), std::numeric_limits<int64_t>::max() / 2);
  toEnd[size_t(graph->IndexOf("s10"))] = 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < n; ++i) {
      Ref<IParamCollection> links = graph->GetByIndex(i)->GetLinks();
      for (int k = 0; k < links->Count(); ++k) {
        Ref<IParam> link = links->Get(TVariant(k));
        const int64_t via =
            link->GetValue().ToInt() + toEnd[size_t(graph->IndexOf(link->GetName()))];
        if (via < toEnd[size_t(i)]) toEnd[size_t(i)] = via, changed = true;
      }
    }
  }

  Ref<ISpotCollection> path;
  ASSERT_TRUE(graph->FindPath(9 * 40, 0, 10 * 40, 0, path));
  ASSERT_EQ(path->GetByKey(TVariant(0))->GetName(), "s9");
  ASSERT_EQ(path->GetByKey(TVariant(path->Count() - 1))->GetName(), "s10");
  int64_t cost = 0;
  for (int i = 0; i + 1 < path->Count(); ++i) {
    Ref<IGraphSpot> from = graph->FindByName(path->GetByKey(TVariant(i))->GetName());
    const TVariant link = from->GetLinks()->GetValue(path->GetByKey(TVariant(i + 1))->GetName());
    ASSERT_FALSE(link.IsEmpty()) << "no link on from spot " << i;
    cost += link.ToInt();
  }
  EXPECT_EQ(cost, toEnd[size_t(graph->IndexOf("s9"))]);
  EXPECT_GT(cost, 2 * 40 + 3) << "the bounded search would have found it";
}

// The search keeps arrays derived from the spots and links; every way of changing those must
// show in the next search.
TEST(PathGraph, SeesEveryChangeOfSpotsAndLinks) {
  Ref<TPathGraph> graph = LoadGraph(kSquare, kSquareSegments);
  auto check = [&](const char* change, const char* expected) {
    Ref<ISpotCollection> plain;
    ReferenceFindPath(*graph, 0, 0, 100, 100, plain);
    EXPECT_EQ(Find(*graph, 0, 0, 100, 100), expected) << change;
    EXPECT_EQ(DescribePath(plain), expected) << change << " (the plain search)";
  };
  check("as loaded", "a(0,0,0) b(100,0,0) c(100,100,4)");
  graph->FindByName("b")->GetLinks()->SetValue("c", TVariant(150));
  check("cost set through the links", "a(0,0,0) d(0,100,0) c(100,100,4)");
  graph->FindByName("b")->GetLinks()->Get(TVariant("c"))->SetValue(TVariant(1));
  check("cost set on the link itself", "a(0,0,0) b(100,0,0) c(100,100,4)");
  graph->FindByName("b")->GetLinks()->Delete(TVariant("c"));
  check("link deleted", "a(0,0,0) d(0,100,0) c(100,100,4)");
  Ref<TParam> foreign = NewObject<TParam>();
  foreign->SetName("c");
  foreign->SetValue(TVariant(100));
  graph->FindByName("b")->GetLinks()->Add(foreign);
  check("link added from elsewhere", "a(0,0,0) b(100,0,0) c(100,100,4)");
  foreign->SetValue(TVariant(500));
  check("cost set on that link", "a(0,0,0) d(0,100,0) c(100,100,4)");
  graph->Delete(TVariant("d"));
  check("spot deleted", "a(0,0,0) b(100,0,0) c(100,100,4)");
  Ref<TPathGraphSpot> g = NewObject<TPathGraphSpot>();
  g->Setup("g", 50, 50, 0);
  g->GetLinks()->SetValue("a", TVariant(5));
  g->GetLinks()->SetValue("c", TVariant(5));
  graph->FindByName("a")->GetLinks()->SetValue("g", TVariant(5));
  graph->Add(g);
  check("spot added", "a(0,0,0) g(50,50,0) c(100,100,4)");
  graph->FindByName("c")->SetPosX(140);
  check("spot moved (the end point is off it now)",
        "a(0,0,0) g(50,50,0) c(140,100,4) end(100,100,0)");
  graph->Clear();
  check("cleared", "none");
}

}  // namespace
}  // namespace lumessa
