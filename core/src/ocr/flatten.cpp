/*
 * Turns a line crop into dark print on a white ground. flatten_background estimates one background
 * level per column, smooths these levels through median_filter_row, then goes over the pixels
 * twice: once to count their distances from the background and pick a scale, once to apply it.
 * Distances are absolute, so light print on a dark ground also comes out dark on white.
 */
#include "ocr/flatten.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "ocr/fault.hpp"
#include "ocr/numeric.hpp"

namespace tolvane::ocr {

namespace {

// Column background: the mean of the two middle samples of the top and bottom bands of height g.
std::vector<std::uint8_t> column_background(const Plane& plane, std::size_t g) {
  const std::size_t rows = plane.rows, cols = plane.cols;
  std::vector<std::uint8_t> col(cols);
  std::vector<std::uint8_t> band(2 * g);
  for (std::size_t x = 0; x < cols; ++x) {
    for (std::size_t i = 0; i < g; ++i) {
      band[i] = plane.data[i * cols + x];
      band[g + i] = plane.data[(rows - g + i) * cols + x];
    }
    std::sort(band.begin(), band.end());
    const double mid = (static_cast<double>(band[g - 1]) + static_cast<double>(band[g])) * 0.5;
    col[x] = saturating_cast<std::uint8_t>(std::clamp(mid, 0.0, 255.0));
  }
  return col;
}

float distance(std::uint8_t sample, std::uint8_t background) {
  return std::fabs(static_cast<float>(sample) - static_cast<float>(background));
}

}  // namespace

std::vector<std::uint8_t> median_filter_row(const Plane& plane, std::size_t window) {
  if (window % 2 == 0) internal_fault("win ต้องคี่");
  if (plane.rows == 0) internal_fault("median_filter_row: plane without rows");
  const std::size_t cols = plane.cols;
  const std::uint8_t* row = plane.data.data() + plane.rows / 2 * cols;
  const std::size_t half = window / 2;
  std::vector<std::uint8_t> out(cols);
  std::vector<std::uint8_t> values(window);
  for (std::size_t x = 0; x < cols; ++x) {
    for (std::size_t j = 0; j < window; ++j) {
      // clamp(x + j − half, 0, cols − 1) without going below zero in unsigned arithmetic.
      const std::size_t i = x + j < half ? 0 : std::min(x + j - half, cols - 1);
      values[j] = row[i];
    }
    // Only the middle position has to be right, so a partial selection is enough; the odd window
    // leaves exactly one middle sample.
    std::nth_element(values.begin(), values.begin() + half, values.end());
    out[x] = values[half];
  }
  return out;
}

Plane flatten_background(const Plane& plane) {
  const std::size_t rows = plane.rows, cols = plane.cols;
  if (rows == 0 || cols == 0) return plane;

  // A sixth of the height, or 2 where that is below 3: 48 rows give bands of 8 and 12 rows give 2.
  // A single row cuts g to 1, and both bands then read that row.
  std::size_t g = rows / 6 >= 3 ? rows / 6 : 2;
  g = std::min(g, rows);
  const std::vector<std::uint8_t> col = column_background(plane, g);

  std::size_t window = rows | 1;
  if (window < 5) window = 3;
  if (window > 255) window = 255;
  Plane three(3, cols);
  // median_filter_row reads row rows / 2, which is 1 here, so the three equal rows make it filter
  // col itself.
  for (std::size_t r = 0; r < 3; ++r) std::copy(col.begin(), col.end(), three.data.begin() + r * cols);
  const std::vector<std::uint8_t> bg = median_filter_row(three, window);

  std::array<std::uint64_t, 256> counts{};
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < cols; ++x) {
      const float d = distance(plane.data[y * cols + x], bg[x]);
      ++counts[saturating_cast<std::size_t>(std::min(255.0f, std::max(0.0f, d)))];
    }
  }
  std::array<std::uint64_t, 256> cumulative{};
  std::uint64_t running = 0;
  for (std::size_t i = 0; i < 256; ++i) cumulative[i] = running += counts[i];
  // cumulative[255] is the pixel count, so the search stops at 255 at the latest; with 1000
  // pixels, q is the first distance that covers 980 of them.
  const double limit = static_cast<double>(cumulative[255]) * 0.98;
  std::size_t q = 0;
  while (static_cast<double>(cumulative[q]) < limit) ++q;
  // Without the minimum of 24, faint noise on a blank crop would be stretched to black; with it, a
  // distance of 2 darkens by only about 21.
  const double spread = static_cast<double>(std::max<std::size_t>(q, 24));
  const float scale = static_cast<float>(255.0 / spread);

  Plane out(rows, cols);
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < cols; ++x) {
      const float d = distance(plane.data[y * cols + x], bg[x]);
      const float v = 255.0f - std::min(255.0f, std::max(0.0f, d * scale));
      out.data[y * cols + x] = saturating_cast<std::uint8_t>(v);
    }
  }
  return out;
}

}  // namespace tolvane::ocr
