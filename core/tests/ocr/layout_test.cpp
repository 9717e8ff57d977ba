#include "ocr/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "ocr/imgops.hpp"
#include "ocr/stats.hpp"

using namespace tolvane::ocr;

namespace {

// An axis-aligned box w wide whose vertical centre is cy, its left edge at x.
Quad level_box(float x, float cy, float w, float h) {
  const float top = cy - h / 2, bottom = cy + h / 2;
  return Quad{x, top, x + w, top, x + w, bottom, x, bottom};
}

// A main line box (100 × 20) centred vertically on cy.
Quad line_at(float x, float cy) { return level_box(x, cy, 100, 20); }

// A small narrow box (8 × 8, below 0.6 of a 20-pixel line) centred vertically on cy.
Quad mark_at(float x, float cy) { return level_box(x, cy, 8, 8); }

// A box 100 × 20 whose top edge starts at (x, y) and descends to the right by `degrees`.
Quad sloped_box(double x, double y, double degrees) {
  const double a = degrees * 3.141592653589793 / 180.0;
  const double ux = 100 * std::cos(a), uy = 100 * std::sin(a);
  const double vx = -20 * std::sin(a), vy = 20 * std::cos(a);
  auto f = [](double v) { return static_cast<float>(v); };
  return Quad{f(x), f(y), f(x + ux), f(y + uy), f(x + ux + vx), f(y + uy + vy), f(x + vx), f(y + vy)};
}

}  // namespace

