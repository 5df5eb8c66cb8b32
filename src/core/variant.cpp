/*
 * Conversions and equality for TVariant, each switching on kind(), the index of the held
 * alternative. Text is trimmed and read with the text.cpp parsers, so the data files' number forms
 * apply. Anything that cannot convert yields the caller's fallback.
 */
#include "core/variant.h"

#include <cmath>
#include <limits>

#include "core/text.h"

namespace lumessa {

// NaN gives 0, and values at or beyond ±kMax saturate to the int64 limits, because converting an
// out-of-range double to an integer is undefined. 2.5 gives 2 and 3.5 gives 4.
int64_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kMax = 9.2233720368547748e18;
  if (v >= kMax) return std::numeric_limits<int64_t>::max();
  if (v <= -kMax) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::nearbyint(v));  // default rounding mode: to nearest even
}

std::string TVariant::ToString() const {
  switch (kind()) {
    case Kind::Bool:
      return FormatBool(std::get<bool>(v_));
    case Kind::Int:
      return FormatInt(std::get<int64_t>(v_));
    case Kind::Real:
      return FormatFloat(std::get<double>(v_));
    case Kind::String:
      return std::get<std::string>(v_);
    default:
      return {};
  }
}

int64_t TVariant::ToInt(int64_t fallback) const {
  switch (kind()) {
    case Kind::Bool:
      return std::get<bool>(v_) ? 1 : 0;
    case Kind::Int:
      return std::get<int64_t>(v_);
    case Kind::Real:
      return RoundHalfEven(std::get<double>(v_));
    // ParseInt goes first, so large integers stay exact and hexadecimal works. "1e3" fails it and
    // becomes 1000 through ParseFloat; "2.5" becomes 2.
    case Kind::String: {
      std::string_view s = Trim(std::get<std::string>(v_));
      if (auto i = ParseInt(s)) return *i;
      if (auto d = ParseFloat(s)) return RoundHalfEven(*d);
      return fallback;
    }
    default:
      return fallback;
  }
}

double TVariant::ToFloat(double fallback) const {
  switch (kind()) {
    case Kind::Bool:
      return std::get<bool>(v_) ? 1 : 0;
    case Kind::Int:
      return double(std::get<int64_t>(v_));
    case Kind::Real:
      return std::get<double>(v_);
    // The order is reversed here. ParseFloat rejects "$10" and stops at the x of "0x10", so both
    // of these read as 16 through ParseInt.
    case Kind::String: {
      std::string_view s = Trim(std::get<std::string>(v_));
      if (auto d = ParseFloat(s)) return *d;
      if (auto i = ParseInt(s)) return double(*i);
      return fallback;
    }
    default:
      return fallback;
  }
}

bool TVariant::ToBool(bool fallback) const {
  switch (kind()) {
    case Kind::Bool:
      return std::get<bool>(v_);
    case Kind::Int:
      return std::get<int64_t>(v_) != 0;
    case Kind::Real:
      return std::get<double>(v_) != 0;
    // The text is not trimmed and case counts: "Yes" or " yes" gives the fallback. A NaN real
    // compares unequal to 0, so it gives true.
    case Kind::String:
      return ParseBool(std::get<std::string>(v_)).value_or(fallback);
    default:
      return fallback;
  }
}

bool TVariant::ConvertsToNumber() const {
  switch (kind()) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::Real:
      return true;
    case Kind::String: {
      std::string_view s = Trim(std::get<std::string>(v_));
      return ParseInt(s).has_value() || ParseFloat(s).has_value();
    }
    default:
      return false;
  }
}

Ref<IInterface> TVariant::ToInterface() const {
  if (kind() == Kind::Interface) return std::get<Ref<IInterface>>(v_);
  return {};
}

// The kinds must match, so Int 1 and Real 1.0 differ. Reals compare with ==, so a NaN never equals
// itself.
bool operator==(const TVariant& a, const TVariant& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case TVariant::Kind::Unassigned:
    case TVariant::Kind::Null:
      return true;
    case TVariant::Kind::Bool:
      return std::get<bool>(a.v_) == std::get<bool>(b.v_);
    case TVariant::Kind::Int:
      return std::get<int64_t>(a.v_) == std::get<int64_t>(b.v_);
    case TVariant::Kind::Real:
      return std::get<double>(a.v_) == std::get<double>(b.v_);
    case TVariant::Kind::String:
      return std::get<std::string>(a.v_) == std::get<std::string>(b.v_);
    case TVariant::Kind::Interface:
      return std::get<Ref<IInterface>>(a.v_).get() == std::get<Ref<IInterface>>(b.v_).get();
  }
  return false;
}

}  // namespace lumessa
