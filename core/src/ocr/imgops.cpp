/*
 * Resamples rasters: bilinear resizing in fixed point, bicubic warping, and whole-pixel copies for
 * padding, quarter turns and single channels. crop_quad ties the warp together: it measures the
 * quad, perspective_transform solves for the matrix from source to crop, and warp_perspective
 * inverts that matrix and looks up a source position for each output pixel. Every bicubic sample
 * goes through taps_at and then sample_at, which picks the direct or the border-aware path. Broken
 * preconditions end in internal_fault, whereas a matrix that can't be used yields a filled image.
 */
#include "ocr/imgops.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ocr/fault.hpp"
#include "ocr/numeric.hpp"

namespace tolvane::ocr {

namespace {

bool has_pixels(const Raster& src) { return src.rows > 0 && src.cols > 0; }

// ---- resize_image ------------------------------------------------------------------------------

// Weights are 11-bit fixed point: 2048 is 1.0.
constexpr float fixed_one = 2048.0f;

std::int32_t fixed_weight(float fraction) {
  return saturating_cast<std::int32_t>(std::nearbyint(fraction * fixed_one));
}

// Position of output index i in source coordinates (centres at half-integers), rounded to 32 bits.
float source_position(std::size_t i, double step) {
  // Halving a row (step 2) puts outputs 0 and 1 at 0.5 and 2.5, midway between two source pixels;
  // doubling it (step 0.5) starts at −0.25, before the first pixel.
  return static_cast<float>((static_cast<double>(i) + 0.5) * step - 0.5);
}

// Two source columns and their fixed-point weights for one output column. They don't depend on the
// row, so one table serves the whole image.
struct ColumnTap {
  std::size_t x0 = 0;
  std::size_t x1 = 0;
  std::int32_t a0 = 0;
  std::int32_t a1 = 0;
};

std::vector<ColumnTap> column_table(std::size_t width, std::int64_t src_cols, double step) {
  std::vector<ColumnTap> table(width);
  for (std::size_t j = 0; j < width; ++j) {
    const float f = source_position(j, step);
    const float floor_f = std::floor(f);
    const std::int64_t s = saturating_cast<std::int64_t>(floor_f);
    std::int64_t x0 = 0;
    float fraction = 0.0f;
    // Beyond either end the fraction stays 0, so the edge pixel gets the full weight of 2048.
    // Doubling two columns, output 1 lies at 0.25 and takes 1536 of column 0 and 512 of column 1.
    if (s < 0) {
      x0 = 0;
    } else if (s >= src_cols - 1) {
      x0 = src_cols - 1;
    } else {
      x0 = s;
      fraction = f - floor_f;
    }
    // At the last column both taps name the same pixel, so nothing is read past the row.
    const std::int64_t x1 = std::min(x0 + 1, src_cols - 1);
    table[j] = {static_cast<std::size_t>(x0), static_cast<std::size_t>(x1), fixed_weight(1.0f - fraction),
                fixed_weight(fraction)};
  }
  return table;
}

// sums[j·C + k] = a0 × row(x0, k) + a1 × row(x1, k) for every output column j.
void horizontal_pass(const Raster& src, std::size_t row, const std::vector<ColumnTap>& table,
                     std::vector<std::int32_t>& sums) {
  const std::size_t channels = src.channels;
  const std::uint8_t* line = src.data.data() + row * src.cols * channels;
  std::int32_t* out = sums.data();
  for (const ColumnTap& tap : table) {
    const std::uint8_t* p0 = line + tap.x0 * channels;
    const std::uint8_t* p1 = line + tap.x1 * channels;
    for (std::size_t k = 0; k < channels; ++k) *out++ = tap.a0 * p0[k] + tap.a1 * p1[k];
  }
}

// ---- bicubic_sample ----------------------------------------------------------------------------

// Cubic convolution weights (a = −0.75) at the distances 1 + t, t, 1 − t, 2 − t, in this exact form.
std::array<double, 4> cubic_weights(double t) {
  const double t1 = t + 1.0;
  const double u = 1.0 - t;
  std::array<double, 4> w{};
  w[0] = ((3.75 - 0.75 * t1) * t1 - 6.0) * t1 + 3.0;
  w[1] = ((1.25 * t - 2.25) * t) * t + 1.0;
  w[2] = ((1.25 * u - 2.25) * u) * u + 1.0;
  // Taking the last weight as the remainder makes the four sum to 1, up to rounding, so flat areas
  // keep their value. At t = 0 the weights are 0, 1, 0, 0; at t = 0.5 they are −0.09375, 0.59375,
  // 0.59375, −0.09375.
  w[3] = ((1.0 - w[0]) - w[1]) - w[2];
  return w;
}

std::uint8_t to_sample(double acc) {
  // Halves round up, so 127.5 gives 128. The outer weights can be negative, so sums below 0 or
  // above 255 do occur near sharp edges and are cut here, before the cast.
  const double v = std::floor(acc + 0.5);
  if (std::isnan(v) || v <= 0.0) return 0;
  if (v >= 255.0) return 255;
  return static_cast<std::uint8_t>(v);
}

double clamp_coordinate(double v) {
  // Explicit tests keep a value that is not a number as it is.
  if (v < -1e9) return -1e9;
  if (v > 1e9) return 1e9;
  return v;
}

// Where a sample falls along one axis: the pixel at or before the coordinate and the weights of the four
// taps around it, both fixed by the coordinate alone.
struct Taps {
  std::int64_t at = 0;
  std::array<double, 4> w{};
};

Taps taps_at(double v) {
  // The limit keeps the integer position small enough for the tap offsets added later. A
  // coordinate that is not a number passes through into the weights, and to_sample turns the
  // resulting sum into 0.
  v = clamp_coordinate(v);
  const double floor_v = std::floor(v);
  return Taps{saturating_cast<std::int64_t>(floor_v), cubic_weights(v - floor_v)};
}

// All sixteen taps inside: read them directly. The first `count` channels are written; up to four are
// summed side by side, each keeping the order rows, then columns.
void sample_interior(const Raster& src, std::int64_t x0, std::int64_t y0, const std::array<double, 4>& wx,
                     const std::array<double, 4>& wy, std::size_t count, std::uint8_t* out) {
  const std::size_t channels = src.channels;
  const std::size_t stride = src.cols * channels;
  const std::uint8_t* base =
      src.data.data() + static_cast<std::size_t>(y0 - 1) * stride + static_cast<std::size_t>(x0 - 1) * channels;
  // Each sum here multiplies and adds in the same order as sample_with_border, so a sample rounds
  // the same way whichever path computes it.
  if (count == 1) {
    double acc = 0.0;
    for (std::size_t r = 0; r < 4; ++r) {
      const std::uint8_t* row = base + r * stride;
      for (std::size_t c = 0; c < 4; ++c) acc = acc + (static_cast<double>(row[c * channels]) * wy[r]) * wx[c];
    }
    *out = to_sample(acc);
    return;
  }
  for (std::size_t k0 = 0; k0 < count; k0 += 4) {
    const std::size_t n = std::min<std::size_t>(4, count - k0);
    double acc[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t r = 0; r < 4; ++r) {
      const std::uint8_t* row = base + r * stride + k0;
      for (std::size_t c = 0; c < 4; ++c) {
        const std::uint8_t* p = row + c * channels;
        for (std::size_t i = 0; i < n; ++i) acc[i] = acc[i] + (static_cast<double>(p[i]) * wy[r]) * wx[c];
      }
    }
    for (std::size_t i = 0; i < n; ++i) out[k0 + i] = to_sample(acc[i]);
  }
}

// Some taps outside: Replicate clamps their row and column, Constant gives them the colour. The first
// `count` channels are written.
void sample_with_border(const Raster& src, std::int64_t x0, std::int64_t y0, const std::array<double, 4>& wx,
                        const std::array<double, 4>& wy, const Border& border, std::size_t count,
                        std::uint8_t* out) {
  const std::int64_t rows = static_cast<std::int64_t>(src.rows);
  const std::int64_t cols = static_cast<std::int64_t>(src.cols);
  const bool replicate = border.kind == Border::Kind::Replicate;
  std::array<std::int64_t, 4> tap_row{}, tap_col{};
  std::array<bool, 4> row_inside{}, col_inside{};
  for (std::int64_t i = 0; i < 4; ++i) {
    const std::int64_t r = y0 - 1 + i;
    const std::int64_t c = x0 - 1 + i;
    row_inside[i] = replicate || (r >= 0 && r < rows);
    col_inside[i] = replicate || (c >= 0 && c < cols);
    // Under Constant, an index outside the image is kept as it is but never used, because the
    // inside flags choose the colour instead. Under Replicate, the clamp needs at least one row
    // and column, which the callers check.
    tap_row[i] = replicate ? std::clamp<std::int64_t>(r, 0, rows - 1) : r;
    tap_col[i] = replicate ? std::clamp<std::int64_t>(c, 0, cols - 1) : c;
  }
  const std::size_t channels = src.channels;
  for (std::size_t k = 0; k < count; ++k) {
    // The border colour has three entries; a fourth channel reuses the last one.
    const double outside = border.colour[std::min<std::size_t>(k, 2)];
    double acc = 0.0;
    for (std::size_t r = 0; r < 4; ++r) {
      for (std::size_t c = 0; c < 4; ++c) {
        const double p =
            row_inside[r] && col_inside[c]
                ? src.data[(static_cast<std::size_t>(tap_row[r]) * src.cols + static_cast<std::size_t>(tap_col[c])) *
                               channels +
                           k]
                : outside;
        acc = acc + (p * wy[r]) * wx[c];
      }
    }
    out[k] = to_sample(acc);
  }
}

// The first `count` channels of the sample at the taps (x, y).
void sample_at(const Raster& src, const Taps& x, const Taps& y, const Border& border, std::size_t count,
               std::uint8_t* out) {
  const std::int64_t rows = static_cast<std::int64_t>(src.rows);
  const std::int64_t cols = static_cast<std::int64_t>(src.cols);
  // The taps span at − 1 to at + 2, so a source four columns wide has just one interior position,
  // at = 1.
  if (x.at >= 1 && x.at + 2 <= cols - 1 && y.at >= 1 && y.at + 2 <= rows - 1) {
    sample_interior(src, x.at, y.at, x.w, y.w, count, out);
  } else {
    sample_with_border(src, x.at, y.at, x.w, y.w, border, count, out);
  }
}

// ---- perspective_transform ---------------------------------------------------------------------

using System = std::array<std::array<double, 9>, 8>;

// Gauss-Jordan elimination with partial pivoting; a zero pivot is not detected.
void eliminate(System& a) {
  for (std::size_t p = 0; p < 8; ++p) {
    std::size_t pivot_row = p;
    for (std::size_t r = p + 1; r < 8; ++r) {
      if (std::fabs(a[r][p]) >= std::fabs(a[pivot_row][p])) pivot_row = r;  // a later row wins a tie
    }
    std::swap(a[p], a[pivot_row]);
    const double pivot = a[p][p];
    // The columns left of p are already cleared, so the row operations start at p. The pivot was
    // copied first because this loop overwrites it with 1. A zero pivot leaves infinities or NaN,
    // which warp_perspective later catches.
    for (std::size_t c = p; c < 9; ++c) a[p][c] = a[p][c] / pivot;
    for (std::size_t r = 0; r < 8; ++r) {
      const double f = a[r][p];
      if (r == p || f == 0.0) continue;  // not a number counts as not zero
      for (std::size_t c = p; c < 9; ++c) a[r][c] = a[r][c] - a[p][c] * f;
    }
  }
}

// ---- crop_quad ---------------------------------------------------------------------------------

float edge_length(float xa, float ya, float xb, float yb) {
  const float dx = xa - xb;
  const float dy = ya - yb;
  return std::sqrt(dx * dx + dy * dy);
}

// Truncated length; below 2 or not a number gives 1.
std::size_t crop_side(float length) {
  const std::size_t n = saturating_cast<std::size_t>(length);
  return n < 2 ? 1 : n;
}

}  // namespace

Raster resize_image(const Raster& src, std::size_t width, std::size_t height) {
  const std::size_t channels = src.channels;
  Raster out(height, width, channels);
  // Tested before the source, so an empty output is allowed even when the source is empty.
  if (width == 0 || height == 0) return out;
  if (!has_pixels(src)) internal_fault("resize_image: empty source");

  const std::int64_t rows = static_cast<std::int64_t>(src.rows);
  const double sx = static_cast<double>(width) / static_cast<double>(src.cols);
  const double sy = static_cast<double>(height) / static_cast<double>(src.rows);
  const double ix = 1.0 / sx;
  const double iy = 1.0 / sy;
  const std::vector<ColumnTap> table = column_table(width, static_cast<std::int64_t>(src.cols), ix);

  std::vector<std::int32_t> sums0(width * channels), sums1(width * channels);
  std::uint8_t* dst = out.data.data();
  for (std::size_t d = 0; d < height; ++d) {
    const float f = source_position(d, iy);
    const float floor_f = std::floor(f);
    const float fraction = f - floor_f;
    const std::int32_t b0 = fixed_weight(1.0f - fraction);
    const std::int32_t b1 = fixed_weight(fraction);
    const std::int64_t s = saturating_cast<std::int64_t>(floor_f);
    // Unlike the columns, a row position outside the image keeps its fraction. At −0.25 both r0
    // and r1 become row 0, and b0 and b1 split the weight between two copies of it.
    const std::int64_t r0 = std::clamp<std::int64_t>(s, 0, rows - 1);
    const std::int64_t r1 = std::clamp<std::int64_t>(s + 1, 0, rows - 1);
    horizontal_pass(src, static_cast<std::size_t>(r0), table, sums0);
    horizontal_pass(src, static_cast<std::size_t>(r1), table, sums1);
    for (std::size_t i = 0; i < width * channels; ++i) {
      // The shifts keep the products within 32 bits: a sum is at most about 255 × 2048 = 522240,
      // or 32640 after the first shift. A flat 200 with b0 = 2048 goes 409600, 25600, 800, and
      // (800 + 2) >> 2 is 200 again.
      const std::int32_t v = (((b0 * (sums0[i] >> 4)) >> 16) + ((b1 * (sums1[i] >> 4)) >> 16) + 2) >> 2;
      *dst++ = static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, 0, 255));
    }
  }
  return out;
}

