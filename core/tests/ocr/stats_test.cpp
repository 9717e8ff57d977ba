#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ocr/stats.hpp"

using namespace tolvane::ocr;

namespace {

// An axis-aligned box w wide and h high at the origin.
Quad box(float w, float h) { return Quad{0, 0, w, 0, w, h, 0, h}; }

// A box whose top edge runs from (0, 0) to (dx, dy) and whose left edge is h long.
Quad sloped(float dx, float dy, float h) { return Quad{0, 0, dx, dy, dx, dy + h, 0, h}; }

}  // namespace

TEST(Median, OddAndEvenCounts) {
  struct Case {
    std::vector<double> values;
    double expected;
  };
  const Case cases[] = {
      {{4.5}, 4.5},
      {{3.0, 1.0}, 2.0},
      {{1.0, 2.0, 2.0, 9.0}, 2.0},
      {{5.0, 1.0, 3.0}, 3.0},
      {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1}, 4.0},
  };
  for (const Case& c : cases) EXPECT_EQ(median(c.values), c.expected);
}

TEST(Median, LongUnsortedList) {
  std::vector<double> values;
  for (int i = 0; i < 1001; ++i) values.push_back(static_cast<double>((i * 37) % 1001));
  EXPECT_EQ(median(values), 500.0);
}

TEST(Median, ToleratesValuesThatAreNotNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values;
  for (int i = 0; i < 300; ++i) values.push_back(i % 7 == 0 ? nan : static_cast<double>(300 - i));
  // The result with such values is whatever the ordering gives; it must simply not fault.
  (void)median(values);
  EXPECT_TRUE(std::isnan(median({nan})));
}

TEST(PairwiseSum, FixedOrderOfAdditions) {
  EXPECT_EQ(pairwise_sum({}), 0.0);

  const std::vector<double> big_then_ones{1e16, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(pairwise_sum(big_then_ones), 10000000000000006.0);
  double left_to_right = 0.0;
  for (double v : big_then_ones) left_to_right += v;
  EXPECT_EQ(left_to_right, 1e16);

  // Seven values: plain left-to-right sum from 0.0.
  const std::vector<double> seven{1e16, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(pairwise_sum(seven), 1e16);

  EXPECT_EQ(pairwise_sum(std::vector<double>(10, 0.1)), 1.0);
  EXPECT_EQ(pairwise_sum(std::vector<double>(129, 0.1)), 12.899999999999999);
}

TEST(PairwiseSum, SplitsAbove128IntoMultiplesOfEight) {
  // 1e16 first and ones from the split point on: each half is summed exactly, so the total keeps every
  // one. A split anywhere else puts some ones beside 1e16, where each addition of 1 rounds away.
  struct Case {
    std::size_t n, half;
  };
  for (const Case& c : {Case{200, 96}, Case{1000, 496}}) {
    std::vector<double> v(c.n, 0.0);
    v[0] = 1e16;
    for (std::size_t i = c.half; i < c.n; ++i) v[i] = 1.0;
    EXPECT_EQ(pairwise_sum(v), 1e16 + static_cast<double>(c.n - c.half)) << c.n;
  }
}

TEST(PairwiseMean, FirstValueStaysOutsideTheTree) {
  EXPECT_EQ(pairwise_mean(std::vector<double>{7.25}), 7.25);
  // a0 + pairwise_sum(eight ones) = 1e16 + 8; a tree holding a0 would lose them all but 6.
  const std::vector<double> v{1e16, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(pairwise_mean(v), (1e16 + 8.0) / 9.0);
}

TEST(MedianLineHeight, WideBoxesDecideWhenThereAreThree) {
  struct Case {
    const char* name;
    std::vector<Quad> quads;
    double expected;
  };
  const Case cases[] = {
      {"none", {}, 1.0},
      {"two wide: all boxes", {box(100, 10), box(100, 12), box(5, 40)}, 12.0},
      {"three wide: those alone", {box(100, 10), box(100, 12), box(100, 14), box(5, 40), box(5, 50)}, 12.0},
      {"exactly twice as wide is wide", {box(20, 10), box(24, 12), box(28, 14), box(5, 40)}, 12.0},
      {"below one pixel counts as one", {box(3, 0.25f)}, 1.0},
      {"no height at all", {box(0, 0)}, 1.0},
  };
  for (const Case& c : cases) EXPECT_EQ(median_line_height(c.quads), c.expected) << c.name;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(median_line_height(std::vector<Quad>{Quad{0, 0, 10, 0, 10, nan, 0, nan}}), 1.0);
}

TEST(MedianLineAngle, SlopesOfLongBoxes) {
  struct Case {
    const char* name;
    std::vector<Quad> quads;
    double expected;
  };
  const Case cases[] = {
      {"no box", {}, 0.0},
      {"no long box", {box(29, 10), box(5, 5)}, 0.0},
      {"exactly three times is long", {sloped(100, 1, 10), box(30, 10)}, 0.5729386976834859 * 0.5},
      {"level edge", {box(100, 10)}, 0.0},
      {"descending to the right", {sloped(100, 1, 10)}, 0.5729386976834859},
      {"rising to the right", {sloped(100, -1, 10)}, -0.5729386976834859},
      {"short box among long ones ignored", {sloped(100, 1, 10), sloped(3, 3, 40)}, 0.5729386976834859},
      {"thin box uses height one", {sloped(3, 0, 0.1f)}, 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(median_line_angle(c.quads), c.expected) << c.name;
}

TEST(LineAngles, KeepsBoxOrder) {
  const std::vector<Quad> quads{sloped(100, 1, 10), box(5, 5), sloped(100, -1, 10)};
  const std::vector<double> angles = line_angles(quads);
  ASSERT_EQ(angles.size(), 2u);
  EXPECT_EQ(angles[0], 0.5729386976834859);
  EXPECT_EQ(angles[1], -0.5729386976834859);
}
