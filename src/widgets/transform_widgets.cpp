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

TVariant TTransformWidget::GetProperty(std::string_view name) const {
  TVariant value = TDecorateWidget::GetProperty(name);
  if (name == "need_to_repaint") value = repaint_;
  return value;
}

void TTransformWidget::SetProperty(std::string_view name, const TVariant& value) {
  TDecorateWidget::SetProperty(name, value);
  if (name == "widget") Invalidate();
  if (name == "need_to_repaint") {
    if (VariantToBool(value, repaint_))
      Invalidate();
    else
      repaint_ = false;
  }
}

void TTransformWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TDecorateWidget::LoadProperties(storage);
  repaint_ = true;
}

void TTransformWidget::SetRepaint() {
  repaint_ = true;
  SetChanged(true);
}

void TTransformWidget::Invalidate() {
  SetRepaint();
  SetMoved();
}

bool TTransformWidget::Prepare() {
  if (!GetDecorated()) return false;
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
  if (w <= 0 || h <= 0) return false;
  if (!PictureSizeAllowed(w, h)) {
    if (!sizeRefusalLogged_)
      Log("widget '%s': its transformed picture of %d x %d is too large and is not drawn",
          LogName().c_str(), w, h);
    sizeRefusalLogged_ = true;
    return false;
  }
  if (surface_->GetWidth() != w || surface_->GetHeight() != h) {
    surface_->SetSize(w, h);
    repaint_ = true;
  }
  if (repaint_) {
    surface_->ClearAll();
    Render();
    repaint_ = false;
  }
  return true;
}

void TTransformWidget::Draw(ISurface* surface, int x, int y) {
  if (!surface || !Prepare()) return;
  const int w = surface_->GetWidth();
  const int h = surface_->GetHeight();
  const TPoint p = GetDrawOffset({x, y});
  surface->DrawSurface(surface_.get(), {0, 0, w, h}, bmNormal, GetTransparentLevel(),
                       RectOfSize(p.x, p.y, w, h));
}

TPoint TTransformWidget::LocalToPicture(TPoint local) const {
  const TPoint offset = GetDrawOffset({0, 0});
  return {local.x - offset.x, local.y - offset.y};
}

bool TTransformWidget::ContainsPoint(TPoint point, bool ignoreVisibility) {
  if (!TDecorateWidget::ContainsPoint(point, ignoreVisibility)) return false;
  if (!Prepare()) return false;
  const TPoint anchor = RoundedAnchors();
  const TPoint p = LocalToPicture({point.x - anchor.x, point.y - anchor.y});
  return (surface_->GetPixel(p.x, p.y) >> 24) != 0;
}

Ref<IWidget> TTransformWidget::WidgetAtPos(TPoint point) {
  Ref<IWidget> self = TVisualWidget::WidgetAtPos(point);
  Ref<IWidget> decorated = GetDecorated();
  if (!self || !decorated) return self;
  const TPoint anchor = RoundedAnchors();
  const TPoint p = LocalToPicture({point.x - anchor.x, point.y - anchor.y});
  Ref<IWidget> inner = decorated->WidgetAtPos(MapToChild(p));
  return inner ? inner : self;
}

void TTransformWidget::UpdateDirty(bool forceOld, bool forceNew) {
  if (Ref<IWidget> decorated = GetDecorated()) {
    decorated->UpdateDirty(false, false);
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
  return {p.x + bounds.left, p.y + bounds.top};
}

TPoint TTransformWidget::MapToChild(TPoint p) const {
  return ImageToChild(p);
}

TSurface* TTransformWidget::Scratch(int width, int height) {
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
  decorated->Draw(image, RoundCoord(decorated->GetAnchorLeft() - bounds.left),
                  RoundCoord(decorated->GetAnchorTop() - bounds.top));
  return image;
}

int TAxisMap::Pixel(int p) const {
  return int(ClampAnchor(std::floor((p + 0.5) / scale + origin)));
}

// ---------------------------------------------------------------------------------------------
// TSmoothMoveWidget

void TSmoothMoveWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TTransformWidget::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  step_ = 0.25;
  SetSamplingStep(keys.Float("sampling_step", 0.25));
  // The loaded anchors may carry fractions: split them as a move would.
  fractionX_ = fractionY_ = 0;
  SetAnchorLeft(GetAnchorLeft());
  SetAnchorTop(GetAnchorTop());
}

void TSmoothMoveWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TTransformWidget::SaveProperties(storage);
  WriteFloat(storage, "sampling_step", true, step_);
}

TVariant TSmoothMoveWidget::GetProperty(std::string_view name) const {
  TVariant value = TTransformWidget::GetProperty(name);
  if (name == "sampling_step") value = step_;
  return value;
}

void TSmoothMoveWidget::SetProperty(std::string_view name, const TVariant& value) {
  TTransformWidget::SetProperty(name, value);
  if (name == "sampling_step") SetSamplingStep(VariantToReal(value, step_));
}

void TSmoothMoveWidget::SetSamplingStep(double step) {
  if (std::isfinite(step)) step_ = std::clamp(step, 0.0, 1.0);
}

double TSmoothMoveWidget::Quantize(double fraction) const {
  return step_ > 0 ? std::trunc(fraction / step_) * step_ : fraction;
}

void TSmoothMoveWidget::SetFraction(double& field, double fraction) {
  if (fraction == field) return;
  field = fraction;
  SetMoved();
  SetRepaint();
}

void TSmoothMoveWidget::SetAnchorLeft(double left) {
  left = ClampAnchor(left);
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
  return ImageToChild({TAxisMap{1, -fractionX_}.Pixel(p.x), TAxisMap{1, -fractionY_}.Pixel(p.y)});
}

// ---------------------------------------------------------------------------------------------
// TZoomWidget

void TZoomWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TSmoothMoveWidget::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  const double zoom = keys.Float("zoom", 1);
  SetZoomX(keys.Float("zoomx", zoom));
  SetZoomY(keys.Float("zoomy", zoom));
  SetCenter(keys.Float("centerx", 0), keys.Float("centery", 0));
  SetSmooth(keys.Bool("smooth", false));
}

void TZoomWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TSmoothMoveWidget::SaveProperties(storage);
  WriteBool(storage, "smooth", true, smooth_);
  WriteFloat(storage, "zoomx", zoomX_ != zoomY_, zoomX_);
  WriteFloat(storage, "zoomy", zoomX_ != zoomY_, zoomY_);
  WriteFloat(storage, "zoom", zoomX_ == zoomY_, zoomX_);
  WriteFloat(storage, "centerx", true, centerX_);
  WriteFloat(storage, "centery", true, centerY_);
}

TVariant TZoomWidget::GetProperty(std::string_view name) const {
  TVariant value = TSmoothMoveWidget::GetProperty(name);
  if (name == "zoom" || name == "zoomx") value = double(zoomX_);
  if (name == "zoomy") value = double(zoomY_);
  if (name == "centerx") value = centerX_;
  if (name == "centery") value = centerY_;
  if (name == "smooth") value = smooth_;
  return value;
}

void TZoomWidget::SetProperty(std::string_view name, const TVariant& value) {
  TSmoothMoveWidget::SetProperty(name, value);
  if (name == "zoom") {
    const double zoom = VariantToReal(value, zoomX_);
    SetZoomX(zoom);
    SetZoomY(zoom);
  }
  if (name == "zoomx") SetZoomX(VariantToReal(value, zoomX_));
  if (name == "zoomy") SetZoomY(VariantToReal(value, zoomY_));
  if (name == "centerx") SetCenter(VariantToReal(value, centerX_), centerY_);
  if (name == "centery") SetCenter(centerX_, VariantToReal(value, centerY_));
  if (name == "smooth") SetSmooth(VariantToBool(value, smooth_));
}

