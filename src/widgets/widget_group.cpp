/*
 * Implements widget lists and groups: a stored list keyed by name keys, a group's children
 * collection that also attaches, z-sorts and runs passes, a group widget that forwards owner
 * services upward, and a visual group that draws and hit-tests its children. Loaded items flow
 * CreateItem, AddItem, Add, then the virtual Insert, which TWidgetCollection overrides to take the
 * widget from its old owner and attach it; DeleteAt is overridden likewise to detach. On each
 * advance a group runs AdvanceAll, ReapDead and Resort on its children, and its UpdateDirty runs
 * the children's dirty pass before its own. The collection's restart_ and changed_ flags are set
 * by inserts, deletes and passes and read by the walks and by the owning group.
 */
#include "widgets/widget_group.h"

#include "core/log.h"
#include "persistence/key_reader.h"
#include "widgets/widget_factory.h"

namespace lumessa {

namespace {

// Shared by every collection and raised around each base LoadItems, so it counts how many widget
// elements enclose the one loading now; a group in a group in a group reads 3 at the innermost.
int loadDepth = 0;  // nesting of widget collections being loaded; main thread only

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSimpleWidgetCollection

void TSimpleWidgetCollection::Initialize() {
  TTypedCreationPersistItemCollection::Initialize();
  SetNodeName("widgets");
  SetItemNodeName("widget");
}

// Compares only the stored keys, so names that map to the same key cannot be told apart here;
// since inserts accept duplicates, the earliest matching entry wins.
int TSimpleWidgetCollection::IndexOf(std::string_view name) const {
  const uint32_t key = NameKey(name);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].key == key) return int(i);
  return -1;
}

// Matches the exact object by pointer, not by name.
int TSimpleWidgetCollection::IndexOfWidget(const IWidget* widget) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].widget.get() == widget) return int(i);
  return -1;
}

// When the key yields both an index and a name, the name decides because it is checked second; an
// out-of-range index alone leaves index at -1 and nothing is deleted.
void TSimpleWidgetCollection::Delete(const TVariant& key) {
  TKeyRef k = ResolveKey(key);
  int index = -1;
  if (k.index && *k.index >= 0 && *k.index < Count()) index = int(*k.index);
  if (k.name) index = IndexOf(*k.name);
  if (index >= 0) DeleteAt(index);
}

void TSimpleWidgetCollection::DeleteAt(int index) {
  if (index >= 0 && index < Count()) entries_.erase(entries_.begin() + index);
}

// Goes through the virtual DeleteAt, so in TWidgetCollection each step detaches a widget and runs
// its code; the recheck skips indices that this code made invalid by removing other entries.
void TSimpleWidgetCollection::Clear() {
  for (int i = Count() - 1; i >= 0; --i)
    if (i < Count()) DeleteAt(i);
}

// The key comes from the name at the time of adding; later lookups by name use this stored key.
bool TSimpleWidgetCollection::Add(const Ref<IWidget>& widget) {
  return widget && Insert(widget, NameKey(widget->GetName()));
}

bool TSimpleWidgetCollection::AddNamed(const Ref<IWidget>& widget, std::string_view name) {
  return widget && Insert(widget, NameKey(name));
}

// The base version never refuses, not even a widget already in the list.
bool TSimpleWidgetCollection::Insert(const Ref<IWidget>& widget, uint32_t key) {
  entries_.push_back({widget, key});
  return true;
}

Ref<IWidget> TSimpleWidgetCollection::Get(const TVariant& key) const {
  TKeyRef k = ResolveKey(key);
  // Unlike Delete, an index takes precedence over a name here; an out-of-range index gives null
  // instead of trying the name.
  if (k.index) return *k.index >= 0 && *k.index < Count() ? GetByIndex(int(*k.index)) : nullptr;
  if (k.name) return GetByName(*k.name);
  return {};
}

Ref<IWidget> TSimpleWidgetCollection::GetByIndex(int index) const {
  return index >= 0 && index < Count() ? entries_[size_t(index)].widget : Ref<IWidget>();
}

