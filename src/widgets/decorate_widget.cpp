/*
 * Implements decorator widgets. TDecorateWidget holds one decorated widget, read from the first
 * "widget" node under the first "widgets" node, and makes itself that widget's owner, so
 * owner-side queries (engine, window, event handler, widget creation, path, invalidation) pass on
 * to its own owner. Lifecycle calls such as pause, restart, time steps and dirty passes are
 * forwarded to the decorated widget around its own base step, and SetDecorated is the one place
 * that swaps it. TBehaviourWidget takes the decorated widget's size and draws it shifted by that
 * widget's anchors. TReplicatorWidget tiles it in a cols by rows grid, keeping sizes and positions
 * inside the int range.
 */
#include "widgets/decorate_widget.h"

#include <algorithm>
#include <cstdint>

#include "core/log.h"
#include "persistence/key_reader.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TDecorateWidget

void TDecorateWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TVisualWidget::LoadProperties(storage);
  // Clearing first detaches any widget from an earlier load, so data without a "widgets" node
  // leaves the decorator empty instead of keeping the old one.
  SetDecorated(nullptr);
  if (storage->GetChildCount("widgets") == 0) return;
  Ref<IHierStorage> widgets = storage->GetChild("widgets", 0);
  if (widgets->GetChildCount("widget") == 0) return;
  Ref<IHierStorage> node = widgets->GetChild("widget", 0);
  Ref<IWidget> widget = Query<IWidget>(CreateFromNode(node));
  // A node that does not build an IWidget is only logged by its "type"; the SetDecorated below
  // then gets null, which equals the current value and returns at once.
  if (!widget)
    Log("widget '%s': its decorated widget of type \"%s\" is skipped", LogName().c_str(),
        ReadString(node, "type").c_str());
  SetDecorated(widget);
}

void TDecorateWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TVisualWidget::SaveProperties(storage);
  // An empty decorator writes no "widgets" node, which LoadProperties reads back as no decorated
  // widget.
  if (!decorated_) return;
  // When AddChild yields no node, the decorated widget is not written.
  if (Ref<IHierStorage> widgets = storage->AddChild("widgets"))
    SaveObjectToChild(decorated_, widgets, "widget");
}

const TPropertyTable& TDecorateWidget::Properties() const {
  using D = TDecorateWidget;
  using P = TPropertyDef<D>;
  // Built once, on the first call, on top of the base table; the "widget" setter goes through
  // SetDecorated, so detaching and owner links are kept as for any other change.
  static const TPropertyTable table(
      TVisualWidget::Properties(),
      {
          P::Property(
              "widget", [](const D& w) { return TVariant(w.decorated_); },
              [](D& w, const TVariant& v) { w.SetDecorated(v.ToInterface<IWidget>()); }),
      });
  return table;
}

void TDecorateWidget::SetDecorated(const Ref<IWidget>& widget) {
  // Setting the widget it already holds does nothing, so that widget is not detached from its own
  // decorator.
  if (widget == decorated_) return;
  // The old widget is detached while decorated_ still holds it, so it stays alive for the call.
  if (decorated_) decorated_->Detach();
  decorated_ = widget;
  if (decorated_) decorated_->SetOwner(this);
  // The decorator's size and picture can depend on the decorated widget, so its placement is
  // marked changed.
  SetMoved();
}

void TDecorateWidget::SetOwner(IWidgetOwner* owner) {
  TVisualWidget::SetOwner(owner);
  // The base call may touch the decorated widget's owner, so the decorator claims it again
  // afterwards.
  if (decorated_) decorated_->SetOwner(this);
}

void TDecorateWidget::Detach() {
  Ref<IWidget> keep(this);  // the decorated widget may hold the last other reference
  TVisualWidget::Detach();
  // The decorator leaves its own owner first, then releases the decorated widget, which is kept in
  // decorated_.
  if (decorated_) decorated_->Detach();
}

void TDecorateWidget::Refresh() {
  // The decorated widget is refreshed before the decorator's own refresh, the reverse of the other
  // forwarding methods.
  if (decorated_) decorated_->Refresh();
  TVisualWidget::Refresh();
}

