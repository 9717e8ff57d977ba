#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "ocr/imgops.hpp"

namespace {

using tolvane::ocr::bicubic_sample;
using tolvane::ocr::Border;
using tolvane::ocr::crop_quad;
using tolvane::ocr::fill_with_border;
using tolvane::ocr::Homography;
using tolvane::ocr::Keep;
using tolvane::ocr::pad_image;
using tolvane::ocr::perspective_transform;
using tolvane::ocr::Quad;
using tolvane::ocr::Raster;
using tolvane::ocr::resize_image;
using tolvane::ocr::rotate_quarter_turns;
using tolvane::ocr::warp_perspective;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Deterministic noise, so neighbouring samples differ.
Raster noise(std::size_t rows, std::size_t cols, std::size_t channels, std::uint32_t seed = 1) {
  Raster r(rows, cols, channels);
  std::uint32_t s = seed;
  for (auto& v : r.data) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(s >> 24);
  }
  return r;
}

// One-channel raster from rows of values.
Raster gray(const std::vector<std::vector<std::uint8_t>>& rows) {
  Raster r(rows.size(), rows.empty() ? 0 : rows[0].size(), 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) r.pixel(i, j)[0] = rows[i][j];
  }
  return r;
}

Raster window(const Raster& src, std::size_t row, std::size_t col, std::size_t rows, std::size_t cols) {
  Raster out(rows, cols, src.channels);
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < cols; ++j) {
      for (std::size_t k = 0; k < src.channels; ++k) out.pixel(i, j)[k] = src.pixel(row + i, col + j)[k];
    }
  }
  return out;
}

std::vector<std::uint8_t> pixel_of(const Raster& r, std::size_t row, std::size_t col) {
  return {r.pixel(row, col), r.pixel(row, col) + r.channels};
}

std::vector<std::uint8_t> sample(const Raster& src, double x, double y, const Border& border) {
  std::vector<std::uint8_t> out(src.channels);
  bicubic_sample(src, x, y, border, out);
  return out;
}

bool every_pixel_is(const Raster& r, const std::vector<std::uint8_t>& value) {
  for (std::size_t i = 0; i < r.rows; ++i) {
    for (std::size_t j = 0; j < r.cols; ++j) {
      if (pixel_of(r, i, j) != value) return false;
    }
  }
  return true;
}

Quad box(float x, float y, float w, float h) { return {x, y, x + w, y, x + w, y + h, x, y + h}; }

// ---- resize_image --------------------------------------------------------------------------------

TEST(ResizeImage, SameSizeIsByteIdentical) {
  struct Shape { std::size_t rows, cols, channels; };
  for (const Shape s : {Shape{1, 1, 1}, Shape{1, 7, 3}, Shape{5, 1, 3}, Shape{6, 9, 3}, Shape{4, 4, 4},
                        Shape{17, 13, 1}}) {
    const Raster src = noise(s.rows, s.cols, s.channels);
    EXPECT_EQ(resize_image(src, s.cols, s.rows), src) << s.rows << "×" << s.cols << "×" << s.channels;
  }
}

