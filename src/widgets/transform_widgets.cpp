// The transform base and the geometric transforms: sub-pixel move, zoom, rotation and the timed
// rotation. The picture-cutting kinds live in transform_cut_widgets.cpp.
#include "widgets/transform_widgets.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/surface.h"
#include "persistence/key_reader.h"
#include "widgets/transform_geometry.h"

namespace lumessa {

// ---------------------------------------------------------------------------------------------
// TTransformWidget

const TPropertyTable& TTransformWidget::Properties() const {
  using T = TTransformWidget;
  using P = TPropertyDef<T>;
  // Built once, on the first call, from the decorator's table plus the two entries below; every
  // instance of the class returns this same table.
  static const TPropertyTable table(
      TDecorateWidget::Properties(),
      {
          // A new decorated widget is rendered again.
          P::Property(
              "widget", [](const T& w) { return TVariant(w.GetDecorated()); },
              [](T& w, const TVariant& v) {
                w.SetDecorated(v.ToInterface<IWidget>());
                // Invalidate rather than SetRepaint alone, so the widget is also marked moved: the
                // transform's size derives from the decorated widget's, which may differ for the
                // new one.
                w.Invalidate();
              }),
          P::Property(
              "need_to_repaint", [](const T& w) { return TVariant(w.repaint_); },
              [](T& w, const TVariant& v) {
                // Only a true value goes through Invalidate, which also marks the widget changed
                // and moved; false merely clears the flag and leaves the current picture in place.
                if (VariantToBool(v, w.repaint_))
                  w.Invalidate();
                else
                  w.repaint_ = false;
              }),
      });
  return table;
}

void TTransformWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TDecorateWidget::LoadProperties(storage);
  // Any loaded property may feed the picture, so the next Prepare renders it again whatever the
  // flag was before loading.
  repaint_ = true;
}

void TTransformWidget::SetRepaint() {
  repaint_ = true;
  SetChanged(true);
}

void TTransformWidget::Invalidate() {
  SetRepaint();
  // Moved as well as repainted: GetWidth and GetHeight of every kind derive from the decorated
  // widget, so a redraw of it can also change the bounds.
  SetMoved();
}

bool TTransformWidget::Prepare() {
  if (!GetDecorated()) return false;
  // The surface is created lazily on the first Prepare; a new surface holds no picture yet, so it
  // is rendered in any case.
  if (!surface_) {
    Ref<IEngine> engine = GetEngine();
    if (!engine) return false;
    surface_ = engine->CreateSurface();
    if (!surface_) return false;
    surface_->SetHasAlpha(true);
    repaint_ = true;
  }
  const TRect bounds = GetBounds();
  const int w = bounds.Width();
  const int h = bounds.Height();
  // Empty bounds draw nothing and leave the surface untouched.
  if (w <= 0 || h <= 0) return false;
  if (!PictureSizeAllowed(w, h)) {
    // The refusal is logged once per widget, since nothing in this class clears the flag; each
    // later refusal still returns false.
    if (!sizeRefusalLogged_)
      Log("widget '%s': its transformed picture of %d x %d is too large and is not drawn",
          LogName().c_str(), w, h);
    sizeRefusalLogged_ = true;
    return false;
  }
  if (surface_->GetWidth() != w || surface_->GetHeight() != h) {
    surface_->SetSize(w, h);
    // A new size needs a new picture, so resizing forces a render.
    repaint_ = true;
  }
  if (repaint_) {
    // Render draws onto a cleared surface, so pixels left from an earlier picture never survive a
    // re-render.
    surface_->ClearAll();
    Render();
    repaint_ = false;
  }
  return true;
}

void TTransformWidget::Draw(ISurface* surface, int x, int y) {
  // Prepare fails without a decorated widget or engine, with empty bounds or with a picture beyond
  // the surface limits; then nothing is drawn.
  if (!surface || !Prepare()) return;
  const int w = surface_->GetWidth();
  const int h = surface_->GetHeight();
  const TPoint p = GetDrawOffset({x, y});
  surface->DrawSurface(surface_.get(), {0, 0, w, h}, bmNormal, GetTransparentLevel(),
                       RectOfSize(p.x, p.y, w, h));
}

