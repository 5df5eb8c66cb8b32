// The transforms that cut or outline the decorated widget's picture without moving its pixels:
// the mask, the contour, the cut sector and the scroll area.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/surface.h"
#include "engine/engine_api.h"
#include "persistence/key_reader.h"
#include "widgets/transform_geometry.h"
#include "widgets/transform_widgets.h"

namespace lumessa {

namespace {

// How far the decorated widget's bounds lie to the right of and below its anchor: the picture
// starts there, and the transform keeps it where the decorated widget would be drawn.
TPoint BoundsFromAnchor(const IWidget& decorated) {
  const TRect bounds = decorated.GetBounds();
  // With the bounds' left edge at 12 and an anchor left of 10.4, the shift is 1.6, which rounds to
  // 2.
  return {RoundCoord(bounds.left - decorated.GetAnchorLeft()),
          RoundCoord(bounds.top - decorated.GetAnchorTop())};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMaskedSurfaceWidget

// The mask's resource name is loaded and saved, not a property by name.
const TPropertyTable& TMaskedSurfaceWidget::Properties() const {
  using M = TMaskedSurfaceWidget;
  using P = TPropertyDef<M>;
  static const TPropertyTable table(
      TTransformWidget::Properties(),
      {
          P::String<&M::resourceName_>("resourcename").SaveAlways().NotProperty(),
      });
  return table;
}

int TMaskedSurfaceWidget::GetWidth() const {
  // Without a decorated widget the size is zero.
  return GetDecorated() ? GetDecorated()->GetWidth() : 0;
}

int TMaskedSurfaceWidget::GetHeight() const {
  return GetDecorated() ? GetDecorated()->GetHeight() : 0;
}

void TMaskedSurfaceWidget::Render() {
  Ref<IEngine> engine = GetEngine();
  // When the engine, the name, the resource's surface or the decorated image is missing, Render
  // returns and the transform surface is left as it was.
  if (!engine || resourceName_.empty()) return;
  Ref<IImageResource> resource = Query<IImageResource>(engine->FindResource(resourceName_));
  Ref<ISurface> mask = resource ? resource->GetSurface() : Ref<ISurface>();
  if (!mask) return;
  const TSurface* image = DecoratedImage();
  if (!image) return;
  ISurface& surface = *TransformSurface();
  // Each rectangle covers the whole of its surface (image, target and mask), so DrawMasked is the
  // one that maps sizes that differ.
  surface.DrawMasked(image, {0, 0, image->GetWidth(), image->GetHeight()},
                     {0, 0, surface.GetWidth(), surface.GetHeight()},
                     {0, 0, mask->GetWidth(), mask->GetHeight()}, mask.get());
}

// ---------------------------------------------------------------------------------------------
// TContourWidget

// A different value renders the picture again (a different thickness moves the widget too).
const TPropertyTable& TContourWidget::Properties() const {
  using C = TContourWidget;
  using P = TPropertyDef<C>;
  static const TPropertyTable table(TTransformWidget::Properties(),
                                    {
                                        P::Int<&C::alphaLimit_>("alphalimit", 0)
                                            .Clamp(0, 255)
                                            .SaveAlways()
                                            .Set<&C::Change<int, &C::alphaLimit_>>(),
                                        P::Color<&C::color_>("contourcolor", 0)
                                            .SaveAlways()
                                            .Set<&C::Change<uint32_t, &C::color_>>(),
                                        P::Int<&C::thickness_>("contourthickness", 1)
                                            .Clamp(0, kMaxThickness)
                                            .SaveAlways()
                                            .Set<[](C& w, int thickness) {
                                              // Change returns whether the value differed; a new
                                              // thickness changes the position and size as well as
                                              // the picture.
                                              if (w.Change<int, &C::thickness_>(thickness))
                                                w.SetMoved();
                                            }>(),
                                        P::Bool<&C::showContour_>("showcontour", true)
                                            .SaveAlways()
                                            .Set<&C::Change<bool, &C::showContour_>>(),
                                    });
  return table;
}

TPoint TContourWidget::Margin() const {
  const TPoint shift = GetDecorated() ? BoundsFromAnchor(*GetDecorated()) : TPoint{};
  // With thickness 3 and a shift of (2, 1), the margin is (1, 2): GetLeft lies 1 left of the
  // anchor, and the decorated picture is drawn at (1, 2) in the transform surface.
  return {thickness_ - shift.x, thickness_ - shift.y};
}

double TContourWidget::GetLeft() const {
  return GetAnchorLeft() - Margin().x;
}

double TContourWidget::GetTop() const {
  return GetAnchorTop() - Margin().y;
}

int TContourWidget::GetWidth() const {
  // The outline adds the thickness on both sides.
  return GetDecorated() ? ClampSize(GetDecorated()->GetWidth() + 2 * thickness_) : 0;
}

int TContourWidget::GetHeight() const {
  return GetDecorated() ? ClampSize(GetDecorated()->GetHeight() + 2 * thickness_) : 0;
}

// Drawn so that the decorated widget's picture stays where the widget itself would be drawn,
// with the outline around it.
TPoint TContourWidget::GetDrawOffset(TPoint p) const {
  const TPoint margin = Margin();
  return {p.x - margin.x, p.y - margin.y};
}

void TContourWidget::Render() {
  Ref<IWidget> decorated = GetDecorated();
  if (!decorated) return;
  ISurface& surface = *TransformSurface();
  const TPoint at = Margin();
  if (!showContour_) {
    if (decorated->GetVisible()) decorated->Draw(&surface, at.x, at.y);
    return;
  }
  // The decorated widget is drawn into scratch even when hidden, so a hidden widget still gets an
  // outline from its shape, while only a visible one is copied onto the surface.
  TSurface* scratch = Scratch(surface.GetWidth(), surface.GetHeight());
  if (!scratch) return;
  decorated->Draw(scratch, at.x, at.y);
  if (decorated->GetVisible()) surface.DrawAt(scratch, 0, 0);
  // The outline is painted after the copy, and only on pixels that are not opaque in scratch.
  PaintContour(*scratch);
}

// Only opaque pixels with a non-opaque neighbour are visited: the nearest opaque pixel to any
// outline pixel is one of them, and it paints that pixel at least as strongly as any other.
void TContourWidget::PaintContour(const TSurface& scratch) {
  // Thickness 0 paints no outline, even with showcontour set.
  if (thickness_ <= 0) return;
  ISurface& surface = *TransformSurface();
  const int w = std::min(scratch.GetWidth(), surface.GetWidth());
  const int h = std::min(scratch.GetHeight(), surface.GetHeight());
  std::vector<uint8_t> opaque(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      opaque[size_t(y) * w + x] = int(scratch.PixelAt(x, y) >> 24) > alphaLimit_;
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
  auto isOpaque = [&](int x, int y) { return inside(x, y) && opaque[size_t(y) * w + x]; };
  const uint32_t rgb = color_ & 0x00FFFFFFu;
  const double colorAlpha = color_ >> 24;
  auto paint = [&](int x, int y, double weight) {
    // Pixels outside the area, and opaque ones, are never painted.
    if (!inside(x, y) || opaque[size_t(y) * w + x]) return;
    uint32_t* pixel = surface.PixelAddress(x, y);
    // Overlapping paints keep the strongest alpha, while the colour always becomes the contour's:
    // colour alpha 200 at weight 0.5 gives 100, and an existing alpha of 150 stays 150.
    const uint32_t alpha = std::max(uint32_t(std::nearbyint(colorAlpha * weight)), *pixel >> 24);
    *pixel = rgb | alpha << 24;
  };
  static constexpr int kDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  const int t = thickness_;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!opaque[size_t(y) * w + x]) continue;
      bool interior = true;
      for (int dy = -1; dy <= 1 && interior; ++dy)
        for (int dx = -1; dx <= 1 && interior; ++dx) interior = isOpaque(x + dx, y + dy);
      if (interior) continue;
      if (t == 1) {
        for (const auto& d : kDirections) paint(x + d[0], y + d[1], 1);
        // A diagonal gets half strength only when both of its orthogonal neighbours are open, so
        // the outline rounds an outer corner and skips inner ones.
        for (int dy : {-1, 1})
          for (int dx : {-1, 1})
            if (!isOpaque(x + dx, y) && !isOpaque(x, y + dy)) paint(x + dx, y + dy, 0.5);
        continue;
      }
      for (const auto& d : kDirections) {
        for (int k = 1; k <= t; ++k) {
          const int qx = x + k * d[0], qy = y + k * d[1];
          // A ray along an axis stops at the first opaque pixel or at the edge, so it does not
          // reach across another shape.
          if (!inside(qx, qy) || isOpaque(qx, qy)) break;
          paint(qx, qy, 1);
        }
      }
      for (int dy = -t; dy <= t; ++dy) {
        if (dy == 0) continue;
        for (int dx = -t; dx <= t; ++dx) {
          if (dx == 0) continue;
          // Weight is t²/(dx²+dy²), capped at 1: with t 2, (1,1) gives 1, (1,2) gives 0.8 and
          // (2,2) gives 0.5, so the corners of the square fade.
          paint(x + dx, y + dy, std::min(double(t * t) / (dx * dx + dy * dy), 1.0));
        }
      }
    }
  }
}

TPoint TContourWidget::MapToChild(TPoint p) const {
  // The point is moved back by the thickness before ImageToChild maps it.
  return ImageToChild({p.x - thickness_, p.y - thickness_});
}

// ---------------------------------------------------------------------------------------------
// TCutSectorWidget

// A finite value different from the field's renders the picture again; loading starts from 0.
const TPropertyTable& TCutSectorWidget::Properties() const {
  using S = TCutSectorWidget;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(
      TTransformWidget::Properties(),
      {
          P::Float<&S::centerX_>("centerx", 0).SaveAlways().Set<&S::SetField<&S::centerX_>>(),
          P::Float<&S::centerY_>("centery", 0).SaveAlways().Set<&S::SetField<&S::centerY_>>(),
          P::Float<&S::startAngle_>("startangle", 0)
              .SaveAlways()
              .Set<&S::SetField<&S::startAngle_>>(),
          P::Float<&S::endAngle_>("endangle", 0)
              .SaveAlways()
              .Set<&S::SetField<&S::endAngle_>>()
              .AfterLoad<&S::CheckLoaded>(),
      });
  return table;
}

// The loaded values as if set one by one from 0: one that is not finite stays 0.
void TCutSectorWidget::CheckLoaded() {
  for (double* field : {&centerX_, &centerY_, &startAngle_, &endAngle_}) {
    const double loaded = *field;
    *field = 0;
    // A loaded NaN or infinity is rejected by SetValue and the field stays 0; a loaded 5 is taken
    // and asks for a repaint.
    SetValue(*field, loaded);
  }
}

void TCutSectorWidget::SetValue(double& field, double value) {
  // A value that is not finite, or equals the field, changes nothing and asks for no repaint.
  if (!std::isfinite(value) || value == field) return;
  field = value;
  SetRepaint();
}

TPoint TCutSectorWidget::Margin() const {
  const TPoint shift = GetDecorated() ? BoundsFromAnchor(*GetDecorated()) : TPoint{};
  // With a shift of (2, 1), the margin is (-2, -1), so GetLeft lies 2 right of the anchor and the
  // picture keeps the decorated widget's place.
  return {-shift.x, -shift.y};
}

double TCutSectorWidget::GetLeft() const {
  return GetAnchorLeft() - Margin().x;
}

double TCutSectorWidget::GetTop() const {
  return GetAnchorTop() - Margin().y;
}

int TCutSectorWidget::GetWidth() const {
  return GetDecorated() ? GetDecorated()->GetWidth() : 0;
}

int TCutSectorWidget::GetHeight() const {
  return GetDecorated() ? GetDecorated()->GetHeight() : 0;
}

TPoint TCutSectorWidget::GetDrawOffset(TPoint p) const {
  const TPoint margin = Margin();
  return {p.x - margin.x, p.y - margin.y};
}

bool TCutSectorWidget::InSector(double x, double y) const {
  const double span = endAngle_ - startAngle_;
  // A span that is zero, negative or NaN cuts nothing.
  if (!(span > 0)) return false;
  if (span >= 360) return true;
  // Directions along the axes are taken exactly, so that a sector edge on an axis is sharp.
  const double dx = x - centerX_, dy = y - centerY_;
  double direction;
  // Angles are in degrees, with 90 toward larger y, that is, toward later rows.
  if (dy == 0)
    direction = dx < 0 ? 180 : 0;
  else if (dx == 0)
    direction = dy > 0 ? 90 : -90;
  else
    direction = std::atan2(dy, dx) * 180 / std::numbers::pi;
  double past = std::fmod(direction - startAngle_, 360.0);
  // With start 350, span 30 and direction 10: fmod(-340, 360) is -340, plus 360 gives 20, which is
  // below 30, so the pixel is inside.
  if (past < 0) past += 360.0;
  return past < span;
}

void TCutSectorWidget::Render() {
  Ref<IWidget> decorated = GetDecorated();
  if (!decorated) return;
  ISurface& surface = *TransformSurface();
  const TPoint at = Margin();
  decorated->Draw(&surface, at.x, at.y);
  // The decorated picture is drawn first; a sector that is not valid leaves it whole.
  if (!(endAngle_ > startAngle_)) return;
  for (int y = 0; y < surface.GetHeight(); ++y) {
    uint32_t* row = surface.GetRow(y);
    // Pixel corners (x, y) are tested against the centre in the transform surface's space; pixels
    // inside become 0.
    for (int x = 0; x < surface.GetWidth(); ++x)
      if (InSector(x, y)) row[x] = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// TScrollAreaWidget

// The area is loaded as one; "width" and "height" read through the widget's size.
const TPropertyTable& TScrollAreaWidget::Properties() const {
  using S = TScrollAreaWidget;
  using P = TPropertyDef<S>;
  static const TPropertyTable table(
      TTransformWidget::Properties(),
      {
          P::Custom(
              "width",
              [](S& w, TKeyReader& keys) {
                // One load reads all four keys and applies them together; the other three entries
                // are NotLoaded.
                w.SetArea(keys.Int("width", 0), keys.Int("height", 0), keys.Int("shiftleft", 0),
                          keys.Int("shifttop", 0));
              },
              [](S& w, const Ref<IHierStorage>& storage) {
                WriteInt(storage, "width", true, w.width_);
              },
              [](const S& w) { return TVariant(w.GetWidth()); },
              [](S& w, const TVariant& v) {
                // A write of one value keeps the other three.
                w.SetArea(VariantToInt(v, w.width_), w.height_, w.shiftLeft_, w.shiftTop_);
              }),
          P::Int<&S::height_>("height", 0)
              .NotLoaded()
              .SaveAlways()
              .Get<&S::GetHeight>()
              .Set<[](S& w, int height) {
                w.SetArea(w.width_, height, w.shiftLeft_, w.shiftTop_);
              }>(),
          P::Int<&S::shiftLeft_>("shiftleft", 0)
              .NotLoaded()
              .Set<[](S& w, int left) { w.SetArea(w.width_, w.height_, left, w.shiftTop_); }>(),
          P::Int<&S::shiftTop_>("shifttop", 0)
              .NotLoaded()
              .Set<[](S& w, int top) { w.SetArea(w.width_, w.height_, w.shiftLeft_, top); }>(),
      });
  return table;
}

void TScrollAreaWidget::SetArea(int width, int height, int shiftLeft, int shiftTop) {
  width = std::clamp(width, 0, kMaxCoord);
  height = std::clamp(height, 0, kMaxCoord);
  shiftLeft = ClampSize(shiftLeft);
  shiftTop = ClampSize(shiftTop);
  // An unchanged area neither moves the widget nor repaints it.
  if (width == width_ && height == height_ && shiftLeft == shiftLeft_ && shiftTop == shiftTop_)
    return;
  width_ = width;
  height_ = height;
  shiftLeft_ = shiftLeft;
  shiftTop_ = shiftTop;
  SetMoved();
  SetRepaint();
}

void TScrollAreaWidget::Render() {
  Ref<IWidget> decorated = GetDecorated();
  if (!decorated) return;
  // With shiftLeft 30, column 0 shows what column 30 would show without the shift.
  decorated->Draw(TransformSurface(), RoundCoord(decorated->GetAnchorLeft()) - shiftLeft_,
                  RoundCoord(decorated->GetAnchorTop()) - shiftTop_);
}

TPoint TScrollAreaWidget::MapToChild(TPoint p) const {
  // Undoes the shift that Render applies.
  return {p.x + shiftLeft_, p.y + shiftTop_};
}

}  // namespace lumessa
