/*
 * Runs the salon's bought tools. TToolStation adds an upgrade level and a set of named spots
 * loaded from the element's child. TToolStationBottles keeps two bottle counts and turns them into
 * bottle widgets. SetCapacity builds the scene: it clears earlier bottles, decides how many of
 * each kind fit, creates them through the factories and puts each one on its numbered spot.
 * Bottles are told apart from the groups' fixed children only by the "bottle_type" extra param
 * that CreateBottle sets, which the clearing step, BottleAtPoint and Consume read back through
 * BottleTypeOf.
 */
#include "salon/tool_stations.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "persistence/property_table.h"

namespace lumessa {

namespace {

// More bottles of a kind than this are counted but not shown: a damaged profile must not make
// the minibar build a million widgets.
constexpr int kMaxShownBottles = 64;

constexpr std::string_view kBottleGroups[2] = {"bottles_one_client", "bottles_all_clients"};
constexpr std::string_view kBottleFactories[2] = {"tool_bottle_one_client",
                                                  "tool_bottle_all_clients"};
constexpr std::string_view kBottleSpots[2] = {"bottle_one", "bottle_all"};
// The children every bottle group has besides its bottles.
constexpr int kFixedGroupChildren = 2;

bool ValidType(int type) {
  return type == kBottleOneClient || type == kBottleAllClients;
}

// The bottle's "bottle_type"; -1 for a widget that is not a bottle.
int BottleTypeOf(const IWidget& widget) {
  const TVariant type = widget.GetProperty("bottle_type");
  if (type.IsEmpty()) return -1;
  const int64_t value = type.ToInt(-1);
  // ToInt gives a 64-bit value, so the second test rejects one outside int's range whose narrowing
  // would land on 0 or 1.
  return ValidType(int(value)) && value == int(value) ? int(value) : -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TToolStation

void TToolStation::Initialize() {
  TVisualGroupWidget::Initialize();
  spots_ = NewObject<TSpotCollection>();
}

const TPropertyTable& TToolStation::Properties() const {
  using T = TToolStation;
  using P = TPropertyDef<T>;
  // Built once on the first call, chaining the parent's table so the inherited properties come
  // first, then "upgrade_level" defaulting to 0.
  static const TPropertyTable table(TVisualGroupWidget::Properties(),
                                    {
                                        P::Int<&T::upgradeLevel_>("upgrade_level", 0),
                                    });
  return table;
}

void TToolStation::LoadProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::LoadProperties(storage);
  // Cleared first so that loading again replaces the spots rather than adding to them.
  spots_->Clear();
  LoadObjectFromChild(Ref<IInterface>(spots_), storage, spots_->GetNodeName(), 0);
}

void TToolStation::SaveProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::SaveProperties(storage);
  // A station without spots writes no "spots" child at all.
  if (spots_->Count() > 0) SaveObjectToChild(Ref<IInterface>(spots_), storage, "spots");
}

// ---------------------------------------------------------------------------------------------
// TToolStationBottles

int TToolStationBottles::GetCount(int type) const {
  return ValidType(type) ? counts_[size_t(type)] : 0;
}

void TToolStationBottles::SetCount(int type, int count) {
  if (ValidType(type)) counts_[size_t(type)] = std::max(count, 0);
}

int TToolStationBottles::GetTotal() const {
  // Summed in 64 bits so two large counts cannot overflow before ClampToInt brings the result back
  // into int range.
  return ClampToInt(int64_t(counts_[0]) + counts_[1]);
}

Ref<TGroupWidget> TToolStationBottles::BottleGroup(int type) const {
  return Query<TGroupWidget>(GetChild(TVariant(kBottleGroups[type])));
}

void TToolStationBottles::ShowChild(std::string_view name, bool show) const {
  if (Ref<IWidget> child = GetChild(TVariant(name))) child->SetVisible(show);
}

void TToolStationBottles::SetCapacity(int capacity) {
  capacity_ = std::max(capacity, 0);
  const int64_t total = int64_t(counts_[0]) + counts_[1];
  // "closed_minibar" shows only at zero bottles and "normal" only from two up, so a single bottle
  // shows neither.
  ShowChild("closed_minibar", total <= 0);
  ShowChild("normal", total > 1);
  int64_t shown[2] = {counts_[0], counts_[1]};
  // Example: counts 3 and 5 with capacity 4 give a total of 8, so 3*4/8 = 1 one-client bottle (1.5
  // rounded down) and the remaining 3 go to all-client bottles.
  if (capacity_ < total) {
    shown[0] = counts_[0] * int64_t(capacity_) / total;
    shown[1] = capacity_ - shown[0];
  }
  for (int type : {kBottleOneClient, kBottleAllClients}) {
    // Laid out anew: the bottles of an earlier call go first.
    if (Ref<TGroupWidget> group = BottleGroup(type))
      for (int i = group->Children().Count() - 1; i >= 0; --i)
        if (Ref<IWidget> child = group->Children().GetByIndex(i);
            child && BottleTypeOf(*child) >= 0)
          group->Children().Remove(child.get());
    // The cap applies after the capacity split, so even a large capacity yields at most 64 widgets
    // of each kind.
    if (shown[type] > kMaxShownBottles) {
      Log("%s: %lld bottles of a kind; %d are shown", GetName().c_str(),
          static_cast<long long>(shown[type]), kMaxShownBottles);
      shown[type] = kMaxShownBottles;
    }
    // Indexes run from 1, matching the spot names "bottle_one1", "bottle_one2" and so on.
    for (int i = 1; i <= shown[type]; ++i)
      if (Ref<IWidget> bottle = CreateBottle(type)) PlaceBottle(type, bottle, i);
  }
}

Ref<IWidget> TToolStationBottles::CreateBottle(int type) {
  // Incremented even when the factory fails, so each bottle's name is a larger number than the one
  // before.
  ++bottleNumber_;
  Ref<IParamCollection> params = NewObject<TParamCollection>();
  params->SetValue("name", TVariant(int64_t(bottleNumber_)));
  Ref<IWidget> bottle = CreateWidget(kBottleFactories[type], params);
  if (!bottle) {
    Log("%s: no bottle from the factory \"%.*s\"", GetName().c_str(),
        int(kBottleFactories[type].size()), kBottleFactories[type].data());
    return {};
  }
  // BottleTypeOf reads this back; without it the bottle would be taken for a fixed child and never
  // cleared, found or consumed.
  bottle->SetExtraParam("bottle_type", TVariant(int64_t(type)));
  return bottle;
}

void TToolStationBottles::PlaceBottle(int type, const Ref<IWidget>& bottle, int index) {
  Ref<ISpot> spot =
      GetSpots()->GetByKey(TVariant(std::string(kBottleSpots[type]) + std::to_string(index)));
  // Only a widget with no owner yet is added, so placing an already parented bottle just moves it.
  // When the spot is missing, the bottle stays in its group at whatever position the factory gave
  // it.
  if (!bottle->GetOwner())
    if (Ref<TGroupWidget> group = BottleGroup(type)) group->AddChild(bottle);
  if (!spot) return;
  bottle->SetAnchorLeft(spot->GetPosX());
  bottle->SetAnchorTop(spot->GetPosY());
  bottle->SetZ(spot->GetZ());
}

Ref<IWidget> TToolStationBottles::BottleAtPoint(TPoint point) const {
  // Moves the point into the station's own coordinates, since the groups are its children.
  const TPoint local{point.x - RoundCoord(GetAnchorLeft()), point.y - RoundCoord(GetAnchorTop())};
  for (int type : {kBottleOneClient, kBottleAllClients}) {
    Ref<TGroupWidget> group = BottleGroup(type);
    if (!group) continue;
    // A group holding only its fixed children has no bottle to hit.
    if (group->Children().Count() <= kFixedGroupChildren || !group->ContainsPoint(local, false))
      continue;
    // The front bottle: the last in drawing order (by z, then order of adding), which is the
    // last child before the fixed two once the children are sorted.
    Ref<IWidget> front;
    // Uses >= so that, among equal z, the later child wins.
    for (int i = 0; i < group->Children().Count(); ++i)
      if (Ref<IWidget> child = group->Children().GetByIndex(i);
          child && BottleTypeOf(*child) >= 0 && (!front || child->GetZ() >= front->GetZ()))
        front = child;
    if (front) return front;
  }
  return {};
}

bool TToolStationBottles::Consume(const Ref<IWidget>& bottle) {
  const int type = bottle ? BottleTypeOf(*bottle) : -1;
  if (type < 0) return false;
  // Clamped at zero: a count already at 0 stays 0 while the widget is still removed.
  counts_[size_t(type)] = std::max(counts_[size_t(type)] - 1, 0);
  // Removal goes through the bottle's own owner, not through BottleGroup.
  if (Ref<TGroupWidget> group = Query<TGroupWidget>(bottle->GetOwner()))
    group->Children().Remove(bottle.get());
  return true;
}

void TToolStationBottles::HighlightBottle(const Ref<IWidget>& bottle, bool highlight) {
  if (!bottle) return;
  bottle->SetProperty("bottle/showcontour", TVariant(highlight));
  if (Ref<IWidget> group = Query<IWidget>(bottle->GetOwner())) {
    if (Ref<IWidget> h = group->GetChild(TVariant("highlight"))) h->SetVisible(highlight);
    if (Ref<IWidget> n = group->GetChild(TVariant("normal"))) n->SetVisible(!highlight);
  }
}

void TToolStationBottles::StartHighlight() {
  if (GetTotal() <= 0) return;
  bool shown = false;
  for (int type : {kBottleOneClient, kBottleAllClients})
    if (Ref<TGroupWidget> group = BottleGroup(type))
      shown = shown || group->Children().Count() > kFixedGroupChildren;
  // A positive count is not enough: a capacity of 0 can leave bottles counted but none shown.
  if (!shown) return;
  if (Ref<IWidget> highlight = GetChild(TVariant("highlight"))) {
    highlight->SetVisible(true);
    highlight->Restart();
  }
}

}  // namespace lumessa
