// Line layout on the page in its final orientation: cutting detected boxes at wide blank gaps before
// recognition, and gathering the recognised line boxes into rows (the page's blocks) afterwards.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ocr/quad.hpp"
#include "ocr/raster.hpp"

namespace tolvane::ocr {

// The extent of one box in the frame turned so that the page's lines are level.
struct RotatedBounds {
  double x_min = 0.0;
  double x_max = 0.0;
  double y_min = 0.0;
  double y_max = 0.0;

  bool operator==(const RotatedBounds&) const = default;
};

// One row of boxes: indices into the box list.
using Row = std::vector<std::size_t>;

// The boxes in rows: boxes whose vertical centres (in the frame where a top edge sloping by `angle`
// degrees is level) agree within half the typical line height share a row. Rows run from top to bottom,
// each from left to right; every index is in exactly one row and no row is empty.
std::vector<Row> group_lines(std::span<const Quad> quads, double angle);

// Bounds of every box with its corners turned by (c, s): X = c·x − s·y, Y = s·x + c·y, each the 32-bit
// product of the x term with the y term added by one fused multiply-add.
std::vector<RotatedBounds> rotated_bounds(std::span<const Quad> quads, float c, float s);

// The centre of every row: the pairwise mean of its boxes' centres `cy`, in row order.
std::vector<double> row_centres(std::span<const Row> rows, std::span<const double> cy);

// The box cut wherever its ink leaves a blank run of at least split_gap × its height, as pieces from
// left to right (full height, widened by 0.15 × height, clamped to the box); a single ink run with a
// blank margin that wide gives the box trimmed to it. Absent when the box stays whole: split_gap 0,
// a crop under 4 rows or under 4 times as wide as high, no ink, or one run with narrow margins.
// `crop` is crop_quad of the box on the page (all its channels or only the first, blue one); the ink is
// judged on its first channel.
std::optional<std::vector<Quad>> split_line_at_gaps(const Raster& crop, const Quad& quad, double split_gap);

}  // namespace tolvane::ocr
