// Numeric helpers: the engine's floats are part of its behaviour and must not depend on the build.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

#include "common/numeric.hpp"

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

using common::total_order_key;

// a*b + c computed as two separately rounded operations; a fused build would differ.
double unfused_multiply_add(double a, double b, double c);

}  // namespace tolvane::ocr
