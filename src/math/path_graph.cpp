#include "math/path_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/log.h"
#include "core/text.h"
#include "core/variant.h"
#include "persistence/property_table.h"

namespace lumessa {

namespace {

constexpr int kMaxInt = std::numeric_limits<int>::max();
constexpr int64_t kUnreached = std::numeric_limits<int64_t>::max();

Ref<TSpot> NewSpot(std::string_view name, int x, int y, int z) {
  Ref<TSpot> spot = NewObject<TSpot>();
  spot->Setup(name, x, y, z);
  return spot;
}

Ref<TSpot> CopySpot(const ISpot& spot) {
  return NewSpot(spot.GetName(), spot.GetPosX(), spot.GetPosY(), spot.GetZ());
}

double SpotDistance(const ISpot& a, const ISpot& b) {
  return PointDistance(a.GetPosX(), a.GetPosY(), b.GetPosX(), b.GetPosY());
}

// A link's cost as the search adds it. Segments cost their length, so a cost below 0 only comes
// from a value set by hand; it counts as 0, which keeps every route's cost growing along the
// way (what bounds the search). Costs stay in the 32-bit range of the cost limit, so sums of
// them cannot overflow.
int64_t LinkCost(const TPathGraphSpot& from, const Ref<IInterface>& item) {
  Ref<IParam> param = Query<IParam>(item);
  if (!param) return 0;
  const int64_t cost = param->GetValue().ToInt();
  if (cost < 0) {
    Log("spot '%s': the link to '%s' costs %lld; the search counts it as 0", from.GetName().c_str(),
        param->GetName().c_str(), static_cast<long long>(cost));
    return 0;
  }
  return std::min<int64_t>(cost, kMaxInt);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Distances

double PointDistance(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  // sqrt rather than hypot: the result must not depend on the C library.
  const double dx = double(x2 - x1);
  const double dy = double(y2 - y1);
  return std::sqrt(dx * dx + dy * dy);
}

int RoundedDistance(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return ClampToInt(RoundHalfEven(PointDistance(x1, y1, x2, y2)));
}

// ---------------------------------------------------------------------------------------------
// TSpot

void TSpot::Initialize() {
  TPropertyObject::Initialize();
  SetNodeName("spot");
}

void TSpot::Setup(std::string_view name, int x, int y, int z) {
  SetName(name);
  posX_ = x;
  posY_ = y;
  z_ = z;
}

const TPropertyTable& TSpot::Properties() const {
  using P = TPropertyDef<TSpot>;
  // Written even at 0: a graph's storage form always states all three.
  static const TPropertyTable table(TPropertyObject::Properties(),
                                    {
                                        P::Int<&TSpot::posX_>("posx", 0).SaveAlways(),
                                        P::Int<&TSpot::posY_>("posy", 0).SaveAlways(),
                                        P::Int<&TSpot::z_>("z", 0).SaveAlways(),
                                    });
  return table;
}

// ---------------------------------------------------------------------------------------------
// TSpotLinks

namespace {

// A link made by the collection: a new cost set on it directly is counted too.
class TLinkParam final : public TParam {
 public:
  explicit TLinkParam(Ref<TLinkCounter> counter) : counter_(std::move(counter)) {}
  void SetValue(const TVariant& value) override {
    TParam::SetValue(value);
    ++counter_->count;
  }
  const TLinkCounter* Counter() const { return counter_.get(); }

 private:
  Ref<TLinkCounter> counter_;
};

}  // namespace

void TSpotLinks::Initialize() {
  // Before the base: its Initialize clears the list, which counts as a change.
  counter_ = MakeRef<TLinkCounter>();
  TParamCollection::Initialize();
}

bool TSpotLinks::Add(const Ref<IParam>& param) {
  if (!TParamCollection::Add(param)) return false;
  const auto* own = dynamic_cast<const TLinkParam*>(param.get());
  if (!own || own->Counter() != counter_.get()) tracked_ = false;
  Changed();
  return true;
}

void TSpotLinks::SetValue(std::string_view name, const TVariant& value) {
  if (Ref<IParam> existing = Get(TVariant(name))) {
    existing->SetValue(value);
    Changed();
    return;
  }
  Ref<TLinkParam> param = MakeRef<TLinkParam>(counter_);
  param->Initialize();
  param->SetName(name);
  param->SetValue(value);
  Add(param);
}

void TSpotLinks::Delete(const TVariant& key) {
  TParamCollection::Delete(key);
  Changed();
}

void TSpotLinks::Clear() {
  TParamCollection::Clear();
  Changed();
}

// ---------------------------------------------------------------------------------------------
// TPathGraphSpot

void TPathGraphSpot::Initialize() {
  TSpot::Initialize();
  links_ = NewObject<TSpotLinks>();
}

// ---------------------------------------------------------------------------------------------
// TSpotCollection

void TSpotCollection::Initialize() {
  TStaticCreationPersistItemCollection::Initialize();
  SetNodeName("spots");
  SetItemNodeName("spot");
  SetItemClass(TObjectClass::Of<TSpot>());
}

bool TSpotCollection::Insert(const Ref<ISpot>& spot, int position) {
  if (!spot) return false;
  return items_.Add(Ref<IInterface>(spot), false, position, spot->GetName()) != nullptr;
}

void TSpotCollection::AddItem(const Ref<IInterface>& item) {
  Ref<ISpot> spot = Query<ISpot>(item);
  if (spot && !Insert(spot))
    Log("spot '%s': the list has a spot of that name already; this one is skipped",
        spot->GetName().c_str());
}

// ---------------------------------------------------------------------------------------------
// TPathGraph: the spots

Ref<IGraphSpot> TPathGraph::FindByName(std::string_view name) const {
  const Ref<IInterface>* item = items_.Find(name);
  return item ? Query<IGraphSpot>(*item) : Ref<IGraphSpot>();
}

Ref<IGraphSpot> TPathGraph::GetByIndex(int index) const {
  const Ref<IInterface>* item = items_.AtIndex(index);
  return item ? Query<IGraphSpot>(*item) : Ref<IGraphSpot>();
}

bool TPathGraph::Add(const Ref<IGraphSpot>& spot) {
  // The search reads the spots' fields and links directly, so only our own spots join.
  auto* own = dynamic_cast<TPathGraphSpot*>(spot.get());
  if (!own || !items_.Add(Ref<IInterface>(spot), false, -1, own->GetName())) return false;
  ++version_;
  return true;
}

void TPathGraph::Delete(const TVariant& key) {
  TKeyRef k = ResolveKey(key);
  const int index = k.index  ? int(std::clamp<int64_t>(*k.index, -1, kMaxInt))
                    : k.name ? items_.IndexOf(*k.name)
                             : -1;
  Ref<IGraphSpot> spot = GetByIndex(index);
  if (!spot) return;
  const std::string name = spot->GetName();
  items_.DeleteAt(index);
  ++version_;
  // No link may lead to a spot that is gone.
  for (const auto& entry : items_)
    if (Ref<IGraphSpot> other = Query<IGraphSpot>(entry.item)) other->GetLinks()->Delete(name);
}

void TPathGraph::Clear() {
  items_.Clear();
  ++version_;
}

TPathGraphSpot* TPathGraph::SpotAt(int index) const {
  const Ref<IInterface>* item = items_.AtIndex(index);
  return item ? dynamic_cast<TPathGraphSpot*>(item->get()) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TPathGraph: storage and costs

void TPathGraph::LoadFromStorage(const Ref<IHierStorage>& element) {
  Clear();
  if (!element) return;
  if (Ref<IHierStorage> spots = element->GetChild("spots", 0)) {
    const int count = spots->GetChildCount("spot");
    for (int i = 0; i < count; ++i) {
      Ref<TPathGraphSpot> spot = NewObject<TPathGraphSpot>();
      spot->Load(spots->GetChild("spot", i));
      if (!Add(spot))
        Log("spot '%s': the graph has a spot of that name already; this one is skipped",
            spot->GetName().c_str());
    }
  }
  Ref<IHierStorage> segments = element->GetChild("segments", 0);
  const int count = segments ? segments->GetChildCount("segment") : 0;
  for (int i = 0; i < count; ++i) {
    Ref<IHierStorage> node = segments->GetChild("segment", i);
    const std::string from = ReadString(node, "from");
    const std::string to = ReadString(node, "to");
    TPathGraphSpot* a = SpotAt(items_.IndexOf(from));
    TPathGraphSpot* b = SpotAt(items_.IndexOf(to));
    if (!a || !b) {
      Log("segment from '%s' to '%s': there is no spot '%s'; the segment is ignored", from.c_str(),
          to.c_str(), (a ? to : from).c_str());
      continue;
    }
    if (a == b)
      Log("segment from '%s' to '%s': links the spot to itself; the search never takes it",
          from.c_str(), to.c_str());
    const int cost = RoundedDistance(a->GetPosX(), a->GetPosY(), b->GetPosX(), b->GetPosY());
    a->Links()->SetValue(to, TVariant(cost));
    b->Links()->SetValue(from, TVariant(cost));
  }
}

void TPathGraph::SaveToStorage(const Ref<IHierStorage>& element) {
  if (!element) return;
  for (const char* child : {"spots", "segments"})
    while (Ref<IHierStorage> old = element->FindChild(child)) element->RemoveChild(old);
  Ref<IHierStorage> spots = element->AddChild("spots");
  Ref<IHierStorage> segments = element->AddChild("segments");
  for (int i = 0; i < items_.Count(); ++i) {
    TPathGraphSpot* spot = SpotAt(i);
    if (!spot) continue;
    spot->Save(spots->AddChild("spot"));
    // Links are symmetric: each segment is written once, by the spot whose name sorts first.
    const std::string name = spot->GetName();
    for (const auto& link : spot->Links()->Items()) {
      TPathGraphSpot* other = SpotAt(items_.IndexOfKey(link.key));
      if (!other) continue;
      const std::string otherName = other->GetName();
      if (CompareIgnoreCase(otherName, name) <= 0) continue;
      Ref<IHierStorage> segment = segments->AddChild("segment");
      segment->WriteValue("from", name);
      segment->WriteValue("to", otherName);
    }
  }
}

void TPathGraph::RecomputeLinkCosts() {
  for (int i = 0; i < items_.Count(); ++i) {
    TPathGraphSpot* spot = SpotAt(i);
    if (!spot) continue;
    const std::string name = spot->GetName();
    // The names first: setting a cost may add the reverse link to the other spot's list.
    std::vector<std::string> linkNames;
    for (int k = 0; k < spot->Links()->Count(); ++k)
      if (Ref<IParam> link = spot->Links()->Get(TVariant(k))) linkNames.push_back(link->GetName());
    for (const std::string& linkName : linkNames) {
      // Each pair once, from the spot whose name sorts first; a link to itself sorts equal.
      if (CompareIgnoreCase(linkName, name) <= 0) continue;
      TPathGraphSpot* other = SpotAt(items_.IndexOf(linkName));
      if (!other) continue;
      const int cost =
          RoundedDistance(spot->GetPosX(), spot->GetPosY(), other->GetPosX(), other->GetPosY());
      spot->Links()->SetValue(linkName, TVariant(cost));
      other->Links()->SetValue(name, TVariant(cost));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TPathGraph: FindPath

bool TPathGraph::FindPath(int x1, int y1, int x2, int y2, Ref<ISpotCollection>& path) {
  path.reset();
  if (PointDistance(x1, y1, x2, y2) < 1) return false;
  Prepare();

  // The nearest spots; of equally near ones the first in the graph. A spot must be strictly
  // nearer than the largest 32-bit distance to count at all. A spot can only round to less than
  // the best when it lies less than half a pixel beyond it, which spares most of the roundings.
  int startDistance = kMaxInt, endDistance = kMaxInt;
  int start = -1, end = -1;
  for (int i = 0; i < int(spots_.size()); ++i) {
    const TPathGraphSpot& s = *spots_[size_t(i)];
    if (startDistance > 0) {
      const double d = PointDistance(x1, y1, s.GetPosX(), s.GetPosY());
      if (d < startDistance + 0.5 && ClampToInt(RoundHalfEven(d)) < startDistance) {
        startDistance = ClampToInt(RoundHalfEven(d));
        start = i;
      }
    }
    if (endDistance > 0) {
      const double d = PointDistance(x2, y2, s.GetPosX(), s.GetPosY());
      if (d < endDistance + 0.5 && ClampToInt(RoundHalfEven(d)) < endDistance) {
        endDistance = ClampToInt(RoundHalfEven(d));
        end = i;
      }
    }
  }
  // No end spot only happens when every spot is over 2^31 pixels from the end point.
  if (start < 0 || end < 0) return false;

  const TPathGraphSpot& startSpot = *spots_[size_t(start)];
  const TPathGraphSpot& endSpot = *spots_[size_t(end)];
  nearestEnd_ = Ref<IGraphSpot>(spots_[size_t(end)]);
  currentPath_ = NewObject<TSpotCollection>();
  if (startDistance > 0) currentPath_->Insert(NewSpot("first", x1, y1, 0));
  costLimit_ = ClampToInt(RoundHalfEven(2 * SpotDistance(startSpot, endSpot) + 3));
  Search(start, end);

  Ref<TSpotCollection> found = bestPath_;
  if (found) {
    if (endDistance > 0) found->Insert(NewSpot("end", x2, y2, 0));
    // A start point on the way from the start spot to the next one (within 2 pixels of detour):
    // the worker goes straight on instead of stepping back to the spot.
    if (found->Count() > 2 && startDistance > 0) {
      Ref<ISpot> next = found->GetByKey(TVariant(2));
      if (SpotDistance(startSpot, *next) + 2 >
          PointDistance(x1, y1, startSpot.GetPosX(), startSpot.GetPosY()) +
              PointDistance(x1, y1, next->GetPosX(), next->GetPosY()))
        found->Delete(TVariant(startSpot.GetName()));
    }
    // The same at the other end, with the path as it now stands.
    if (found->Count() > 2 && endDistance > 0) {
      Ref<ISpot> before = found->GetByKey(TVariant(found->Count() - 3));
      if (SpotDistance(*before, endSpot) + 2 >
          PointDistance(x2, y2, endSpot.GetPosX(), endSpot.GetPosY()) +
              PointDistance(x2, y2, before->GetPosX(), before->GetPosY()))
        found->Delete(TVariant(endSpot.GetName()));
    }
  }

  nearestEnd_.reset();
  costLimit_ = 0;
  bestPath_.reset();
  currentPath_.reset();
  path = found;
  return bool(path);
}

void TPathGraph::Prepare() {
  if (preparedVersion_ == version_) {
    uint64_t changes = 0;
    bool tracked = true;
    for (const TPathGraphSpot* spot : spots_) {
      changes += spot->Links()->Changes();
      tracked = tracked && spot->Links()->Tracked();
    }
    // The counts only grow, so an unchanged sum means no list changed.
    if (tracked && changes == preparedLinkChanges_) return;
  }

  const int n = items_.Count();
  spots_.clear();
  // Every item is a TPathGraphSpot: Add lets nothing else in.
  for (int i = 0; i < n; ++i) spots_.push_back(SpotAt(i));
  std::vector<std::pair<uint32_t, int>> byKey;
  byKey.reserve(size_t(n));
  for (int i = 0; i < n; ++i) byKey.emplace_back(items_.Entries()[size_t(i)].key, i);
  std::sort(byKey.begin(), byKey.end());
  auto indexOfKey = [&](uint32_t key) {
    auto it = std::lower_bound(byKey.begin(), byKey.end(), std::make_pair(key, 0));
    return it != byKey.end() && it->first == key ? it->second : -1;
  };

  outStart_.assign(size_t(n) + 1, 0);
  out_.clear();
  inStart_.assign(size_t(n) + 1, 0);
  uint64_t changes = 0;
  for (int i = 0; i < n; ++i) {
    const TPathGraphSpot& spot = *spots_[size_t(i)];
    outStart_[size_t(i)] = int(out_.size());
    changes += spot.Links()->Changes();
    for (const auto& link : spot.Links()->Items()) {
      const int to = indexOfKey(link.key);
      // A link to a missing spot leads nowhere, one to the spot itself never into a new spot.
      if (to < 0 || to == i) continue;
      out_.push_back({to, LinkCost(spot, link.item)});
      ++inStart_[size_t(to) + 1];
    }
  }
  outStart_[size_t(n)] = int(out_.size());
  for (int i = 0; i < n; ++i) inStart_[size_t(i) + 1] += inStart_[size_t(i)];
  in_.assign(out_.size(), TArc{0, 0});
  std::vector<int> fill(inStart_.begin(), inStart_.end() - 1);
  for (int i = 0; i < n; ++i)
    for (int a = outStart_[size_t(i)]; a < outStart_[size_t(i) + 1]; ++a)
      in_[size_t(fill[size_t(out_[size_t(a)].to)]++)] = {i, out_[size_t(a)].cost};

  toEnd_.assign(size_t(n), kUnreached);
  onWalk_.assign(size_t(n), 0);
  reachSeen_.assign(size_t(n), 0);
  preparedVersion_ = version_;
  preparedLinkChanges_ = changes;
}

// The route the search keeps is the cheapest one, and of equally cheap ones the first that a
// depth-first walk over the links in their order completes: each walk records a path only when
// it costs no more than the limit and then lowers the limit to its cost, and it only follows a
// link while the cost stays below the limit. Its first pass is bounded by twice the straight
// distance plus 3, the second (when the first records nothing) by the largest 32-bit value; so
// the path kept is the cheapest one if that costs less than the bound of the pass that finds it.
//
// Walking every route below a bound takes exponential time on a densely linked graph. Here the
// cheapest cost to the end spot is computed for every spot first (Dijkstra from the end spot);
// the walk then follows only links that stay on a cheapest route, in the same order, and stops
// at the first path it completes, which is the path the plain walk would have kept: the plain
// walk never completes a dearer path after that one, and no cheaper path exists.
void TPathGraph::Search(int start, int end) {
  endIndex_ = end;
  // Spots named like one already on the path (a graph spot called "first" when the start point
  // is off the spots) are never entered.
  std::fill(onWalk_.begin(), onWalk_.end(), 0);
  for (const auto& entry : currentPath_->Items()) {
    const int blocked = items_.IndexOfKey(entry.key);
    if (blocked >= 0) onWalk_[size_t(blocked)] = 1;
  }
  if (onWalk_[size_t(start)] || onWalk_[size_t(end)]) return;
  walk_.clear();
  if (start == end) {
    walk_.push_back(start);
    Record(0);
    return;
  }
  ComputeCostsToEnd(start, end);
  cheapest_ = toEnd_[size_t(start)];
  if (cheapest_ >= costLimit_) {
    // The bounded pass would record nothing; the unbounded one runs.
    costLimit_ = kMaxInt;
    if (cheapest_ >= costLimit_) return;
  }
  Walk(start, 0);
}

void TPathGraph::ComputeCostsToEnd(int start, int end) {
  std::fill(toEnd_.begin(), toEnd_.end(), kUnreached);
  // reachSeen_ marks the settled spots here.
  std::fill(reachSeen_.begin(), reachSeen_.end(), 0);
  auto later = [](const std::pair<int64_t, int>& a, const std::pair<int64_t, int>& b) {
    return a > b;
  };
  heap_.clear();
  toEnd_[size_t(end)] = 0;
  heap_.emplace_back(0, end);
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    const auto [cost, spot] = heap_.back();
    heap_.pop_back();
    // Spots dearer than the start spot cannot lie on its cheapest routes.
    if (cost > toEnd_[size_t(start)]) break;
    if (reachSeen_[size_t(spot)]) continue;
    reachSeen_[size_t(spot)] = 1;
    for (int a = inStart_[size_t(spot)]; a < inStart_[size_t(spot) + 1]; ++a) {
      const TArc& arc = in_[size_t(a)];
      if (onWalk_[size_t(arc.to)] || arc.to == end) continue;
      const int64_t via = cost + arc.cost;
      if (via < toEnd_[size_t(arc.to)]) {
        toEnd_[size_t(arc.to)] = via;
        heap_.emplace_back(via, arc.to);
        std::push_heap(heap_.begin(), heap_.end(), later);
      }
    }
  }
  for (size_t i = 0; i < toEnd_.size(); ++i)
    if (!reachSeen_[i]) toEnd_[i] = kUnreached;
}

bool TPathGraph::Walk(int spot, int64_t cost) {
  onWalk_[size_t(spot)] = 1;
  walk_.push_back(spot);
  if (spot == endIndex_) {
    Record(cost);
    return true;
  }
  const int64_t remaining = toEnd_[size_t(spot)];
  for (int a = outStart_[size_t(spot)]; a < outStart_[size_t(spot) + 1]; ++a) {
    const TArc& arc = out_[size_t(a)];
    if (onWalk_[size_t(arc.to)]) continue;
    const int64_t after = toEnd_[size_t(arc.to)];
    if (after == kUnreached || arc.cost + after != remaining) continue;
    // A link that costs something leads to spots dearer to reach than any on the walk, so the
    // cheapest route on from there is free; a free link may lead back into the walk.
    if (arc.cost == 0 && !ReachesEnd(arc.to)) continue;
    if (Walk(arc.to, cost + arc.cost)) return true;
  }
  walk_.pop_back();
  onWalk_[size_t(spot)] = 0;
  return false;
}

bool TPathGraph::ReachesEnd(int spot) {
  std::fill(reachSeen_.begin(), reachSeen_.end(), 0);
  reachStack_.assign(1, spot);
  reachSeen_[size_t(spot)] = 1;
  while (!reachStack_.empty()) {
    const int at = reachStack_.back();
    reachStack_.pop_back();
    if (at == endIndex_) return true;
    const int64_t remaining = toEnd_[size_t(at)];
    for (int a = outStart_[size_t(at)]; a < outStart_[size_t(at) + 1]; ++a) {
      const TArc& arc = out_[size_t(a)];
      const int64_t after = toEnd_[size_t(arc.to)];
      if (onWalk_[size_t(arc.to)] || reachSeen_[size_t(arc.to)] || after == kUnreached ||
          arc.cost + after != remaining)
        continue;
      reachSeen_[size_t(arc.to)] = 1;
      reachStack_.push_back(arc.to);
    }
  }
  return false;
}

void TPathGraph::Record(int64_t cost) {
  bestPath_ = NewObject<TSpotCollection>();
  for (const auto& entry : currentPath_->Items())
    if (Ref<ISpot> spot = Query<ISpot>(entry.item)) bestPath_->Insert(CopySpot(*spot));
  for (int spot : walk_) bestPath_->Insert(CopySpot(*spots_[size_t(spot)]));
  costLimit_ = int(cost);
}

}  // namespace lumessa