void TZoomWidget::SetZoom(float& field, double zoom) {
  if (!std::isfinite(zoom)) return;
  if (std::fabs(zoom) <= kMinZoom)
    zoom = kMinZoom;
  else if (std::fabs(zoom) > kMaxZoom)
    zoom = std::copysign(kMaxZoom, zoom);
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
  x = std::isfinite(x) ? ClampAnchor(x) : centerX_;
  y = std::isfinite(y) ? ClampAnchor(y) : centerY_;
  if (x == centerX_ && y == centerY_) return;
  const auto phase = SubPixelPhase();
  centerX_ = x;
  centerY_ = y;
  SetMoved();
  if (SubPixelPhase() != phase) SetRepaint();
}

void TZoomWidget::SetSmooth(bool smooth) {
  if (smooth == smooth_) return;
  smooth_ = smooth;
  SetRepaint();
}

std::pair<double, double> TZoomWidget::SubPixelPhase() const {
  return {Frac(std::fabs(zoomX_) * centerX_), Frac(std::fabs(zoomY_) * centerY_)};
}

double TZoomWidget::GetLeft() const {
  return ClampAnchor(std::trunc(GetAnchorLeft()) - std::trunc(std::fabs(zoomX_) * centerX_));
}

double TZoomWidget::GetTop() const {
  return ClampAnchor(std::trunc(GetAnchorTop()) - std::trunc(std::fabs(zoomY_) * centerY_));
}

int TZoomWidget::GetWidth() const {
  return GetDecorated() ? ScaledSize(GetDecorated()->GetWidth(), zoomX_) : 0;
}

int TZoomWidget::GetHeight() const {
  return GetDecorated() ? ScaledSize(GetDecorated()->GetHeight(), zoomY_) : 0;
}

TPoint TZoomWidget::GetDrawOffset(TPoint p) const {
  return {p.x - TruncCoord(std::fabs(zoomX_) * centerX_),
          p.y - TruncCoord(std::fabs(zoomY_) * centerY_)};
}

// The picture's left edge lies at fraction - frac(|zoom| * center) in the surface, so that the
// center lands on the anchor exactly; a mirrored picture is sampled from its far edge.
TAxisMap TZoomWidget::MapX() const {
  const Ref<IWidget>& decorated = GetDecorated();
  const double width = decorated ? decorated->GetBounds().Width() : 0;
  const double edge = GetFractionX() - Frac(std::fabs(zoomX_) * centerX_);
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
  DrawPlaced(*TransformSurface(), *image, x, y, smooth_);
}

TPoint TZoomWidget::MapToChild(TPoint p) const {
  return ImageToChild({MapX().Pixel(p.x), MapY().Pixel(p.y)});
}

// ---------------------------------------------------------------------------------------------
// TRotateWidget

void TRotateWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TZoomWidget::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  SetAngle(keys.Float("angle", 0));
}

void TRotateWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TZoomWidget::SaveProperties(storage);
  WriteFloat(storage, "angle", true, angle_);
}

TVariant TRotateWidget::GetProperty(std::string_view name) const {
  TVariant value = TZoomWidget::GetProperty(name);
  if (name == "angle") value = angle_;
  return value;
}

void TRotateWidget::SetProperty(std::string_view name, const TVariant& value) {
  TZoomWidget::SetProperty(name, value);
  if (name == "angle") SetAngle(VariantToReal(value, angle_));
}

void TRotateWidget::SetAngle(double angle) {
  if (!std::isfinite(angle) || angle == angle_) return;
  angle_ = angle;
  SetMoved();
  SetRepaint();
}

