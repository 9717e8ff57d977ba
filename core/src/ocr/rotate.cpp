/*
 * Turns a page by building a forward matrix and a canvas size, then filling each canvas pixel by
 * mapping its position back through the inverse and sampling the page there. Going backwards gives
 * each destination pixel exactly one value, so the result has no holes. Control runs from the
 * rotation through the warp to the row bands. The bands share one output raster without a lock
 * because each writes only its own rows, while source and inverse are only read.
 */
#include "ocr/rotate.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>
#include <thread>
#include <vector>

#include "ocr/numeric.hpp"
#include "ocr/stats.hpp"
#include "platform/platform.hpp"

namespace tolvane::ocr {

namespace {

// Inverse of the affine matrix: i00, i01, i02, i10, i11, i12 (destination to source).
using Inverse = std::array<double, 6>;

// The inverse translation is the forward one carried through the inverted 2 × 2 part and negated.
// For a shift of 5 to the right (1, 0, 5, 0, 1, 0) the determinant is 1 and i02 is −5, so
// destination column 5 reads source column 0.
Inverse invert_affine(const std::array<double, 6>& m) {
  const double det = m[0] * m[4] - m[1] * m[3];
  // A singular matrix gives the zero matrix; a determinant that is not a number spreads into every value.
  const double d = det != 0.0 ? 1.0 / det : 0.0;
  const double i00 = m[4] * d, i01 = -m[1] * d, i10 = -m[3] * d, i11 = m[0] * d;
  const double i02 = -i00 * m[2] - i01 * m[5];
  const double i12 = -i10 * m[2] - i11 * m[5];
  return {i00, i01, i02, i10, i11, i12};
}

// Rows first_row … first_row + row_count − 1 of the warp, written into out.
void warp_rows(const Raster& src, const Inverse& inv, const Border& border, Raster& out, std::size_t first_row,
               std::size_t row_count) {
  const auto [i00, i01, i02, i10, i11, i12] = inv;
  for (std::size_t r = first_row; r < first_row + row_count; ++r) {
    const double y = static_cast<double>(r);
    for (std::size_t c = 0; c < out.cols; ++c) {
      const double x = static_cast<double>(c);
      const double sx = (i01 * y + i00 * x) + i02;
      const double sy = (i11 * y + i10 * x) + i12;
      bicubic_sample(src, sx, sy, border, std::span(out.pixel(r, c), out.channels));
    }
  }
}

// rint of a canvas side; a negative value or one that is not a number gives 0.
std::size_t canvas_side(double value) {
  const double rounded = std::nearbyint(value);
  return rounded > 0.0 ? saturating_cast<std::size_t>(rounded) : 0;
}

// Constant border of the per-channel median of the edge samples: top row, bottom row, left column,
// right column (corners twice). Channels the page lacks stay 0; an empty page gives black.
Border edge_median_border(const Raster& page) {
  std::array<std::uint8_t, 3> colour{};
  if (page.rows == 0 || page.cols == 0 || page.channels == 0) return Border::constant(colour);
  const std::size_t last_row = page.rows - 1, last_col = page.cols - 1;
  for (std::size_t k = 0; k < std::min<std::size_t>(page.channels, 3); ++k) {
    std::vector<double> edge;
    edge.reserve(2 * page.cols + 2 * page.rows);
    for (std::size_t c = 0; c < page.cols; ++c) edge.push_back(page.pixel(0, c)[k]);
    for (std::size_t c = 0; c < page.cols; ++c) edge.push_back(page.pixel(last_row, c)[k]);
    for (std::size_t r = 0; r < page.rows; ++r) edge.push_back(page.pixel(r, 0)[k]);
    for (std::size_t r = 0; r < page.rows; ++r) edge.push_back(page.pixel(r, last_col)[k]);
    colour[k] = saturating_cast<std::uint8_t>(std::clamp(median(std::move(edge)), 0.0, 255.0));
  }
  return Border::constant(colour);
}

}  // namespace

// Height 10 with 4 threads gives bands of 3, 3, 3 and 1 rows. Height 9 gives three bands of 3, so
// fewer threads than asked may start. Height 0 gives no bands and band is not called.
void run_row_chunks(std::size_t height, std::size_t threads,
                    const std::function<void(std::size_t first_row, std::size_t row_count)>& band) {
  const std::size_t band_rows = (height + threads - 1) / threads;
  const std::size_t bands = band_rows == 0 ? 0 : (height + band_rows - 1) / band_rows;
  // Each band has its own slot, so threads store failures without a lock. An exception leaving a
  // thread's function would end the process, hence the catch in run_band.
  std::vector<std::exception_ptr> failures(bands);
  auto run_band = [&](std::size_t index) {
    const std::size_t first = index * band_rows;
    try {
      band(first, std::min(band_rows, height - first));
    } catch (...) {
      failures[index] = std::current_exception();
    }
  };

  std::vector<std::thread> started;
  // Reserved before the first thread starts: a failed allocation here leaves no running thread
  // behind, and emplace_back has no need to reallocate.
  started.reserve(bands);
  std::size_t index = 0;
  for (; index < bands; ++index) {
    try {
      started.emplace_back(run_band, index);
    } catch (...) {
      break;  // no thread for this band: it and the rest are computed here
    }
  }
  for (; index < bands; ++index) run_band(index);
  // Joining comes before rethrowing because the threads use locals of this call by reference, and
  // destroying a joinable std::thread ends the process. Of several failures, the one of the lowest
  // band is rethrown.
  for (std::thread& thread : started) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

Raster warp_affine(const Raster& src, const std::array<double, 6>& m, std::size_t width, std::size_t height,
                   const Border& border, std::size_t threads) {
  const Inverse inv = invert_affine(m);
  // A singular matrix passes this test, since its inverse is all zeros and therefore finite.
  if (!std::ranges::all_of(inv, [](double v) { return std::isfinite(v); })) {
    return fill_with_border(src, width, height, border);
  }
  Raster out(height, width, src.channels);
  // Capped at one thread per row; the inner max keeps t at 1 for a height of 0, as run_row_chunks
  // divides by it.
  const std::size_t t = threads == 0 ? 1 : std::min(threads, std::max<std::size_t>(height, 1));
  if (t == 1 || width * src.channels == 0) {
    warp_rows(src, inv, border, out, 0, height);
  } else {
    run_row_chunks(height, t, [&](std::size_t first_row, std::size_t row_count) {
      warp_rows(src, inv, border, out, first_row, row_count);
    });
  }
  return out;
}

RotatedPage rotate_image(const Raster& page, double angle, std::size_t threads) {
  const double w = static_cast<double>(page.cols);
  const double h = static_cast<double>(page.rows);
  const double cx = static_cast<float>(w * 0.5);
  const double cy = static_cast<float>(h * 0.5);
  const double theta = angle * 0.017453292519943295;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const std::size_t new_width = canvas_side(std::fabs(c) * w + std::fabs(s) * h);
  const std::size_t new_height = canvas_side(std::fabs(s) * w + std::fabs(c) * h);
  // The second bracket keeps the page centre fixed under the turn; the first moves that centre to
  // the canvas centre. A page 100 wide and 50 high turned by 90 degrees gets a 50 × 100 canvas, tx
  // = −25 + 25 = 0 and ty = 25 + 75 = 100, so the top right corner (100, 0) lands at (0, 0).
  const double tx = ((static_cast<double>(new_width) * 0.5) - w * 0.5) + ((1.0 - c) * cx - s * cy);
  const double ty = ((static_cast<double>(new_height) * 0.5) - h * 0.5) + ((1.0 - c) * cy + s * cx);

  const std::size_t processors = platform::logical_processors().value_or(1);
  const std::size_t t = std::min(std::max<std::size_t>(threads, 1), processors);
  Raster rotated = warp_affine(page, {c, s, tx, -s, c, ty}, new_width, new_height, edge_median_border(page), t);
  // The transform repeats the forward matrix given to warp_affine; keep the two equal, or points
  // carried to the canvas no longer match its pixels.
  return {std::move(rotated), PageTransform{{c, s, tx, -s, c, ty, 0.0, 0.0, 1.0}}};
}

}  // namespace tolvane::ocr
