/*
 * Each function kind's Calculate reads the bound cells through Cells() and writes only column 0.
 * The column kinds map argument column c to result row c - 1, the table kinds read argument
 * columns in pairs from column 2, and the Monte Carlo kind samples a surface held as the object of
 * argument cell 0. The eval kind builds its parser on each SetOwner, pointing one variable at each
 * bound cell. It turns itself off for good, until the next bind, at the first failure.
 * RegisterMathClasses maps the data files' type names onto these kinds.
 */
#include "math/function_kinds.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "core/log.h"
#include "core/random.h"
#include "core/surface.h"
#include "math/path_function.h"

namespace lumessa {

namespace {

using TColumn = std::vector<TParamCell*>;

// Result (0, c - 1) from argument column c, for every argument column that has a result cell.
template <class F>
void ForEachArgumentColumn(const TCellMatrix& m, F&& compute) {
  // Argument column 1 feeds result row 0, column 2 feeds row 1, and so on. The loop stops at the
  // last column or the last result row, whichever comes first.
  const TColumn& results = m.Column(0);
  // Extra argument columns with no result row to receive them are never calculated.
  for (int c = 1; c < m.ColumnCount() && size_t(c - 1) < results.size(); ++c)
    compute(m.Column(c), *results[size_t(c - 1)]);
}

inline double V(const TColumn& a, size_t i) {
  return a[i]->value;
}

// a[from] + a[from + 1] + ...
inline double SumFrom(const TColumn& a, size_t from) {
  // Sums in double and narrows only once, when the caller stores the result; an empty tail (from
  // >= size) gives 0.
  double d = 0;
  for (size_t i = from; i < a.size(); ++i) d += a[i]->value;
  return d;
}

// trunc(x) as a 64-bit integer; false when x is not a number or out of range.
inline bool TruncInt64(double x, int64_t& out) {
  // NaN fails both comparisons, so it is rejected along with infinities and values beyond the
  // 64-bit range.
  if (!(x > -9.2233720368547758e18 && x < 9.2233720368547758e18)) return false;
  out = int64_t(std::trunc(x));
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Column kinds

void TSumFunction::Calculate() {
  // With no argument rows the sum is 0.
  ForEachArgumentColumn(Cells(),
                        [](const TColumn& a, TParamCell& r) { r.value = float(SumFrom(a, 0)); });
}

// Only argument rows are multiplied; an empty column leaves the initial 1 as the result.
void TMultiplyFunction::Calculate() {
  ForEachArgumentColumn(Cells(), [](const TColumn& a, TParamCell& r) {
    double d = 1;
    for (TParamCell* p : a) d *= p->value;
    r.value = float(d);
  });
}

void TSubstrFunction::Calculate() {
  ForEachArgumentColumn(Cells(), [](const TColumn& a, TParamCell& r) {
    // Example: arguments {10, 3, 2} give 10 - (3 + 2) = 5.
    r.value = a.empty() ? 0.0f : float(V(a, 0) - SumFrom(a, 1));
  });
}

void TDivisionFunction::Calculate() {
  ForEachArgumentColumn(Cells(), [](const TColumn& a, TParamCell& r) {
    if (a.empty()) {
      r.value = 0;
      return;
    }
    double d = V(a, 0);
    // Zero divisors are skipped rather than producing infinity, so {12, 0, 3} gives 12 / 3 = 4.
    for (size_t i = 1; i < a.size(); ++i)
      if (a[i]->value != 0) d /= a[i]->value;
    r.value = float(d);
  });
}

void TPolinom2Function::Calculate() {
  ForEachArgumentColumn(Cells(), [](const TColumn& a, TParamCell& r) {
    // With fewer than four arguments the result cell keeps its previous value; arguments are x,
    // then the coefficients of x squared, x and 1.
    if (a.size() < 4) return;
    const double x = V(a, 0);
    r.value = float(V(a, 1) * x * x + V(a, 2) * x + V(a, 3));
  });
}

void TSinFunction::Calculate() {
  ForEachArgumentColumn(Cells(), [](const TColumn& a, TParamCell& r) {
    // Arguments: a0 scales the sine, a1 / a2 is the fraction of a full turn, the optional a3 is a
    // phase in multiples of pi, and a4 onward are added. A zero a2 leaves the result untouched.
    if (a.size() < 3 || V(a, 2) == 0) return;
    const double pi = std::numbers::pi;
    const double phase = a.size() >= 4 ? pi * V(a, 3) : 0.0;
    // Example: a0 = 2, a1 = 1, a2 = 4 and no a3 give 2 * sin(pi / 2) = 2.
    r.value = float(V(a, 0) * std::sin(phase + 2 * pi * V(a, 1) / V(a, 2)) + SumFrom(a, 4));
  });
}

void TRandomFunction::Calculate() {
  ForEachArgumentColumn(Cells(), [](const TColumn& a, TParamCell& r) {
    // The random real is scaled by a0 and offset by the sum of the remaining arguments.
    r.value = a.empty() ? 0.0f : float(ProgramRandom().NextReal() * V(a, 0) + SumFrom(a, 1));
  });
}

void TIntRandomFunction::Calculate() {
  ForEachArgumentColumn(Cells(), [](const TColumn& a, TParamCell& r) {
    if (a.empty()) {
      r.value = 0;
      return;
    }
    int64_t bound = 0;
    // A finite a0 truncates toward zero. A positive a0 too large for 64 bits becomes the largest
    // bound. NaN and very negative values leave the bound at 0.
    if (!TruncInt64(V(a, 0), bound) && V(a, 0) > 0) bound = std::numeric_limits<int64_t>::max();
    r.value = float(double(ProgramRandom().NextInt(bound)) + SumFrom(a, 1));
  });
}

void TSwitchFunction::Calculate() {
  ForEachArgumentColumn(Cells(), [](const TColumn& a, TParamCell& r) {
    // The result keeps its previous value unless there are five arguments. If either compared
    // value is NaN no branch matches, so it is also left unchanged.
    if (a.size() < 5) return;
    const float x = a[0]->value, y = a[1]->value;
    if (x < y)
      r.value = a[2]->value;
    else if (x == y)
      r.value = a[3]->value;
    else if (x > y)
      r.value = a[4]->value;
  });
}

void TLinearSegmentFunction::Calculate() {
  ForEachArgumentColumn(Cells(), [](const TColumn& a, TParamCell& r) {
    if (a.size() < 4) return;
    // Goes from a0 to a1 in a2 steps out of a3; for example a0 = 10, a1 = 20, a2 = 1, a3 = 4 give
    // 12.5. A zero a3 yields the end value a1.
    r.value = V(a, 3) == 0 ? a[1]->value : float(V(a, 0) + (V(a, 1) - V(a, 0)) * V(a, 2) / V(a, 3));
  });
}

// ---------------------------------------------------------------------------------------------
// Table kinds

void TIntervalFunction::Calculate() {
  const TCellMatrix& m = Cells();
  // Input i is row i of column 1; its thresholds are column 2i + 2 and its values column 2i + 3.
  const TColumn& inputs = m.Column(1);
  for (size_t i = 0; i < inputs.size(); ++i) {
    TParamCell* r = m.At(0, int(i));
    if (!r) break;
    // An input without both of its table columns gets 0.
    if (m.ColumnCount() < int(2 * i + 4)) {
      r->value = 0;
      continue;
    }
    // Example: thresholds {1, 5, 9} and x = 3 pick index 1, the first threshold x does not exceed.
    // x = 20 falls to the last index, 2.
    const TColumn& thresholds = m.Column(int(2 * i + 2));
    const TColumn& values = m.Column(int(2 * i + 3));
    if (thresholds.empty()) continue;
    const float x = inputs[i]->value;
    // The last threshold is never compared: beyond the others the last value applies.
    size_t pick = thresholds.size() - 1;
    for (size_t k = 0; k + 1 < thresholds.size(); ++k) {
      if (x <= thresholds[k]->value) {
        pick = k;
        break;
      }
    }
    // A value column shorter than the threshold column leaves the result unchanged for picks past
    // its end.
    if (pick < values.size()) r->value = values[pick]->value;
  }
}

void TPiecewiseLinearInterpolationFunction::Calculate() {
  const TCellMatrix& m = Cells();
  // Every pair of columns reads the same input, cell (1, 0); result row i comes from the xs in
  // column 2i + 2 and the ys in column 2i + 3.
  const TParamCell* input = m.At(1, 0);
  if (!input) return;
  const double x = input->value;
  const int pairs = (m.ColumnCount() - 2) / 2;
  for (int i = 0; i < pairs; ++i) {
    TParamCell* r = m.At(0, i);
    if (!r) break;
    const TColumn& xs = m.Column(2 * i + 2);
    const TColumn& ys = m.Column(2 * i + 3);
    const size_t n = xs.size();
    // The ys column must be at least as long as xs; otherwise this result is skipped.
    if (n == 0 || ys.size() < n) continue;
    // Beyond the last point the last value holds; below the first point too, as no segment is
    // found (data keep x within range).
    double result = V(ys, n - 1);
    // Written as a negation so that NaN inputs also fall to the last value.
    if (!(x >= V(xs, n - 1))) {
      // Searches backward for the segment start at or below x. Example: xs {0, 10}, ys {0, 100}, x
      // = 2.5 gives 0 + 100 * 2.5 / 10 = 25.
      for (size_t k = n - 1; k-- > 0;) {
        if (x >= V(xs, k)) {
          result =
              V(ys, k) + (V(ys, k + 1) - V(ys, k)) * (x - V(xs, k)) / (V(xs, k + 1) - V(xs, k));
          break;
        }
      }
    }
    r->value = float(result);
  }
}

void TArithmeticFunction::Calculate() {
  const TCellMatrix& m = Cells();
  // Result row i chains the values of column 2i + 1 using the operation codes of column 2i + 2.
  // Example: 5 columns give last = 1, so rows 0 and 1 are calculated. A single column gives 0, and
  // row 0 is then skipped because column 1 is empty.
  const int last = (m.ColumnCount() - 2) / 2;  // rounds toward zero, as the data expect
  for (int i = 0; i <= last; ++i) {
    TParamCell* r = m.At(0, i);
    if (!r) break;
    const TColumn& w = m.Column(2 * i + 1);
    const TColumn& ops = m.Column(2 * i + 2);
    if (w.empty()) continue;
    double d = V(w, 0);
    for (size_t j = 1; j < w.size(); ++j) {
      // Code j - 1 combines the running value with value j: values {8, 2, 3} and codes {2, 1} give
      // 8 * 2 - 3 = 13.
      if (j - 1 >= ops.size()) break;  // no operation code: the chain ends here
      const double x = V(w, j);
      int64_t code = -1;
      // An unreadable code stays -1 and falls to default, which leaves the running value as it is.
      TruncInt64(ops[j - 1]->value, code);
      // Codes 0 to 5: add, subtract, multiply, divide, maximum, minimum; 6 and 7 are the integer
      // remainder and the integer quotient, both truncated.
      switch (code) {
        case 0:
          d += x;
          break;
        case 1:
          d -= x;
          break;
        case 2:
          d *= x;
          break;
        // A zero divisor leaves the value, as the division kind skips it.
        case 3:
          if (x != 0) d /= x;
          break;
        case 4:
          d = d >= x ? d : x;
          break;
        case 5:
          d = d <= x ? d : x;
          break;
        case 6:
        case 7: {
          int64_t a, b;
          // An operand outside the 64-bit range or a zero divisor leaves the running value.
          if (!TruncInt64(d, a) || !TruncInt64(x, b) || b == 0) break;
          // A divisor of -1 is handled apart because the smallest 64-bit value divided by -1
          // overflows; the remainder is then 0 and the quotient the negation.
          if (b == -1) {
            d = code == 6 ? 0.0 : -double(a);
            break;
          }
          d = double(code == 6 ? a % b : a / b);
          break;
        }
        default:
          break;
      }
    }
    r->value = float(d);
  }
}

// ---------------------------------------------------------------------------------------------
// Monte Carlo

void TMonteCarloFunction::Calculate() {
  const TCellMatrix& m = Cells();
  const TColumn& results = m.Column(0);
  // Result 0 is the hit flag: it is cleared first, so a miss or any early exit reports 0 while the
  // other result cells keep their earlier values.
  if (results.empty()) return;
  results[0]->value = 0;
  const TColumn& args = m.Column(1);
  if (m.ColumnCount() == 1 || args.empty()) return;
  // The surface travels as the object of argument cell 0, not as a value.
  Ref<ISurface> surface = Query<ISurface>(args[0]->object);
  if (!surface) return;
  // Argument 1 is the minimum top byte a pixel needs to count as a hit (default 1), argument 2 the
  // number of tries (default 1).
  const double threshold = args.size() >= 2 ? V(args, 1) : 1.0;
  int64_t tries = 1;
  if (args.size() >= 3) {
    const double t = std::nearbyint(V(args, 2));
    // Tries are rounded, capped at kMaxTries, and a non-positive or NaN count becomes 0, so
    // nothing is sampled.
    tries = t > kMaxTries ? kMaxTries : t > 0 ? int64_t(t) : 0;
  }
  const int width = surface->GetWidth(), height = surface->GetHeight();
  if (width <= 0 || height <= 0) return;
  TRandom& random = ProgramRandom();
  for (int64_t t = 0; t < tries; ++t) {
    const int x = int(random.NextInt(width));
    const int y = int(random.NextInt(height));
    const uint32_t pixel = surface->GetPixel(x, y);
    // The top byte of the pixel is compared with the threshold; pixels below it are retried.
    if (double(pixel >> 24) < threshold) continue;
    // A hit fills, in order, 1, x, y, the bytes at bits 16, 8 and 0, then the top byte. Only as
    // many results as exist are written.
    const float found[] = {1.0f,
                           float(x),
                           float(y),
                           float((pixel >> 16) & 0xFF),
                           float((pixel >> 8) & 0xFF),
                           float(pixel & 0xFF),
                           float(pixel >> 24)};
    for (size_t i = 0; i < results.size() && i < std::size(found); ++i)
      results[i]->value = found[i];
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Eval

void TEvalFunction::LoadProperties(const Ref<IHierStorage>& storage) {
  TFunction::LoadProperties(storage);
  // Without storage the expression is empty, which disables the function at its next bind.
  expression_ = storage ? storage->ReadChildText("expression").ToString() : std::string();
}

void TEvalFunction::SaveProperties(const Ref<IHierStorage>& storage) {
  TFunction::SaveProperties(storage);
  // An empty expression is not written, matching the empty default on load.
  if (storage && !expression_.empty()) storage->WriteChildText("expression", expression_);
}

void TEvalFunction::SetOwner(IFunctionOwner* owner) {
  TFunction::SetOwner(owner);
  // A fresh parser on every bind drops variables that pointed at the previous binding's cells.
  parser_ = std::make_unique<expr::TExpressionParser>();
  enabled_ = true;
  parser_->SetDecimalSeparator('.');
  parser_->SetArgumentSeparator(',');
  // One variable per definition, bound to the definition's cell (stand-ins included, so a
  // formula can always write what it names).
  Ref<IParamDefCollection> defs = GetParamSpace()->GetParamDefs();
  for (int i = 0, n = defs->Count(); i < n; ++i) {
    Ref<IParamDef> d = defs->GetByIndex(i);
    TParamCell* cell = Cells().At(d->GetCol(), d->GetRow());
    if (!cell) continue;
    try {
      parser_->DefineVariable(d->GetName(), &cell->value);
    } catch (const expr::EParserException&) {
      // A cell named like a function word ("sin") stays out of the formulas' reach.
      if (LogEnabled())
        Log("function \"%s\": cell \"%s\" has the name of a function word", GetName().c_str(),
            d->GetName().c_str());
    }
  }
  try {
    // A missing expression and a parse error both disable the function; Calculate then does
    // nothing until the next SetOwner.
    if (!parser_->AddExpressions(expression_)) Disable("the expression is empty");
  } catch (const std::exception& e) {
    Disable(e.what());
  }
}

void TEvalFunction::Unbind() {
  // The parser is dropped before the base releases the cells, because its variables point into
  // them.
  enabled_ = false;
  parser_.reset();
  TFunction::Unbind();
}

void TEvalFunction::Calculate() {
  if (!enabled_) return;
  float value = 0;
  expr::TMathStatus s = parser_->TryEvaluateAll(value);
  // The first evaluation error disables the function, so later steps skip it instead of reporting
  // again.
  if (s != expr::TMathStatus::Ok) Disable(expr::MathStatusMessage(s));
}

void TEvalFunction::Disable(const char* reason) {
  enabled_ = false;
  // Destroying the parser also drops its pointers into the cells.
  parser_.reset();
  if (LogEnabled()) Log("function \"%s\" disabled: %s", GetName().c_str(), reason);
}

// ---------------------------------------------------------------------------------------------

void RegisterMathClasses() {
  RegisterObjectClass<TComplexFunction>("function_complex");
  // Two type names, "function_selector" and "function_selector_func", create the same selector
  // kind.
  RegisterObjectClass<TFuncSelectorFunction>("function_selector");
  RegisterObjectClass<TFuncSelectorFunction>("function_selector_func");
  RegisterObjectClass<TConstSelectorFunction>("function_selector_const");
  RegisterObjectClass<TSinFunction>("function_sin");
  RegisterObjectClass<TPolinom2Function>("function_polinom2");
  RegisterObjectClass<TSumFunction>("function_sum");
  RegisterObjectClass<TSubstrFunction>("function_substr");
  RegisterObjectClass<TMultiplyFunction>("function_multiply");
  RegisterObjectClass<TDivisionFunction>("function_division");
  RegisterObjectClass<TArithmeticFunction>("function_arithmetic");
  RegisterObjectClass<TEvalFunction>("function_eval");
  RegisterObjectClass<TRandomFunction>("function_random");
  RegisterObjectClass<TIntRandomFunction>("function_int_random");
  RegisterObjectClass<TSwitchFunction>("function_switch");
  RegisterObjectClass<TIntervalFunction>("function_interval");
  RegisterObjectClass<TPiecewiseLinearInterpolationFunction>("function_piecewise");
  RegisterObjectClass<TLinearSegmentFunction>("function_linear_segment");
  RegisterObjectClass<TMonteCarloFunction>("function_montecarlo");
  // The path kinds are registered by the same call, so a second call registers them twice as well.
  RegisterPathFunctionClasses();
}

}  // namespace lumessa