TPoint TTransformWidget::LocalToPicture(TPoint local) const {
  const TPoint offset = GetDrawOffset({0, 0});
  // Example: a zoom widget with zoom 2 and center 10 has a draw offset of -20, so the local point
  // (0, 0) is picture pixel (20, 0).
  return {local.x - offset.x, local.y - offset.y};
}

bool TTransformWidget::ContainsPoint(TPoint point, bool ignoreVisibility) {
  if (!TDecorateWidget::ContainsPoint(point, ignoreVisibility)) return false;
  if (!Prepare()) return false;
  const TPoint anchor = RoundedAnchors();
  const TPoint p = LocalToPicture({point.x - anchor.x, point.y - anchor.y});
  // The top byte of the pixel is taken as its alpha; a fully transparent pixel of the picture is a
  // miss even inside the rectangle.
  return (surface_->GetPixel(p.x, p.y) >> 24) != 0;
}

Ref<IWidget> TTransformWidget::WidgetAtPos(TPoint point) {
  Ref<IWidget> self = TVisualWidget::WidgetAtPos(point);
  Ref<IWidget> decorated = GetDecorated();
  // The decorated widget is asked only when the transform itself is hit, so nothing outside the
  // picture's rectangle reaches it.
  if (!self || !decorated) return self;
  const TPoint anchor = RoundedAnchors();
  const TPoint p = LocalToPicture({point.x - anchor.x, point.y - anchor.y});
  // The point takes the same way as the hit test, from the rounded anchor to a picture pixel, then
  // through the kind's inverse mapping into the decorated widget's space.
  Ref<IWidget> inner = decorated->WidgetAtPos(MapToChild(p));
  return inner ? inner : self;
}

void TTransformWidget::UpdateDirty(bool forceOld, bool forceNew) {
  if (Ref<IWidget> decorated = GetDecorated()) {
    decorated->UpdateDirty(false, false);
    // A change inside the decorated widget re-renders the whole picture, because its rectangles
    // cannot be mapped through the transform.
    if (decorated->GetInvalidated()) Invalidate();
  }
  VisualUpdateDirty(forceOld, forceNew);
}

TPoint TTransformWidget::ScreenToChildLocal(TPoint point) const {
  const TPoint local = TDecorateWidget::ScreenToChildLocal(point);
  return MapToChild(LocalToPicture(local));
}

void TTransformWidget::InvalidateRect(const TRect& rect) {
  (void)rect;
  Invalidate();
}

TPoint TTransformWidget::ImageToChild(TPoint p) const {
  const Ref<IWidget>& decorated = GetDecorated();
  if (!decorated) return p;
  const TRect bounds = decorated->GetBounds();
  // Image pixel (0, 0) is the decorated bounds' top-left corner: with bounds.left -3, image x 0 is
  // child x -3.
  return {p.x + bounds.left, p.y + bounds.top};
}

TPoint TTransformWidget::MapToChild(TPoint p) const {
  return ImageToChild(p);
}

TSurface* TTransformWidget::Scratch(int width, int height) {
  // Sizes the surface refuses yield no scratch, and callers then skip their render.
  if (width <= 0 || height <= 0 || !PictureSizeAllowed(width, height)) return nullptr;
  if (!scratch_) {
    scratch_ = MakeSurface(width, height, true);
  } else if (scratch_->GetWidth() != width || scratch_->GetHeight() != height) {
    scratch_->SetSize(width, height);
  } else {
    scratch_->ClearAll();
  }
  return scratch_.get();
}

const TSurface* TTransformWidget::DecoratedImage() {
  const Ref<IWidget>& decorated = GetDecorated();
  if (!decorated) return nullptr;
  const TRect bounds = decorated->GetBounds();
  TSurface* image = Scratch(bounds.Width(), bounds.Height());
  if (!image) return nullptr;
  // Draws the decorated widget so that its bounds' corner lands on image (0, 0): an anchor at 10
  // with bounds.left 7 is drawn at x 3.
  decorated->Draw(image, RoundCoord(decorated->GetAnchorLeft() - bounds.left),
                  RoundCoord(decorated->GetAnchorTop() - bounds.top));
  return image;
}

