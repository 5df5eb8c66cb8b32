/*
 * Draws a rectangle cut from a surface, a live copy of another widget's picture, or a plain
 * colour. TSurfaceWidget keeps the surface, a shift into it and a draw mode. Its setters mark the
 * widget changed or moved only when a value differs, and Draw either copies the shifted rectangle
 * of the widget's size or paints the fill colour through it. TLinkedSurfaceWidget takes the linked
 * widget's image through SetSurface on every time step. TRectWidget paints its colour through a
 * mask surface it keeps at its own size.
 */
#include "widgets/surface_widgets.h"

#include "persistence/key_reader.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TSurfaceWidget

// The surface and the shifts are properties by name only.
const TPropertyTable& TSurfaceWidget::Properties() const {
  using S = TSurfaceWidget;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(
      TSingleWidget::Properties(),
      {
          P::Enum<&S::drawMode_>("drawmode", kDrawModeChoices, dmCopyRect).Set<&S::SetDrawMode>(),
          P::Color<&S::fillColor_>("fillcolor", 0).Set<&S::SetFillColor>(),
          P::Property(
              "surface", [](const S& w) { return TVariant(w.surface_); },
              [](S& w, const TVariant& v) { w.SetSurface(v.ToInterface<ISurface>()); }),
          P::Property(
              "shiftleft", [](const S& w) { return TVariant(w.shiftLeft_); },
              [](S& w, const TVariant& v) {
                // Each shift property moves one shift and passes the other on unchanged, so both
                // go through SetShift's clamp and change check.
                w.SetShift(VariantToInt(v, w.shiftLeft_), w.shiftTop_);
              }),
          P::Property(
              "shifttop", [](const S& w) { return TVariant(w.shiftTop_); },
              [](S& w, const TVariant& v) {
                w.SetShift(w.shiftLeft_, VariantToInt(v, w.shiftTop_));
              }),
      });
  return table;
}

void TSurfaceWidget::SetSurface(const Ref<ISurface>& surface) {
  surface_ = surface;
  SetMoved();
  // A new surface starts unshifted and gives the widget its size, or 0 by 0 when it is empty.
  shiftLeft_ = 0;
  shiftTop_ = 0;
  SetWidth(surface_ ? surface_->GetWidth() : 0);
  SetHeight(surface_ ? surface_->GetHeight() : 0);
}

void TSurfaceWidget::SetDrawMode(int mode) {
  if (mode == drawMode_) return;
  drawMode_ = mode;
  SetChanged(true);
}

void TSurfaceWidget::SetFillColor(uint32_t color) {
  if (color == fillColor_) return;
  fillColor_ = color;
  SetChanged(true);
}

void TSurfaceWidget::SetShift(int left, int top) {
  left = ClampSize(left);
  top = ClampSize(top);
  // Values are compared after ClampSize, so one that clamps to the current shift counts as no
  // change and does not mark the widget moved.
  if (left == shiftLeft_ && top == shiftTop_) return;
  shiftLeft_ = left;
  shiftTop_ = top;
  SetMoved();
}

void TSurfaceWidget::Draw(ISurface* surface, int x, int y) {
  if (!surface || !surface_) return;
  const int w = GetWidth();
  const int h = GetHeight();
  // For example, shift (10, 20) on a 50 by 30 widget copies the surface's rectangle from (10, 20)
  // to (60, 50) onto (x, y) to (x + 50, y + 30).
  const TRect source = RectOfSize(shiftLeft_, shiftTop_, w, h);
  const TRect dest = RectOfSize(x, y, w, h);
  if (drawMode_ == dmFillColor)
    surface->DrawColor(fillColor_, surface_.get(), bmNormal, GetTransparentLevel(), source, dest);
  else
    surface->DrawSurface(surface_.get(), source, bmNormal, GetTransparentLevel(), dest);
}

// ---------------------------------------------------------------------------------------------
// TLinkedSurfaceWidget

const TPropertyTable& TLinkedSurfaceWidget::Properties() const {
  using L = TLinkedSurfaceWidget;
  using P = TPropertyDef<L>;
  static const TPropertyTable table(TSurfaceWidget::Properties(),
                                    {
                                        P::String<&L::linkedName_>("linked_widget_name"),
                                    });
  return table;
}

void TLinkedSurfaceWidget::DoAdvanceTime(int dt) {
  TSurfaceWidget::DoAdvanceTime(dt);
  // An empty path names this widget itself: a picture of itself would show nothing new.
  if (linkedName_.empty()) return;
  Ref<IWidget> linked = FindWidget(linkedName_);
  // Because this goes through SetSurface, each step also clears the shifts and resizes this widget
  // to the linked image.
  if (linked && linked.get() != static_cast<IWidget*>(this)) SetSurface(linked->GetImage());
}

// ---------------------------------------------------------------------------------------------
// TRectWidget

const TPropertyTable& TRectWidget::Properties() const {
  using R = TRectWidget;
  using P = TPropertyDef<R>;
  static const TPropertyTable table(
      TSingleWidget::Properties(),
      {
          P::Color<&R::color_>("color", 0).Set<&R::SetColor>().WriteOnly(),
      });
  return table;
}

void TRectWidget::SetColor(uint32_t color) {
  if (color == color_) return;
  color_ = color;
  SetChanged(true);
}

void TRectWidget::Draw(ISurface* surface, int x, int y) {
  const int w = GetWidth();
  const int h = GetHeight();
  if (!surface || w <= 0 || h <= 0) return;
  // The mask is made again only when the widget's size differs from it.
  if (!mask_ || mask_->GetWidth() != w || mask_->GetHeight() != h) mask_ = MakeSurface(w, h);
  surface->DrawColor(color_, mask_.get(), bmNormal, GetTransparentLevel(), {0, 0, w, h},
                     RectOfSize(x, y, w, h));
}

}  // namespace lumessa