Raster first_channel(const Raster& src) {
  if (src.channels == 0) internal_fault("first_channel: image without channels");
  Raster out(src.rows, src.cols, 1);
  for (std::size_t i = 0; i < out.data.size(); ++i) out.data[i] = src.data[i * src.channels];
  return out;
}

Raster pad_image(const Raster& src, std::size_t pad) {
  Raster out(src.rows + 2 * pad, src.cols + 2 * pad, src.channels, 255);
  const std::size_t row_bytes = src.cols * src.channels;
  // Without source pixels there is nothing to copy, and the result is plain white padding.
  if (row_bytes == 0) return out;
  for (std::size_t r = 0; r < src.rows; ++r) {
    std::copy_n(src.pixel(r, 0), row_bytes, out.pixel(r + pad, pad));
  }
  return out;
}

Raster rotate_quarter_turns(const Raster& src, int k) {
  // The second remainder brings negative turns into 0 to 3, so −1 becomes 3.
  const int turns = ((k % 4) + 4) % 4;
  const std::size_t h = src.rows, w = src.cols, channels = src.channels;
  if (turns == 0) return src;
  Raster out = turns == 2 ? Raster(h, w, channels) : Raster(w, h, channels);
  for (std::size_t i = 0; i < out.rows; ++i) {
    for (std::size_t j = 0; j < out.cols; ++j) {
      // Each output pixel looks up its source. One turn is counter-clockwise, as the source's
      // top-right pixel lands at the top left; three turns bring the bottom-left pixel there.
      const std::uint8_t* from = turns == 1   ? src.pixel(j, w - 1 - i)
                                 : turns == 2 ? src.pixel(h - 1 - i, w - 1 - j)
                                              : src.pixel(h - 1 - j, i);
      std::copy_n(from, channels, out.pixel(i, j));
    }
  }
  return out;
}

