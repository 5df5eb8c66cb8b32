// Transform widgets: decorators that show their decorated widget changed. Each keeps a private
// surface with per-pixel transparency, renders the decorated widget into it only when something
// changed, and draws that surface like a picture; hit testing looks at the picture's pixels.
//
//   TTransformWidget       the private surface, the repaint flag, drawing and hit testing
//   TSmoothMoveWidget      "smooth_move_widget": moved by a fraction of a pixel
//   TZoomWidget            "zoom_widget": scaled about a center
//   TRotateWidget          "rotate_widget": scaled and turned about a center
//   TTimedRotateWidget     "rotate_widget_timed": one full turn per rotation time
//   TMaskedSurfaceWidget   "masked_widget": cut to the alpha of an image resource
//   TContourWidget         "contour_widget": outlines the opaque pixels
//   TCutSectorWidget       "cutsector_widget": a circular sector made transparent
//   TScrollAreaWidget      "scrollarea_widget": a window onto part of the decorated widget
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "widgets/decorate_widget.h"

namespace lumessa {

class TSurface;

class TTransformWidget : public TDecorateWidget {
 public:
  // "need_to_repaint" besides the decorator's names; a new "widget" is rendered again.
  const TPropertyTable& Properties() const override;

  // The prepared picture at GetDrawOffset(x, y), with the widget's transparency level.
  void Draw(ISurface* surface, int x, int y) override;
  // The rectangle test, then a non-zero alpha in the picture under the point.
  bool ContainsPoint(TPoint point, bool ignoreVisibility) override;
  // Itself when its picture is hit, unless the decorated widget finds something under the point
  // mapped back through the transform.
  Ref<IWidget> WidgetAtPos(TPoint point) override;
  // The decorated widget's pass first; whatever it redrew re-renders the picture.
  void UpdateDirty(bool forceOld, bool forceNew) override;
  // Owner side: the decorator's conversion, the draw offset undone, then MapToChild.
  TPoint ScreenToChildLocal(TPoint point) const override;
  // The decorated widget's own rectangles mean nothing on the screen (its picture is
  // transformed): any of them re-renders the picture, whose whole rectangles are redrawn.
  void InvalidateRect(const TRect& rect) override;

  // Fills the (cleared) transform surface; every kind provides it.
  virtual void Render() = 0;
  // Where the picture's top-left corner goes when the widget is drawn at p.
  virtual TPoint GetDrawOffset(TPoint p) const { return p; }
  // A pixel of the picture to the decorated widget's space (where its own bounds are
  // expressed). The base: the picture is the decorated widget's image, pixel for pixel.
  virtual TPoint MapToChild(TPoint p) const;
  // Marks the widget changed and moved and the picture for re-rendering.
  virtual void Invalidate();

  bool NeedsRepaint() const { return repaint_; }
  // The picture, rendered first when needed; nothing without a decorated widget or an engine.
  ISurface* PreparedSurface() { return Prepare() ? surface_.get() : nullptr; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;

  // Marks the picture for re-rendering and the widget changed, so that it is redrawn.
  void SetRepaint();
  ISurface* TransformSurface() const { return surface_.get(); }
  // The decorated widget drawn as its image is (sized to its bounds, its anchor at
  // round(anchor - bounds' corner)) into a scratch surface reused between renders; nothing
  // without a decorated widget or when its bounds are empty.
  const TSurface* DecoratedImage();
  // A cleared scratch surface with per-pixel transparency, for kinds that compose in two steps.
  TSurface* Scratch(int width, int height);
  // The decorated widget's image pixel p in its own space.
  TPoint ImageToChild(TPoint p) const;
  // A point in the widget's own space (its rounded anchor at 0, 0) in the picture's pixels.
  TPoint LocalToPicture(TPoint local) const;

 private:
  // Creates, resizes and re-renders the transform surface as needed; false when there is no
  // picture to draw.
  bool Prepare();

  Ref<ISurface> surface_;
  Ref<TSurface> scratch_;
  bool repaint_ = true;
  bool sizeRefusalLogged_ = false;
};

// One axis of a scaled placement: picture coordinate p (pixel centres at half-integers) samples
// the decorated widget's image at p / scale + origin.
struct TAxisMap {
  double scale = 1;
  double origin = 0;
  // The image pixel a picture pixel samples.
  int Pixel(int p) const;
};

class TSmoothMoveWidget : public TTransformWidget {
 public:
  const TPropertyTable& Properties() const override;

  // The anchor keeps the whole part; the rest, quantized by the sampling step, is drawn by
  // resampling. Only a change of the quantized fraction re-renders.
  void SetAnchorLeft(double left) override;
  void SetAnchorTop(double top) override;
  // The decorated widget's size plus the column and row a fractional position spreads into.
  int GetWidth() const override;
  int GetHeight() const override;
  void Render() override;
  TPoint MapToChild(TPoint p) const override;

  double GetSamplingStep() const { return step_; }
  // Kept within 0..1; 0 keeps fractions as they come.
  void SetSamplingStep(double step);
  double GetFractionX() const { return fractionX_; }
  double GetFractionY() const { return fractionY_; }

 private:
  // After loading: the step through its setter, the anchors split into whole and fraction.
  void SplitLoadedAnchors();
  double Quantize(double fraction) const;
  void SetFraction(double& field, double fraction);

  double step_ = 0.25;
  double fractionX_ = 0;
  double fractionY_ = 0;
};

class TZoomWidget : public TSmoothMoveWidget {
 public:
  const TPropertyTable& Properties() const override;

  // The center (in the decorated widget's unscaled pixels) stays at the anchor.
  double GetLeft() const override;
  double GetTop() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  TPoint GetDrawOffset(TPoint p) const override;
  void Render() override;
  TPoint MapToChild(TPoint p) const override;

