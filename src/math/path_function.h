// Path functions: function kinds that map a step number to a point along a path, and answer the
// path's step count, length and bounding rectangle.
//
//   IPathFunction                    what the curve widget and other hosts ask of a path
//   TAbstractPathFunction            the base: step and fraction, "loop", the length cell
//   TSegmentPathFunction             "path_segment": a straight line
//   TAccelerateSegmentPathFunction   "path_segment_accelerate": a line at constant acceleration
//   TArcPathFunction                 "path_arc": a circular arc, or a spiral with unequal radii
//   TBezierPathFunction              "path_bezier": a cubic Bezier curve
//   TComplexPathFunction             a path with sub-functions
//   TCompositePathFunction           "path_composite": its parts played one after another
//   TArbitraryPathFunction           "path_arbitrary": its sub-functions compute the point
//
// Paths address their cells by position (the names are free):
//   (0, 0), (0, 1)  results x, y          (1, 0)  the step s
//   (2, 0), (2, 1)  start point x0, y0    (2, 2), (2, 3)  end point x1, y1
//   (2, 4)          number of steps N     (2, 5)  length, written by Prepare
//   (2, 6), (2, 7)  arc: centre; Bezier: first control point; accelerated segment: initial
//                   speed w and acceleration a
//   (2, 8), (2, 9)  Bezier: second control point
//   (3, 0), (3, 1)  arc: start and end radius    (3, 2), (3, 3)  arc: start and end angle
//                   (written by Prepare)         (3, 4)  arc: direction, 1 or 0
// A cell the data do not declare reads as 0 and takes no writes.
//
// Degenerate data get a defined answer: a step count below 1 puts every step at the start of
// the path (fraction 0, no looping); an accelerated segment of length 0 stays at its start
// point; a Bezier's length is measured at most kMaxBezierDepth halvings deep.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "math/function.h"

namespace lumessa {

class IPathFunction : public virtual IFunction {
 public:
  // trunc of cell (2, 4); 0 for a value below 1 or not a number.
  virtual int GetSteps() const = 0;
  // Per kind; never negative (0 for the base). May be infinite or NaN for coordinates that are.
  virtual double GetLength() const = 0;
  // Per kind; the empty rectangle (0, 0, 0, 0) for the base.
  virtual TRect GetBounds() const = 0;
  // Results 0 and 1.
  virtual double GetX() const = 0;
  virtual double GetY() const = 0;
  // Cell (1, 0) := step, then Calculate.
  virtual void CalculateAt(int64_t step) = 0;
};

class TAbstractPathFunction : public TFunction, public virtual IPathFunction {
 public:
  const TPropertyTable& Properties() const override;

  int GetSteps() const override;
  double GetLength() const override { return 0; }
  TRect GetBounds() const override { return {}; }
  double GetX() const override { return GetResult(0); }
  double GetY() const override { return GetResult(1); }
  void CalculateAt(int64_t step) override;

  bool GetLoop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }

 protected:
  // Writes GetLength into cell (2, 5).
  void RunMiddleHook() override;

  // The current step: trunc of cell (1, 0) (0 for NaN, held within +-2^62), taken modulo the
  // step count with "loop" on.
  int64_t CurrentStep() const;
  // s / N in single precision; 0 when N is below 1.
  float Fraction(int64_t step) const;
  // Cell (2, i) as a double.
  double Constant(int row) const { return Cells().Get(2, row); }
  // Writes the results x and y (as single precision).
  void SetPoint(double x, double y);

 private:
  bool loop_ = false;
};

class TSegmentPathFunction : public TAbstractPathFunction {
 public:
  void Calculate() override;
  // sqrt of the squared length rounded to an integer first.
  double GetLength() const override;
  // The end points' box, each side rounded to the nearest integer.
  TRect GetBounds() const override;
};

// Distance after s steps d = a·s²/2 + w·s along the segment, as a share d / L of the length
// cell L. A length of 0 keeps the point at the start.
class TAccelerateSegmentPathFunction : public TSegmentPathFunction {
 public:
  void Calculate() override;
};

class TArcPathFunction : public TAbstractPathFunction {
 public:
  // The base preparation, then the radii and angles from the end points and the centre, then
  // the length.
  void Prepare() override;
  void Calculate() override;
  // |a0 − a1| · r0 (a negative radius from data counts by its size).
  double GetLength() const override;
  // The end points' box, widened by every point of the circle of radius r0 at a multiple of
  // π/2 between the angles.
  TRect GetBounds() const override;
};

class TBezierPathFunction : public TAbstractPathFunction {
 public:
  // A piece this many halvings deep counts as its chord, whether flat enough or not: data whose
  // halving would not end (a chord that rounds to 0 beside far control points, NaN) still get a
  // length quickly. Flat enough is reached after about log4 of the curve's size in pixels.
  static constexpr int kMaxBezierDepth = 12;

  void Calculate() override;
  // By recursive halving until both control points lie within 1 unit of the chord.
  double GetLength() const override;
  // The box of the end and control points.
  TRect GetBounds() const override;
};

// A path with sub-functions (element "functions"), bound, prepared and unbound as the complex
// function does it.
class TComplexPathFunction : public TAbstractPathFunction {
 public:
  void SetOwner(IFunctionOwner* owner) override;
  void Unbind() override;
  Ref<IFunctionCollection> GetFunctions() const override { return subs_.Collection(); }

 protected:
  void LoadProperties(const Ref<IHierStorage>& storage) override;
  void SaveProperties(const Ref<IHierStorage>& storage) override;
  // The own before part, then the preparation of every sub-function.
  void RunBeforePart() override;
  const TSubFunctions& SubFunctions() const { return subs_; }

 private:
  TSubFunctions subs_;
};

// The parts (sub-functions that are paths) played one after another; past the last part, and
// without parts, the point is the composite's own end point.
class TCompositePathFunction : public TComplexPathFunction {
 public:
  void SetOwner(IFunctionOwner* owner) override;
  void Unbind() override;
  void Calculate() override;
  // The sum of the parts' lengths.
  double GetLength() const override;
  // The first part's rectangle widened by each further one's.
  TRect GetBounds() const override;

  int CurrentPartIndex() const { return partIndex_; }

 protected:
  // After the parts are prepared: cell (2, 4) := the sum of their steps.
  void RunBeforePart() override;

 private:
  void ResetPlayback();

  std::vector<IPathFunction*> parts_;  // the bound sub-functions that are paths
  int partIndex_ = -1;
  int64_t stepsBefore_ = 0;
};

// Every sub-function calculated in list order: they compute the point into shared cells.
class TArbitraryPathFunction : public TComplexPathFunction {
 public:
  void Calculate() override;
};

// Registers "path_segment", "path_segment_accelerate", "path_arc", "path_bezier",
// "path_composite" and "path_arbitrary" (RegisterMathClasses calls it).
void RegisterPathFunctionClasses();

}  // namespace lumessa
