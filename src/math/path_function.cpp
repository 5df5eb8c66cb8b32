/*
 * Path function kinds, each turning a step number into a point. Every kind reads its constants
 * from column 2 of its cell matrix and the step from cell (1, 0), and writes x and y as results 0
 * and 1. Calculate runs through CurrentStep, then Fraction, then SetPoint. RunMiddleHook stores
 * GetLength in cell (2, 5). The arc's Prepare writes radii and angles into column 3, and its
 * Calculate, GetLength and GetBounds read them back, so Prepare must run first. The composite
 * collects its path sub-functions when its owner is set and plays them in order, keeping the
 * current part between calls.
 */
#include "math/path_function.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "persistence/property_table.h"

namespace lumessa {

namespace {

// Steps beyond this either way are held there: s² and the sums below stay finite and exact
// enough, and no conversion overflows.
constexpr double kMaxStep = 4611686018427387904.0;  // 2^62

// v as an int after `round`: NaN is 0, values beyond the int range are held at its ends.
template <class F>
int ToInt(double v, F&& round) {
  // Only NaN fails v == v. Turning NaN into an int is undefined, so it becomes 0 here.
  if (!(v == v)) return 0;
  const double r = round(v);
  // A double outside the int range cannot be converted to int without undefined behaviour. So 3e9
  // becomes INT_MAX and -3e9 becomes INT_MIN.
  if (r <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (r >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return int(r);
}

// Nearest integer, halves to even.
int RoundToInt(double v) {
  // nearbyint follows the current rounding mode. In the default mode 2.5 gives 2 and -2.5 gives
  // -2.
  return ToInt(v, [](double x) { return std::nearbyint(x); });
}
int FloorToInt(double v) {
  return ToInt(v, [](double x) { return std::floor(x); });
}
int CeilToInt(double v) {
  return ToInt(v, [](double x) { return std::ceil(x); });
}
// The integer at least as far from zero as v.
int AwayFromZeroToInt(double v) {
  return ToInt(v, [](double x) { return x >= 0 ? std::ceil(x) : std::floor(x); });
}

struct TVec {
  double x, y;
};

TVec Mid(TVec a, TVec b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// The length of one piece of a Bezier curve (see TBezierPathFunction::GetLength).
double BezierPieceLength(TVec p0, TVec c1, TVec c2, TVec p3, int depth) {
  // d is the squared chord length rounded to an integer. Every test below compares squares, so the
  // flat cases need no square root.
  const double dx = p3.x - p0.x, dy = p3.y - p0.y;
  const double d = std::nearbyint(dx * dx + dy * dy);
  // An infinite or NaN chord gives inf or NaN at once instead of recursing on it.
  if (!std::isfinite(d)) return std::sqrt(d);
  // |cross| / |chord| is the control point's distance from the line through the ends.
  auto nearLine = [&](TVec c) {
    const double cross = dx * (c.y - p0.y) - dy * (c.x - p0.x);
    // cross² < d is the same as |cross| / |chord| < 1. For the chord (0,0)-(10,0), d is 100; the
    // control point (5, 0.5) gives cross 5, and 25 < 100, so it is near.
    return cross * cross < d;
  };
  if (nearLine(c1) && nearLine(c2)) return std::sqrt(d);
  // A chord that rounds to 0 has no line to be near: a piece whose control points lie within 1
  // unit of its start is a point.
  auto nearStart = [&](TVec c) {
    return (c.x - p0.x) * (c.x - p0.x) + (c.y - p0.y) * (c.y - p0.y) < 1;
  };
  if (d == 0 && nearStart(c1) && nearStart(c2)) return 0;
  // Each level doubles the number of pieces, so one length measures at most 2^12 leaf pieces.
  if (depth >= TBezierPathFunction::kMaxBezierDepth) return std::sqrt(d);
  // de Casteljau at u = 1/2.
  const TVec a = Mid(p0, c1), b = Mid(c1, c2), c = Mid(c2, p3);
  const TVec ab = Mid(a, b), bc = Mid(b, c);
  // m is the curve point at u = 1/2. (p0, a, ab, m) and (m, bc, c, p3) are the control polygons of
  // the two halves.
  const TVec m = Mid(ab, bc);
  return BezierPieceLength(p0, a, ab, m, depth + 1) + BezierPieceLength(m, bc, c, p3, depth + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TAbstractPathFunction

const TPropertyTable& TAbstractPathFunction::Properties() const {
  using P = TPropertyDef<TAbstractPathFunction>;
  // Built once, on first use, and extends the function properties. "loop" is written even when
  // false.
  static const TPropertyTable table(
      TFunction::Properties(),
      {
          P::Bool<&TAbstractPathFunction::loop_>("loop", false).SaveAlways(),
      });
  return table;
}

int TAbstractPathFunction::GetSteps() const {
  // Cell (2, 4) holds N, and trunc drops its fraction: 7.9 gives 7.
  const double n = std::trunc(Constant(4));
  // The negated test catches NaN as well as values below 1.
  if (!(n >= 1)) return 0;
  return n >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
}

void TAbstractPathFunction::CalculateAt(int64_t step) {
  SetArg(0, float(step));
  Calculate();
}

void TAbstractPathFunction::RunMiddleHook() {
  Cells().Set(2, 5, float(GetLength()));
}

int64_t TAbstractPathFunction::CurrentStep() const {
  const double s = std::trunc(double(Cells().Get(1, 0)));
  // The clamp makes the int64 conversion defined. The C++ % keeps the sign of the step: step 23
  // with N = 10 gives 3, but -3 stays -3.
  const int64_t step = !(s == s) ? 0 : int64_t(std::clamp(s, -kMaxStep, kMaxStep));
  const int n = GetSteps();
  return loop_ && n >= 1 ? step % n : step;
}

float TAbstractPathFunction::Fraction(int64_t step) const {
  const int n = GetSteps();
  // The fraction is not capped. Step 5 of 20 gives 0.25, and with "loop" off step 30 gives 1.5,
  // past the end point.
  return n >= 1 ? float(double(step) / n) : 0.0f;
}

void TAbstractPathFunction::SetPoint(double x, double y) {
  SetResult(0, float(x));
  SetResult(1, float(y));
}

// ---------------------------------------------------------------------------------------------
// Segments

void TSegmentPathFunction::Calculate() {
  const double u = Fraction(CurrentStep());
  const double x0 = Constant(0), y0 = Constant(1);
  SetPoint(x0 + (Constant(2) - x0) * u, y0 + (Constant(3) - y0) * u);
}

double TSegmentPathFunction::GetLength() const {
  const double dx = Constant(2) - Constant(0), dy = Constant(3) - Constant(1);
  // The squared length is rounded before the root. dx = 3.2, dy = 0 gives 10.24, which rounds to
  // 10, and the length is about 3.162.
  return std::sqrt(std::nearbyint(dx * dx + dy * dy));
}

TRect TSegmentPathFunction::GetBounds() const {
  const double x0 = Constant(0), y0 = Constant(1), x1 = Constant(2), y1 = Constant(3);
  return {RoundToInt(std::min(x0, x1)), RoundToInt(std::min(y0, y1)), RoundToInt(std::max(x0, x1)),
          RoundToInt(std::max(y0, y1))};
}

void TAccelerateSegmentPathFunction::Calculate() {
  const double s = double(CurrentStep());
  // Constant(5) is the length cell, which the hook fills with the segment's GetLength. For a = 2,
  // w = 1, s = 3, d = 9 + 3 = 12; with L = 24 the point is halfway.
  const double d = float(Constant(7) * s * s / 2 + Constant(6) * s);
  const double length = Constant(5);
  const double x0 = Constant(0), y0 = Constant(1);
  // NaN passes the first test, but the isfinite test sends it to the start point, as it does zero
  // and infinite lengths.
  if (!(length != 0) || !std::isfinite(length)) {
    SetPoint(x0, y0);
    return;
  }
  SetPoint(x0 + (Constant(2) - x0) * d / length, y0 + (Constant(3) - y0) * d / length);
}

// ---------------------------------------------------------------------------------------------
// Arc

void TArcPathFunction::Prepare() {
  TAbstractPathFunction::Prepare();
  const TCellMatrix& c = Cells();
  const double x0 = Constant(0), y0 = Constant(1), x1 = Constant(2), y1 = Constant(3);
  const double cx = Constant(6), cy = Constant(7);
  // atan2 answers in (-π, π].
  double a0 = std::atan2(y0 - cy, x0 - cx);
  double a1 = std::atan2(y1 - cy, x1 - cx);
  const float direction = c.Get(3, 4);
  // Direction 1 makes the angle rise from a0 to a1, and direction 0 makes it fall; any other value
  // keeps atan2's angles. With a0 = 3, a1 = -3 and direction 1, a1 becomes about 3.28, a sweep of
  // 0.28 instead of -6.
  if (direction == 1 && a0 > a1)
    a1 += 2 * std::numbers::pi;
  else if (direction == 0 && a0 < a1)
    a0 += 2 * std::numbers::pi;
  // These writes land only where the data declare the column 3 cells. Undeclared ones keep reading
  // 0, so the arc then collapses onto its centre.
  c.Set(3, 0, float(std::hypot(x0 - cx, y0 - cy)));
  c.Set(3, 1, float(std::hypot(x1 - cx, y1 - cy)));
  c.Set(3, 2, float(a0));
  c.Set(3, 3, float(a1));
  // This must come after the angle and radius writes, because GetLength reads them back.
  c.Set(2, 5, float(GetLength()));
}

void TArcPathFunction::Calculate() {
  const TCellMatrix& c = Cells();
  const double u = Fraction(CurrentStep());
  const double r0 = c.Get(3, 0), r1 = c.Get(3, 1), a0 = c.Get(3, 2), a1 = c.Get(3, 3);
  // Angle and radius both move linearly with u, so unequal radii trace a spiral.
  const double angle = float(a0 + u * (a1 - a0));
  const double r = float(r0 + u * (r1 - r0));
  SetPoint(std::cos(angle) * r + Constant(6), std::sin(angle) * r + Constant(7));
}

double TArcPathFunction::GetLength() const {
  const TCellMatrix& c = Cells();
  // Only the start radius counts, even for a spiral.
  return std::fabs(double(c.Get(3, 2)) - c.Get(3, 3)) * std::fabs(double(c.Get(3, 0)));
}

TRect TArcPathFunction::GetBounds() const {
  const TCellMatrix& c = Cells();
  const double x0 = Constant(0), y0 = Constant(1), x1 = Constant(2), y1 = Constant(3);
  // Left and top use floor; right and bottom move away from zero, so a maximum of -1.5 gives -2.
  TRect r{FloorToInt(std::min(x0, x1)), FloorToInt(std::min(y0, y1)),
          AwayFromZeroToInt(std::max(x0, x1)), AwayFromZeroToInt(std::max(y0, y1))};
  const double a0 = c.Get(3, 2), a1 = c.Get(3, 3);
  const double lo = std::min(a0, a1), hi = std::max(a0, a1);
  if (!std::isfinite(lo) || !std::isfinite(hi)) return r;
  const double quarter = std::numbers::pi / 2;
  const double cx = Constant(6), cy = Constant(7), r0 = c.Get(3, 0);
  // The point at a multiple k of π/2 depends only on k mod 4, so four of them cover any sweep;
  // their sines and cosines are exact, so a point on an axis does not round to the next pixel.
  static constexpr double kCos[] = {1, 0, -1, 0}, kSin[] = {0, 1, 0, -1};
  // first is the smallest multiple of π/2 above lo. With lo = 0 and hi = π, only k = 1 passes,
  // adding (cx, cy + r0).
  const double first = std::floor(lo / quarter) + 1;
  for (int i = 0; i < 4 && (first + i) * quarter < hi; ++i) {
    // The double fmod maps negative k into 0..3: k = -1 gives fmod -1, then 3, the point (cx, cy -
    // r0).
    const int q = int(std::fmod(std::fmod(first + i, 4) + 4, 4));
    const double px = cx + r0 * kCos[q], py = cy + r0 * kSin[q];
    r.left = std::min(r.left, FloorToInt(px));
    r.top = std::min(r.top, FloorToInt(py));
    r.right = std::max(r.right, AwayFromZeroToInt(px));
    r.bottom = std::max(r.bottom, AwayFromZeroToInt(py));
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Bezier

void TBezierPathFunction::Calculate() {
  const double u = Fraction(CurrentStep());
  const double v = 1 - u;
  // The four Bernstein weights sum to 1, so u = 0 gives the start point and u = 1 the end point.
  const double b0 = v * v * v, b1 = 3 * u * v * v, b2 = 3 * u * u * v, b3 = u * u * u;
  SetPoint(b0 * Constant(0) + b1 * Constant(6) + b2 * Constant(8) + b3 * Constant(2),
           b0 * Constant(1) + b1 * Constant(7) + b2 * Constant(9) + b3 * Constant(3));
}

double TBezierPathFunction::GetLength() const {
  return BezierPieceLength({Constant(0), Constant(1)}, {Constant(6), Constant(7)},
                           {Constant(8), Constant(9)}, {Constant(2), Constant(3)}, 0);
}

TRect TBezierPathFunction::GetBounds() const {
  // The curve lies inside the hull of its four points, so their box holds it: a little larger
  // than the curve where the control points stand off it, never smaller (a box left empty would
  // clip the whole curve away wherever the bounds decide what is drawn).
  const double xs[] = {Constant(0), Constant(6), Constant(8), Constant(2)};
  const double ys[] = {Constant(1), Constant(7), Constant(9), Constant(3)};
  return {FloorToInt(*std::min_element(std::begin(xs), std::end(xs))),
          FloorToInt(*std::min_element(std::begin(ys), std::end(ys))),
          CeilToInt(*std::max_element(std::begin(xs), std::end(xs))),
          CeilToInt(*std::max_element(std::begin(ys), std::end(ys)))};
}

// ---------------------------------------------------------------------------------------------
// Complex paths

void TComplexPathFunction::LoadProperties(const Ref<IHierStorage>& storage) {
  TAbstractPathFunction::LoadProperties(storage);
  // The sub-functions are read after the path's own properties, from the same storage node.
  subs_.Load(storage);
}

void TComplexPathFunction::SaveProperties(const Ref<IHierStorage>& storage) {
  TAbstractPathFunction::SaveProperties(storage);
  subs_.Save(storage);
}

void TComplexPathFunction::SetOwner(IFunctionOwner* owner) {
  TAbstractPathFunction::SetOwner(owner);
  // The sub-functions are bound only after the base has taken the owner, with this path as their
  // owner.
  subs_.Bind(this);
}

void TComplexPathFunction::Unbind() {
  // The reverse of the binding order: sub-functions first, then the path itself.
  subs_.Unbind();
  TAbstractPathFunction::Unbind();
}

void TComplexPathFunction::RunBeforePart() {
  TAbstractPathFunction::RunBeforePart();
  subs_.Prepare();
}

void TCompositePathFunction::SetOwner(IFunctionOwner* owner) {
  TComplexPathFunction::SetOwner(owner);
  // Only bound sub-functions that are paths become parts. Their raw pointers hold while the
  // sub-functions stay bound, so Unbind clears the list before unbinding them.
  parts_.clear();
  for (const auto& f : SubFunctions().Bound())
    if (auto* part = dynamic_cast<IPathFunction*>(f.get())) parts_.push_back(part);
  // The saved part index belongs to the old list, so it must not be used against the new one.
  ResetPlayback();
}

void TCompositePathFunction::Unbind() {
  parts_.clear();
  ResetPlayback();
  TComplexPathFunction::Unbind();
}

void TCompositePathFunction::ResetPlayback() {
  partIndex_ = -1;
  stepsBefore_ = 0;
}

void TCompositePathFunction::RunBeforePart() {
  TComplexPathFunction::RunBeforePart();
  int64_t steps = 0;
  // Summed in 64 bits, then held at INT_MAX, so the total cannot overflow. It goes into cell (2,
  // 4), which GetSteps reads as this composite's N.
  for (IPathFunction* part : parts_) steps += part->GetSteps();
  Cells().Set(2, 4, float(std::min<int64_t>(steps, std::numeric_limits<int>::max())));
}

void TCompositePathFunction::Calculate() {
  const int64_t s = CurrentStep();
  if (!parts_.empty()) {
    // Playback moves forward from the current part; a step before it starts again at part 0.
    if (partIndex_ < 0 || s < stepsBefore_) {
      partIndex_ = 0;
      stepsBefore_ = 0;
    }
    // The loop stops at the last part, so a step past the total lands there with k at or beyond
    // that part's steps.
    while (partIndex_ + 1 < int(parts_.size()) &&
           s >= stepsBefore_ + parts_[size_t(partIndex_)]->GetSteps()) {
      stepsBefore_ += parts_[size_t(partIndex_)]->GetSteps();
      ++partIndex_;
    }
    IPathFunction& part = *parts_[size_t(partIndex_)];
    const int64_t k = s - stepsBefore_;
    // k is too large only when the step runs past the last part. That case falls through to the
    // composite's end point.
    if (k < part.GetSteps()) {
      part.CalculateAt(k);
      SetPoint(part.GetX(), part.GetY());
      return;
    }
  }
  SetPoint(Constant(2), Constant(3));
}

double TCompositePathFunction::GetLength() const {
  double length = 0;
  for (IPathFunction* part : parts_) length += part->GetLength();
  return length;
}

TRect TCompositePathFunction::GetBounds() const {
  // Without parts the rectangle is empty, (0, 0, 0, 0).
  if (parts_.empty()) return {};
  TRect r = parts_[0]->GetBounds();
  for (size_t i = 1; i < parts_.size(); ++i) r = r.Union(parts_[i]->GetBounds());
  return r;
}

void TArbitraryPathFunction::Calculate() {
  // The point is whatever the sub-functions leave in the cells they share with this path.
  SubFunctions().Calculate();
}

// ---------------------------------------------------------------------------------------------

void RegisterPathFunctionClasses() {
  // Each name is the element a data file uses to create that kind.
  RegisterObjectClass<TSegmentPathFunction>("path_segment");
  RegisterObjectClass<TAccelerateSegmentPathFunction>("path_segment_accelerate");
  RegisterObjectClass<TArcPathFunction>("path_arc");
  RegisterObjectClass<TBezierPathFunction>("path_bezier");
  RegisterObjectClass<TCompositePathFunction>("path_composite");
  RegisterObjectClass<TArbitraryPathFunction>("path_arbitrary");
}

}  // namespace lumessa
