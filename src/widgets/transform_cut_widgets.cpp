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
  return {RoundCoord(bounds.left - decorated.GetAnchorLeft()),
          RoundCoord(bounds.top - decorated.GetAnchorTop())};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMaskedSurfaceWidget

void TMaskedSurfaceWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TTransformWidget::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  resourceName_ = keys.String("resourcename");
}

void TMaskedSurfaceWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TTransformWidget::SaveProperties(storage);
  WriteString(storage, "resourcename", true, resourceName_);
}

int TMaskedSurfaceWidget::GetWidth() const {
  return GetDecorated() ? GetDecorated()->GetWidth() : 0;
}

int TMaskedSurfaceWidget::GetHeight() const {
  return GetDecorated() ? GetDecorated()->GetHeight() : 0;
}

void TMaskedSurfaceWidget::Render() {
  Ref<IEngine> engine = GetEngine();
  if (!engine || resourceName_.empty()) return;
  Ref<IImageResource> resource = Query<IImageResource>(engine->FindResource(resourceName_));
  Ref<ISurface> mask = resource ? resource->GetSurface() : Ref<ISurface>();
  if (!mask) return;
  const TSurface* image = DecoratedImage();
  if (!image) return;
  ISurface& surface = *TransformSurface();
  surface.DrawMasked(image, {0, 0, image->GetWidth(), image->GetHeight()},
                     {0, 0, surface.GetWidth(), surface.GetHeight()},
                     {0, 0, mask->GetWidth(), mask->GetHeight()}, mask.get());
}

// ---------------------------------------------------------------------------------------------
// TContourWidget

void TContourWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TTransformWidget::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  alphaLimit_ = std::clamp(keys.Int("alphalimit", 0), 0, 255);
  color_ = keys.Color("contourcolor", 0);
  thickness_ = std::clamp(keys.Int("contourthickness", 1), 0, kMaxThickness);
  showContour_ = keys.Bool("showcontour", true);
}

void TContourWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TTransformWidget::SaveProperties(storage);
  WriteInt(storage, "alphalimit", true, alphaLimit_);
  WriteColor(storage, "contourcolor", true, color_);
  WriteInt(storage, "contourthickness", true, thickness_);
  WriteBool(storage, "showcontour", true, showContour_);
}

TVariant TContourWidget::GetProperty(std::string_view name) const {
  TVariant value = TTransformWidget::GetProperty(name);
  if (name == "alphalimit") value = alphaLimit_;
  if (name == "contourcolor") value = int64_t(color_);
  if (name == "contourthickness") value = thickness_;
  if (name == "showcontour") value = showContour_;
  return value;
}

void TContourWidget::SetProperty(std::string_view name, const TVariant& value) {
  TTransformWidget::SetProperty(name, value);
  auto change = [this](auto& field, auto newValue) {
    if (field == newValue) return false;
    field = newValue;
    SetRepaint();
    return true;
  };
  if (name == "alphalimit")
    change(alphaLimit_, std::clamp(VariantToInt(value, alphaLimit_), 0, 255));
  if (name == "contourcolor") change(color_, ColorFromVariant(value));
  if (name == "showcontour") change(showContour_, VariantToBool(value, showContour_));
  if (name == "contourthickness" &&
      change(thickness_, std::clamp(VariantToInt(value, thickness_), 0, kMaxThickness)))
    SetMoved();
}

TPoint TContourWidget::Margin() const {
  const TPoint shift = GetDecorated() ? BoundsFromAnchor(*GetDecorated()) : TPoint{};
  return {thickness_ - shift.x, thickness_ - shift.y};
}

double TContourWidget::GetLeft() const {
  return GetAnchorLeft() - Margin().x;
}

double TContourWidget::GetTop() const {
  return GetAnchorTop() - Margin().y;
}

int TContourWidget::GetWidth() const {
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
  TSurface* scratch = Scratch(surface.GetWidth(), surface.GetHeight());
  if (!scratch) return;
  decorated->Draw(scratch, at.x, at.y);
  if (decorated->GetVisible()) surface.DrawAt(scratch, 0, 0);
  PaintContour(*scratch);
}

// Only opaque pixels with a non-opaque neighbour are visited: the nearest opaque pixel to any
// outline pixel is one of them, and it paints that pixel at least as strongly as any other.
void TContourWidget::PaintContour(const TSurface& scratch) {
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
    if (!inside(x, y) || opaque[size_t(y) * w + x]) return;
    uint32_t* pixel = surface.PixelAddress(x, y);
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
        for (int dy : {-1, 1})
          for (int dx : {-1, 1})
            if (!isOpaque(x + dx, y) && !isOpaque(x, y + dy)) paint(x + dx, y + dy, 0.5);
        continue;
      }
      for (const auto& d : kDirections) {
        for (int k = 1; k <= t; ++k) {
          const int qx = x + k * d[0], qy = y + k * d[1];
          if (!inside(qx, qy) || isOpaque(qx, qy)) break;
          paint(qx, qy, 1);
        }
      }
      for (int dy = -t; dy <= t; ++dy) {
        if (dy == 0) continue;
        for (int dx = -t; dx <= t; ++dx) {
          if (dx == 0) continue;
          paint(x + dx, y + dy, std::min(double(t * t) / (dx * dx + dy * dy), 1.0));
        }
      }
    }
  }
}