TEST(GroupLines, RowsOfBoxes) {
  struct Case {
    const char* name;
    std::vector<Quad> quads;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"no boxes", {}, {}},
      {"one box", {line_at(0, 10)}, {{0}}},
      {"side by side, listed right to left", {line_at(200, 10), line_at(0, 10)}, {{1, 0}}},
      {"exactly half the median apart share a row", {line_at(0, 10), line_at(200, 20), line_at(400, 10)}, {{0, 1, 2}}},
      {"just over half the median apart", {line_at(0, 10), line_at(200, 20.25f), line_at(400, 40)}, {{0}, {1}, {2}}},
      // 10 is within 10 of 0, 15 within 10 of the mean 5; 20 is within 10 of 10 and 15 but not of the mean 25/3.
      {"tested against the mean of the row so far",
       {line_at(300, 20), line_at(200, 15), line_at(0, 0), line_at(100, 10)},
       {{2, 3, 1}, {0}}},
      {"rows from top to bottom", {line_at(0, 90), line_at(0, 10), line_at(0, 50)}, {{1}, {2}, {0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(group_lines(c.quads, 0.0), c.rows) << c.name;
}

TEST(GroupLines, SmallBoxesJoinTheNearestRowWithoutMovingIt) {
  // Three main boxes (median height 20, half 10) make two rows; a small box (height 8) joins a row within
  // 8 / 2 + 10 = 14 of its centre.
  const std::vector<Quad> rows_10_36{line_at(0, 10), line_at(0, 36), line_at(200, 36)};
  const std::vector<Quad> rows_10_60{line_at(0, 10), line_at(0, 60), line_at(200, 60)};
  struct Case {
    const char* name;
    std::vector<Quad> mains;
    std::vector<Quad> marks;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"halfway (13 from both) joins the row made first", rows_10_36, {mark_at(150, 23)}, {{0, 3}, {1, 2}}},
      {"nearer to the lower row", rows_10_36, {mark_at(150, 27)}, {{0}, {1, 3, 2}}},
      // 23 joins the row at 10 (13 away); had its centre moved to 16.5, 25 would join it too, but it is 15 away.
      {"a joining box leaves the centre", rows_10_60, {mark_at(150, 23), mark_at(160, 25)}, {{0, 3}, {4}, {1, 2}}},
      {"too far from every row starts one, which later small boxes join",
       rows_10_36,
       {mark_at(150, 60), mark_at(120, 62)},
       {{0}, {1, 2}, {4, 3}}},
  };
  for (const Case& c : cases) {
    std::vector<Quad> quads = c.mains;
    quads.insert(quads.end(), c.marks.begin(), c.marks.end());
    EXPECT_EQ(group_lines(quads, 0.0), c.rows) << c.name;
  }
}

TEST(GroupLines, SlopedLinesFormOneRowOnlyWithTheirAngle) {
  // Two text lines sloping by 8 degrees, 60 pixels apart, each of three boxes along its slope: the unturned
  // centres of one line differ by far more than half the line height.
  const double deg = 8.0;
  const double t = std::tan(deg * 3.141592653589793 / 180.0);
  std::vector<Quad> quads;
  for (double y0 : {0.0, 60.0}) {
    for (double x : {500.0, 0.0, 250.0}) quads.push_back(sloped_box(x, y0 + x * t, deg));
  }
  const double angle = median_line_angle(quads);
  EXPECT_NEAR(angle, deg, 1e-3);
  EXPECT_EQ(group_lines(quads, angle), (std::vector<Row>{{1, 2, 0}, {4, 5, 3}}));
  EXPECT_GT(group_lines(quads, 0.0).size(), 2u);
}

TEST(RotatedBounds, TurnsEveryCorner) {
  // c = 0, s = 1: X = −y, Y = x.
  const std::vector<Quad> quads{Quad{1, 2, 5, 2, 5, 4, 1, 4}};
  EXPECT_EQ(rotated_bounds(quads, 0.0f, 1.0f), (std::vector<RotatedBounds>{{-4, -2, 1, 5}}));
  EXPECT_EQ(rotated_bounds(quads, 1.0f, 0.0f), (std::vector<RotatedBounds>{{1, 5, 2, 4}}));
}

TEST(RotatedBounds, AddsTheYTermWithOneRounding) {
  // y·s = 1 + 2^-11 + 2^-24 exactly; rounded on its own it would lose the 2^-24 that c·x − y·s keeps.
  const float e = std::ldexp(1.0f, -12);
  const float y = 1.0f + e, s = 1.0f + e;
  const std::vector<Quad> quads{Quad{1, y, 1, y, 1, y, 1, y}};
  const RotatedBounds b = rotated_bounds(quads, 1.0f, s)[0];
  EXPECT_EQ(b.x_min, -(std::ldexp(1.0, -11) + std::ldexp(1.0, -24)));
  EXPECT_EQ(b.x_max, b.x_min);
  EXPECT_EQ(b.y_min, 2.0 + std::ldexp(1.0, -11));
}

TEST(RowCentres, PairwiseMeanInRowOrder) {
  const std::vector<double> cy{10, 20, 40, 1e16, 1, 1, 1, 1, 1, 1, 1};
  const std::vector<Row> rows{{2, 0, 1}, {3, 4, 5, 6, 7, 8, 9, 10}};
  const std::vector<double> expected{70.0 / 3.0, (1e16 + 7.0) / 8.0};
  EXPECT_EQ(row_centres(rows, cy), expected);
}

namespace {

constexpr float box_x = 10, box_y = 5;

// A white page with a box of h rows and w columns at (box_x, box_y); `ink` lists [start, end) column runs
// of the box drawn black in its middle rows.
struct Strip {
  Raster page;
  Quad quad;
};

Strip strip(std::size_t w, std::size_t h, const std::vector<std::pair<std::size_t, std::size_t>>& ink) {
  Strip s{Raster(h + 20, w + 30, 3, 255), Quad{box_x, box_y, box_x + w, box_y, box_x + w, box_y + h, box_x, box_y + h}};
  for (const auto& [start, end] : ink) {
    for (std::size_t r = h / 4; r < h - h / 4; ++r) {
      for (std::size_t c = start; c < end; ++c) {
        std::uint8_t* p = s.page.pixel(r + static_cast<std::size_t>(box_y), c + static_cast<std::size_t>(box_x));
        p[0] = p[1] = p[2] = 0;
      }
    }
  }
  return s;
}

// The strip's box split as the page pipeline splits it: from its crop's first channel.
std::optional<std::vector<Quad>> split(const Strip& s, double split_gap) {
  return split_line_at_gaps(crop_quad(s.page, s.quad, Keep::first_channel), s.quad, split_gap);
}

// v / w in 64-bit floats, then rounded to 32 bits.
float frac(double v, double w) { return static_cast<float>(v / w); }

// The piece of a box at (box_x, box_y), w × h, between the fractions a0 and a1 of its width.
Quad piece(float a0, float a1, float w, float h) {
  return Quad{box_x + a0 * w, box_y, box_x + a1 * w, box_y, box_x + a1 * w, box_y + h, box_x + a0 * w, box_y + h};
}

}  // namespace

TEST(SplitLineAtGaps, CutsAtGapsOfTheThreshold) {
  struct Case {
    std::size_t h, gap;
    bool cuts;
  };
  // split_gap 1.2: T = 24 for a height of 20 and 25.2 for 21. Both margins stay below T.
  const Case cases[] = {{20, 24, true}, {20, 23, false}, {21, 26, true}, {21, 25, false}};
  for (const Case& c : cases) {
    const std::size_t second = 42 + c.gap;
    const Strip s = strip(128, c.h, {{2, 42}, {second, 110}});
    const auto pieces = split(s, 1.2);
    ASSERT_EQ(pieces.has_value(), c.cuts) << c.h << " " << c.gap;
    EXPECT_EQ(split_line_at_gaps(crop_quad(s.page, s.quad), s.quad, 1.2), pieces) << "a crop of all channels";
    if (!c.cuts) continue;
    // Widened by 0.15 × h on both sides; the first run starts within that of the box's left edge.
    const double pad = static_cast<double>(c.h) * 0.15;
    const float h = static_cast<float>(c.h);
    const std::vector<Quad> expected{piece(0.0f, frac(42 + pad, 128), 128, h),
                                     piece(frac(second - pad, 128), frac(110 + pad, 128), 128, h)};
    EXPECT_EQ(*pieces, expected) << c.h << " " << c.gap;
  }
}

TEST(SplitLineAtGaps, SingleInkRun) {
  struct Case {
    const char* name;
    std::size_t start, end;
    std::optional<std::vector<Quad>> pieces;
  };
  // H = 20, W = 128, T = 24, pad = 3.
  const Case cases[] = {
      {"both margins below T", 23, 105, std::nullopt},
      {"left margin of T", 24, 120, std::vector<Quad>{piece(frac(21, 128), frac(123, 128), 128, 20)}},
      {"right margin of T, clamped at the left end", 1, 104, std::vector<Quad>{piece(0.0f, frac(107, 128), 128, 20)}},
      {"clamped at the right end", 30, 127, std::vector<Quad>{piece(frac(27, 128), 1.0f, 128, 20)}},
  };
  for (const Case& c : cases) {
    const Strip s = strip(128, 20, {{c.start, c.end}});
    EXPECT_EQ(split(s, 1.2), c.pieces) << c.name;
  }
}

TEST(SplitLineAtGaps, BoxesThatStayWhole) {
  // A clear gap of 40 columns that would cut a box of usable shape.
  const std::vector<std::pair<std::size_t, std::size_t>> runs{{2, 20}, {60, 78}};
  EXPECT_FALSE(split(strip(79, 20, runs), 1.2))
      << "narrower than 4 × height";
  const Strip usable = strip(80, 20, runs);
  EXPECT_EQ(split(usable, 1.2)->size(), 2u) << "4 × height";

  const Strip flat = strip(80, 3, {{2, 20}, {60, 78}});
  EXPECT_FALSE(split(flat, -1.0)) << "under 4 rows";

  const Strip blank = strip(128, 20, {});
  EXPECT_FALSE(split(blank, 1.2)) << "no ink";

  // split_gap 0 answers before looking at the crop: an empty one is never read.
  EXPECT_FALSE(split_line_at_gaps(Raster(), usable.quad, 0.0));
}

TEST(SplitLineAtGaps, NegativeGapCutsEveryInkColumn) {
  // H = 20, W = 80, pad = 3: three neighbouring ink columns become three overlapping pieces.
  const Strip s = strip(80, 20, {{40, 43}});
  const std::vector<Quad> expected{piece(frac(37, 80), frac(44, 80), 80, 20), piece(frac(38, 80), frac(45, 80), 80, 20),
                                   piece(frac(39, 80), frac(46, 80), 80, 20)};
  EXPECT_EQ(split(s, -0.5), expected);
}
