/*
 * Checks two numeric helpers where plain C++ arithmetic could give another answer: a multiply-add
 * that must round twice, and casts to integers of NaN, infinities and values out of range, which a
 * static_cast leaves undefined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "ocr/numeric.hpp"

using tolvane::ocr::saturating_cast;

TEST(Numeric, MultiplyAddIsNotContracted) {
  // The exact product is 1 - 2^-54, halfway between 1 - 2^-53 and 1; ties-to-even rounds it to 1.
  const double a = 1.0 + std::ldexp(1.0, -27);
  const double b = 1.0 - std::ldexp(1.0, -27);
  // Rounded separately a*b is exactly 1; a fused operation would give -2^-54.
  EXPECT_EQ(tolvane::ocr::unfused_multiply_add(a, b, -1.0), 0.0);
}

TEST(Numeric, SaturatingCastTruncatesAndSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(saturating_cast<int32_t>(2.9), 2);
  EXPECT_EQ(saturating_cast<int32_t>(-2.9), -2);
  EXPECT_EQ(saturating_cast<int32_t>(nan), 0);
  EXPECT_EQ(saturating_cast<int32_t>(inf), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(saturating_cast<int32_t>(-inf), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(saturating_cast<int32_t>(3e9), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(saturating_cast<uint8_t>(300.0f), 255);
  EXPECT_EQ(saturating_cast<uint8_t>(-5.0f), 0);
  EXPECT_EQ(saturating_cast<uint32_t>(-0.5), 0u);
  // 1e19 would fit uint64_t but exceeds the int64_t maximum, about 9.22e18.
  EXPECT_EQ(saturating_cast<int64_t>(1e19), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(saturating_cast<uint64_t>(1e20f), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(saturating_cast<int64_t>(-9.3e18), std::numeric_limits<int64_t>::min());
}