TEST(ResizeImage, WorkedExamplesInFixedPoint) {
  struct Case { Raster src; std::size_t width, height; Raster expected; };
  const Case cases[] = {
      // Enlarging: the end columns take a zero fraction, the inner ones 1/4 and 3/4 (63.75 and 191.25 rounded).
      {gray({{0, 255}}), 4, 1, gray({{0, 64, 191, 255}})},
      {gray({{0}, {255}}), 1, 4, gray({{0}, {64}, {191}, {255}})},
      // Halving is still bilinear: each output sits midway between two source columns.
      {gray({{10, 20, 30, 41}}), 2, 1, gray({{15, 36}})},
      // The row fraction is computed even where both source rows clamp to the same row, and the
      // fixed-point truncation of the two halves then differs from a plain copy of the row ...
      {gray({{0, 2}, {0, 2}}), 4, 4, gray({{0, 0, 1, 2}, {0, 0, 1, 2}, {0, 0, 1, 2}, {0, 0, 1, 2}})},
      // ... which the same columns at the source's own height show.
      {gray({{0, 2}, {0, 2}}), 4, 2, gray({{0, 1, 2, 2}, {0, 1, 2, 2}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resize_image(c.src, c.width, c.height).data, c.expected.data) << c.width << "×" << c.height;
  }
}

TEST(ResizeImage, WeightsRoundHalvesToEven) {
  // 2 → 4096 columns: every inner column weight is a tie. Column 2730 has fraction weights
  // 341.5 → 342 and 1706.5 → 1706; rounding halves up would give 1707 and the value 3.
  const Raster out = resize_image(gray({{0, 3}}), 4096, 1);
  ASSERT_EQ(out.cols, 4096u);
  EXPECT_EQ(out.data[2730], 2);
}

TEST(ResizeImage, OneColumnSourceInterpolatesOnlyRows) {
  const Raster src = noise(5, 1, 3);
  const Raster tall = resize_image(src, 1, 9);
  const Raster wide = resize_image(src, 7, 9);
  ASSERT_EQ(wide.rows, 9u);
  ASSERT_EQ(wide.cols, 7u);
  for (std::size_t i = 0; i < wide.rows; ++i) {
    for (std::size_t j = 0; j < wide.cols; ++j) EXPECT_EQ(pixel_of(wide, i, j), pixel_of(tall, i, 0)) << i << "," << j;
  }
}

TEST(ResizeImage, EnlargingKeepsTheEdgeRows) {
  // Same width, four times the height: the first rows see only source row 0, the last only row H − 1.
  const Raster src = noise(3, 5, 3);
  const Raster out = resize_image(src, 5, 12);
  EXPECT_EQ(window(out, 0, 0, 1, 5), window(src, 0, 0, 1, 5));
  EXPECT_EQ(window(out, 11, 0, 1, 5), window(src, 2, 0, 1, 5));
}

TEST(ResizeImage, EmptyTargetHasTheWantedShape) {
  struct Case { std::size_t width, height; };
  for (const Raster& src : {noise(3, 4, 3), Raster(0, 0, 3)}) {
    for (const Case c : {Case{0, 5}, Case{5, 0}, Case{0, 0}}) {
      const Raster out = resize_image(src, c.width, c.height);
      EXPECT_EQ(out.rows, c.height);
      EXPECT_EQ(out.cols, c.width);
      EXPECT_EQ(out.channels, 3u);
      EXPECT_TRUE(out.data.empty());
    }
  }
}

TEST(ResizeImage, EmptySourceIsAnInternalFault) {
  EXPECT_DEATH(resize_image(Raster(0, 4, 3), 2, 2), "internal fault");
  EXPECT_DEATH(resize_image(Raster(4, 0, 3), 2, 2), "internal fault");
}

// ---- pad_image -----------------------------------------------------------------------------------

TEST(PadImage, FramesTheSourceInWhite) {
  const Raster src = noise(2, 3, 3);
  EXPECT_EQ(pad_image(src, 0), src);

  const Raster out = pad_image(src, 2);
  ASSERT_EQ(out.rows, 6u);
  ASSERT_EQ(out.cols, 7u);
  ASSERT_EQ(out.channels, 3u);
  EXPECT_EQ(window(out, 2, 2, 2, 3), src);
  for (std::size_t i = 0; i < out.rows; ++i) {
    for (std::size_t j = 0; j < out.cols; ++j) {
      const bool inside = i >= 2 && i < 4 && j >= 2 && j < 5;
      if (!inside) {
        EXPECT_EQ(pixel_of(out, i, j), (std::vector<std::uint8_t>{255, 255, 255})) << i << "," << j;
      }
    }
  }

  EXPECT_EQ(pad_image(Raster(0, 0, 3), 1), Raster(2, 2, 3, 255));
}

// ---- rotate_quarter_turns ------------------------------------------------------------------------

TEST(RotateQuarterTurns, TurnsByKModuloFour) {
  const Raster src = gray({{1, 2, 3}, {4, 5, 6}});
  const Raster counter_clockwise = gray({{3, 6}, {2, 5}, {1, 4}});
  const Raster half = gray({{6, 5, 4}, {3, 2, 1}});
  const Raster clockwise = gray({{4, 1}, {5, 2}, {6, 3}});
  struct Case { int k; const Raster& expected; };
  const Case cases[] = {{0, src},  {1, counter_clockwise}, {2, half},  {3, clockwise},
                        {4, src},  {5, counter_clockwise}, {-1, clockwise}, {-2, half},
                        {-3, counter_clockwise}, {-4, src}};
  for (const Case& c : cases) EXPECT_EQ(rotate_quarter_turns(src, c.k), c.expected) << "k = " << c.k;
}

TEST(RotateQuarterTurns, KeepsChannelsTogetherAndFourTurnsGiveTheSourceBack) {
  const Raster src = noise(4, 7, 3);
  for (int k : {1, 2, 3, -1}) {
    Raster r = src;
    for (int i = 0; i < 4; ++i) r = rotate_quarter_turns(r, k);
    EXPECT_EQ(r, src) << "k = " << k;
  }
  // k = 1 moves (x, y) to (y, W − 1 − x), all channels with it.
  const Raster turned = rotate_quarter_turns(src, 1);
  ASSERT_EQ(turned.rows, 7u);
  ASSERT_EQ(turned.cols, 4u);
  EXPECT_EQ(pixel_of(turned, 7 - 1 - 5, 2), pixel_of(src, 2, 5));
  EXPECT_EQ(rotate_quarter_turns(src, -1), rotate_quarter_turns(src, 3));
}

TEST(RotateQuarterTurns, EmptySourceSwapsItsShape) {
  const Raster out = rotate_quarter_turns(Raster(0, 5, 3), 1);
  EXPECT_EQ(out.rows, 5u);
  EXPECT_EQ(out.cols, 0u);
  EXPECT_EQ(out.channels, 3u);
}

// ---- bicubic_sample ------------------------------------------------------------------------------

TEST(BicubicSample, IntegerCoordinatesReturnThePixelForBothBorders) {
  const Raster src = noise(5, 6, 3);
  for (const Border& border : {Border::replicate(), Border::constant({7, 8, 9})}) {
    for (std::size_t y = 0; y < src.rows; ++y) {
      for (std::size_t x = 0; x < src.cols; ++x) {
        EXPECT_EQ(sample(src, double(x), double(y), border), pixel_of(src, y, x)) << x << "," << y;
      }
    }
  }
}

// One row pattern, sampled midway between columns 1 and 2, where the weights are
// −0.09375, 0.59375, 0.59375, −0.09375; a one-row source goes through the border taps, a 4 × 4
// source through the interior.
TEST(BicubicSample, HalfwayExamples) {
  struct Case { std::array<std::uint8_t, 4> row; std::uint8_t expected; };
  const Case cases[] = {
      {{0, 0, 255, 255}, 128},  // 127.5 rounds up
      {{0, 0, 255, 0}, 151},    // 151.40625
      {{0, 255, 255, 0}, 255},  // 302.8125, clamped
      {{255, 0, 0, 255}, 0},    // −47.8125, clamped
  };
  for (const Case& c : cases) {
    Raster one_row(1, 4, 1), square(4, 4, 1);
    for (std::size_t j = 0; j < 4; ++j) {
      one_row.pixel(0, j)[0] = c.row[j];
      for (std::size_t i = 0; i < 4; ++i) square.pixel(i, j)[0] = c.row[j];
    }
    EXPECT_EQ(sample(one_row, 1.5, 0.0, Border::replicate())[0], c.expected);
    EXPECT_EQ(sample(square, 1.5, 1.0, Border::replicate())[0], c.expected);
  }
}

// At these positions the sum lands within rounding of a half, so the order and width of every
// product and sum decide the byte: a contracted (fused) multiply-add, in the weights or in the sum,
// or the products taken in another order give the neighbouring value.
TEST(BicubicSample, RoundingOfEveryStepDecidesTheByte) {
  struct Case { double x; std::uint8_t expected; };
  // Along a row: columns 0, 0, 255, 255; through the interior and through the border taps.
  const Case along_row[] = {
      {0x1.00aae41faa85p+0, 1},     {0x1.01fe0f07f9fb6p+0, 1},   {0x1.30c6a73bedb6bp+0, 43},
      {0x1.57638fb9f0c72p+0, 82},   {0x1.7d529f75f53b6p+0, 124}, {0x1.b9826f33cb061p+0, 191},
      {0x1.dbcee69d63ad9p+0, 225},  {0x1.f5133ebed24f7p+0, 246},
  };
  Raster one_row(1, 4, 1), square(4, 4, 1);
  const std::uint8_t row[4] = {0, 0, 255, 255};
  for (std::size_t j = 0; j < 4; ++j) {
    one_row.pixel(0, j)[0] = row[j];
    for (std::size_t i = 0; i < 4; ++i) square.pixel(i, j)[0] = row[j];
  }
  for (const Case& c : along_row) {
    EXPECT_EQ(sample(square, c.x, 1.0, Border::replicate())[0], c.expected) << std::hexfloat << c.x;
    EXPECT_EQ(sample(one_row, c.x, 0.0, Border::replicate())[0], c.expected) << std::hexfloat << c.x;
  }
  // Both fractions in play, at y = 1.0625, on noise whose last column is 200: the full image goes
  // through the interior taps, the image without that column through the Constant(200) border.
  const Case both[] = {
      {0x1.5ac0443f48548p+0, 39}, {0x1.5e14e84d37fe1p+0, 39}, {0x1.644736843092ap+0, 42},
      {0x1.6cb88b4cefcafp+0, 45}, {0x1.8039a5ba063adp+0, 52},
  };
  Raster noisy = noise(4, 4, 1, 12345);
  for (std::size_t i = 0; i < 4; ++i) noisy.pixel(i, 3)[0] = 200;
  const Raster cut = window(noisy, 0, 0, 4, 3);
  for (const Case& c : both) {
    EXPECT_EQ(sample(noisy, c.x, 1.0625, Border::replicate())[0], c.expected) << std::hexfloat << c.x;
    EXPECT_EQ(sample(cut, c.x, 1.0625, Border::constant({200, 200, 200}))[0], c.expected) << std::hexfloat << c.x;
  }
}

// The border taps must give what an explicitly framed image gives through the interior taps.
TEST(BicubicSample, BorderTapsMatchAnExplicitFrame) {
  const std::size_t frame = 3;
  for (const std::size_t channels : {std::size_t{1}, std::size_t{3}, std::size_t{4}}) {
    const Raster src = noise(5, 6, channels, 7);
    const std::array<std::uint8_t, 3> colour = {20, 140, 250};
    Raster replicated(src.rows + 2 * frame, src.cols + 2 * frame, channels);
    Raster coloured(src.rows + 2 * frame, src.cols + 2 * frame, channels);
    for (std::size_t i = 0; i < replicated.rows; ++i) {
      for (std::size_t j = 0; j < replicated.cols; ++j) {
        const std::int64_t r = std::int64_t(i) - std::int64_t(frame), c = std::int64_t(j) - std::int64_t(frame);
        const bool inside = r >= 0 && r < std::int64_t(src.rows) && c >= 0 && c < std::int64_t(src.cols);
        const std::size_t rc = std::size_t(std::clamp<std::int64_t>(r, 0, std::int64_t(src.rows) - 1));
        const std::size_t cc = std::size_t(std::clamp<std::int64_t>(c, 0, std::int64_t(src.cols) - 1));
        for (std::size_t k = 0; k < channels; ++k) {
          replicated.pixel(i, j)[k] = src.pixel(rc, cc)[k];
          coloured.pixel(i, j)[k] = inside ? src.pixel(rc, cc)[k] : colour[std::min<std::size_t>(k, 2)];
        }
      }
    }
    // Positions in steps of 1/16 (exact after the shift by the frame), from outside to outside.
    for (double y = -1.75; y <= 5.75; y += 0.8125) {
      for (double x = -1.5; x <= 6.5; x += 0.6875) {
        const double fx = x + double(frame), fy = y + double(frame);
        EXPECT_EQ(sample(src, x, y, Border::replicate()), sample(replicated, fx, fy, Border::replicate()))
            << x << "," << y << " channels " << channels;
        EXPECT_EQ(sample(src, x, y, Border::constant(colour)), sample(coloured, fx, fy, Border::replicate()))
            << x << "," << y << " channels " << channels;
      }
    }
  }
}

TEST(BicubicSample, FarOutsideTakesTheBorder) {
  const Raster src = noise(4, 5, 3);
  const Border replicate = Border::replicate();
  EXPECT_EQ(sample(src, 1e300, 2.0, replicate), pixel_of(src, 2, 4));
  EXPECT_EQ(sample(src, 2.0, 1e12, replicate), pixel_of(src, 3, 2));
  EXPECT_EQ(sample(src, -inf, -inf, replicate), pixel_of(src, 0, 0));
  EXPECT_EQ(sample(src, inf, -30.25, replicate), pixel_of(src, 0, 4));

  // Channels past the third repeat the third colour value.
  const Raster four = noise(3, 3, 4);
  const std::vector<std::uint8_t> colour = {11, 22, 33, 33};
  EXPECT_EQ(sample(four, -10.0, -10.0, Border::constant({11, 22, 33})), colour);
  EXPECT_EQ(sample(four, 2.5, inf, Border::constant({11, 22, 33})), colour);
  EXPECT_EQ(sample(Raster(0, 0, 4), 0.5, 0.5, Border::constant({11, 22, 33})), colour);
}

TEST(BicubicSample, NotANumberGivesZero) {
  const Raster src = noise(6, 6, 3);
  const std::vector<std::uint8_t> zero = {0, 0, 0};
  for (const Border& border : {Border::replicate(), Border::constant({200, 200, 200})}) {
    EXPECT_EQ(sample(src, nan, 2.0, border), zero);
    EXPECT_EQ(sample(src, 2.0, nan, border), zero);
    EXPECT_EQ(sample(src, nan, nan, border), zero);
  }
}

TEST(BicubicSample, BrokenPreconditionsAreInternalFaults) {
  std::vector<std::uint8_t> out(3);
  EXPECT_DEATH(bicubic_sample(Raster(0, 0, 3), 0.0, 0.0, Border::replicate(), out), "internal fault");
  std::vector<std::uint8_t> small(2);
  EXPECT_DEATH(bicubic_sample(noise(4, 4, 3), 1.0, 1.0, Border::replicate(), small), "internal fault");
}

// ---- fill_with_border ----------------------------------------------------------------------------

TEST(FillWithBorder, ColourOrCornerPixel) {
  const Raster src = noise(3, 4, 4);
  const Raster coloured = fill_with_border(src, 5, 2, Border::constant({1, 2, 3}));
  EXPECT_EQ(coloured.rows, 2u);
  EXPECT_EQ(coloured.cols, 5u);
  EXPECT_TRUE(every_pixel_is(coloured, {1, 2, 3, 3}));

  const Raster replicated = fill_with_border(src, 3, 6, Border::replicate());
  EXPECT_EQ(replicated.rows, 6u);
  EXPECT_EQ(replicated.cols, 3u);
  EXPECT_TRUE(every_pixel_is(replicated, pixel_of(src, 0, 0)));

  EXPECT_TRUE(every_pixel_is(fill_with_border(Raster(0, 0, 3), 2, 2, Border::constant({9, 8, 7})), {9, 8, 7}));
  EXPECT_DEATH(fill_with_border(Raster(0, 0, 3), 2, 2, Border::replicate()), "internal fault");
}

// ---- warp_perspective ----------------------------------------------------------------------------

TEST(WarpPerspective, IdentityCopies) {
  const Homography identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  for (const std::size_t channels : {std::size_t{1}, std::size_t{3}, std::size_t{4}}) {
    const Raster src = noise(7, 5, channels);
    EXPECT_EQ(warp_perspective(src, identity, 5, 7, Border::replicate()), src);
    EXPECT_EQ(warp_perspective(src, identity, 5, 7, Border::constant({1, 2, 3})), src);
  }
}

TEST(WarpPerspective, TranslationAndScaleSampleTheRightPixels) {
  const Raster src = noise(6, 8, 3);
  // Source (x, y) goes to (x − 2, y − 1): the output is the window from column 2, row 1.
  const Homography shift{{1, 0, -2, 0, 1, -1, 0, 0, 1}};
  EXPECT_EQ(warp_perspective(src, shift, 6, 5, Border::replicate()), window(src, 1, 2, 5, 6));

  // Twice the size: every even output pixel is a source pixel.
  const Homography twice{{2, 0, 0, 0, 2, 0, 0, 0, 1}};
  const Raster big = warp_perspective(src, twice, 16, 12, Border::replicate());
  ASSERT_EQ(big.rows, 12u);
  ASSERT_EQ(big.cols, 16u);
  for (std::size_t i = 0; i < src.rows; ++i) {
    for (std::size_t j = 0; j < src.cols; ++j) EXPECT_EQ(pixel_of(big, 2 * i, 2 * j), pixel_of(src, i, j));
  }
}

TEST(WarpPerspective, MatrixOrInverseNotFiniteGivesTheFill) {
  const Raster src = noise(4, 4, 3);
  const Homography cases[] = {
      {{nan, 0, 0, 0, 1, 0, 0, 0, 1}},
      {{1, 0, 0, 0, 1, 0, 0, 0, inf}},
      {{1, 0, 0, 0, -inf, 0, 0, 0, 1}},
      // Finite, but the determinant overflows: the inverse holds 0 × ∞.
      {{1e200, 0, 0, 0, 1e200, 0, 0, 0, 1}},
  };
  for (const Homography& h : cases) {
    const Raster replicated = warp_perspective(src, h, 3, 2, Border::replicate());
    EXPECT_EQ(replicated, fill_with_border(src, 3, 2, Border::replicate()));
    const Raster coloured = warp_perspective(src, h, 3, 2, Border::constant({5, 6, 7}));
    EXPECT_EQ(coloured.rows, 2u);
    EXPECT_EQ(coloured.cols, 3u);
    EXPECT_TRUE(every_pixel_is(coloured, {5, 6, 7}));
  }
}

TEST(WarpPerspective, SingularFiniteMatrixSamplesTheOrigin) {
  // det = 0 makes the inverse the zero matrix: every output pixel reads source (0, 0).
  const Raster src = noise(4, 5, 3);
  const Homography zero{};
  EXPECT_TRUE(every_pixel_is(warp_perspective(src, zero, 3, 3, Border::replicate()), pixel_of(src, 0, 0)));
  EXPECT_TRUE(every_pixel_is(warp_perspective(src, zero, 3, 3, Border::constant({1, 1, 1})), pixel_of(src, 0, 0)));
}

// ---- perspective_transform -----------------------------------------------------------------------

std::array<double, 2> apply(const Homography& hom, double x, double y) {
  const auto& h = hom.h;
  const double w = h[6] * x + h[7] * y + h[8];
  return {(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
}

TEST(PerspectiveTransform, MapsTheCornersOntoTheRectangle) {
  struct Case { Quad quad; float width, height; };
  const Case cases[] = {
      {box(3, 2, 10, 5), 10, 5},
      {box(0, 0, 20, 10), 10, 5},
      {{10.5f, 3.25f, 40.0f, 8.0f, 37.5f, 19.0f, 8.0f, 14.75f}, 30, 11},   // turned a little
      {{100, 50, 180, 40, 190, 90, 95, 70}, 85, 40},                       // a trapezoid
      {{30, 10, 30, 40, 5, 40, 5, 10}, 30, 25},                            // a quarter turn
  };
  for (const Case& c : cases) {
    const Homography h = perspective_transform(c.quad, c.width, c.height);
    EXPECT_EQ(h.h[8], 1.0);
    const double xs[] = {c.quad.x0, c.quad.x1, c.quad.x2, c.quad.x3};
    const double ys[] = {c.quad.y0, c.quad.y1, c.quad.y2, c.quad.y3};
    const double us[] = {0, c.width, c.width, 0};
    const double vs[] = {0, 0, c.height, c.height};
    for (int i = 0; i < 4; ++i) {
      const auto [u, v] = apply(h, xs[i], ys[i]);
      EXPECT_NEAR(u, us[i], 1e-9) << "corner " << i;
      EXPECT_NEAR(v, vs[i], 1e-9) << "corner " << i;
    }
  }
  const Homography shift = perspective_transform(box(3, 2, 10, 5), 10, 5);
  const double expected[9] = {1, 0, -3, 0, 1, -2, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(shift.h[i], expected[i], 1e-12) << "h" << i;
}

TEST(PerspectiveTransform, BitExactElimination) {
  // The pivot rule (a later row wins a tie, as the equal x and y of a box make), the divisions and
  // the unfused updates decide the last bits of every coefficient.
  struct Case { Quad quad; std::array<double, 9> expected; };
  const Case cases[] = {
      {{10.3f, 20.7f, 45.4f, 20.7f, 45.4f, 33.6f, 10.3f, 33.6f},
       {0x1.fe8a920e0f227p-1, -0x1.81f7f1a12aee9p-108, -0x1.48a934d25bdb7p+3, 0x1.51939464e051ep-55,
        0x1.dc4776a787554p-1, -0x1.3417d4b2e1baap+4, 0x1.372fe3fed1261p-59, -0x1.60e2b10861c43p-113, 1.0}},
      {{12.25f, 3.5f, 40.75f, 3.5f, 41.0f, 15.0f, 12.0f, 15.0f},
       {0x1.3c12d8bc775cbp+0, 0x1.b7c12d8bc7774p-6, -0x1.e6fe6df04b631p+3, 0x1.5409cf1eb8e27p-56,
        0x1.1146acc2bf9b7p+0, -0x1.de3bae54cf503p+1, 0x1.8d5bdf69d096fp-59, 0x1.920fb49d0e21bp-10, 1.0}},
      {{100, 50, 180, 40, 190, 90, 95, 70},
       {-0x1.b49913dd2db0cp-1, -0x1.b49913dd2db15p-3, 0x1.7fba8a7565288p+6, -0x1.2414583733154p-4,
        -0x1.2414583733152p-1, 0x1.1d3bde25e7e2ap+5, -0x1.d2af6aa1573eep-7, -0x1.09ebb356d3c88p-7, 1.0}},
  };
  for (const Case& c : cases) {
    const Homography h = perspective_transform(c.quad, 35, 12);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(h.h[i], c.expected[i]) << "h" << i << " " << std::hexfloat << h.h[i];
  }
}

TEST(PerspectiveTransform, CoincidentCornersGiveValuesThatAreNotFinite) {
  const Homography h = perspective_transform({5, 5, 5, 5, 5, 5, 5, 5}, 1, 1);
  EXPECT_FALSE(std::all_of(h.h.begin(), h.h.end(), [](double v) { return std::isfinite(v); }));
}

// ---- crop_quad -----------------------------------------------------------------------------------

TEST(CropQuad, AxisAlignedIntegerBoxIsTheWindow) {
  const Raster src = noise(9, 12, 3);
  struct Case { std::size_t x, y, w, h; };
  for (const Case c : {Case{3, 2, 5, 4}, Case{0, 0, 12, 9}, Case{0, 4, 12, 2}, Case{10, 0, 2, 9},
                       Case{4, 3, 1, 1}, Case{6, 7, 3, 2}}) {
    const Raster crop = crop_quad(src, box(float(c.x), float(c.y), float(c.w), float(c.h)));
    EXPECT_EQ(crop, window(src, c.y, c.x, c.h, c.w)) << c.x << "," << c.y << " " << c.w << "×" << c.h;
  }
}

TEST(CropQuad, TurnedBoxGivesTheTurnedWindow) {
  // A box listed from another corner: the crop is the window turned as rotate_quarter_turns turns it.
  const Raster src = noise(10, 12, 3);
  const float a = 3, b = 2, w = 6, h = 4;  // window: columns a … a + w − 1, rows b … b + h − 1
  const Raster sub = window(src, 2, 3, 4, 6);
  struct Case { int k; Quad quad; };
  const Case cases[] = {
      {1, {a + w - 1, b, a + w - 1, b + h, a - 1, b + h, a - 1, b}},
      {2, {a + w - 1, b + h - 1, a - 1, b + h - 1, a - 1, b - 1, a + w - 1, b - 1}},
      {3, {a, b + h - 1, a, b - 1, a + w, b - 1, a + w, b + h - 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(crop_quad(src, c.quad), rotate_quarter_turns(sub, c.k)) << "k = " << c.k;
}

TEST(CropQuad, BoxOverTheEdgeReplicatesIt) {
  const Raster src = noise(5, 6, 3);
  const Raster crop = crop_quad(src, box(-2, -1, 4, 3));
  ASSERT_EQ(crop.rows, 3u);
  ASSERT_EQ(crop.cols, 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      const std::size_t r = i < 1 ? 0 : i - 1, c = j < 2 ? 0 : j - 2;
      EXPECT_EQ(pixel_of(crop, i, j), pixel_of(src, r, c)) << i << "," << j;
    }
  }
}

TEST(CropQuad, SizeIsTheLongerOppositeEdgeTruncated) {
  const Raster src = noise(20, 20, 3);
  struct Case { Quad quad; std::size_t rows, cols; };
  const Case cases[] = {
      // top 8.5, bottom 11.9; left √26 ≈ 5.10, right √30.76 ≈ 5.55
      {{1, 1, 9.5f, 1, 11.9f, 6, 0, 6}, 5, 11},
      // 0.7 pixels wide: one column
      {box(2, 1, 0.7f, 5), 5, 1},
      // 1.9 high: below 2 becomes 1
      {box(2, 1, 6, 1.9f), 1, 6},
  };
  for (const Case& c : cases) {
    const Raster crop = crop_quad(src, c.quad);
    EXPECT_EQ(crop.rows, c.rows);
    EXPECT_EQ(crop.cols, c.cols);
    EXPECT_EQ(crop.channels, 3u);
  }
}

TEST(CropQuad, DegenerateBoxGivesTheCornerPixel) {
  // The system is singular or holds a value that is not a number, so the homography is not finite
  // and the crop is the Replicate fill. A length that is not a number yields to its opposite edge.
  const Raster src = noise(8, 8, 3);
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  struct Case { Quad quad; std::size_t rows, cols; };
  const Case cases[] = {
      {{5, 5, 5, 5, 5, 5, 5, 5}, 1, 1},
      {{fnan, fnan, fnan, fnan, fnan, fnan, fnan, fnan}, 1, 1},
      {{fnan, 1, 4, 1, 4, 3, 1, 3}, 2, 3},
  };
  for (const Case& c : cases) {
    const Raster crop = crop_quad(src, c.quad);
    EXPECT_EQ(crop.rows, c.rows);
    EXPECT_EQ(crop.cols, c.cols);
    EXPECT_TRUE(every_pixel_is(crop, pixel_of(src, 0, 0)));
  }
}

// Every output pixel sampled on its own at the source position of the warp's inverse, as written out in full
// (the form the warp's shortcut for cross terms of zero must reproduce bit for bit).
Raster warp_pixel_by_pixel(const Raster& src, const Homography& hom, std::size_t width, std::size_t height,
                           const Border& border) {
  const auto& h = hom.h;
  const double det =
      h[2] * (h[3] * h[7] - h[4] * h[6]) + (h[0] * (h[4] * h[8] - h[5] * h[7]) - h[1] * (h[3] * h[8] - h[5] * h[6]));
  const double d = det != 0.0 ? 1.0 / det : 0.0;
  const std::array<double, 9> g = {
      (h[4] * h[8] - h[5] * h[7]) * d,  -(h[1] * h[8] - h[2] * h[7]) * d, (h[1] * h[5] - h[2] * h[4]) * d,
      -(h[3] * h[8] - h[5] * h[6]) * d, (h[0] * h[8] - h[2] * h[6]) * d,  -(h[0] * h[5] - h[2] * h[3]) * d,
      (h[3] * h[7] - h[4] * h[6]) * d,  -(h[0] * h[7] - h[1] * h[6]) * d, (h[0] * h[4] - h[1] * h[3]) * d,
  };
  Raster out(height, width, src.channels);
  for (std::size_t row = 0; row < height; ++row) {
    for (std::size_t col = 0; col < width; ++col) {
      const double x = static_cast<double>(col), y = static_cast<double>(row);
      const double w = (g[7] * y + g[6] * x) + g[8];
      const double q = w != 0.0 ? 1.0 / w : 0.0;
      bicubic_sample(src, ((g[1] * y + g[0] * x) + g[2]) * q, ((g[4] * y + g[3] * x) + g[5]) * q, border,
                     std::span<std::uint8_t>(out.pixel(row, col), src.channels));
    }
  }
  return out;
}

TEST(WarpPerspective, EveryPixelAsSampledOnItsOwn) {
  // Scales and shifts (cross terms of zero, some of them negative zeros), turns and a true perspective,
  // inside the source and over its edges, with both borders.
  const Raster src = noise(30, 40, 3, 7);
  const Homography cases[] = {
      {{1, 0, -2, 0, 1, -1, 0, 0, 1}},
      {{0.75, 0, -3.3, 0, 1.3, 2.6, 0, 0, 1}},
      {{0.75, -0.0, -3.3, -0.0, 1.3, 2.6, -0.0, 0, 1}},
      {{1.7, 0, 4.2, 0, 0.6, -5.1, 0, 0, 1}},
      {{0.9, 0.2, -1, -0.2, 0.9, 3, 0, 0, 1}},
      {{1, 0.05, 0, 0.02, 1, 0, 0.001, 0.002, 1}},
  };
  for (const Homography& h : cases) {
    for (const Border& border : {Border::replicate(), Border::constant({10, 120, 250})}) {
      EXPECT_EQ(warp_perspective(src, h, 45, 33, border), warp_pixel_by_pixel(src, h, 45, 33, border)) << h.h[0];
    }
  }
}

TEST(CropQuad, TheFirstChannelAloneIsTheFirstChannelOfTheWholeCrop) {
  const Raster src = noise(60, 90, 3, 11);
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  const Quad quads[] = {
      box(10, 12, 50, 20),                                              // axis-aligned, whole pixels
      {10.3f, 12.7f, 61.9f, 12.7f, 61.9f, 31.2f, 10.3f, 31.2f},        // axis-aligned, fractions
      {-4.5f, -3.0f, 70.25f, -3.0f, 70.25f, 15.5f, -4.5f, 15.5f},     // over the top-left edge
      {10.5f, 3.25f, 40.0f, 8.0f, 37.5f, 19.0f, 8.0f, 14.75f},         // turned a little
      {100, 50, 180, 40, 190, 90, 95, 70},                              // a trapezoid, mostly outside
      {5, 5, 5, 5, 5, 5, 5, 5},                                         // singular: the fill
      {fnan, 1, 4, 1, 4, 3, 1, 3},
  };
  for (const Quad& q : quads) {
    const Raster whole = crop_quad(src, q);
    const Raster first = crop_quad(src, q, Keep::first_channel);
    EXPECT_EQ(first, tolvane::ocr::first_channel(whole)) << q.x0 << " " << q.y0;
    EXPECT_EQ(crop_quad(tolvane::ocr::first_channel(src), q), first) << q.x0 << " " << q.y0;
  }
}

}  // namespace