TPoint TContourWidget::MapToChild(TPoint p) const {
  return ImageToChild({p.x - thickness_, p.y - thickness_});
}

// ---------------------------------------------------------------------------------------------
// TCutSectorWidget

void TCutSectorWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TTransformWidget::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  centerX_ = centerY_ = startAngle_ = endAngle_ = 0;
  SetValue(centerX_, keys.Float("centerx", 0));
  SetValue(centerY_, keys.Float("centery", 0));
  SetValue(startAngle_, keys.Float("startangle", 0));
  SetValue(endAngle_, keys.Float("endangle", 0));
}

void TCutSectorWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TTransformWidget::SaveProperties(storage);
  WriteFloat(storage, "centerx", true, centerX_);
  WriteFloat(storage, "centery", true, centerY_);
  WriteFloat(storage, "startangle", true, startAngle_);
  WriteFloat(storage, "endangle", true, endAngle_);
}

TVariant TCutSectorWidget::GetProperty(std::string_view name) const {
  TVariant value = TTransformWidget::GetProperty(name);
  if (name == "centerx") value = centerX_;
  if (name == "centery") value = centerY_;
  if (name == "startangle") value = startAngle_;
  if (name == "endangle") value = endAngle_;
  return value;
}

void TCutSectorWidget::SetProperty(std::string_view name, const TVariant& value) {
  TTransformWidget::SetProperty(name, value);
  if (name == "centerx") SetValue(centerX_, VariantToReal(value, centerX_));
  if (name == "centery") SetValue(centerY_, VariantToReal(value, centerY_));
  if (name == "startangle") SetValue(startAngle_, VariantToReal(value, startAngle_));
  if (name == "endangle") SetValue(endAngle_, VariantToReal(value, endAngle_));
}

void TCutSectorWidget::SetValue(double& field, double value) {
  if (!std::isfinite(value) || value == field) return;
  field = value;
  SetRepaint();
}

TPoint TCutSectorWidget::Margin() const {
  const TPoint shift = GetDecorated() ? BoundsFromAnchor(*GetDecorated()) : TPoint{};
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
  if (!(span > 0)) return false;
  if (span >= 360) return true;
  // Directions along the axes are taken exactly, so that a sector edge on an axis is sharp.
  const double dx = x - centerX_, dy = y - centerY_;
  double direction;
  if (dy == 0)
    direction = dx < 0 ? 180 : 0;
  else if (dx == 0)
    direction = dy > 0 ? 90 : -90;
  else
    direction = std::atan2(dy, dx) * 180 / std::numbers::pi;
  double past = std::fmod(direction - startAngle_, 360.0);
  if (past < 0) past += 360.0;
  return past < span;
}

void TCutSectorWidget::Render() {
  Ref<IWidget> decorated = GetDecorated();
  if (!decorated) return;
  ISurface& surface = *TransformSurface();
  const TPoint at = Margin();
  decorated->Draw(&surface, at.x, at.y);
  if (!(endAngle_ > startAngle_)) return;
  for (int y = 0; y < surface.GetHeight(); ++y) {
    uint32_t* row = surface.GetRow(y);
    for (int x = 0; x < surface.GetWidth(); ++x)
      if (InSector(x, y)) row[x] = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// TScrollAreaWidget

void TScrollAreaWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  TTransformWidget::LoadProperties(storage);
  TKeyReader keys(storage, LogName());
  SetArea(keys.Int("width", 0), keys.Int("height", 0), keys.Int("shiftleft", 0),
          keys.Int("shifttop", 0));
}

void TScrollAreaWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TTransformWidget::SaveProperties(storage);
  WriteInt(storage, "width", true, width_);
  WriteInt(storage, "height", true, height_);
  WriteInt(storage, "shiftleft", shiftLeft_ != 0, shiftLeft_);
  WriteInt(storage, "shifttop", shiftTop_ != 0, shiftTop_);
}

TVariant TScrollAreaWidget::GetProperty(std::string_view name) const {
  TVariant value = TTransformWidget::GetProperty(name);
  if (name == "shiftleft") value = shiftLeft_;
  if (name == "shifttop") value = shiftTop_;
  return value;
}

void TScrollAreaWidget::SetProperty(std::string_view name, const TVariant& value) {
  TTransformWidget::SetProperty(name, value);
  if (name == "width") SetArea(VariantToInt(value, width_), height_, shiftLeft_, shiftTop_);
  if (name == "height") SetArea(width_, VariantToInt(value, height_), shiftLeft_, shiftTop_);
  if (name == "shiftleft") SetArea(width_, height_, VariantToInt(value, shiftLeft_), shiftTop_);
  if (name == "shifttop") SetArea(width_, height_, shiftLeft_, VariantToInt(value, shiftTop_));
}

void TScrollAreaWidget::SetArea(int width, int height, int shiftLeft, int shiftTop) {
  width = std::clamp(width, 0, kMaxCoord);
  height = std::clamp(height, 0, kMaxCoord);
  shiftLeft = ClampSize(shiftLeft);
  shiftTop = ClampSize(shiftTop);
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
  decorated->Draw(TransformSurface(), RoundCoord(decorated->GetAnchorLeft()) - shiftLeft_,
                  RoundCoord(decorated->GetAnchorTop()) - shiftTop_);
}

TPoint TScrollAreaWidget::MapToChild(TPoint p) const {
  return {p.x + shiftLeft_, p.y + shiftTop_};
}

}  // namespace lumessa