void bicubic_sample(const Raster& src, double x, double y, const Border& border, std::span<std::uint8_t> out) {
  // The checks stand here because sample_at writes src.channels bytes and, under Replicate, clamps
  // to the last row and column without testing that they exist.
  if (out.size() < src.channels) internal_fault("bicubic_sample: output pixel too small");
  if (border.kind == Border::Kind::Replicate && !has_pixels(src)) {
    internal_fault("bicubic_sample: Replicate border on an empty source");
  }
  sample_at(src, taps_at(x), taps_at(y), border, src.channels, out.data());
}

Raster fill_with_border(const Raster& src, std::size_t width, std::size_t height, const Border& border) {
  const std::size_t channels = src.channels;
  Raster out(height, width, channels);
  if (out.data.empty()) return out;
  std::vector<std::uint8_t> pixel(channels);
  if (border.kind == Border::Kind::Constant) {
    for (std::size_t k = 0; k < channels; ++k) pixel[k] = border.colour[std::min<std::size_t>(k, 2)];
  } else {
    if (!has_pixels(src)) internal_fault("fill_with_border: Replicate border on an empty source");
    // Replicate has no sampling position to go by here, so the top-left source pixel fills the
    // whole image.
    std::copy_n(src.pixel(0, 0), channels, pixel.begin());
  }
  for (std::size_t i = 0; i < out.data.size(); i += channels) std::copy(pixel.begin(), pixel.end(), &out.data[i]);
  return out;
}

