#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ocr/flatten.hpp"

using namespace tolvane::ocr;

namespace {

Plane plane_of(std::size_t rows, std::size_t cols, std::vector<std::uint8_t> data) {
  Plane p(rows, cols);
  p.data = std::move(data);
  return p;
}

// A plane whose columns are uniform: 200 everywhere except a patch of whole columns of 100.
Plane with_column_patch(std::size_t rows, std::size_t cols, std::size_t first, std::size_t width) {
  Plane p(rows, cols, 200);
  for (std::size_t y = 0; y < rows; ++y)
    for (std::size_t x = first; x < first + width; ++x) p.data[y * cols + x] = 100;
  return p;
}

}  // namespace

TEST(MedianFilterRow, FiltersTheMiddleRowWithRepeatedEdges) {
  const Plane one_row = plane_of(1, 3, {5, 1, 9});
  EXPECT_EQ(median_filter_row(one_row, 3), (std::vector<std::uint8_t>{5, 5, 9}));
  EXPECT_EQ(median_filter_row(one_row, 5), (std::vector<std::uint8_t>{5, 5, 9}));
  EXPECT_EQ(median_filter_row(one_row, 1), (std::vector<std::uint8_t>{5, 1, 9}));

  // Row rows / 2 is the one filtered: row 1 of three, row 2 of four.
  const Plane three = plane_of(3, 3, {0, 0, 0, 5, 1, 9, 7, 7, 7});
  EXPECT_EQ(median_filter_row(three, 3), (std::vector<std::uint8_t>{5, 5, 9}));
  const Plane four = plane_of(4, 2, {0, 0, 0, 0, 3, 8, 0, 0});
  EXPECT_EQ(median_filter_row(four, 3), (std::vector<std::uint8_t>{3, 8}));
}

TEST(MedianFilterRowDeathTest, EvenWindowIsAnInternalFault) {
  EXPECT_DEATH(median_filter_row(plane_of(1, 3, {5, 1, 9}), 4), "win ต้องคี่");
  EXPECT_DEATH(median_filter_row(plane_of(1, 3, {5, 1, 9}), 0), "win ต้องคี่");
}

TEST(FlattenBackground, UniformPlaneBecomesWhite) {
  for (std::uint8_t value : {0, 37, 128, 255}) {
    for (auto [rows, cols] : {std::pair<std::size_t, std::size_t>{1, 1}, {1, 9}, {7, 3}, {48, 120}}) {
      const Plane out = flatten_background(Plane(rows, cols, value));
      EXPECT_EQ(out, Plane(rows, cols, 255)) << int(value) << " " << rows << "x" << cols;
    }
  }
}

TEST(FlattenBackground, EmptyPlaneIsReturnedUnchanged) {
  EXPECT_EQ(flatten_background(Plane(0, 5)), Plane(0, 5));
  EXPECT_EQ(flatten_background(Plane(4, 0)), Plane(4, 0));
}

TEST(FlattenBackground, LightOnDarkGivesDarkOnLight) {
  Plane dark_on_light(20, 40, 230);
  Plane light_on_dark(20, 40, 25);
  for (std::size_t y = 8; y < 12; ++y) {
    for (std::size_t x = 5; x < 35; x += 3) {
      dark_on_light.data[y * 40 + x] = 25;
      light_on_dark.data[y * 40 + x] = 230;
    }
  }
  const Plane a = flatten_background(dark_on_light);
  EXPECT_EQ(a, flatten_background(light_on_dark));
  EXPECT_EQ(a.data[8 * 40 + 5], 0);
  EXPECT_EQ(a.data[8 * 40 + 6], 255);
  EXPECT_EQ(a.data[0], 255);
}

TEST(FlattenBackground, FewDistantPixelsStayGrey) {
  // 10 × 60 = 600 samples; 11 at distance 12 are below 2 %, so the stretch is 255 / 24 = 10.625.
  Plane p(10, 60, 100);
  for (std::size_t x = 0; x < 11; ++x) p.data[5 * 60 + 3 * x] = 112;
  const Plane out = flatten_background(p);
  EXPECT_EQ(out.data[5 * 60], 127);
  EXPECT_EQ(out.data[5 * 60 + 1], 255);
}

TEST(FlattenBackground, SingleRowIsItsOwnBackground) {
  // Height 1: both bands are row 0, the background is the row smoothed with window 3.
  const Plane out = flatten_background(plane_of(1, 5, {10, 10, 200, 10, 10}));
  EXPECT_EQ(out, plane_of(1, 5, {255, 255, 0, 255, 255}));
}

TEST(FlattenBackground, BandHeightFollowsThePlaneHeight) {
  // Top band 100 with its last row 120, bottom band 200, text 0 between: with the right band height g
  // the background is (120 + 200) / 2 = 160; a band of g − 1 or g + 1 rows gives 150 or 110.
  struct Case {
    std::size_t rows, g;
  };
  for (const Case& c : {Case{12, 2}, Case{17, 2}, Case{18, 3}, Case{48, 8}, Case{600, 100}}) {
    const std::size_t cols = 4;
    Plane p(c.rows, cols, 0);
    for (std::size_t y = 0; y < c.rows; ++y) {
      std::uint8_t v = 0;
      if (y + 1 < c.g) v = 100;
      else if (y + 1 == c.g) v = 120;
      else if (y >= c.rows - c.g) v = 200;
      for (std::size_t x = 0; x < cols; ++x) p.data[y * cols + x] = v;
    }
    // Distances 60, 40 and 160; the text (d = 160) is the 98th percentile, so the scale is 255 / 160.
    const Plane out = flatten_background(p);
    for (std::size_t y = 0; y < c.rows; ++y) {
      std::uint8_t expected = 0;  // d = 160
      if (y + 1 < c.g) expected = 159;  // 255 − 60 × 1.59375
      else if (y + 1 == c.g || y >= c.rows - c.g) expected = 191;  // 255 − 40 × 1.59375
      EXPECT_EQ(out.data[y * cols], expected) << "rows " << c.rows << " row " << y;
    }
  }
}

TEST(FlattenBackground, BackgroundIsSmoothedWithAWindowFromTheHeight) {
  // A patch of whole columns narrower than half the window is smoothed away (the patch stands out as
  // text, black); one wider is kept as background (white). Window = rows | 1, at least 3, at most 255.
  struct Case {
    std::size_t rows, widest_removed;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{4, 2}, Case{47, 23}, Case{48, 24}, Case{600, 127}}) {
    for (std::size_t width : {c.widest_removed, c.widest_removed + 1}) {
      const std::size_t cols = 4 * width + 2 * c.widest_removed + 8;
      const std::size_t first = (cols - width) / 2;
      const Plane out = flatten_background(with_column_patch(c.rows, cols, first, width));
      const std::uint8_t expected = width == c.widest_removed ? 0 : 255;
      EXPECT_EQ(out.data[(c.rows / 2) * cols + first + width / 2], expected)
          << "rows " << c.rows << " patch " << width;
    }
  }
}