Ref<IWidget> TSimpleWidgetCollection::GetByName(std::string_view name) const {
  return GetByIndex(IndexOf(name));
}

void TSimpleWidgetCollection::LoadItems(const Ref<IHierStorage>& storage) {
  // At the limit the whole element's items are dropped with one log line, not just the deepest
  // one.
  if (loadDepth >= kMaxLoadDepth) {
    Log("widgets nested deeper than %d levels are skipped", kMaxLoadDepth);
    return;
  }
  ++loadDepth;
  TTypedCreationPersistItemCollection::LoadItems(storage);
  --loadDepth;
}

Ref<IInterface> TSimpleWidgetCollection::CreateItem(const Ref<IHierStorage>& node) {
  // Read before creation only so the log line can name the type that failed.
  std::string type = ReadString(node, "type");
  Ref<IInterface> item = TTypedCreationPersistItemCollection::CreateItem(node);
  if (!item)
    Log("widget '%s': unknown type \"%s\", skipped", ReadString(node, "name").c_str(),
        type.c_str());
  return item;
}

void TSimpleWidgetCollection::AddItem(const Ref<IInterface>& item) {
  // Anything that is not a widget is dropped, logged under its name when it has one.
  if (Ref<IWidget> widget = Query<IWidget>(item)) {
    Add(widget);
    return;
  }
  Ref<INamedObject> named = Query<INamedObject>(item);
  Log("'%s' is not a widget, skipped", named ? named->GetName().c_str() : "");
}

void TSimpleWidgetCollection::SaveItems(const Ref<IHierStorage>& storage) {
  if (!storage) return;
  // Holding the snapshot's references also keeps every widget alive until its save is done.
  std::vector<Ref<IWidget>> widgets;  // saving runs widget code that could change the list
  widgets.reserve(entries_.size());
  for (const TEntry& e : entries_) widgets.push_back(e.widget);
  for (const Ref<IWidget>& widget : widgets) {
    Ref<IHierStorage> node = storage->AddChild(ItemNodeName());
    // A node whose save fails is taken out again, so no empty "widget" element is left behind.
    if (node && !SaveItem(Ref<IInterface>(widget.get()), node)) storage->RemoveChild(node);
  }
}

// ---------------------------------------------------------------------------------------------
// TWidgetCollection

bool TWidgetCollection::Insert(const Ref<IWidget>& widget, uint32_t key) {
  // Unlike the base version, adding the same object twice is refused with false.
  if (IndexOfWidget(widget.get()) >= 0) return false;
  // Removing it from its old collection could drop the last other reference.
  Ref<IWidget> keep = widget;
  // Tells a running AdvanceAll to walk the list again.
  restart_ = true;
  Ref<IWidgetOwner> old = widget->GetOwner();
  if (old.get() != owner_) {
    // A widget lives in one collection: take it out of its old group (which redraws its old
    // area and detaches it), or at least detach it from its old owner.
    bool removed = false;
    if (Ref<IWidget> oldWidget = Query<IWidget>(old))
      if (Ref<IWidgetCollection> oldChildren = oldWidget->GetChildren())
        removed = oldChildren.get() != this && oldChildren->Remove(widget.get());
    if (old && !removed) widget->Detach();
    if (owner_) widget->SetOwner(owner_);
  }
  // Forces the widget's new area into the next redraw.
  widget->UpdateDirty(false, true);
  changed_ = true;
  size_t pos = entries_.size();
  if (sorted_) {
    const int z = widget->GetZ();
    while (pos > 0 && entries_[pos - 1].widget->GetZ() > z) --pos;
  }
  entries_.insert(entries_.begin() + ptrdiff_t(pos), TEntry{widget, key});
  return true;
}

void TWidgetCollection::DeleteAt(int index) {
  if (index < 0 || index >= Count()) return;
  Ref<IWidget> widget = entries_[size_t(index)].widget;
  // The old area is only marked while the widget still has an owner to report it to.
  if (widget->GetOwner()) widget->UpdateDirty(true, false);
  widget->Detach();
  // The calls above run widget code; find the entry again.
  index = IndexOfWidget(widget.get());
  if (index >= 0) entries_.erase(entries_.begin() + index);
  restart_ = true;
  changed_ = true;
}