void TDecorateWidget::ClearReferences() {
  TVisualWidget::ClearReferences();
  // Unlike Detach, this also drops the reference, so the decorator ends up empty.
  if (decorated_) decorated_->Detach();
  decorated_.reset();
}

void TDecorateWidget::ResetAdvanced() {
  TVisualWidget::ResetAdvanced();
  if (decorated_) decorated_->ResetAdvanced();
}

void TDecorateWidget::Restart() {
  TVisualWidget::Restart();
  if (decorated_) decorated_->Restart();
}

void TDecorateWidget::Resume() {
  TVisualWidget::Resume();
  if (decorated_) decorated_->Resume();
}

void TDecorateWidget::Pause() {
  TVisualWidget::Pause();
  if (decorated_) decorated_->Pause();
}

Ref<IWidget> TDecorateWidget::GetChild(const TVariant& key) const {
  (void)key;
  return decorated_;
}

void TDecorateWidget::DoAdvanceTime(int dt) {
  TVisualWidget::DoAdvanceTime(dt);
  // A paused decorated widget's clock does not move.
  if (decorated_ && !decorated_->GetPaused()) {
    // The local reference keeps the widget alive for the whole step, even if the step replaces or
    // clears decorated_.
    Ref<IWidget> keep = decorated_;
    keep->AdvanceTime(dt);
  }
}

Ref<IWidget> TDecorateWidget::WidgetAtPos(TPoint point) {
  Ref<IWidget> self = TVisualWidget::WidgetAtPos(point);
  // The decorated widget is asked only when the decorator itself is hit.
  if (!self || !decorated_) return self;
  const TPoint anchor = RoundedAnchors();
  // The point is shifted into the decorated widget's coordinates: with anchors rounding to (10,
  // 4), the point (50, 30) becomes (40, 26).
  Ref<IWidget> inner = decorated_->WidgetAtPos({point.x - anchor.x, point.y - anchor.y});
  return inner ? inner : self;
}

// Whatever the decorated widget redraws, the decorator's own picture (the decorated widget at
// another place, or many times) changes with it. The decorated widget's pass also keeps its
// subtree's advanced flags in step.
void TDecorateWidget::UpdateDirty(bool forceOld, bool forceNew) {
  if (decorated_) {
    decorated_->UpdateDirty(forceOld, forceNew);
    if (decorated_->GetInvalidated()) {
      SetChanged(true);
      SetMoved();
    }
  }
  // The decorator's own pass runs last, so the changed and moved flags set above are part of it.
  VisualUpdateDirty(forceOld, forceNew);
}

Ref<IEngine> TDecorateWidget::GetEngine() const {
  // Without an owner, this and the other owner queries below return an empty result.
  return Owner() ? Owner()->GetEngine() : Ref<IEngine>();
}

Ref<IWindow> TDecorateWidget::GetWindow() const {
  return Owner() ? Owner()->GetWindow() : Ref<IWindow>();
}

Ref<IEventHandler> TDecorateWidget::GetEventHandler() const {
  return Owner() ? Owner()->GetEventHandler() : Ref<IEventHandler>();
}

TPoint TDecorateWidget::ScreenToChildLocal(TPoint point) const {
  const TPoint p = ScreenToLocal(point);
  // These are the same rounded anchors WidgetAtPos subtracts, so hit testing and coordinate
  // conversion agree.
  const TPoint anchor = RoundedAnchors();
  return {p.x - anchor.x, p.y - anchor.y};
}

Ref<IWidget> TDecorateWidget::CreateWidget(std::string_view factoryName,
                                           const Ref<IParamCollection>& params) {
  return Owner() ? Owner()->CreateWidget(factoryName, params) : Ref<IWidget>();
}

std::string TDecorateWidget::GetPath() const {
  std::string path = Owner() ? Owner()->GetPath() : std::string();
  // With owner path "screen/panel" and name "deco" the result is "screen/panel/deco"; with no
  // owner or an empty owner path it is just the name.
  return path.empty() ? GetName() : path + "/" + GetName();
}

void TDecorateWidget::InvalidateRect(const TRect& rect) {
  // The rectangle goes up unchanged; without an owner it is dropped.
  if (Owner()) Owner()->InvalidateRect(rect);
}

