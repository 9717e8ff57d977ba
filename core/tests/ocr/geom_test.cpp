/*
 * Checks the geometry that turns a text bitmap into boxes, stage by stage: border tracing, convex
 * hull, corner ordering, smallest enclosing rectangle, and the mini boxes built on them. Points
 * are written x before y with y growing downwards, while bitmaps take rows before columns. Integer
 * results are compared exactly, including the order of contours, their start pixel and their
 * direction; rectangles that may carry rounding are compared within a tolerance. Most tests are
 * tables whose case name is printed on failure, and the last ones chain the stages: bitmap to
 * contour to box, and quad to grown polygon to box.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ocr/geom.hpp"
#include "ocr/unclip.hpp"

using namespace tolvane::ocr;

namespace {

// A picture of a bitmap: '#' is foreground (stored as assorted non-zero bytes), '.' background.
struct Picture {
  std::size_t rows = 0, cols = 0;
  std::vector<std::uint8_t> bytes;

  // The width comes from the first line, so all lines of a picture must be equally long.
  explicit Picture(const std::vector<std::string>& lines)
      : rows(lines.size()), cols(lines.empty() ? 0 : lines[0].size()) {
    std::uint8_t value = 1;
    for (const std::string& line : lines) {
      for (const char ch : line) {
        bytes.push_back(ch == '#' ? value : 0);
        // The value steps through 1, 128, 255 and back to 1, so it never reaches 0 and a '#' can't
        // turn into background. It advances on '.' too.
        value = value == 255 ? 1 : static_cast<std::uint8_t>(value + 127);
      }
    }
  }
  // The view is built from a bare pointer into bytes, so the Picture must outlive it; the tests
  // keep it in a named variable for that reason.
  Bitmap view() const { return row_major_view(bytes.data(), rows, cols); }
};

// Compares corner by corner, so the same rectangle listed from another corner fails.
void expect_quad_near(const Quad& got, const Quad& want, float tolerance) {
  EXPECT_NEAR(got.x0, want.x0, tolerance);
  EXPECT_NEAR(got.y0, want.y0, tolerance);
  EXPECT_NEAR(got.x1, want.x1, tolerance);
  EXPECT_NEAR(got.y1, want.y1, tolerance);
  EXPECT_NEAR(got.x2, want.x2, tolerance);
  EXPECT_NEAR(got.y2, want.y2, tolerance);
  EXPECT_NEAR(got.x3, want.x3, tolerance);
  EXPECT_NEAR(got.y3, want.y3, tolerance);
}

// Gives indices into points, not the points themselves, using the turn test for integer contour
// points.
std::vector<std::size_t> contour_hull(const std::vector<PixelPoint>& points) {
  return convex_hull<PixelPoint>(points, point_of_contour, turn_of_contour);
}

}  // namespace

TEST(TraceContours, BordersOfSmallBitmaps) {
  struct Case {
    const char* name;
    std::vector<std::string> picture;
    std::vector<Contour> want;
  };
  // A line one pixel wide is walked out and back, so its inner pixels appear twice: "###" gives x
  // = 0, 1, 2, 1. Contours found later come first in the result.
  const std::vector<Case> cases = {
      {"no foreground", {"...", "..."}, {}},
      {"one pixel", {"#"}, {{{0, 0}}}},
      {"row of three", {"###"}, {{{0, 0}, {1, 0}, {2, 0}, {1, 0}}}},
      {"two single pixels, the later found first", {"#.#"}, {{{2, 0}}, {{0, 0}}}},
      {"column of three, down first", {"#", "#", "#"}, {{{0, 0}, {0, 1}, {0, 2}, {0, 1}}}},
      {"ring: the hole clockwise first, then the outer border counter-clockwise",
       {"###", "#.#", "###"},
       {{{0, 1}, {1, 0}, {2, 1}, {1, 2}}, {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}}}},
      {"corner contact is one region", {"#.", ".#"}, {{{0, 0}, {1, 1}}}},
      {"block of three by two", {"###", "###"}, {{{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}, {1, 0}}}},
      {"outer border starts at the top-most, left-most pixel", {".##", "##."}, {{{1, 0}, {0, 1}, {1, 1}, {2, 0}}}},
  };
  for (const Case& c : cases) {
    const Picture picture(c.picture);
    EXPECT_EQ(trace_contours(picture.view()), c.want) << c.name;
  }
}

TEST(TraceContours, EmptyBitmapHasNoContours) {
  EXPECT_TRUE(trace_contours(Bitmap{}).empty());
  const std::uint8_t byte = 1;
  // A valid pointer with one row of no columns must count as empty, just like the default Bitmap.
  EXPECT_TRUE(trace_contours(row_major_view(&byte, 1, 0)).empty());
}

TEST(TraceContours, ReadsThroughStrides) {
  // The ring stored with two padding bytes after each row (padding set, so it must not be read).
  const std::vector<std::uint8_t> padded = {1, 1, 1, 9, 9, 1, 0, 1, 9, 9, 1, 1, 1};
  // Three rows and columns, row stride 5, column stride 1: the hole at row 1, column 1 is byte 1 ×
  // 5 + 1 = 6, the only zero. The last row has no padding, so nothing beyond byte 12 may be read.
  const Bitmap ring{padded.data(), 3, 3, 5, 1};
  ASSERT_EQ(trace_contours(ring).size(), 2u);
  // A row of three seen transposed is a column.
  const std::vector<std::uint8_t> row = {7, 7, 7};
  // With a row stride of 1, each step down moves one byte, so the three bytes become three rows of
  // one column.
  const Bitmap column{row.data(), 3, 1, 1, 1};
  EXPECT_EQ(trace_contours(column), (std::vector<Contour>{{{0, 0}, {0, 1}, {0, 2}, {0, 1}}}));
}

TEST(ConvexHull, IndexListsOfContourPoints) {
  struct Case {
    const char* name;
    std::vector<PixelPoint> points;
    std::vector<std::size_t> want;
  };
  // The first index matters as well as the set: a rotated list fails. Points lying on an edge are
  // dropped, and of coincident points the lowest index stays.
  const std::vector<Case> cases = {
      {"square with points on its edges",
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}},
       {0, 1, 2, 3}},
      {"rectangle whose indices no rotation makes monotone", {{0, 5}, {10, 0}, {0, 0}, {10, 5}}, {3, 0, 2, 1}},
      {"diamond", {{5, 0}, {10, 5}, {5, 10}, {0, 5}}, {0, 1, 2, 3}},
      {"diamond listed counter-clockwise", {{5, 0}, {0, 5}, {5, 10}, {10, 5}}, {3, 2, 1, 0}},
      {"collinear points give the two ends", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {3, 0}},
      {"collinear with repeats", {{0, 0}, {2, 2}, {1, 1}, {2, 2}, {0, 0}}, {1, 0}},
      {"coincident points give the first", {{3, 3}, {3, 3}, {3, 3}}, {0}},
      {"one point", {{4, 7}}, {0}},
  };
  for (const Case& c : cases) {
    const std::vector<std::size_t> hull = contour_hull(c.points);
    EXPECT_EQ(hull, c.want) << c.name;
    // One or two points enclose no area, so they have no direction to check.
    if (hull.size() >= 3) {
      // Clockwise on the screen (y down).
      double sum = 0;
      for (std::size_t i = 0; i < hull.size(); ++i) {
        const PixelPoint a = c.points[hull[i]], b = c.points[hull[(i + 1) % hull.size()]];
        // Shoelace sum, twice the signed area and positive for clockwise when y grows down. The
        // square gives 0 + 4 + 4 + 0 = 8. Doubles keep the products out of integer arithmetic.
        sum += double(a.x) * b.y - double(b.x) * a.y;
      }
      EXPECT_GT(sum, 0) << c.name;
    }
  }
}

TEST(ConvexHull, PolygonPointsUseTheFloatTurnTest) {
  const Polygon square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}};
  EXPECT_EQ(convex_hull<PolygonPoint>(square, point_of_polygon, turn_of_polygon),
            (std::vector<std::size_t>{0, 1, 2, 3}));
  // Each repeated corner is represented by its first copy: 0 rather than 1, and 2 rather than 3.
  const Polygon repeated = {{1.5f, 0.5f}, {1.5f, 0.5f}, {6.25f, 0.5f}, {6.25f, 0.5f}, {6.25f, 3}, {1.5f, 3}};
  EXPECT_EQ(convex_hull<PolygonPoint>(repeated, point_of_polygon, turn_of_polygon),
            (std::vector<std::size_t>{0, 2, 4, 5}));
}

TEST(OrderCorners, LeftPairByStableXOrder) {
  struct Case {
    const char* name;
    PolygonPoint q0, q1, q2, q3;
    Quad want;
  };
  // The two smallest x form the left pair, ties keeping input order; within each pair the smaller
  // y is on top. In the first diamond (0, 5) is followed by (5, 10), which came before (5, 0), so
  // the quad starts at (0, 5). Given from the top, (5, 0) joins the left pair instead and becomes
  // the first corner.
  const std::vector<Case> cases = {
      {"diamond", {5, 10}, {0, 5}, {5, 0}, {10, 5}, {0, 5, 5, 0, 10, 5, 5, 10}},
      {"diamond given from the top", {5, 0}, {0, 5}, {5, 10}, {10, 5}, {5, 0, 10, 5, 5, 10, 0, 5}},
      {"axis square: smaller y on top", {0, 10}, {10, 0}, {0, 0}, {10, 10}, {0, 0, 10, 0, 10, 10, 0, 10}},
      {"equal y: the earlier in x order on top", {1, 5}, {0, 5}, {8, 2}, {9, 2}, {0, 5, 8, 2, 9, 2, 1, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(order_corners(c.q0, c.q1, c.q2, c.q3), c.want) << c.name;
}

TEST(MinAreaRect, AxisParallelRectangle) {
  const Polygon rect = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
  const MiniBox box = min_area_rect(rect);
  expect_quad_near(box.quad, {0, 0, 10, 0, 10, 5, 0, 5}, 1e-6f);
  EXPECT_EQ(box.short_side, 5.0f);
}

TEST(MinAreaRect, DiamondAtFortyFiveDegrees) {
  const Polygon diamond = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
  const MiniBox box = min_area_rect(diamond);
  expect_quad_near(box.quad, {0, 5, 5, 0, 10, 5, 5, 10}, 1e-5f);
  EXPECT_NEAR(box.short_side, std::sqrt(50.0f), 1e-5f);
}

TEST(MinAreaRect, LaterCaliperStepWinsATie) {
  // All three caliper steps give area 42 exactly: along the x axis (7 × 6), along (−1, 6) and along the
  // diagonal. The last one, on the diagonal, is the answer.
  const Polygon triangle = {{0, 0}, {7, 0}, {6, 6}};
  const MiniBox box = min_area_rect(triangle);
  expect_quad_near(box.quad, {3.5f, -3.5f, 9.5f, 2.5f, 6, 6, 0, 0}, 1e-5f);
  // This length alone tells which step won: about 4.95 here, against 6 for the axis-parallel
  // rectangle and √37 ≈ 6.08 for the one along (−1, 6).
  EXPECT_NEAR(box.short_side, 7 / std::sqrt(2.0f), 1e-5f);
}

TEST(MinAreaRect, FewerThanThreePoints) {
  const MiniBox none = min_area_rect(Polygon{});
  EXPECT_EQ(none.quad, Quad{});
  EXPECT_EQ(none.short_side, 0.0f);
  const MiniBox one = min_area_rect(Polygon{{3, 4}});
  EXPECT_EQ(one.quad, (Quad{3, 4, 3, 4, 3, 4, 3, 4}));
  EXPECT_EQ(one.short_side, 0.0f);
  // Two points give a rectangle of no width, each end used for two corners, starting here from the
  // end with the larger y.
  const MiniBox two = min_area_rect(Polygon{{2, 1}, {2, 5}});
  expect_quad_near(two.quad, {2, 5, 2, 1, 2, 1, 2, 5}, 1e-6f);
  EXPECT_EQ(two.short_side, 0.0f);
}

TEST(MiniBox, OfContours) {
  const Picture block({"###", "###"});
  // The box spans pixel coordinates, not pixel areas: a block of 3 × 2 pixels measures 2 × 1, and
  // the run of four below is 3 long with a short side of 0.
  const MiniBox box = mini_box_of_contour(trace_contours(block.view())[0]);
  expect_quad_near(box.quad, {0, 0, 2, 0, 2, 1, 0, 1}, 1e-6f);
  EXPECT_EQ(box.short_side, 1.0f);

  const Picture run({"####"});
  const MiniBox flat = mini_box_of_contour(trace_contours(run.view())[0]);
  expect_quad_near(flat.quad, {0, 0, 3, 0, 3, 0, 0, 0}, 1e-6f);
  EXPECT_EQ(flat.short_side, 0.0f);

  const MiniBox empty = mini_box_of_contour({});
  EXPECT_EQ(empty.quad, Quad{});
  EXPECT_EQ(empty.short_side, 0.0f);
}

TEST(MiniBox, OfTheGrownPolygon) {
  const std::optional<Polygon> grown = unclip_polygon({0, 0, 10, 0, 10, 5, 0, 5}, 1.5);
  // Must stay an ASSERT: it leaves the test before an empty optional is dereferenced.
  ASSERT_TRUE(grown.has_value());
  const MiniBox box = mini_box_of_polygon(*grown);
  // Every side moves out by 3, so 10 × 5 becomes 16 × 11 and the short side is 11.
  expect_quad_near(box.quad, {-3, -3, 13, -3, 13, 8, -3, 8}, 1e-5f);
  EXPECT_EQ(box.short_side, 11.0f);
  EXPECT_EQ(mini_box_of_polygon({}).quad, Quad{});
}