bool TWidgetCollection::Remove(const IWidget* widget) {
  int index = IndexOfWidget(widget);
  if (index < 0) return false;
  DeleteAt(index);
  return true;
}

// Widgets added or removed during the walk set the restart mark; the walk then starts over, and
// the advanced flags keep anyone from advancing twice.
void TWidgetCollection::AdvanceAll(int dt) {
  // Both flags start clear here, so GetChanged afterwards means a change since this walk began.
  changed_ = false;
  restart_ = false;
  // The index walk rereads the size each step; if a child removes an earlier sibling, the next one
  // shifts onto an index already passed, and the restart walk picks it up.
  for (;;) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      IWidget* w = entries_[i].widget.get();
      if (w->GetPaused() || w->GetDead() || w->GetAdvanced()) continue;
      // A child may remove itself while advancing; this keeps it alive until the call returns.
      Ref<IWidget> keep(w);
      w->AdvanceTime(dt);
    }
    if (!restart_) break;
    restart_ = false;
  }
}

void TWidgetCollection::ReapDead() {
  // Walks backwards so erasing does not shift entries still to be visited; the recheck covers a
  // list shortened by widget code.
  for (int i = Count() - 1; i >= 0; --i) {
    if (i >= Count()) continue;
    Ref<IWidget> widget = entries_[size_t(i)].widget;
    if (!widget->GetDead()) continue;
    // Unlike DeleteAt, the old area is marked whether or not the widget has an owner.
    widget->UpdateDirty(true, false);
    widget->Detach();
    int index = IndexOfWidget(widget.get());
    if (index >= 0) entries_.erase(entries_.begin() + index);
    restart_ = true;
    changed_ = true;
  }
}

// A bubble pass: one scan when nothing changed.
void TWidgetCollection::Resort() {
  if (!sorted_) return;
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t i = 1; i < entries_.size(); ++i) {
      // Swaps only on strictly smaller z, so equal z keep their order and the loop ends once a
      // scan moves nothing.
      if (entries_[i].widget->GetZ() < entries_[i - 1].widget->GetZ()) {
        std::swap(entries_[i], entries_[i - 1]);
        moved = true;
      }
    }
  }
}

void TWidgetCollection::SetPropertyAll(std::string_view name, const TVariant& value) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Ref<IWidget> keep = entries_[i].widget;
    keep->SetProperty(name, value);
  }
}

// Children that are neither visible nor were visible are skipped; their subtrees still get their
// advanced flags cleared, or they would stand still from the next frame on.
void TWidgetCollection::UpdateDirtyAll(bool forceOld, bool forceNew) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    IWidget* w = entries_[i].widget.get();
    // Cleared here so every child, skipped or not, is advanced again on the next walk.
    w->SetAdvanced(false);
    if (w->GetVisible() || w->GetWasVisible()) {
      w->UpdateDirty(forceOld, forceNew);
      // Lets the owning group see that a child's area must be redrawn.
      if (w->GetInvalidated()) changed_ = true;
    } else {
      w->ResetAdvanced();
    }
  }
}

void TWidgetCollection::ResetAdvancedAll() {
  for (const TEntry& e : entries_) e.widget->ResetAdvanced();
}

void TWidgetCollection::SetOwnerAll(IWidgetOwner* owner) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    // SetOwner runs widget code; the reference keeps the child alive through it.
    Ref<IWidget> keep = entries_[i].widget;
    keep->SetOwner(owner);
  }
}

void TWidgetCollection::DetachAll() {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Ref<IWidget> keep = entries_[i].widget;
    keep->Detach();
  }
}

// ---------------------------------------------------------------------------------------------
// TGroupWidget

void TGroupWidget::Initialize() {
  TVisualWidget::Initialize();
  children_ = NewObject<TWidgetCollection>();
  // A plain pointer back to the group, which the destructor clears.
  children_->SetCollectionOwner(this);
}

