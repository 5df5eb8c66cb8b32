/*
 * Implements the control base and the hover control. HandleMouse turns a screen point into local
 * space and splits each mouse message into a down, up or double-click call with a button number.
 * HandleKey passes keys to a focused child and moves that focus over the tab stops when Tab is
 * released. BeginPress and EndPress pair the window capture with pressed_. THoverControl
 * recomputes the hover flag from the engine cursor on each time step and calls UpdateImage when it
 * changes, and again after an owner or enabled change.
 */
#include "widgets/control.h"

#include <utility>

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TControlWidget

const TPropertyTable& TControlWidget::Properties() const {
  using C = TControlWidget;
  using P = TPropertyDef<C>;
  // The flags are read through the virtual getters and written through the setters, as the
  // widget base's own rows do: kinds narrow them (an edit field takes no focus while hidden).
  static const TPropertyTable table(
      TVisualGroupWidget::Properties(),
      {
          P::Int<&C::width_>("width", 0)
              .Clamp(-kMaxCoord, kMaxCoord)
              .Get<&C::GetWidth>()
              .Set<&C::SetWidth>(),
          P::Int<&C::height_>("height", 0)
              .Clamp(-kMaxCoord, kMaxCoord)
              .Get<&C::GetHeight>()
              .Set<&C::SetHeight>(),
          P::Bool<&C::enabled_>("enabled", false).Get<&C::GetEnabled>().Set<&C::SetEnabled>(),
          P::Bool<&C::tabStop_>("tabstop", false).Get<&C::GetTabStop>().Set<&C::SetTabStop>(),
          P::String<&C::maskWidget_>("maskwidget"),
      });
  return table;
}

// For example, an anchor of (10, 20) with a size of 100 x 30 gives {10, 20, 110, 50}.
TRect TControlWidget::GetBounds() const {
  const TPoint anchor = RoundedAnchors();
  return {anchor.x, anchor.y, anchor.x + width_, anchor.y + height_};
}

void TControlWidget::SetWidth(int width) {
  width = ClampSize(width);
  // A value that is unchanged after clamping does not mark the control moved.
  if (width == width_) return;
  width_ = width;
  SetMoved();
}

void TControlWidget::SetHeight(int height) {
  height = ClampSize(height);
  if (height == height_) return;
  height_ = height;
  SetMoved();
}

void TControlWidget::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  SetChanged(true);
}

Ref<IWidget> TControlWidget::WidgetAtPos(TPoint point) {
  // Children are tested first, so a child lying over the control takes the point.
  if (Ref<IWidget> hit = TVisualGroupWidget::WidgetAtPos(point)) return hit;
  if (GetVisible() && GetMouseStop() && ContainsPoint(point, false)) return Ref<IWidget>(this);
  return {};
}

bool TControlWidget::ContainsPoint(TPoint point, bool ignoreVisibility) {
  if (!GetVisible() && !ignoreVisibility) return false;
  const TRect r = GetBounds();
  // Both edges count: with right at 110, x = 110 is inside.
  if (point.x < r.left || point.x > r.right || point.y < r.top || point.y > r.bottom) return false;
  if (maskWidget_.empty()) return true;
  Ref<IWidget> mask = FindWidget(maskWidget_);
  // A named mask that is not found leaves the whole rectangle active. Otherwise the point is
  // tested relative to the top-left corner: (15, 25) in bounds starting at (10, 20) becomes (5,
  // 5).
  if (!mask) return true;
  // An invisible picture can serve as the shape, hence visibility ignored.
  return mask->ContainsPoint({point.x - r.left, point.y - r.top}, true);
}

bool TControlWidget::HandleMouse(uint32_t message, TPoint point, uint32_t keys) {
  const TPoint local = ScreenToLocal(point);
  if (message == kMsgMouseMove) return OnMouseMove(local, keys);
  if (message < kMsgLeftDown || message > kMsgMiddleDoubleClick) return false;
  // Each button has a down, up and double-click message, in that order.
  const int button = int(message - kMsgLeftDown) / 3;
  switch ((message - kMsgLeftDown) % 3) {
    case 0:
      return OnMouseDown(local, keys, button);
    case 1:
      return OnMouseUp(local, keys, button);
    default:
      return OnDoubleClick(local, keys, button);
  }
}

bool TControlWidget::HandleKey(uint32_t message, uint32_t key, uint32_t keyData) {
  // A control that is not focused ignores every key.
  if (!focused_) return false;
  // Tab stops among the children, from `after` on (wrapping); none when no child qualifies.
  auto nextStop = [this](int after) -> Ref<IWidget> {
    const int count = Children().Count();
    for (int step = 1; step <= count; ++step) {
      // The double modulo keeps the index non-negative. With after = -1 and three children, steps
      // 1 to 3 visit 0, 1 and 2. With no children the loop never runs.
      const int i = ((after + step) % count + count) % count;
      Ref<IWidget> child = Children().GetByIndex(i);
      if (child && child->GetTabStop() && child->GetVisible()) return child;
    }
    return {};
  };
  // The first key after focusing picks the first qualifying child.
  if (!focusedChild_) {
    focusedChild_ = nextStop(-1);
    if (focusedChild_) focusedChild_->OnFocus();
  }
  if (!focusedChild_) return false;
  // The focused child gets first refusal; Tab moves on only when it declines.
  if (focusedChild_->HandleKey(message, key, keyData)) return true;
  if (message != kMsgKeyUp || key != kKeyTab) return false;
  Ref<IWidget> old = focusedChild_;
  old->OnBlur();
  focusedChild_ = nextStop(Children().IndexOfWidget(old.get()));
  // When no child qualifies, focusedChild_ stays empty, and the next key searches again from the
  // start.
  if (focusedChild_) focusedChild_->OnFocus();
  return true;
}

