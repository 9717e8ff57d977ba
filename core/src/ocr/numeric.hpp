// Numeric helpers: the engine's floats are part of its behaviour and must not depend on the build.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

static_assert(FLT_EVAL_METHOD == 0, "float and double must be evaluated in their own widths");

namespace tolvane::ocr {

// Float to integer: truncation toward zero, saturating at the type's limits; NaN gives 0.
template <std::integral Int, std::floating_point F>
constexpr Int saturating_cast(F value) {
  if (std::isnan(value)) return 0;
  using Limits = std::numeric_limits<Int>;
  // The limits as floats: min is a power of two (exact); max + 1 is a power of two (exact).
  constexpr F lowest = static_cast<F>(Limits::min());
  constexpr F above_max = static_cast<F>(Limits::max() / 2 + 1) * F(2);
  if (value <= lowest) return Limits::min();
  if (value >= above_max) return Limits::max();
  return static_cast<Int>(value);
}

// A key whose signed order is the IEEE 754 total order of floats (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN),
// so comparisons stay a strict weak order whatever the values.
constexpr std::int32_t total_order_key(float v) {
  const auto bits = std::bit_cast<std::int32_t>(v);
  return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}

// a*b + c computed as two separately rounded operations; a fused build would differ.
double unfused_multiply_add(double a, double b, double c);

}  // namespace tolvane::ocr