TGroupWidget::~TGroupWidget() {
  if (!children_) return;
  // Later inserts into a collection someone else still holds will then not attach to this group.
  children_->SetCollectionOwner(nullptr);
  // A child someone else still holds must not point here any more.
  for (const auto& entry : children_->Entries()) ForgetWidgetOwner(entry.widget.get(), this);
}

void TGroupWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TVisualWidget::LoadProperties(storage);
  // Loading replaces the children instead of appending; only the first "widgets" element is read.
  children_->Clear();
  if (storage->GetChildCount("widgets") > 0) children_->Load(storage->GetChild("widgets", 0));
  // Without a "widgetfactories" element the group ends up with no factories.
  factories_.reset();
  if (storage->GetChildCount("widgetfactories") > 0) {
    Ref<TWidgetFactoryCollection> factories = NewObject<TWidgetFactoryCollection>();
    factories->Load(storage->GetChild("widgetfactories", 0));
    factories_ = factories;
  }
}

void TGroupWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TVisualWidget::SaveProperties(storage);
  // An empty group writes no "widgets" element.
  if (children_->Count() > 0) SaveObjectToChild(children_, storage, "widgets");
  if (factories_) SaveObjectToChild(factories_, storage, "widgetfactories");
}

void TGroupWidget::SetOwner(IWidgetOwner* owner) {
  TVisualWidget::SetOwner(owner);
  // The children's owner is always this group, whatever owner the group itself gets.
  children_->SetOwnerAll(this);
}

void TGroupWidget::Detach() {
  Ref<IWidget> keep(this);  // the children may hold the last other references
  TVisualWidget::Detach();
  children_->DetachAll();
}

void TGroupWidget::Refresh() {
  // Children are refreshed, last to first, before the group's own refresh.
  for (int i = children_->Count() - 1; i >= 0; --i)
    if (Ref<IWidget> child = children_->GetByIndex(i)) child->Refresh();
  TVisualWidget::Refresh();
}

void TGroupWidget::ClearReferences() {
  TVisualWidget::ClearReferences();
  children_->Clear();
  factories_.reset();
}

void TGroupWidget::ResetAdvanced() {
  TVisualWidget::ResetAdvanced();
  children_->ResetAdvancedAll();
}

void TGroupWidget::Restart() {
  TVisualWidget::Restart();
  for (int i = children_->Count() - 1; i >= 0; --i)
    if (Ref<IWidget> child = children_->GetByIndex(i)) child->Restart();
}

void TGroupWidget::Resume() {
  TVisualWidget::Resume();
  for (int i = children_->Count() - 1; i >= 0; --i)
    if (Ref<IWidget> child = children_->GetByIndex(i)) child->Resume();
}

void TGroupWidget::Pause() {
  TVisualWidget::Pause();
  for (int i = children_->Count() - 1; i >= 0; --i)
    if (Ref<IWidget> child = children_->GetByIndex(i)) child->Pause();
}

Ref<IWidget> TGroupWidget::GetChild(const TVariant& key) const {
  return children_->Get(key);
}

// Example: anchors at (10, 20) and one visible child with bounds (0, 0, 5, 5) give (10, 20, 15,
// 25); with none visible it is (10, 20, 10, 20).
TRect TGroupWidget::GetBounds() const {
  const TPoint anchor = RoundedAnchors();
  TRect bounds{anchor.x, anchor.y, anchor.x, anchor.y};
  bool any = false;
  for (const auto& entry : children_->Entries()) {
    const IWidget* child = entry.widget.get();
    if (!child->GetVisible()) continue;
    const TRect b = child->GetBounds().Offset(anchor.x, anchor.y);
    bounds = any ? bounds.Union(b) : b;
    any = true;
  }
  return bounds;
}

void TGroupWidget::DoAdvanceTime(int dt) {
  TVisualWidget::DoAdvanceTime(dt);
  AdvanceChildren(dt);
}

void TGroupWidget::AdvanceChildren(int dt) {
  children_->AdvanceAll(dt);
  children_->ReapDead();
  children_->Resort();
}

