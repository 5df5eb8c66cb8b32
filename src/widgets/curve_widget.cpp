/*
 * Implements the antialiaser's reset and the curve widget. LoadProperties builds the function from
 * the "function" child. SetOwner and Restart take the brush from the first child, reset the growth
 * and call Layout. Layout derives the step count and the rectangle, then calls UpdateSteps.
 * UpdateSteps calls Render only when the step count to draw changes, and Render rebuilds stamps_,
 * which Draw stamps onto the target surface. DoAdvanceTime moves the position by dt over
 * "drawtime" in the current direction.
 */
#include "widgets/curve_widget.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "persistence/xml_storage.h"

namespace lumessa {

void TCurveAntialiaser::Reset(int left, int top) {
  left_ = left;
  top_ = top;
  // 16 is a squared distance of 4 cells, past the fade limit of 1.5 (2.25 squared), so untouched
  // cells emit nothing.
  for (auto& column : dist_)
    for (double& d : column) d = kSize * kSize;
}

// ---------------------------------------------------------------------------------------------

namespace {

// A brush larger than the screen cannot be meant.
constexpr int kMaxBrushSide = 800;

}  // namespace

const TPropertyTable& TCurveWidget::Properties() const {
  using W = TCurveWidget;
  using P = TPropertyDef<W>;
  // "stepping_direction" can only be written and "state" only read. A "currentT" value that is not
  // a number keeps the current position.
  static const TPropertyTable table(
      TVisualGroupWidget::Properties(),
      {
          P::Int<&W::curveTime_>("curve_time", 100000).NotProperty(),
          P::Float<&W::drawShift_>("draw_shift", 1).NotProperty(),
          P::Bool<&W::smooth_>("smooth", true).NotProperty(),
          P::Bool<&W::stepping_>("stepping", false).NotProperty(),
          P::Int<&W::drawTime_>("drawtime", 1000).NotProperty(),
          P::Enum<&W::drawMode_>("drawmode", kDrawModeChoices, dmFillColor).Set<&W::SetDrawMode>(),
          P::Enum<&W::blendingMode_>("blendingmode", kBlendingModeChoices, bmNormal).NotProperty(),
          P::Color<&W::fillColor_>("fillcolor", 0xFFFFFFFF).Set<&W::SetFillColor>(),
          P::Property("stepping_direction", nullptr,
                      [](W& w, const TVariant& v) { w.SetDirection(VariantToInt(v, 1)); }),
          P::Property(
              "currentT", [](const W& w) { return TVariant(w.position_); },
              [](W& w, const TVariant& v) { w.SetPosition(VariantToReal(v, w.position_)); }),
          P::Property("state", [](const W& w) { return TVariant(int64_t(w.finished_ ? 1 : 0)); }),
      });
  return table;
}

void TCurveWidget::LoadProperties(const Ref<IHierStorage>& storage) {
  // The old function is unbound before loading replaces it.
  if (function_) function_->Unbind();
  TVisualGroupWidget::LoadProperties(storage);
  function_.reset();
  path_.reset();
  if (storage && storage->GetChildCount("function") > 0) {
    Ref<IHierStorage> node = storage->GetChild("function", 0);
    function_ = Query<IFunction>(CreateFromNode(node));
    // A function that is not a path leaves path_ empty, so Layout gives 0 steps and Render draws
    // nothing.
    path_ = Query<IPathFunction>(function_);
    if (!path_ && LogEnabled())
      Log("curve '%s': \"function\" of the kind \"%s\" is no path; nothing is drawn",
          LogName().c_str(), ReadString(node, "type").c_str());
  }
}

void TCurveWidget::SaveProperties(const Ref<IHierStorage>& storage) {
  TVisualGroupWidget::SaveProperties(storage);
  if (function_) SaveObjectToChild(Ref<IInterface>(function_.get()), storage, "function");
}

void TCurveWidget::SetOwner(IWidgetOwner* owner) {
  TVisualGroupWidget::SetOwner(owner);
  if (function_) {
    function_->SetOwner(nullptr);
    function_->Prepare();
  }
  TakeBrush();
  // The children are hidden; only the first one's picture is used, as the brush.
  for (const auto& entry : Children().Entries()) entry.widget->SetVisible(false);
  // Growth starts from empty and shrinking from full. When not stepping, finished_ is true at
  // once.
  position_ = direction_ > 0 ? 0 : 1;
  finished_ = !stepping_;
  Layout();
}

void TCurveWidget::Detach() {
  Ref<IWidget> keep(this);
  if (function_) function_->Unbind();
  brush_.reset();
  stamps_.clear();
  TVisualGroupWidget::Detach();
}

void TCurveWidget::ClearReferences() {
  if (function_) function_->Unbind();
  brush_.reset();
  stamps_.clear();
  TVisualGroupWidget::ClearReferences();
}

void TCurveWidget::Restart() {
  TVisualGroupWidget::Restart();
  if (!Owner()) return;
  TakeBrush();
  position_ = direction_ > 0 ? 0 : 1;
  finished_ = !stepping_;
  Layout();
}

void TCurveWidget::TakeBrush() {
  brush_.reset();
  if (Children().Count() == 0) return;
  IWidget& first = *Children().Entries()[0].widget;
  const TRect b = first.GetBounds();
  // A brush over 800 pixels a side leaves brush_ empty, so nothing is stamped.
  if (b.Width() > kMaxBrushSide || b.Height() > kMaxBrushSide) {
    Log("curve '%s': the brush (%d x %d) is larger than %d pixels a side; not taken",
        LogName().c_str(), b.Width(), b.Height(), kMaxBrushSide);
    return;
  }
  brush_ = first.GetImage();
}

void TCurveWidget::Layout() {
  totalSteps_ = 0;
  rect_ = {};
  if (path_) {
    const double steps = std::nearbyint(path_->GetLength() / drawShift_);
    // For example, length 250 with a shift of 2 gives 125 steps. A shift of 0 gives infinity,
    // which is capped at kMaxSteps, and a NaN result fails the test and gives 0.
    totalSteps_ = steps >= 0 ? int(std::min<double>(steps, kMaxSteps)) : 0;
    // The data name the path's step-count cell "TotalTime".
    path_->SetValueByName("TotalTime", float(totalSteps_));
    // The margin is the brush size plus 1 on each side. A 9 x 9 brush over path bounds {100, 100,
    // 200, 150} gives {90, 90, 210, 160}, and the 64-bit sums saturate instead of overflowing.
    const int bw = brush_ ? brush_->GetWidth() + 1 : 1;
    const int bh = brush_ ? brush_->GetHeight() + 1 : 1;
    const TRect b = path_->GetBounds();
    rect_ = TRect{SaturateToInt(int64_t(b.left) - bw), SaturateToInt(int64_t(b.top) - bh),
                  SaturateToInt(int64_t(b.right) + bw), SaturateToInt(int64_t(b.bottom) + bh)}
                .Intersect(kScreen);
    // An empty intersection is stored as the empty rectangle.
    if (rect_.IsEmpty()) rect_ = {};
  }
  SetMoved();
  UpdateSteps(true);
}

void TCurveWidget::UpdateSteps(bool force) {
  const int steps =
      stepping_ ? int(std::nearbyint(totalSteps_ * std::clamp(position_, 0.0, 1.0))) : totalSteps_;
  // An unchanged step count skips Render unless forced.
  if (!force && steps == drawnSteps_) return;
  drawnSteps_ = steps;
  Render();
  SetChanged(true);
}

void TCurveWidget::Render() {
  stamps_.clear();
  if (!path_ || !brush_ || rect_.IsEmpty()) return;
  // The brush is centred on each point of the path; stamps wholly outside the bounds are left
  // out.
  const int bw = brush_->GetWidth(), bh = brush_->GetHeight();
  auto add = [&](int x, int y, int alpha) {
    // The brush is centred on the point: a 9 x 9 brush at (50, 40) has its corner at (46, 36).
    const TStamp stamp{x - bw / 2, y - bh / 2, alpha};
    if (alpha > 0 && RectOfSize(stamp.x, stamp.y, bw, bh).Overlaps(rect_)) stamps_.push_back(stamp);
  };
  if (smooth_) {
    TCurveAntialiaser line;
    // Steps 0 to drawnSteps inclusive, so even 0 steps stamp the starting point.
    for (int t = 0; t <= drawnSteps_; ++t) {
      path_->CalculateAt(t);
      line.Add(path_->GetX(), path_->GetY(), add);
    }
    // Flushes the cells still held in the window.
    line.Finish(add);
  } else {
    for (int t = 0; t <= drawnSteps_; ++t) {
      path_->CalculateAt(t);
      add(RoundCoord(ClampAnchor(path_->GetX())), RoundCoord(ClampAnchor(path_->GetY())), 255);
    }
  }
}

void TCurveWidget::Stamp(ISurface& surface, int x, int y, int opacity, const TRect& clip) const {
  const TRect dest = RectOfSize(x, y, brush_->GetWidth(), brush_->GetHeight()).Intersect(clip);
  if (dest.IsEmpty()) return;
  // The source is the destination relative to the stamp's corner, so a clipped stamp draws the
  // matching part of the brush.
  const TRect source = dest.Offset(-x, -y);
  if (drawMode_ == dmCopyRect)
    surface.DrawSurface(brush_.get(), source, blendingMode_, opacity, dest);
  else
    surface.DrawColor(fillColor_, brush_.get(), blendingMode_, opacity, source, dest);
}

void TCurveWidget::DoAdvanceTime(int dt) {
  TVisualGroupWidget::DoAdvanceTime(dt);
  if (!stepping_ || finished_) return;
  // For example, dt 50 with a drawtime of 1000 moves 0.05, so full growth takes 20 steps. A
  // drawtime of 0 or less finishes in one step.
  const double share = drawTime_ > 0 ? std::min(1.0, double(dt) / double(drawTime_)) : 1.0;
  position_ += share * direction_;
  // Overshooting either end finishes the growth and clamps the position.
  if (position_ > 1 || position_ < 0) {
    finished_ = true;
    position_ = std::clamp(position_, 0.0, 1.0);
  }
  UpdateSteps(false);
}

void TCurveWidget::SetPosition(double position) {
  // Non-finite input becomes 0, and any position written while not stepping counts as finished.
  position_ = std::isfinite(position) ? position : 0;
  finished_ = !stepping_ || position_ > 1 || position_ < 0;
  if (finished_) position_ = std::clamp(position_, 0.0, 1.0);
  UpdateSteps(false);
}

void TCurveWidget::SetDirection(int direction) {
  // Zero counts as growing.
  direction_ = direction < 0 ? -1 : 1;
  // A direction given runs the growth again from where it stands.
  if (stepping_) finished_ = false;
}

void TCurveWidget::SetFillColor(uint32_t color) {
  if (color == fillColor_) return;
  fillColor_ = color;
  // Before an owner is set, only the value is stored.
  if (Owner()) UpdateSteps(true);
}

void TCurveWidget::SetDrawMode(int mode) {
  if (mode == drawMode_) return;
  drawMode_ = mode;
  if (Owner()) UpdateSteps(true);
}

TRect TCurveWidget::GetBounds() const {
  const TPoint anchor = RoundedAnchors();
  return rect_.Offset(anchor.x, anchor.y);
}

void TCurveWidget::Draw(ISurface* surface, int x, int y) {
  if (!surface || !brush_ || stamps_.empty()) return;
  // The clip is in surface space; a curve lying wholly off the surface is skipped.
  const TRect clip = rect_.Offset(x, y);
  if (!clip.Overlaps({0, 0, surface->GetWidth(), surface->GetHeight()})) return;
  // Smooth stamps carry the antialiaser's coverage, plain ones full strength; the widget's
  // transparency scales both.
  const int transparency = GetTransparentLevel();
  for (const TStamp& s : stamps_)
    Stamp(*surface, s.x + x, s.y + y, s.alpha * transparency / 255, clip);
}

}  // namespace lumessa
