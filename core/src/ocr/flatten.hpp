// Background flattening of line crops: dark text on white, whatever the paper, the shading or the
// polarity of the print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ocr/raster.hpp"

namespace tolvane::ocr {

// Distance of every sample from its column's background (estimated from the top and bottom bands and
// median-smoothed along the line), stretched so that the 98th-percentile distance (at least 24) and
// beyond is black and the background is white. Same size as the input; an empty plane is returned as is.
Plane flatten_background(const Plane& plane);

// The middle row (rows / 2) median-filtered with an odd window, edge samples repeated beyond the ends.
// An even window or a plane without rows is an internal fault.
std::vector<std::uint8_t> median_filter_row(const Plane& plane, std::size_t window);

}  // namespace tolvane::ocr