void TGroupWidget::UpdateDirty(bool forceOld, bool forceNew) {
  const bool visible = GetVisible();
  const bool wasVisible = GetWasVisible();
  // Example: a group that just became visible has wasVisible false, so its children add their new
  // areas even if they themselves did not change; childForceOld is the same for the area being
  // left.
  const bool childForceNew = visible && (forceNew || !wasVisible || Moved() || GetChanged());
  const bool childForceOld = wasVisible && (forceOld || !visible || Moved());
  children_->UpdateDirtyAll(childForceOld, childForceNew);
  // The bounds of a group recurse through its subtree; the children's pass has just found
  // every visible child's screen rectangle, and the group's is their union.
  TRect rect;
  if (BoundsAreChildrenUnion() && ChildrenPassRect(rect))
    VisualUpdateDirty(forceOld, forceNew, &rect);
  else
    VisualUpdateDirty(forceOld, forceNew);
  // Children added, removed or invalidated since the advance mark the group too.
  if (children_->GetChanged()) SetInvalidated(true);
}

bool TGroupWidget::ChildrenPassRect(TRect& rect) const {
  bool any = false;
  for (const auto& entry : children_->Entries()) {
    const IWidget* child = entry.widget.get();
    if (!child->GetVisible()) continue;
    const TRect r = child->GetDirtyPassRect();
    rect = any ? rect.Union(r) : r;
    any = true;
  }
  return any;
}

Ref<IEngine> TGroupWidget::GetEngine() const {
  return Owner() ? Owner()->GetEngine() : Ref<IEngine>();
}

Ref<IWindow> TGroupWidget::GetWindow() const {
  return Owner() ? Owner()->GetWindow() : Ref<IWindow>();
}

Ref<IEventHandler> TGroupWidget::GetEventHandler() const {
  return Owner() ? Owner()->GetEventHandler() : Ref<IEventHandler>();
}

TPoint TGroupWidget::ScreenToChildLocal(TPoint point) const {
  const TPoint p = ScreenToLocal(point);
  const TPoint anchor = RoundedAnchors();
  return {p.x - anchor.x, p.y - anchor.y};
}

Ref<IWidget> TGroupWidget::CreateWidget(std::string_view factoryName,
                                        const Ref<IParamCollection>& params) {
  // A group with factories but none of that name still falls back to its owner chain.
  if (factories_)
    if (Ref<IWidgetFactory> factory = factories_->Get(TVariant(factoryName)))
      return factory->CreateWidget(params);
  return Owner() ? Owner()->CreateWidget(factoryName, params) : Ref<IWidget>();
}

std::string TGroupWidget::GetPath() const {
  std::string path = Owner() ? Owner()->GetPath() : std::string();
  // Example: owner path "root" and name "panel" give "root/panel"; an empty owner path gives just
  // "panel".
  return path.empty() ? GetName() : path + "/" + GetName();
}

void TGroupWidget::InvalidateRect(const TRect& rect) {
  if (Owner()) Owner()->InvalidateRect(rect);
}

// ---------------------------------------------------------------------------------------------
// TVisualGroupWidget

// Loading drops the cached picture.
const TPropertyTable& TVisualGroupWidget::Properties() const {
  using G = TVisualGroupWidget;
  using P = TPropertyDef<G>;
  // Built once and shared by all instances; the base table's properties come first.
  static const TPropertyTable table(
      TGroupWidget::Properties(),
      {
          P::Bool<&G::caching_>("caching", false)
              .Set<&G::SetCaching>()
              .AfterLoad<[](G& w) { w.cache_.reset(); }>(),
          P::Bool<&G::returnSelfByPos_>("returnselfbypos", false).NotProperty(),
          P::Property("cachesurface", [](const G& w) { return TVariant(w.cache_); }),
      });
  return table;
}

void TVisualGroupWidget::SetCaching(bool caching) {
  caching_ = caching;
  Refresh();
}

