/*
 * Checks that total_order_key ranks floats strictly, NaNs and signed zeros included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/numeric.hpp"

using tolvane::common::total_order_key;

TEST(Numeric, TotalOrderKey) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Plain < finds -0.0f equal to 0.0f and NaN unordered; the keys must separate both.
  const float ascending[] = {-nan, -inf, -1.5f, -0.0f, 0.0f, 1e-45f, 1.5f, inf, nan};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i)
    EXPECT_LT(total_order_key(ascending[i]), total_order_key(ascending[i + 1])) << i;
}