Raster warp_perspective(const Raster& src, const Homography& hom, std::size_t width, std::size_t height,
                        const Border& border, Keep keep) {
  const auto& h = hom.h;
  // The matrix maps source to output, but the loops go from output to source, so g is its inverse,
  // built from cofactors. A determinant of exactly 0 makes d and all of g zero, and each output
  // pixel then reads source position (0, 0).
  const double det =
      h[2] * (h[3] * h[7] - h[4] * h[6]) + (h[0] * (h[4] * h[8] - h[5] * h[7]) - h[1] * (h[3] * h[8] - h[5] * h[6]));
  const double d = det != 0.0 ? 1.0 / det : 0.0;  // not a number counts as not zero
  const std::array<double, 9> g = {
      (h[4] * h[8] - h[5] * h[7]) * d,    -(h[1] * h[8] - h[2] * h[7]) * d, (h[1] * h[5] - h[2] * h[4]) * d,
      -(h[3] * h[8] - h[5] * h[6]) * d,   (h[0] * h[8] - h[2] * h[6]) * d,  -(h[0] * h[5] - h[2] * h[3]) * d,
      (h[3] * h[7] - h[4] * h[6]) * d,    -(h[0] * h[7] - h[1] * h[6]) * d, (h[0] * h[4] - h[1] * h[3]) * d,
  };
  const std::size_t channels = keep == Keep::first_channel ? std::min<std::size_t>(src.channels, 1) : src.channels;
  const auto finite = [](double v) { return std::isfinite(v); };
  // A degenerate quad can leave infinities or NaN in the matrix, and no source position can be
  // computed from those. The result still has the requested size, filled from the border.
  if (!std::all_of(h.begin(), h.end(), finite) || !std::all_of(g.begin(), g.end(), finite)) {
    Raster filled = fill_with_border(src, width, height, border);
    // Comparing the counts also covers a source with no channels, for which first_channel would
    // fault.
    return channels == src.channels ? filled : first_channel(filled);
  }

  // The source position of output pixel (x, y), in this exact form.
  const auto source_x = [&g](double x, double y) {
    // The perspective divisor. Where it is exactly 0 the position becomes 0 instead of infinite.
    const double w = (g[7] * y + g[6] * x) + g[8];
    const double q = w != 0.0 ? 1.0 / w : 0.0;
    return ((g[1] * y + g[0] * x) + g[2]) * q;
  };
  const auto source_y = [&g](double x, double y) {
    const double w = (g[7] * y + g[6] * x) + g[8];
    const double q = w != 0.0 ? 1.0 / w : 0.0;
    return ((g[4] * y + g[3] * x) + g[5]) * q;
  };

  Raster out(height, width, channels);
  if (out.data.empty()) return out;
  if (border.kind == Border::Kind::Replicate && !has_pixels(src)) {
    internal_fault("warp_perspective: Replicate border on an empty source");
  }
  // When the cross terms are zeros (of either sign), each of them adds the same zero at every finite
  // position: the source x depends on the column alone and the source y on the row alone, so the taps of
  // a column (row) are worked out once, from the same expression at row (column) 0.
  if (g[1] == 0.0 && g[3] == 0.0 && g[6] == 0.0 && g[7] == 0.0) {
    std::vector<Taps> column_taps(width);
    for (std::size_t col = 0; col < width; ++col) column_taps[col] = taps_at(source_x(static_cast<double>(col), 0.0));
    // Weights are worked out once per column and once per row: a 320 × 48 output needs 368 sets
    // instead of 30720.
    for (std::size_t row = 0; row < height; ++row) {
      const Taps row_taps = taps_at(source_y(0.0, static_cast<double>(row)));
      std::uint8_t* line = out.pixel(row, 0);
      for (std::size_t col = 0; col < width; ++col) {
        sample_at(src, column_taps[col], row_taps, border, channels, line + col * channels);
      }
    }
    return out;
  }
  for (std::size_t row = 0; row < height; ++row) {
    const double y = static_cast<double>(row);
    for (std::size_t col = 0; col < width; ++col) {
      const double x = static_cast<double>(col);
      sample_at(src, taps_at(source_x(x, y)), taps_at(source_y(x, y)), border, channels, out.pixel(row, col));
    }
  }
  return out;
}