void TVisualGroupWidget::Refresh() {
  TGroupWidget::Refresh();
  // The old picture is dropped even when caching is off.
  cache_.reset();
  if (!caching_) return;
  // The picture is rendered from the children, not from the cache it replaces.
  caching_ = false;
  // The flag is back to true before returning, so callers see it unchanged.
  cache_ = GetImage();
  caching_ = true;
}

void TVisualGroupWidget::Draw(ISurface* surface, int x, int y) {
  if (!surface) return;
  if (caching_ && cache_) {
    // Example: x 100 with anchor left 10 and left 4 puts the picture at 94, where the group's
    // bounds begin.
    const int left = x - RoundCoord(GetAnchorLeft() - GetLeft());
    const int top = y - RoundCoord(GetAnchorTop() - GetTop());
    const int w = cache_->GetWidth();
    const int h = cache_->GetHeight();
    // Copies the whole cached picture at its own size, with the group's transparency.
    surface->DrawSurface(cache_.get(), {0, 0, w, h}, bmNormal, GetTransparentLevel(),
                         RectOfSize(left, top, w, h));
    return;
  }
  DrawChildren(surface, x, y);
}

namespace {

// Whether a draw into that rectangle of the surface can change any pixel: the rectangle meets
// the surface and its clip, or in dirty mode one of the dirty rectangles (the draws run once
// per dirty rectangle then).
bool MayDrawInto(const ISurface& surface, const TRect& rect) {
  // An empty rectangle, or one lying wholly off the surface, can change nothing.
  if (rect.IsEmpty() || !rect.Overlaps({0, 0, surface.GetWidth(), surface.GetHeight()}))
    return false;
  if (!surface.GetClipEnabled()) return true;
  if (!surface.GetDirtyMode()) return rect.Overlaps(surface.GetClipRect());
  for (const TRect& dirty : surface.GetDirtyRects())
    if (rect.Overlaps(dirty)) return true;
  return false;
}

}  // namespace

// Leaves outside the area being drawn are skipped before they look up their resources; groups
// are entered (their bounds would cost a walk of their subtree) and skip their own leaves.
void TVisualGroupWidget::DrawChildren(ISurface* surface, int x, int y) {
  // By index: drawing runs widget code, which should not but could change the list.
  const auto& entries = Children().Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    IWidget* child = entries[i].widget.get();
    if (!child->GetVisible()) continue;
    // Children with a collection are always entered; other children are culled by their bounds
    // moved to the drawing offset.
    if (!child->GetChildren() && !MayDrawInto(*surface, child->GetBounds().Offset(x, y))) continue;
    child->Draw(surface, x + RoundCoord(child->GetAnchorLeft()),
                y + RoundCoord(child->GetAnchorTop()));
  }
}

Ref<IWidget> TVisualGroupWidget::WidgetAtPos(TPoint point) {
  if (!GetVisible() || !GetMouseStop()) return {};
  const TPoint anchor = RoundedAnchors();
  const TPoint local{point.x - anchor.x, point.y - anchor.y};
  // Last to first, so the topmost child in z order is tested first, with the point moved into the
  // group's child coordinates.
  for (int i = Children().Count() - 1; i >= 0; --i) {
    Ref<IWidget> child = Children().GetByIndex(i);
    if (!child) continue;
    if (Ref<IWidget> hit = child->WidgetAtPos(local)) return hit;
  }
  // The point passed on is the original, not the child-local one.
  if (returnSelfByPos_ && ContainsPoint(point, false)) return Ref<IWidget>(this);
  return {};
}

bool TVisualGroupWidget::ContainsPoint(TPoint point, bool ignoreVisibility) {
  if (!GetVisible() && !ignoreVisibility) return false;
  const TPoint anchor = RoundedAnchors();
  const TPoint local{point.x - anchor.x, point.y - anchor.y};
  // The group has no area of its own here: only its children can contain the point.
  for (int i = Children().Count() - 1; i >= 0; --i) {
    Ref<IWidget> child = Children().GetByIndex(i);
    if (child && child->ContainsPoint(local, ignoreVisibility)) return true;
  }
  return false;
}

}  // namespace lumessa