void TControlWidget::OnBlur() {
  focused_ = false;
  // The child is moved out first, so focusedChild_ is already empty while that child blurs.
  if (Ref<IWidget> child = std::move(focusedChild_)) child->OnBlur();
}

void TControlWidget::Detach() {
  // Keeps the control alive while the base detaches it.
  Ref<IWidget> keep(this);
  focusedChild_.reset();
  TVisualGroupWidget::Detach();
}

void TControlWidget::ClearReferences() {
  focusedChild_.reset();
  TVisualGroupWidget::ClearReferences();
}

bool TControlWidget::OnMouseMove(TPoint point, uint32_t keys) {
  (void)point;
  (void)keys;
  return false;
}

bool TControlWidget::OnMouseDown(TPoint point, uint32_t keys, int button) {
  (void)point;
  (void)keys;
  // Only an unfocused tab-stop control takes focus, and only on a left press. It still returns
  // false, leaving the outcome to the kinds.
  if (!focused_ && tabStop_ && button == 0)
    if (Ref<IWindow> window = Window()) window->SetFocus(Ref<IWidget>(this));
  return false;
}

bool TControlWidget::OnMouseUp(TPoint point, uint32_t keys, int button) {
  (void)point;
  (void)keys;
  (void)button;
  return false;
}

bool TControlWidget::OnDoubleClick(TPoint point, uint32_t keys, int button) {
  (void)point;
  (void)keys;
  (void)button;
  return false;
}

bool TControlWidget::ShowPicture(std::string_view name, bool show) {
  Ref<IWidget> picture = GetChild(name);
  if (!picture) return false;
  picture->SetVisible(show);
  // Hidden pictures are also paused, so they do not run on while unseen.
  if (show)
    picture->Resume();
  else
    picture->Pause();
  return true;
}

bool TControlWidget::CursorInside() const {
  Ref<IEngine> engine = GetEngine();
  if (!engine) return false;
  // ContainsPoint is not const, hence the cast. The cursor position is moved into the control's
  // local space first.
  return const_cast<TControlWidget*>(this)->ContainsPoint(ScreenToLocal(engine->GetCursorPos()),
                                                          false);
}

Ref<IWindow> TControlWidget::Window() const {
  return Owner() ? Owner()->GetWindow() : Ref<IWindow>();
}

Ref<IEventHandler> TControlWidget::EventHandler() const {
  return Owner() ? Owner()->GetEventHandler() : Ref<IEventHandler>();
}

bool TControlWidget::SendEvent(int code, const TVariant& parameter) {
  Ref<IEventHandler> handler = EventHandler();
  // False both without a handler and when the handler leaves the event unhandled.
  return handler && handler->HandleEvent(Ref<IWidget>(this), code, parameter);
}

void TControlWidget::BeginPress() {
  if (Ref<IWindow> window = Window()) window->SetCapture(Ref<IWidget>(this));
  pressed_ = true;
}

void TControlWidget::EndPress() {
  // Cleared first: releasing the capture may report OnCaptureLost, which clears it as well.
  pressed_ = false;
  // Releases only when this control still holds the capture, so another widget's capture is kept.
  if (Ref<IWindow> window = Window(); window && window->GetCapture().get() == this)
    window->ReleaseCapture();
}

// ---------------------------------------------------------------------------------------------
// THoverControl

void THoverControl::SetOwner(IWidgetOwner* owner) {
  TControlWidget::SetOwner(owner);
  // Pictures are children looked up by name, so they are chosen once the owner is set.
  UpdateImage();
}

void THoverControl::SetEnabled(bool enabled) {
  TControlWidget::SetEnabled(enabled);
  UpdateImage();
}

void THoverControl::OnFocus() {
  TControlWidget::OnFocus();
  ShowPicture("image_focus", true);
}

void THoverControl::OnBlur() {
  TControlWidget::OnBlur();
  ShowPicture("image_focus", false);
}

void THoverControl::ClearHover() {
  if (!hovered_) return;
  hovered_ = false;
  UpdateImage();
}

void THoverControl::DoAdvanceTime(int dt) {
  TControlWidget::DoAdvanceTime(dt);
  // Without an owner the hover flag is not tracked.
  if (!Owner()) return;
  const bool inside = CursorInside();
  // UpdateImage runs only when the cursor crosses the edge.
  if (inside == hovered_) return;
  hovered_ = inside;
  UpdateImage();
}

}  // namespace lumessa
