// Text-box geometry: border tracing on the thresholded map, convex hulls, minimum-area rectangles and the
// corner order of a box. Every float width, rounding and tie-break here decides which boxes are found and
// where their corners lie, so each step is computed exactly as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ocr/maps.hpp"
#include "ocr/quad.hpp"

namespace tolvane::ocr {

// A border pixel on the bitmap it was traced on: x is the column, y the row (y grows downward).
struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// The pixels along one traced border in tracing order; a pixel passed twice is listed twice.
using Contour = std::vector<PixelPoint>;

struct PolygonPoint {
  float x = 0;
  float y = 0;
  bool operator==(const PolygonPoint&) const = default;
};

using Polygon = std::vector<PolygonPoint>;

// A fitted rectangle: its corners in `order_corners` order and the smaller of its side lengths.
struct MiniBox {
  Quad quad;
  float short_side = 0;
};

// A point widened exactly to 64-bit floats, as the hull compares points.
struct WidePoint {
  double x = 0;
  double y = 0;
};

// Result of a hull turn test on (previous a, current b, next c): sy = sign(c.y − b.y), sc = sign of the
// turn a→b→c, adv = whether the segment a→b has length.
struct Turn {
  int sy = 0;
  int sc = 0;
  bool adv = false;
};

template <class P>
using PointAccessor = WidePoint (*)(std::span<const P> points, std::size_t i);
template <class P>
using TurnTest = Turn (*)(std::span<const P> points, std::size_t a, std::size_t b, std::size_t c);

// Every border of the bitmap's foreground (8-connected regions, 4-connected holes), the border
// discovered last first. Outer borders run counter-clockwise on the screen from their top-most,
// left-most pixel; hole borders run clockwise.
std::vector<Contour> trace_contours(const Bitmap& bitmap);

WidePoint point_of_contour(std::span<const PixelPoint> points, std::size_t i);
WidePoint point_of_polygon(std::span<const PolygonPoint> points, std::size_t i);

// Exact integer turn test.
Turn turn_of_contour(std::span<const PixelPoint> points, std::size_t a, std::size_t b, std::size_t c);
// Turn test on normalised 32-bit float segments.
Turn turn_of_polygon(std::span<const PolygonPoint> points, std::size_t a, std::size_t b, std::size_t c);

// Indices of the hull vertices of at least one point, clockwise on the screen, each vertex once.
template <class P>
std::vector<std::size_t> convex_hull(std::span<const P> points, PointAccessor<P> point_of, TurnTest<P> turn_of);

// One monotone chain between the sorted positions start and end; returns its length, the chain being the
// first that many entries of stack (which needs room for the chain's positions plus three).
template <class P>
std::size_t hull_chain(std::span<const P> points, PointAccessor<P> point_of, TurnTest<P> turn_of,
                       std::span<const std::size_t> sorted, std::ptrdiff_t start, std::ptrdiff_t end, int nsign,
                       int sign2, std::span<std::ptrdiff_t> stack);

// Minimum-area enclosing rectangle of a convex hull given in `convex_hull` order (rotating calipers).
MiniBox min_area_rect(std::span<const PolygonPoint> points);

// Top-left, top-right, bottom-right, bottom-left: the two left-most points form the left side.
Quad order_corners(PolygonPoint q0, PolygonPoint q1, PolygonPoint q2, PolygonPoint q3);

MiniBox mini_box_of_contour(std::span<const PixelPoint> contour);
MiniBox mini_box_of_polygon(std::span<const PolygonPoint> points);

}  // namespace tolvane::ocr