int TAxisMap::Pixel(int p) const {
  // The centre of picture pixel p, at p + 0.5, is carried back into the image and floored: with
  // scale 2 and origin 0, p = 5 gives 2.75, image pixel 2.
  return int(ClampAnchor(std::floor((p + 0.5) / scale + origin)));
}

// ---------------------------------------------------------------------------------------------
// TSmoothMoveWidget

const TPropertyTable& TSmoothMoveWidget::Properties() const {
  using S = TSmoothMoveWidget;
  using P = TPropertyDef<S>;
  // After loading, SplitLoadedAnchors validates the step and divides the loaded anchors into whole
  // and fraction.
  static const TPropertyTable table(TTransformWidget::Properties(),
                                    {
                                        P::Float<&S::step_>("sampling_step", 0.25)
                                            .SaveAlways()
                                            .Set<&S::SetSamplingStep>()
                                            .AfterLoad<&S::SplitLoadedAnchors>(),
                                    });
  return table;
}

void TSmoothMoveWidget::SplitLoadedAnchors() {
  // The loaded step goes through the setter: one that is not a number keeps the default.
  const double step = step_;
  step_ = 0.25;
  SetSamplingStep(step);
  // The loaded anchors may carry fractions: split them as a move would.
  fractionX_ = fractionY_ = 0;
  // Here GetAnchorLeft returns the anchor as loaded, possibly fractional; the overriding setter
  // keeps its floor and stores the quantized rest as the fraction.
  SetAnchorLeft(GetAnchorLeft());
  SetAnchorTop(GetAnchorTop());
}

void TSmoothMoveWidget::SetSamplingStep(double step) {
  // A step that is not finite is ignored; others are clamped, so 1.5 becomes 1 and -0.2 becomes 0.
  if (std::isfinite(step)) step_ = std::clamp(step, 0.0, 1.0);
}

double TSmoothMoveWidget::Quantize(double fraction) const {
  // Rounds toward zero to a multiple of the step: step 0.25 and fraction 0.6 give trunc(2.4) *
  // 0.25 = 0.5.
  return step_ > 0 ? std::trunc(fraction / step_) * step_ : fraction;
}

void TSmoothMoveWidget::SetFraction(double& field, double fraction) {
  // An unchanged fraction neither moves nor re-renders the widget, so moves that stay within one
  // step cost no render.
  if (fraction == field) return;
  field = fraction;
  SetMoved();
  SetRepaint();
}

void TSmoothMoveWidget::SetAnchorLeft(double left) {
  left = ClampAnchor(left);
  // Floor, not trunc, keeps the fraction within [0, 1) for negative anchors as well: -2.3 splits
  // into -3 and 0.7, which step 0.25 quantizes to 0.5.
  const double whole = std::floor(left);
  TTransformWidget::SetAnchorLeft(whole);
  SetFraction(fractionX_, Quantize(left - whole));
}

void TSmoothMoveWidget::SetAnchorTop(double top) {
  top = ClampAnchor(top);
  const double whole = std::floor(top);
  TTransformWidget::SetAnchorTop(whole);
  SetFraction(fractionY_, Quantize(top - whole));
}

int TSmoothMoveWidget::GetWidth() const {
  // One extra column, because a fractional offset spreads the image's last column into the next.
  return GetDecorated() ? ClampSize(GetDecorated()->GetWidth() + 1) : 0;
}

int TSmoothMoveWidget::GetHeight() const {
  return GetDecorated() ? ClampSize(GetDecorated()->GetHeight() + 1) : 0;
}

void TSmoothMoveWidget::Render() {
  if (const TSurface* image = DecoratedImage())
    TransformSurface()->DrawAt(image, fractionX_, fractionY_);
}

TPoint TSmoothMoveWidget::MapToChild(TPoint p) const {
  // Undoes the fractional draw: with fraction 0.75, picture pixel 0 samples floor(0.5 - 0.75) =
  // -1, a pixel left of the image.
  return ImageToChild({TAxisMap{1, -fractionX_}.Pixel(p.x), TAxisMap{1, -fractionY_}.Pixel(p.y)});
}

// ---------------------------------------------------------------------------------------------
// TZoomWidget