Homography perspective_transform(const Quad& quad, float width, float height) {
  const double w = width;
  const double h = height;
  const std::array<double, 4> xs = {quad.x0, quad.x1, quad.x2, quad.x3};
  const std::array<double, 4> ys = {quad.y0, quad.y1, quad.y2, quad.y3};
  const std::array<double, 4> us = {0.0, w, w, 0.0};
  const std::array<double, 4> vs = {0.0, 0.0, h, h};
  System a{};
  for (std::size_t i = 0; i < 4; ++i) {
    // Each corner gives two equations. u = (h0·x + h1·y + h2) / (h6·x + h7·y + 1) is multiplied
    // out so that the unknowns stand on the left and u in the ninth column; v does the same with
    // h3 to h5.
    const double x = xs[i], y = ys[i], u = us[i], v = vs[i];
    a[i] = {x, y, 1.0, 0.0, 0.0, 0.0, -x * u, -y * u, u};
    a[4 + i] = {0.0, 0.0, 0.0, x, y, 1.0, -x * v, -y * v, v};
  }
  eliminate(a);
  Homography result;
  // After the elimination the left part is the identity, so the ninth column holds the eight
  // unknowns; the ninth matrix entry was fixed at 1 when the equations were set up.
  for (std::size_t i = 0; i < 8; ++i) result.h[i] = a[i][8];
  result.h[8] = 1.0;
  return result;
}

Raster crop_quad(const Raster& src, const Quad& quad, Keep keep) {
  // Opposite sides may differ, and the longer one sets the size: a top of 100.6 and a bottom of
  // 98.2 give 100 columns. The quad (10, 20), (42, 20), (42, 36), (10, 36) gives 32 × 16, and
  // output pixel (0, 0) reads source (10, 20).
  const float top = edge_length(quad.x0, quad.y0, quad.x1, quad.y1);
  const float right = edge_length(quad.x1, quad.y1, quad.x2, quad.y2);
  const float bottom = edge_length(quad.x2, quad.y2, quad.x3, quad.y3);
  const float left = edge_length(quad.x0, quad.y0, quad.x3, quad.y3);
  // fmax takes the other length when one is not a number.
  const std::size_t w = crop_side(std::fmax(top, bottom));
  const std::size_t h = crop_side(std::fmax(right, left));
  // crop_side returns at least 1, so the target rectangle has an area even when the quad has none.
  const Homography hom = perspective_transform(quad, static_cast<float>(w), static_cast<float>(h));
  return warp_perspective(src, hom, w, h, Border::replicate(), keep);
}

}  // namespace tolvane::ocr
