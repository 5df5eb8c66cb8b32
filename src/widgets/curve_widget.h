// The curve widget: a path function drawn as a line of stamped brush pictures, at once or
// growing over time (the routes between salons on the map).
//
//   TCurveAntialiaser   turns the points of a trail into pixel cells with a coverage alpha
//   TCurveWidget        "curve_widget": a group whose first child's picture is the brush
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/geometry.h"
#include "core/surface.h"
#include "math/path_function.h"
#include "widgets/widget_group.h"

namespace lumessa {

// A line of width 1 with an edge softness of 1 along the points it is given: a window of 4 x 4
// cells follows the latest point and keeps, for every cell, the smallest squared distance to any
// point so far; a cell leaving the window is emitted with alpha 255 nearer than 1/2, fading to
// 0 at 3/2, and not at all beyond. A cell's position is its integer corner.
class TCurveAntialiaser {
 public:
  static constexpr int kSize = 4;    // line width + 3
  static constexpr int kCentre = 1;  // (line width + 2) div 2: the latest point's cell

  // Adds a point; emit(x, y, alpha) receives the cells that leave the window.
  template <class Emit>
  void Add(double x, double y, Emit&& emit);
  // Emits every cell still in the window and starts a new line.
  template <class Emit>
  void Finish(Emit&& emit);

 private:
  template <class Emit>
  void EmitCell(int i, int j, Emit& emit) const;
  template <class Emit>
  void SlideX(int step, Emit& emit);
  template <class Emit>
  void SlideY(int step, Emit& emit);
  void Reset(int left, int top);

  bool started_ = false;
  int left_ = 0, top_ = 0;          // the window's top-left cell
  double dist_[kSize][kSize] = {};  // [column][row], squared
};

// A group that draws its path function ("function") as brush stamps. The first child's picture
// is the brush; the children themselves are hidden. The stamps (place and alpha) are worked out
// again only when the curve or its state changes; every draw stamps them onto the surface
// itself, so soft edges blend with what lies below rather than with a transparent picture.
// Stamps are cut to the bounds.
//
// Keys: "curve_time", "draw_shift" (the steps' spacing along the path), "smooth" (stamps through
// the antialiaser), "stepping" (grows over "drawtime" ms instead of appearing at once),
// "drawtime", "drawmode" ("copyrect" stamps the brush, "fillcolor" fills its shape with
// "fillcolor"), "blendingmode". At run time "stepping_direction" (+1 grows, -1 shrinks) and
// "currentT" (the grown share, 0..1) may be written; "state" reads 1 once the growth has run
// past either end (or the curve is drawn at once), else 0.
class TCurveWidget : public TVisualGroupWidget {
 public:
  // More steps than this are not stamped (a tiny "draw_shift" or an endless path).
  static constexpr int kMaxSteps = 16384;
  // The curve's picture stays within the screen.
  static constexpr TRect kScreen{0, 0, 800, 600};

  const TPropertyTable& Properties() const override;

  // Binds and prepares the path, takes the brush and hides the children.
  void SetOwner(IWidgetOwner* owner) override;
  void Detach() override;
  void ClearReferences() override;
  // The growth starts again from nothing; the brush is taken again.
  void Restart() override;
  // The path's rectangle grown by the brush, within the screen, moved by the anchors.
  TRect GetBounds() const override;
  void Draw(ISurface* surface, int x, int y) override;

  const Ref<IPathFunction>& Path() const { return path_; }
  // The steps of the whole path: its length over "draw_shift", rounded, within 0..kMaxSteps.
  int TotalSteps() const { return totalSteps_; }
  // The steps stamped now (all of them when not stepping).
  int DrawnSteps() const { return drawnSteps_; }
  bool Finished() const { return finished_; }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  // The growth, after the group's own step.
  void DoAdvanceTime(int dt) override;
  bool BoundsAreChildrenUnion() const override { return false; }

 private:
  void SetFillColor(uint32_t color);
  void SetDrawMode(int mode);
  void SetDirection(int direction);
  void SetPosition(double position);
  void TakeBrush();
  // Length, steps and rectangle of the path; then the picture.
  void Layout();
  // Stamps the picture again when the steps to draw changed (or always with force).
  void UpdateSteps(bool force);
  void Render();
  // The brush at (x, y) of the surface, the part within `clip` only.
  void Stamp(ISurface& surface, int x, int y, int opacity, const TRect& clip) const;