  float GetZoomX() const { return zoomX_; }
  float GetZoomY() const { return zoomY_; }
  // A magnitude of at most 0.01 becomes 0.01 (no division by zero); beyond kMaxZoom it is cut.
  // A negative zoom mirrors the picture.
  void SetZoomX(double zoom);
  void SetZoomY(double zoom);
  double GetCenterX() const { return centerX_; }
  double GetCenterY() const { return centerY_; }
  // Moves the widget; re-renders only when the sub-pixel placement changes.
  void SetCenter(double x, double y);
  bool GetSmooth() const { return smooth_; }
  void SetSmooth(bool smooth);

  static constexpr double kMinZoom = 0.01;
  static constexpr double kMaxZoom = 1000;

 protected:
  // What places the picture inside the surface below whole pixels: a change re-renders it.
  virtual std::pair<double, double> SubPixelPhase() const;

 private:
  TAxisMap MapX() const;
  TAxisMap MapY() const;
  void SetZoom(float& field, double zoom);

  float zoomX_ = 1;
  float zoomY_ = 1;
  double centerX_ = 0;
  double centerY_ = 0;
  bool smooth_ = false;
};

class TRotateWidget : public TZoomWidget {
 public:
  const TPropertyTable& Properties() const override;

  // A square of the turned picture's diameter, placed so that the center stays at the anchor.
  double GetLeft() const override;
  double GetTop() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  TPoint GetDrawOffset(TPoint p) const override;
  void Render() override;
  TPoint MapToChild(TPoint p) const override;

  double GetAngle() const { return angle_; }
  // Degrees; a turn counter-clockwise on the screen.
  void SetAngle(double angle);

 protected:
  std::pair<double, double> SubPixelPhase() const override;

 private:
  // The radius of the turned picture and the center's offset from the picture's middle on the
  // screen; computed from the current angle, zoom, center and decorated size.
  struct TPivot {
    double radius = 0;
    double x = 0;
    double y = 0;
  };
  TPivot Pivot() const;
  bool Unrotated() const;
  // Where the picture's middle (the decorated widget's (w div 2, h div 2)) lies in the surface.
  std::pair<double, double> Middle(const TPivot& pivot) const;

  double angle_ = 0;
};

class TTimedRotateWidget : public TRotateWidget {
 public:
  const TPropertyTable& Properties() const override;

  bool GetRotate() const { return rotate_; }
  double GetStartAngle() const { return startAngle_; }
  int64_t GetRotationTime() const { return rotationTime_; }

 protected:
  // After the step: angle := startangle - current time * 360 / rotationtime (no turning with a
  // rotation time of 0).
  void DoAdvanceTime(int dt) override;

 private:
  bool rotate_ = false;
  double startAngle_ = 0;
  int64_t rotationTime_ = 1000;
};

class TMaskedSurfaceWidget : public TTransformWidget {
 public:
  int GetWidth() const override;
  int GetHeight() const override;
  // The decorated widget's image where the mask image's alpha is non-zero.
  void Render() override;

  const std::string& GetResourceName() const { return resourceName_; }

  const TPropertyTable& Properties() const override;

 private:
  std::string resourceName_;
};

class TContourWidget : public TTransformWidget {
 public:
  const TPropertyTable& Properties() const override;

  // The decorated widget's rectangle grown by the thickness on every side.
  double GetLeft() const override;
  double GetTop() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  TPoint GetDrawOffset(TPoint p) const override;
  void Render() override;
  TPoint MapToChild(TPoint p) const override;

  // Thickness is kept within 0..kMaxThickness (the outline costs thickness squared per edge
  // pixel).
  static constexpr int kMaxThickness = 32;

 private:
  // How far the decorated widget's bounds lie from its anchor, plus the thickness.
  TPoint Margin() const;
  // Paints the outline around the pixels of `scratch` whose alpha is above the limit.
  void PaintContour(const TSurface& scratch);
  // A different value re-renders; true when it changed.
  template <class T, T TContourWidget::*Field>
  bool Change(T value) {
    if (this->*Field == value) return false;
    this->*Field = value;
    SetRepaint();
    return true;
  }

  int alphaLimit_ = 0;
  uint32_t color_ = 0;
  int thickness_ = 1;
  bool showContour_ = true;
};

class TCutSectorWidget : public TTransformWidget {
 public:
  const TPropertyTable& Properties() const override;

  double GetLeft() const override;
  double GetTop() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  TPoint GetDrawOffset(TPoint p) const override;
  void Render() override;

  // Whether the direction of (x, y) from the center, in degrees (0 right, 90 down), lies in
  // [startangle, endangle) taken modulo 360; a sector of 360 degrees or more is everything.
  bool InSector(double x, double y) const;

 private:
  TPoint Margin() const;
  // A finite value different from the field's re-renders.
  void SetValue(double& field, double value);
  template <double TCutSectorWidget::*Field>
  void SetField(double value) {
    SetValue(this->*Field, value);
  }
  void CheckLoaded();

  double centerX_ = 0;
  double centerY_ = 0;
  double startAngle_ = 0;
  double endAngle_ = 0;
};

class TScrollAreaWidget : public TTransformWidget {
 public:
  const TPropertyTable& Properties() const override;

  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  void Render() override;
  TPoint MapToChild(TPoint p) const override;

  // Sizes within 0..kMaxCoord, shifts within +-kMaxCoord.
  void SetArea(int width, int height, int shiftLeft, int shiftTop);
  int GetShiftLeft() const { return shiftLeft_; }
  int GetShiftTop() const { return shiftTop_; }

 private:
  int width_ = 0;
  int height_ = 0;
  int shiftLeft_ = 0;
  int shiftTop_ = 0;
};

}  // namespace lumessa