// "zoom" is the default of both axes and is saved in their place while they are equal; the
// center is loaded as one point.
const TPropertyTable& TZoomWidget::Properties() const {
  using Z = TZoomWidget;
  using P = TPropertyDef<Z>;
  static const TPropertyTable table(
      TSmoothMoveWidget::Properties(),
      {
          P::Bool<&Z::smooth_>("smooth", false).SaveAlways().LoadAndSet<&Z::SetSmooth>(),
          P::Custom(
              "zoomx",
              [](Z& w, TKeyReader& keys) {
                // The loader sits on "zoomx" alone and reads all three keys: a per-axis key
                // overrides "zoom", and with none of them the zoom is 1.
                const double zoom = keys.Float("zoom", 1);
                w.SetZoomX(keys.Float("zoomx", zoom));
                w.SetZoomY(keys.Float("zoomy", zoom));
              },
              [](Z& w, const Ref<IHierStorage>& storage) {
                // The per-axis keys are written only when the axes differ, and "zoom" only when
                // they are equal: with 2 and 2, only zoom = 2 is saved.
                WriteFloat(storage, "zoomx", w.zoomX_ != w.zoomY_, w.zoomX_);
              },
              [](const Z& w) { return TVariant(double(w.zoomX_)); },
              [](Z& w, const TVariant& v) { w.SetZoomX(VariantToReal(v, w.zoomX_)); }),
          P::Custom(
              "zoomy", nullptr,
              [](Z& w, const Ref<IHierStorage>& storage) {
                WriteFloat(storage, "zoomy", w.zoomX_ != w.zoomY_, w.zoomY_);
              },
              [](const Z& w) { return TVariant(double(w.zoomY_)); },
              [](Z& w, const TVariant& v) { w.SetZoomY(VariantToReal(v, w.zoomY_)); }),
          P::Custom(
              "zoom", nullptr,
              [](Z& w, const Ref<IHierStorage>& storage) {
                WriteFloat(storage, "zoom", w.zoomX_ == w.zoomY_, w.zoomX_);
              },
              [](const Z& w) { return TVariant(double(w.zoomX_)); },
              [](Z& w, const TVariant& v) {
                const double zoom = VariantToReal(v, w.zoomX_);
                w.SetZoomX(zoom);
                // Both axes go through SetZoom, so each gets the same limits.
                w.SetZoomY(zoom);
              }),
          P::Custom(
              "centerx",
              [](Z& w, TKeyReader& keys) {
                // Both coordinates go through one SetCenter call, so the sub-pixel phase is
                // compared once for the pair; a missing key means 0.
                w.SetCenter(keys.Float("centerx", 0), keys.Float("centery", 0));
              },
              [](Z& w, const Ref<IHierStorage>& storage) {
                WriteFloat(storage, "centerx", true, w.centerX_);
              },
              [](const Z& w) { return TVariant(w.centerX_); },
              [](Z& w, const TVariant& v) {
                // The other coordinate is passed unchanged.
                w.SetCenter(VariantToReal(v, w.centerX_), w.centerY_);
              }),
          P::Custom(
              "centery", nullptr,
              [](Z& w, const Ref<IHierStorage>& storage) {
                WriteFloat(storage, "centery", true, w.centerY_);
              },
              [](const Z& w) { return TVariant(w.centerY_); },
              [](Z& w, const TVariant& v) {
                w.SetCenter(w.centerX_, VariantToReal(v, w.centerY_));
              }),
      });
  return table;
}

void TZoomWidget::SetZoom(float& field, double zoom) {
  if (!std::isfinite(zoom)) return;
  // Magnitudes up to kMinZoom become +kMinZoom, which also drops the sign (-0.005 gives 0.01);
  // beyond kMaxZoom the sign is kept (-2000 gives -1000).
  if (std::fabs(zoom) <= kMinZoom)
    zoom = kMinZoom;
  else if (std::fabs(zoom) > kMaxZoom)
    zoom = std::copysign(kMaxZoom, zoom);
  // Compared after conversion to float, the stored precision, so a value that rounds to the
  // current zoom changes nothing.
  if (float(zoom) == field) return;
  field = float(zoom);
  SetMoved();
  SetRepaint();
}

void TZoomWidget::SetZoomX(double zoom) {
  SetZoom(zoomX_, zoom);
}

void TZoomWidget::SetZoomY(double zoom) {
  SetZoom(zoomY_, zoom);
}

