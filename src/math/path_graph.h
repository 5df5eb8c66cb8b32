// The path graph the salon's workers walk on: named spots joined by segments, and the search for
// the walking route between two screen points.
//
//   ISpot, TSpot                    a named point with a z (storage key "spot")
//   IGraphSpot, TPathGraphSpot      a spot of a graph with its links: one parameter per
//                                   neighbour, named after it, holding the segment's cost
//   ISpotCollection, TSpotCollection an ordered list of spots ("spots" of "spot"); found paths
//   IPathGraph, TPathGraph          the spots, loading and saving ("spots" and "segments"), the
//                                   link costs and FindPath
//   PointDistance, RoundedDistance  the distance rules every part of the graph shares
//
// Spot names are the spots' identities, compared as the collections compare names (ignoring
// ASCII case). A graph is built once when its salon is loaded and then only read; every search
// keeps its state in the graph from its first to its last step and clears it before returning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/collection.h"
#include "core/object.h"
#include "core/params.h"
#include "persistence/param_collection.h"
#include "persistence/persist_object.h"
#include "persistence/xml_storage.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// Distances

// The Euclidean distance between two integer points, unrounded.
double PointDistance(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
// The distance rounded to the nearest integer (halves to even, as every computed position of the
// engine; integer points are never exactly half a pixel apart, so the rule never decides), and
// saturated to the 32-bit range: the cost of a segment and the measure of the nearest spot.
int RoundedDistance(int64_t x1, int64_t y1, int64_t x2, int64_t y2);

// ---------------------------------------------------------------------------------------------
// Spots

class ISpot : public virtual INamedObject {
 public:
  virtual void Setup(std::string_view name, int x, int y, int z) = 0;
  virtual int GetPosX() const = 0;
  virtual void SetPosX(int x) = 0;
  virtual int GetPosY() const = 0;
  virtual void SetPosY(int y) = 0;
  // Carried along unchanged with the spot (the walker's drawing depth there).
  virtual int GetZ() const = 0;
  virtual void SetZ(int z) = 0;
};

class IGraphSpot : public virtual ISpot {
 public:
  // One parameter per neighbouring spot, named after it, holding the integer cost of the
  // segment to it.
  virtual Ref<IParamCollection> GetLinks() const = 0;
};

// A named point. Node "spot": "name", "posx", "posy", "z" (integers, default 0).
class TSpot : public TPropertyObject, public virtual ISpot {
 public:
  void Initialize() override;

  void Setup(std::string_view name, int x, int y, int z) override;
  int GetPosX() const override { return posX_; }
  void SetPosX(int x) override { posX_ = x; }
  int GetPosY() const override { return posY_; }
  void SetPosY(int y) override { posY_ = y; }
  int GetZ() const override { return z_; }
  void SetZ(int z) override { z_ = z; }

  const TPropertyTable& Properties() const override;

 private:
  int posX_ = 0;
  int posY_ = 0;
  int z_ = 0;
};

// The change count a spot's links share with the parameters they made.
class TLinkCounter : public TAbstractObject {
 public:
  uint64_t count = 0;
};

// The links of a graph spot. Every change to them, through the collection or through one of
// its own parameters, is counted, so that a graph can keep what it derives from the links (its
// search arrays) until they change.
class TSpotLinks : public TParamCollection {
 public:
  void Initialize() override;

  bool Add(const Ref<IParam>& param) override;
  void SetValue(std::string_view name, const TVariant& value) override;
  void Delete(const TVariant& key) override;
  void Clear() override;

  // Grows with every change; never goes back.
  uint64_t Changes() const { return counter_->count; }
  // False once a parameter made elsewhere was added: its changes cannot be counted.
  bool Tracked() const { return tracked_; }

 private:
  void Changed() { ++counter_->count; }

  Ref<TLinkCounter> counter_;
  bool tracked_ = true;
};

// A spot of a graph.
class TPathGraphSpot : public TSpot, public virtual IGraphSpot {
 public:
  void Initialize() override;
  Ref<IParamCollection> GetLinks() const override { return links_; }
  const Ref<TSpotLinks>& Links() const { return links_; }

 private:
  Ref<TSpotLinks> links_;
};

// ---------------------------------------------------------------------------------------------
// Spot lists

class ISpotCollection : public virtual ICollection {
 public:
  // By index (integer) or by name (text); empty when absent.
  virtual Ref<ISpot> GetByKey(const TVariant& key) const = 0;
  // Before position (-1 appends). False when the position is out of range or a spot of that
  // name is in the list already.
  virtual bool Insert(const Ref<ISpot>& spot, int position = -1) = 0;
};

// Node "spots", items "spot" (loaded as TSpot).
class TSpotCollection : public TStaticCreationPersistItemCollection,
                        public virtual ISpotCollection {
 public:
  void Initialize() override;
  Ref<ISpot> GetByKey(const TVariant& key) const override { return GetAs<ISpot>(key); }
  bool Insert(const Ref<ISpot>& spot, int position = -1) override;

 protected:
  void AddItem(const Ref<IInterface>& item) override;
};

// ---------------------------------------------------------------------------------------------
// The graph

class IPathGraph : public virtual ICollection {
 public:
  virtual Ref<IGraphSpot> FindByName(std::string_view name) const = 0;
  virtual Ref<IGraphSpot> GetByIndex(int index) const = 0;
  // Appends the spot; false when its name is taken or it is not a TPathGraphSpot.
  virtual bool Add(const Ref<IGraphSpot>& spot) = 0;
  // The walking route from (x1, y1) to (x2, y2): copies of the spots to walk in order, with a
  // spot "first" at the start point and "end" at the end point when those lie off the nearest
  // spots. Empty when the points are less than a pixel apart, the graph is empty, or the two
  // nearest spots are not connected.
  virtual bool FindPath(int x1, int y1, int x2, int y2, Ref<ISpotCollection>& path) = 0;
  // Replaces the spots by those of the element's "spots" and links them by its "segments".
  virtual void LoadFromStorage(const Ref<IHierStorage>& element) = 0;
  virtual void SaveToStorage(const Ref<IHierStorage>& element) = 0;
  // Every link costs the rounded distance between its two spots again (after spots moved).
  virtual void RecomputeLinkCosts() = 0;
};

class TPathGraph : public TCollection, public virtual IPathGraph {
 public:
  Ref<IGraphSpot> FindByName(std::string_view name) const override;
  Ref<IGraphSpot> GetByIndex(int index) const override;
  bool Add(const Ref<IGraphSpot>& spot) override;
  bool FindPath(int x1, int y1, int x2, int y2, Ref<ISpotCollection>& path) override;
  void LoadFromStorage(const Ref<IHierStorage>& element) override;
  void SaveToStorage(const Ref<IHierStorage>& element) override;
  void RecomputeLinkCosts() override;

  // Also removes, from every other spot's links, the entry named after the deleted spot.
  void Delete(const TVariant& key) override;
  void Clear() override;

 private:
  // A link as the search reads it: the index of the spot it leads to and its cost.
  struct TArc {
    int to;
    int64_t cost;
  };

  // The spots and links as index arrays, rebuilt when the graph or any spot's links changed.
  void Prepare();
  TPathGraphSpot* SpotAt(int index) const;
  // The search between the snapped spots (indices): fills bestPath_ and costLimit_.
  void Search(int start, int end);
  // Cheapest costs to the end spot, for the spots no dearer than the start spot.
  void ComputeCostsToEnd(int start, int end);
  bool Walk(int spot, int64_t cost);
  // Whether the end spot is reachable from `spot` over links that stay on a cheapest route,
  // past no spot of the current walk.
  bool ReachesEnd(int spot);
  void Record(int64_t cost);

  // Search state: set by one FindPath and cleared before it returns.
  Ref<IGraphSpot> nearestEnd_;
  int costLimit_ = 0;
  Ref<TSpotCollection> bestPath_;
  Ref<TSpotCollection> currentPath_;

  // Derived from the spots and links (see Prepare).
  uint64_t version_ = 1;
  uint64_t preparedVersion_ = 0;
  uint64_t preparedLinkChanges_ = 0;
  std::vector<TPathGraphSpot*> spots_;
  std::vector<int> outStart_;  // links of spot i: out_[outStart_[i] .. outStart_[i + 1])
  std::vector<TArc> out_;      // in each spot's link order
  std::vector<int> inStart_;   // the same links by the spot they lead to
  std::vector<TArc> in_;       // (TArc::to is then the spot they come from)

  // Scratch of one search, kept to spare the allocations.
  std::vector<int64_t> toEnd_;  // cheapest cost to the end spot; kUnreached beyond the start's
  std::vector<uint8_t> onWalk_;
  std::vector<int> walk_;
  std::vector<int> reachStack_;
  std::vector<uint8_t> reachSeen_;
  std::vector<std::pair<int64_t, int>> heap_;
  int endIndex_ = -1;
  int64_t cheapest_ = 0;
};

}  // namespace lumessa