  struct TStamp {
    int x, y;   // the brush's top-left corner in the widget's space
    int alpha;  // 0..255
  };

  int64_t curveTime_ = 100000;
  double drawShift_ = 1;
  bool smooth_ = true;
  bool stepping_ = false;
  int64_t drawTime_ = 1000;
  int drawMode_ = dmFillColor;
  int blendingMode_ = bmNormal;
  uint32_t fillColor_ = 0xFFFFFFFF;
  Ref<IFunction> function_;
  Ref<IPathFunction> path_;  // the function, when it is a path

  Ref<ISurface> brush_;
  std::vector<TStamp> stamps_;
  TRect rect_;  // the bounds in the widget's space
  int totalSteps_ = 0;
  int drawnSteps_ = 0;
  double position_ = 0;
  int direction_ = 1;
  bool finished_ = false;
};

// ---------------------------------------------------------------------------------------------

template <class Emit>
void TCurveAntialiaser::Add(double x, double y, Emit&& emit) {
  // Points far off any picture are held within the widget coordinate limit.
  x = ClampAnchor(x);
  y = ClampAnchor(y);
  const int left = int(std::floor(x)) - kCentre;
  const int top = int(std::floor(y)) - kCentre;
  if (!started_) {
    Reset(left, top);
    started_ = true;
  } else if (std::abs(left - left_) >= kSize || std::abs(top - top_) >= kSize) {
    // Every cell a slide that long would bring in leaves untouched, at the initial distance,
    // which emits nothing: the window jumps.
    Finish(emit);
    Reset(left, top);
    started_ = true;
  } else {
    while (left_ != left) SlideX(left > left_ ? 1 : -1, emit);
    while (top_ != top) SlideY(top > top_ ? 1 : -1, emit);
  }
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) {
      const double dx = left_ + i - x, dy = top_ + j - y;
      const double d = dx * dx + dy * dy;
      if (d < dist_[i][j]) dist_[i][j] = d;
    }
  }
}

template <class Emit>
void TCurveAntialiaser::Finish(Emit&& emit) {
  if (started_)
    for (int i = 0; i < kSize; ++i)
      for (int j = 0; j < kSize; ++j) EmitCell(i, j, emit);
  started_ = false;
}

template <class Emit>
void TCurveAntialiaser::EmitCell(int i, int j, Emit& emit) const {
  constexpr double kHalfWidth = 0.5, kSoftness = 1;
  const double d = std::sqrt(dist_[i][j]);
  if (d < kHalfWidth)
    emit(left_ + i, top_ + j, 255);
  else if (d < kHalfWidth + kSoftness)
    emit(left_ + i, top_ + j, int(std::lround((kHalfWidth + kSoftness - d) / kSoftness * 255)));
}

template <class Emit>
void TCurveAntialiaser::SlideX(int step, Emit& emit) {
  const int out = step > 0 ? 0 : kSize - 1;
  for (int j = 0; j < kSize; ++j) EmitCell(out, j, emit);
  for (int k = 0; k + 1 < kSize; ++k) {
    const int to = step > 0 ? k : kSize - 1 - k;
    for (int j = 0; j < kSize; ++j) dist_[to][j] = dist_[to + step][j];
  }
  const int in = step > 0 ? kSize - 1 : 0;
  for (int j = 0; j < kSize; ++j) dist_[in][j] = kSize * kSize;
  left_ += step;
}

template <class Emit>
void TCurveAntialiaser::SlideY(int step, Emit& emit) {
  const int out = step > 0 ? 0 : kSize - 1;
  for (int i = 0; i < kSize; ++i) EmitCell(i, out, emit);
  for (int k = 0; k + 1 < kSize; ++k) {
    const int to = step > 0 ? k : kSize - 1 - k;
    for (int i = 0; i < kSize; ++i) dist_[i][to] = dist_[i][to + step];
  }
  const int in = step > 0 ? kSize - 1 : 0;
  for (int i = 0; i < kSize; ++i) dist_[i][in] = kSize * kSize;
  top_ += step;
}

}  // namespace lumessa
