// The engine's fixed measures of number lists and box sets. Every caller must get the same number for
// the same input, so the order of additions and the float widths below are part of the contract.
#pragma once

#include <span>
#include <vector>

#include "ocr/quad.hpp"

namespace tolvane::ocr {

// max(h, 1) in 32 bits, where a height that is not a number also gives 1.
inline float at_least_one(float h) { return h > 1.0f ? h : 1.0f; }

// Median of a non-empty list (taken over and reordered); the mean of the two middle values when the
// count is even. Values that are not numbers are allowed and never fault.
double median(std::vector<double> values);

// Sum in a fixed order: left to right below 8 values, eight partial sums up to 128, halves above.
double pairwise_sum(std::span<const double> values);

// (a0 + pairwise_sum(a1 … a(n−1))) / n of a non-empty sequence.
double pairwise_mean(std::span<const double> values);

// Typical line height: median of the heights (at least 1) of the boxes at least twice as wide as high
// when there are three or more of them, else of all boxes; 1.0 for none.
double median_line_height(std::span<const Quad> quads);

// Top-edge angle in degrees of every box at least three times as wide as high, in box order; positive
// when the edge descends to the right.
std::vector<double> line_angles(std::span<const Quad> quads);

// Median of line_angles, 0.0 when there is no long box.
double median_line_angle(std::span<const Quad> quads);

}  // namespace tolvane::ocr