bool TRotateWidget::Unrotated() const {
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
  pivot.radius =
      std::min(std::hypot(double(w), double(h)) * std::max(std::fabs(zx), std::fabs(zy)) / 2,
               double(kMaxCoord));
  const TVector turned = Turn({zx * (GetCenterX() - w / 2), zy * (GetCenterY() - h / 2)}, -angle_);
  pivot.x = ClampAnchor(turned.x);
  pivot.y = ClampAnchor(turned.y);
  return pivot;
}

std::pair<double, double> TRotateWidget::SubPixelPhase() const {
  const TPivot pivot = Pivot();
  return {Frac(pivot.x), Frac(pivot.y)};
}

double TRotateWidget::GetLeft() const {
  const TPivot pivot = Pivot();
  return ClampAnchor(std::trunc(GetAnchorLeft()) - std::trunc(pivot.radius) - std::trunc(pivot.x));
}

double TRotateWidget::GetTop() const {
  const TPivot pivot = Pivot();
  return ClampAnchor(std::trunc(GetAnchorTop()) - std::trunc(pivot.radius) - std::trunc(pivot.y));
}

int TRotateWidget::GetWidth() const {
  return GetDecorated() ? ScaledSize(2 * Pivot().radius, 1) : 0;
}

int TRotateWidget::GetHeight() const {
  return GetWidth();
}

TPoint TRotateWidget::GetDrawOffset(TPoint p) const {
  const TPivot pivot = Pivot();
  const int r = TruncCoord(pivot.radius);
  return {p.x - r - TruncCoord(pivot.x), p.y - r - TruncCoord(pivot.y)};
}

// The center lands on the anchor (plus the smooth-move fraction) when the picture's middle lies
// at trunc(R) - frac(pivot) + fraction in the surface.
std::pair<double, double> TRotateWidget::Middle(const TPivot& pivot) const {
  const double r = std::trunc(pivot.radius);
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
    DrawPlaced(surface, *image, {zx, w / 2 - mx / zx}, {zy, h / 2 - my / zy}, GetSmooth());
    return;
  }
  const int r = TruncCoord(pivot.radius);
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
  return ImageToChild({int(ClampAnchor(std::floor(w / 2 + back.x / zx))),
                       int(ClampAnchor(std::floor(h / 2 + back.y / zy)))});
}

// ---------------------------------------------------------------------------------------------
// TTimedRotateWidget

void TTimedRotateWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TRotateWidget::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  rotate_ = keys.Bool("rotate", false);
  const double start = keys.Float("startangle", 0);
  startAngle_ = std::isfinite(start) ? start : 0;
  rotationTime_ = keys.Int("rotationtime", 1000);
  SetAngle(startAngle_);
}

void TTimedRotateWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TRotateWidget::SaveProperties(storage);
  WriteBool(storage, "rotate", true, rotate_);
  WriteFloat(storage, "startangle", true, startAngle_);
  WriteInt(storage, "rotationtime", true, rotationTime_);
}

TVariant TTimedRotateWidget::GetProperty(std::string_view name) const {
  TVariant value = TRotateWidget::GetProperty(name);
  if (name == "rotate") value = rotate_;
  if (name == "startangle") value = startAngle_;
  if (name == "rotationtime") value = rotationTime_;
  return value;
}

void TTimedRotateWidget::SetProperty(std::string_view name, const TVariant& value) {
  TRotateWidget::SetProperty(name, value);
  if (name == "rotate") rotate_ = VariantToBool(value, rotate_);
  if (name == "startangle") {
    const double start = VariantToReal(value, startAngle_);
    if (std::isfinite(start)) startAngle_ = start;
  }
  if (name == "rotationtime") rotationTime_ = VariantToInt64(value, rotationTime_);
}

void TTimedRotateWidget::DoAdvanceTime(int dt) {
  TRotateWidget::DoAdvanceTime(dt);
  const int64_t time = GetCurrentTime();
  if (rotate_ && time >= 0 && rotationTime_ != 0)
    SetAngle(startAngle_ - double(time) * 360.0 / double(rotationTime_));
}

}  // namespace lumessa