void TZoomWidget::SetCenter(double x, double y) {
  // A non-finite coordinate keeps the current one.
  x = std::isfinite(x) ? ClampAnchor(x) : centerX_;
  y = std::isfinite(y) ? ClampAnchor(y) : centerY_;
  if (x == centerX_ && y == centerY_) return;
  const auto phase = SubPixelPhase();
  centerX_ = x;
  centerY_ = y;
  SetMoved();
  // A whole-pixel shift only moves the widget: at zoom 1, a center going from 3 to 4 keeps phase 0
  // and needs no re-render, while 3.5 needs one.
  if (SubPixelPhase() != phase) SetRepaint();
}

void TZoomWidget::SetSmooth(bool smooth) {
  if (smooth == smooth_) return;
  smooth_ = smooth;
  SetRepaint();
}

std::pair<double, double> TZoomWidget::SubPixelPhase() const {
  // Example: zoom 1.5 and center 3 give 4.5, phase 0.5; the whole part 4 moves the bounds instead.
  return {Frac(std::fabs(zoomX_) * centerX_), Frac(std::fabs(zoomY_) * centerY_)};
}

double TZoomWidget::GetLeft() const {
  // Example: anchor 100, zoom 2 and center 10 put the left edge at 100 - 20 = 80.
  return ClampAnchor(std::trunc(GetAnchorLeft()) - std::trunc(std::fabs(zoomX_) * centerX_));
}

double TZoomWidget::GetTop() const {
  return ClampAnchor(std::trunc(GetAnchorTop()) - std::trunc(std::fabs(zoomY_) * centerY_));
}

int TZoomWidget::GetWidth() const {
  // Example: width 10 at zoom 1.5 gives trunc(15) + 1 = 16, the extra column taking the sub-pixel
  // spread.
  return GetDecorated() ? ScaledSize(GetDecorated()->GetWidth(), zoomX_) : 0;
}

int TZoomWidget::GetHeight() const {
  return GetDecorated() ? ScaledSize(GetDecorated()->GetHeight(), zoomY_) : 0;
}

TPoint TZoomWidget::GetDrawOffset(TPoint p) const {
  // The same whole shift that GetLeft subtracts, so drawing and bounds agree.
  return {p.x - TruncCoord(std::fabs(zoomX_) * centerX_),
          p.y - TruncCoord(std::fabs(zoomY_) * centerY_)};
}

// The picture's left edge lies at fraction - frac(|zoom| * center) in the surface, so that the
// center lands on the anchor exactly; a mirrored picture is sampled from its far edge.
TAxisMap TZoomWidget::MapX() const {
  const Ref<IWidget>& decorated = GetDecorated();
  const double width = decorated ? decorated->GetBounds().Width() : 0;
  const double edge = GetFractionX() - Frac(std::fabs(zoomX_) * centerX_);
  // Example: zoom 2, fraction 0 and center 10.25 give edge -0.5 and origin 0.25; at zoom -2 and
  // width 10 the origin is 9.75, so picture pixel 0 samples image column 9.
  return {zoomX_, (zoomX_ < 0 ? width : 0) - edge / zoomX_};
}

TAxisMap TZoomWidget::MapY() const {
  const Ref<IWidget>& decorated = GetDecorated();
  const double height = decorated ? decorated->GetBounds().Height() : 0;
  const double edge = GetFractionY() - Frac(std::fabs(zoomY_) * centerY_);
  return {zoomY_, (zoomY_ < 0 ? height : 0) - edge / zoomY_};
}

void TZoomWidget::Render() {
  const TSurface* image = DecoratedImage();
  if (!image) return;
  const TAxisMap x = MapX();
  const TAxisMap y = MapY();
  // smooth_ selects bilinear filtering when the scale is not 1.
  DrawPlaced(*TransformSurface(), *image, x, y, smooth_);
}

TPoint TZoomWidget::MapToChild(TPoint p) const {
  // The same axis maps that Render draws with, so a hit maps back to the pixel that was sampled.
  return ImageToChild({MapX().Pixel(p.x), MapY().Pixel(p.y)});
}

// ---------------------------------------------------------------------------------------------
// TRotateWidget

