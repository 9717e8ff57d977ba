// Numeric helpers that the engine and document analysis share.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace tolvane::common {

// A key whose signed order is the IEEE 754 total order of floats (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN),
// so comparisons stay a strict weak order whatever the values.
constexpr std::int32_t total_order_key(float v) {
  const auto bits = std::bit_cast<std::int32_t>(v);
  return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}

}  // namespace tolvane::common