// ---------------------------------------------------------------------------------------------
// TBehaviourWidget

double TBehaviourWidget::GetLeft() const {
  const Ref<IWidget>& d = GetDecorated();
  // With anchor left 5 and decorated left 12 the result is 17; with no decorated widget it is the
  // anchor alone.
  return GetAnchorLeft() + (d ? d->GetLeft() : 0);
}

double TBehaviourWidget::GetTop() const {
  const Ref<IWidget>& d = GetDecorated();
  return GetAnchorTop() + (d ? d->GetTop() : 0);
}

int TBehaviourWidget::GetWidth() const {
  return GetDecorated() ? GetDecorated()->GetWidth() : 0;
}

int TBehaviourWidget::GetHeight() const {
  return GetDecorated() ? GetDecorated()->GetHeight() : 0;
}

void TBehaviourWidget::Draw(ISurface* surface, int x, int y) {
  const Ref<IWidget>& d = GetDecorated();
  if (!surface || !d) return;
  // Drawn at the given position plus the decorated widget's own anchors, rounded.
  d->Draw(surface, x + RoundCoord(d->GetAnchorLeft()), y + RoundCoord(d->GetAnchorTop()));
}

// ---------------------------------------------------------------------------------------------
// TReplicatorWidget

const TPropertyTable& TReplicatorWidget::Properties() const {
  using R = TReplicatorWidget;
  using P = TPropertyDef<R>;
  // Both setters go through SetGrid, which clamps again and marks the widget moved only when the
  // grid really changes.
  static const TPropertyTable table(
      TDecorateWidget::Properties(),
      {
          P::Int<&R::cols_>("cols", 1)
              .Clamp(0, kMaxGrid)
              .Set<[](R& w, int cols) { w.SetGrid(cols, w.rows_); }>(),
          P::Int<&R::rows_>("rows", 1)
              .Clamp(0, kMaxGrid)
              .Set<[](R& w, int rows) { w.SetGrid(w.cols_, rows); }>(),
      });
  return table;
}

void TReplicatorWidget::SetGrid(int cols, int rows) {
  // Out-of-range counts are clamped rather than refused: 5000 becomes 1024 and -3 becomes 0.
  cols = std::clamp(cols, 0, kMaxGrid);
  rows = std::clamp(rows, 0, kMaxGrid);
  if (cols == cols_ && rows == rows_) return;
  cols_ = cols;
  rows_ = rows;
  SetMoved();
}

namespace {

int ClampedProduct(int a, int b) {
  // The product is computed in 64 bits and then clamped: a width of 3,000,000 times 1024 columns
  // is 3,072,000,000, which becomes 2,147,483,647.
  return int(std::clamp<int64_t>(int64_t(a) * b, INT32_MIN, INT32_MAX));
}

}  // namespace

int TReplicatorWidget::GetWidth() const {
  // Zero columns give a width of 0.
  return GetDecorated() ? ClampedProduct(GetDecorated()->GetWidth(), cols_) : 0;
}

int TReplicatorWidget::GetHeight() const {
  return GetDecorated() ? ClampedProduct(GetDecorated()->GetHeight(), rows_) : 0;
}

void TReplicatorWidget::Draw(ISurface* surface, int x, int y) {
  const Ref<IWidget>& d = GetDecorated();
  if (!surface || !d) return;
  // The sizes are held as 64-bit values, so i * w and j * h cannot overflow before the range
  // check.
  const int64_t w = d->GetWidth();
  const int64_t h = d->GetHeight();
  for (int i = 0; i < cols_; ++i) {
    const int64_t left = x + i * w;
    // Leaving the loop at the first column whose start is outside the int range also skips every
    // later column; zero columns or rows draw nothing.
    if (left < INT32_MIN || left > INT32_MAX) break;
    for (int j = 0; j < rows_; ++j) {
      const int64_t top = y + j * h;
      // The row check works the same way inside each column.
      if (top < INT32_MIN || top > INT32_MAX) break;
      d->Draw(surface, int(left), int(top));
    }
  }
}

}  // namespace lumessa