const TPropertyTable& TRotateWidget::Properties() const {
  using R = TRotateWidget;
  using P = TPropertyDef<R>;
  static const TPropertyTable table(
      TZoomWidget::Properties(),
      {
          P::Float<&R::angle_>("angle", 0).SaveAlways().LoadAndSet<&R::SetAngle>(),
      });
  return table;
}

void TRotateWidget::SetAngle(double angle) {
  // The angle is stored as given, not reduced modulo 360.
  if (!std::isfinite(angle) || angle == angle_) return;
  angle_ = angle;
  SetMoved();
  SetRepaint();
}

bool TRotateWidget::Unrotated() const {
  // fmod keeps the sign of the angle, so 720 and -360 both count as unrotated.
  return std::fmod(angle_, 360.0) == 0;
}

// The pivot is the center's offset from the picture's middle, scaled, then turned with the
// picture (which the surface turns by -angle in these terms).
TRotateWidget::TPivot TRotateWidget::Pivot() const {
  const Ref<IWidget>& decorated = GetDecorated();
  const int w = decorated ? decorated->GetWidth() : 0;
  const int h = decorated ? decorated->GetHeight() : 0;
  const double zx = GetZoomX();
  const double zy = GetZoomY();
  TPivot pivot;
  // Half the diagonal, scaled by the larger zoom magnitude, covers every turn: 30 by 40 at zoom 2
  // gives 50.
  pivot.radius =
      std::min(std::hypot(double(w), double(h)) * std::max(std::fabs(zx), std::fabs(zy)) / 2,
               double(kMaxCoord));
  // w / 2 is integer division: a width of 5 has its middle at 2.
  const TVector turned = Turn({zx * (GetCenterX() - w / 2), zy * (GetCenterY() - h / 2)}, -angle_);
  pivot.x = ClampAnchor(turned.x);
  pivot.y = ClampAnchor(turned.y);
  return pivot;
}

std::pair<double, double> TRotateWidget::SubPixelPhase() const {
  const TPivot pivot = Pivot();
  // Only the fractional part of the pivot changes how pixels are sampled; its whole part moves the
  // bounds.
  return {Frac(pivot.x), Frac(pivot.y)};
}

double TRotateWidget::GetLeft() const {
  const TPivot pivot = Pivot();
  // Example: anchor 100, radius 50.7 and pivot.x 3.25 give 100 - 50 - 3 = 47.
  return ClampAnchor(std::trunc(GetAnchorLeft()) - std::trunc(pivot.radius) - std::trunc(pivot.x));
}

double TRotateWidget::GetTop() const {
  const TPivot pivot = Pivot();
  return ClampAnchor(std::trunc(GetAnchorTop()) - std::trunc(pivot.radius) - std::trunc(pivot.y));
}

int TRotateWidget::GetWidth() const {
  // The square's side is trunc(2R) + 1: radius 50 gives 101.
  return GetDecorated() ? ScaledSize(2 * Pivot().radius, 1) : 0;
}

int TRotateWidget::GetHeight() const {
  return GetWidth();
}

TPoint TRotateWidget::GetDrawOffset(TPoint p) const {
  const TPivot pivot = Pivot();
  const int r = TruncCoord(pivot.radius);
  // Drops the same whole parts as GetLeft and GetTop.
  return {p.x - r - TruncCoord(pivot.x), p.y - r - TruncCoord(pivot.y)};
}

// The center lands on the anchor (plus the smooth-move fraction) when the picture's middle lies
// at trunc(R) - frac(pivot) + fraction in the surface.
std::pair<double, double> TRotateWidget::Middle(const TPivot& pivot) const {
  const double r = std::trunc(pivot.radius);
  // Example: radius 50.7 and pivot.x 3.25 give mx = 50 - 0.25 + fraction x; a pivot of -3.25 gives
  // 50.25.
  return {r - Frac(pivot.x) + GetFractionX(), r - Frac(pivot.y) + GetFractionY()};
}

