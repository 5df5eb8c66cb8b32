// Tools the player buys that stand in the salon: a generic tool (the aquarium, whose effect on
// patience the level applies) and the minibar of bottles the player clicks to calm clients.
//
//   TToolStation         "lumessa_tool_station": a visual group with an upgrade level and the
//                        spots of the element's "spots"
//   TToolStationBottles  "lumessa_tool_station_bottles": shows as many bottles of the two kinds
//                        as it has room for, finds the one under the mouse, consumes it
//
// The minibar's children: the groups "bottles_one_client" and "bottles_all_clients", each with
// the fixed children "highlight" and "normal" that the bottles go between; "highlight" (the whole
// minibar's, started to draw the eye), "closed_minibar" (no bottles left) and "normal" (more than
// one bottle). Bottle i of a kind stands at the spot "bottle_one" + i or "bottle_all" + i.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "math/path_graph.h"
#include "widgets/widget_group.h"

namespace lumessa {

class IToolStation : public virtual IInterface {
 public:
  virtual int GetUpgradeLevel() const = 0;
  virtual void SetUpgradeLevel(int level) = 0;
  virtual Ref<ISpotCollection> GetSpots() const = 0;
};

class TToolStation : public TVisualGroupWidget, public virtual IToolStation {
 public:
  void Initialize() override;
  int GetUpgradeLevel() const override { return upgradeLevel_; }
  void SetUpgradeLevel(int level) override { upgradeLevel_ = level; }
  Ref<ISpotCollection> GetSpots() const override { return spots_; }
  uint8_t GetState() const { return state_; }
  void SetState(uint8_t state) { state_ = state; }

  const TPropertyTable& Properties() const override;

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;

 private:
  uint8_t state_ = 0;
  int upgradeLevel_ = 0;
  Ref<TSpotCollection> spots_;
};

// The two kinds of bottle, as "bottle_type" gives them.
enum TBottleType : int { kBottleOneClient = 0, kBottleAllClients = 1 };

class IToolStationBottles : public virtual IToolStation {
 public:
  // 0 for a type other than the two.
  virtual int GetCount(int type) const = 0;
  // Nothing happens for a type other than the two; a negative count is taken as 0.
  virtual void SetCount(int type, int count) = 0;
  virtual int GetTotal() const = 0;
  // Lays the bottles out anew: as many as there are, or, when there is less room than bottles,
  // the room shared between the kinds in proportion (the one-client share rounded down).
  virtual void SetCapacity(int capacity) = 0;
  // The bottle under the point (the minibar's owner's coordinates): the front bottle (highest
  // z) of the first kind whose group covers the point; none when no group with a bottle does.
  virtual Ref<IWidget> BottleAtPoint(TPoint point) const = 0;
  // Takes one off its kind's count and removes the widget; false (and nothing changes) for a
  // widget that is not a bottle.
  virtual bool Consume(const Ref<IWidget>& bottle) = 0;
  // Outlines the bottle ("bottle/showcontour") and shows its group's "highlight" instead of its
  // "normal", or back.
  virtual void HighlightBottle(const Ref<IWidget>& bottle, bool highlight) = 0;
  // Starts the minibar's "highlight" when a bottle is shown.
  virtual void StartHighlight() = 0;
};

class TToolStationBottles : public TToolStation, public virtual IToolStationBottles {
 public:
  int GetCount(int type) const override;
  void SetCount(int type, int count) override;
  int GetTotal() const override;
  void SetCapacity(int capacity) override;
  Ref<IWidget> BottleAtPoint(TPoint point) const override;
  bool Consume(const Ref<IWidget>& bottle) override;
  void HighlightBottle(const Ref<IWidget>& bottle, bool highlight) override;
  void StartHighlight() override;

  int GetCapacity() const { return capacity_; }

 private:
  // The group the bottles of that type go into; none when the data has no such child.
  Ref<TGroupWidget> BottleGroup(int type) const;
  Ref<IWidget> CreateBottle(int type);
  void PlaceBottle(int type, const Ref<IWidget>& bottle, int index);
  void ShowChild(std::string_view name, bool show) const;

  std::array<int, 2> counts_{0, 0};
  int bottleNumber_ = 0;
  int capacity_ = 0;
};

}  // namespace lumessa
