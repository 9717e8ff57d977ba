/*
 * Checks how a detected box is enlarged to a polygon and how a box or traced contour is scored
 * against a probability map. Enlarging is tested as a whole and through its edge normals and
 * cleanup flags. Scoring is a mean over covered pixels, so the helpers below recover the covered
 * set by lighting one pixel at a time and draw it as text. Contours come from tracing such a
 * drawing, which ties the tracer and contour_score together. The views point into buffers held by
 * the tests, which must outlive them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ocr/geom.hpp"
#include "ocr/unclip.hpp"

using namespace tolvane::ocr;

namespace {

// Which map pixels a quad's mask covers, as a picture: every pixel is probed with a map that is 1 there
// and 0 elsewhere.
std::vector<std::string> mask_picture(const Quad& quad, std::size_t rows, std::size_t cols) {
  std::vector<std::string> picture(rows, std::string(cols, '.'));
  std::vector<float> map(rows * cols, 0.0f);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      // With a single 1 in the map the mean is above 0 exactly when that pixel is covered,
      // whatever the size of the mask.
      map[r * cols + c] = 1.0f;
      if (box_score(row_major_view(map.data(), rows, cols), quad) > 0) picture[r][c] = '#';
      // The pixel must be cleared again, or every later probe would also score above 0 once one
      // covered pixel had been lit.
      map[r * cols + c] = 0.0f;
    }
  }
  return picture;
}

// The outer border of the one region drawn with '#' in the picture, as the detector traces it.
Contour outer_border(const std::vector<std::string>& picture) {
  // The picture needs at least one row, and its rows must be equally long.
  const std::size_t rows = picture.size(), cols = picture[0].size();
  std::vector<std::uint8_t> bits(rows * cols);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) bits[r * cols + c] = picture[r][c] == '#' ? 1 : 0;
  }
  // The first border traced from the top is the outer one; it is listed last.
  return trace_contours(row_major_view(bits.data(), rows, cols)).back();
}

// Which map pixels contour_score takes in, probed as mask_picture probes a quad's mask.
std::vector<std::string> region_picture(const Contour& contour, std::size_t rows, std::size_t cols) {
  std::vector<std::string> picture(rows, std::string(cols, '.'));
  std::vector<float> map(rows * cols, 0.0f);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      map[r * cols + c] = 1.0f;
      if (contour_score(row_major_view(map.data(), rows, cols), contour) > 0) picture[r][c] = '#';
      // Back to 0, so that the next probe again sees one lit pixel.
      map[r * cols + c] = 0.0f;
    }
  }
  return picture;
}

}  // namespace

// The distance grown is area × ratio / perimeter: 50 × 1.5 / 30 = 2.5 for the 10 by 5 box. Four
// equal corners would make that a division by zero and give no polygon. Corners are cut toward
// zero first, so -0.5 becomes 0, and a height of 0.5 leaves two distinct points, too few for a
// polygon.
TEST(UnclipPolygon, Examples) {
  struct Case {
    const char* name;
    Quad quad;
    double ratio;
    std::optional<Polygon> want;
  };
  // Two rotation steps give three points per corner. Straight out, 2.5 rounds away from zero to 3;
  // on the diagonal, 2.5 / √2 ≈ 1.77 rounds to 2.
  const Polygon grown = {{-3, 0}, {-2, -2}, {0, -3}, {10, -3}, {12, -2}, {13, 0},
                         {13, 5}, {12, 7},  {10, 8}, {0, 8},   {-2, 7},  {-3, 5}};
  // The same ring starting at its fourth point, since the reversed box begins with the corner (10,
  // 0). Comparing polygons compares the order of points too, so the start matters.
  Polygon grown_from_right(grown.begin() + 3, grown.end());
  grown_from_right.insert(grown_from_right.end(), grown.begin(), grown.begin() + 3);
  const std::vector<Case> cases = {
      {"box grown by 2.5 with two rotation steps per corner", {0, 0, 10, 0, 10, 5, 0, 5}, 1.5, grown},
      {"counter-clockwise box is reversed first", {0, 0, 0, 5, 10, 5, 10, 0}, 1.5, grown_from_right},
      {"ratio 0 keeps the corners", {0, 0, 10, 0, 10, 5, 0, 5}, 0, Polygon{{0, 0}, {10, 0}, {10, 5}, {0, 5}}},
      {"corners are truncated, not rounded",
       {0.9f, 0.2f, 10.9f, 0.2f, 10.5f, 5.9f, -0.5f, 3.7f},
       0,
       Polygon{{0, 0}, {10, 0}, {10, 5}, {0, 3}}},
      {"four equal corners: perimeter 0", {3, 3, 3, 3, 3, 3, 3, 3}, 1.5, std::nullopt},
      {"half a pixel high collapses to two points", {0, 0, 10, 0, 10, 0.5f, 0, 0.5f}, 1.5, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(unclip_polygon(c.quad, c.ratio), c.want) << c.name;
}

// Normal i belongs to the edge from point i to the next, wrapping at the end. For an edge (dx, dy)
// it is (dy, -dx) over the length, which points outward with y growing downward. The last edge is
// (-3, -4) with length 5, giving (-0.8, 0.6). A zero-length edge gets a zero vector instead of a
// division by zero.
TEST(UnclipPolygon, EdgeNormalsPointOutOfAClockwisePolygon) {
  const std::vector<IntPoint> poly = {{0, 0}, {3, 0}, {3, 0}, {3, 4}};
  const std::vector<Normal> normals = edge_normals(poly);
  ASSERT_EQ(normals.size(), 4u);
  EXPECT_EQ(normals[0].x, 0.0);
  EXPECT_EQ(normals[0].y, -1.0);
  EXPECT_EQ(normals[1].x, 0.0);  // zero-length edge
  EXPECT_EQ(normals[1].y, 0.0);
  EXPECT_EQ(normals[2].x, 1.0);
  EXPECT_EQ(normals[2].y, 0.0);
  EXPECT_DOUBLE_EQ(normals[3].x, -0.8);
  EXPECT_DOUBLE_EQ(normals[3].y, 0.6);
}

// True means the point is kept. Flags are worked out from the list as given, not from one already
// shortened, so both copies of a repeated point come out false.
TEST(UnclipPolygon, CleanupFlags) {
  struct Case {
    const char* name;
    std::vector<IntPoint> poly;
    std::vector<bool> want;
  };
  const std::vector<Case> cases = {
      {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {true, true, true, true}},
      {"repeated point: equal to its successor, then to its predecessor",
       {{0, 0}, {0, 0}, {4, 0}, {4, 4}},
       {false, false, true, true}},
      {"point on the line through its neighbours", {{0, 0}, {2, 0}, {4, 0}, {4, 4}}, {true, false, true, true}},
      {"spike tips whose neighbours coincide", {{0, 0}, {4, 0}, {4, 4}, {4, 0}}, {false, true, false, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(offset_cleanup_flags(c.poly), c.want) << c.name;
}

// The sums of 0.5 are exact, so equality can be demanded. A box that misses the map covers no
// pixel and scores 0 instead of 0 / 0.
TEST(BoxScore, ConstantMapGivesItsValue) {
  const std::vector<float> map(5 * 6, 0.5f);
  const ProbMap view = row_major_view(map.data(), 5, 6);
  EXPECT_EQ(box_score(view, {1, 1, 4, 1, 4, 3, 1, 3}), 0.5f);
  EXPECT_EQ(box_score(view, {1.2f, 1.2f, 1.8f, 1.2f, 1.8f, 1.8f, 1.2f, 1.8f}), 0.5f);  // inside one pixel
  EXPECT_EQ(box_score(view, {-3, -2, 9, 0, 8, 9, -4, 7}), 0.5f);                       // beyond every side
  EXPECT_EQ(box_score(view, {-9, 1, -2, 1, -2, 3, -9, 3}), 0.0f);                      // wholly left
}

TEST(BoxScore, MeanOverTheMaskReadThroughStrides) {
  // Value r × 4 + c, stored with two padding cells after each row of four.
  std::vector<float> storage(4 * 6, 1000.0f);
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 4; ++c) storage[r * 6 + c] = static_cast<float>(r * 4 + c);
  }
  // The last two numbers are the steps between rows and between columns. Reading with a row step
  // of 4 would take in the padding, whose 1000 would push the mean far off.
  const ProbMap view{storage.data(), 4, 4, 6, 1};
  EXPECT_EQ(box_score(view, {1, 1, 2, 1, 2, 2, 1, 2}), 7.5f);  // (5 + 6 + 9 + 10) / 4
  // Far beyond the map's top and bottom: the corners saturate to ±2^31 mask rows, and the fill must
  // still take only the map's rows (columns 1 and 2: 60 / 8).
  EXPECT_EQ(box_score(view, {1, -3e9f, 2, -3e9f, 2, 3e9f, 1, 3e9f}), 7.5f);
}

// Masks include the pixels on the outline, right and bottom edges too. In row 2 the triangle's
// slanted side lies at x = 1.33, so the fill stops at column 1 and the outline adds column 2.
TEST(BoxScore, MaskShapes) {
  struct Case {
    const char* name;
    Quad quad;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"diamond", {2, 0, 4, 2, 2, 4, 0, 2}, {"..#..", ".###.", "#####", ".###.", "..#.."}},
      {"triangle: outline by Bresenham, fill rounds its right end down",
       {0, 0, 4, 0, 0, 3, 0, 0},
       {"#####", "####.", "###..", "#....", "....."}},
      {"box beyond the left edge is clipped to the map",
       {-2, 1, 3, 1, 3, 3, -2, 3},
       {".....", "####.", "####.", "####.", "....."}},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_picture(c.quad, 5, 5), c.want) << c.name;
}

// A one-pixel spike is traced out and back along the same pixels, and the score must not spill
// into its neighbours. A hole is filled because only the outer border is handed over.
TEST(ContourScore, TakesInTheRegionTheBorderEnclosesAndNothingBeside) {
  struct Case {
    const char* name;
    std::vector<std::string> region;  // the region traced; the region scored must be the same pixels
    std::vector<std::string> scored;
  };
  const std::vector<Case> cases = {
      {"a block", {"......", ".####.", ".####.", "......"}, {"......", ".####.", ".####.", "......"}},
      {"a line with a spike of one pixel rising from its left end",
       {"#.......", ".#......", "..#.....", "..######", "..######"},
       {"#.......", ".#......", "..#.....", "..######", "..######"}},
      {"a hole inside the region is enclosed by it",
       {".#####.", ".#...#.", ".#####."},
       {".#####.", ".#####.", ".#####."}},
      {"a diagonal band", {"##....", ".##...", "..##..", "...##."}, {"##....", ".##...", "..##..", "...##."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(region_picture(outer_border(c.region), c.region.size(), c.region[0].size()), c.scored) << c.name;
  }
}

// The nine region pixels sum to 7.8 and average about 0.867; over the full 3 by 5 rectangle the
// mean would be 0.52.
TEST(ContourScore, MeanOfTheMapOverTheRegion) {
  // A line of probability 0.9 with a spike of 0.6: its rectangle would take in the zeros beside the spike.
  const std::vector<std::string> region = {"#....", ".####", ".####"};
  const std::vector<float> values = {0.6f, 0, 0, 0, 0, 0, 0.9f, 0.9f, 0.9f, 0.9f, 0, 0.9f, 0.9f, 0.9f, 0.9f};
  const ProbMap map = row_major_view(values.data(), 3, 5);
  EXPECT_FLOAT_EQ(contour_score(map, outer_border(region)), (0.6f + 8 * 0.9f) / 9);

  // A contour wholly outside the map or without points scores 0.
  EXPECT_EQ(contour_score(map, Contour{{7, 7}, {8, 7}}), 0.0f);
  EXPECT_EQ(contour_score(map, Contour{}), 0.0f);
}

// The correction is truncated, not the resulting coordinate: moving (12, 7) to x = 9 changes y by
// -1.5, cut to -1, so y is 6. In the row clipping both ends, p becomes (0, 0) first; measuring q
// from there gives x = 2, while the original p would give 3.
TEST(ClipSegment, CohenSutherlandOnIntegers) {
  struct Case {
    const char* name;
    std::int64_t w, h;
    IntPoint p, q;
    bool visible;
    IntPoint want_p, want_q;
  };
  const std::vector<Case> cases = {
      {"wholly left", 10, 10, {-5, 2}, {-1, 8}, false, {-5, 2}, {-1, 8}},
      {"inside, unchanged", 10, 10, {2, 3}, {7, 9}, true, {2, 3}, {7, 9}},
      {"across the right border, truncated (rounding gives row 5)", 10, 10, {2, 2}, {12, 7}, true, {2, 2}, {9, 6}},
      {"across the left border, truncated (rounding gives row 1)", 10, 10, {-1, 0}, {2, 2}, true, {0, 0}, {2, 2}},
      {"q is clipped from p as already clipped", 10, 10, {0, -6}, {3, 14}, true, {0, 0}, {2, 9}},
      {"empty rectangle", 0, 10, {2, 3}, {7, 9}, false, {2, 3}, {7, 9}},
  };
  for (const Case& c : cases) {
    // Clipping writes to its arguments, so it works on copies. They are compared for invisible
    // segments too, which in these rows must stay unchanged.
    IntPoint p = c.p, q = c.q;
    EXPECT_EQ(clip_segment(c.w, c.h, p, q), c.visible) << c.name;
    EXPECT_EQ(p, c.want_p) << c.name;
    EXPECT_EQ(q, c.want_q) << c.name;
  }
}