void TRotateWidget::Render() {
  const TSurface* image = DecoratedImage();
  if (!image) return;
  const TPivot pivot = Pivot();
  const auto [mx, my] = Middle(pivot);
  const int w = GetDecorated()->GetWidth();
  const int h = GetDecorated()->GetHeight();
  const double zx = GetZoomX();
  const double zy = GetZoomY();
  ISurface& surface = *TransformSurface();
  if (Unrotated()) {
    // Origin w / 2 - mx / zx makes picture point mx sample the image's middle, since (p + 0.5) /
    // zx + origin equals (p + 0.5 - mx) / zx + w / 2.
    DrawPlaced(surface, *image, {zx, w / 2 - mx / zx}, {zy, h / 2 - my / zy}, GetSmooth());
    return;
  }
  const int r = TruncCoord(pivot.radius);
  // The same Turn by the angle of an offset from the middle that MapToChild applies, here taken at
  // the surface centre (r, r).
  const TVector shift = Turn({r - mx, r - my}, angle_);
  surface.DrawTransformed(image, {r, r}, w / 2 - r + shift.x / zx, h / 2 - r + shift.y / zy, zx, zy,
                          GetSmooth(), angle_);
}

TPoint TRotateWidget::MapToChild(TPoint p) const {
  const TPivot pivot = Pivot();
  const auto [mx, my] = Middle(pivot);
  const Ref<IWidget>& decorated = GetDecorated();
  const int w = decorated ? decorated->GetWidth() : 0;
  const int h = decorated ? decorated->GetHeight() : 0;
  const double zx = GetZoomX();
  const double zy = GetZoomY();
  if (Unrotated())
    return ImageToChild(
        {TAxisMap{zx, w / 2 - mx / zx}.Pixel(p.x), TAxisMap{zy, h / 2 - my / zy}.Pixel(p.y)});
  // The same inverse mapping as the drawing: the picture point's center, unturned about the
  // surface's center and unscaled, measured from the picture's middle.
  const TVector back = Turn({p.x + 0.5 - mx, p.y + 0.5 - my}, angle_);
  // Floored and clamped as in TAxisMap::Pixel.
  return ImageToChild({int(ClampAnchor(std::floor(w / 2 + back.x / zx))),
                       int(ClampAnchor(std::floor(h / 2 + back.y / zy)))});
}

// ---------------------------------------------------------------------------------------------
// TTimedRotateWidget

// The start angle is shown at once.
const TPropertyTable& TTimedRotateWidget::Properties() const {
  using T = TTimedRotateWidget;
  using P = TPropertyDef<T>;
  static const TPropertyTable table(TRotateWidget::Properties(),
                                    {
                                        P::Bool<&T::rotate_>("rotate", false).SaveAlways(),
                                        P::Float<&T::startAngle_>("startangle", 0)
                                            .SaveAlways()
                                            .AfterLoad<[](T& w) {
                                              // A loaded start angle that is not finite becomes 0.
                                              if (!std::isfinite(w.startAngle_)) w.startAngle_ = 0;
                                            }>()
                                            .Set<[](T& w, double start) {
                                              if (std::isfinite(start)) w.startAngle_ = start;
                                            }>(),
                                        // Read in the 32-bit range of the data files' integers.
                                        P::Custom(
                                            "rotationtime",
                                            [](T& w, TKeyReader& keys) {
                                              w.rotationTime_ = keys.Int("rotationtime", 1000);
                                              // SetAngle ignores an unchanged angle, so reloading
                                              // the same start angle causes no re-render.
                                              w.SetAngle(w.startAngle_);
                                            },
                                            [](T& w, const Ref<IHierStorage>& storage) {
                                              WriteInt(storage, "rotationtime", true,
                                                       w.rotationTime_);
                                            },
                                            [](const T& w) { return TVariant(w.rotationTime_); },
                                            [](T& w, const TVariant& v) {
                                              // The value is stored as given, with no check.
                                              w.rotationTime_ = VariantToInt64(v, w.rotationTime_);
                                            }),
                                    });
  return table;
}

void TTimedRotateWidget::DoAdvanceTime(int dt) {
  TRotateWidget::DoAdvanceTime(dt);
  const int64_t time = GetCurrentTime();
  // A rotation time of 0 would divide by zero and a negative time is skipped. Example: start 90,
  // time 250 and rotation time 1000 give 0; a rotation time of -1000 gives 180, turning the other
  // way.
  if (rotate_ && time >= 0 && rotationTime_ != 0)
    SetAngle(startAngle_ - double(time) * 360.0 / double(rotationTime_));
}

}  // namespace lumessa
