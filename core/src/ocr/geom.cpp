/*
 * Finds the borders in a bitmap and fits minimum-area boxes around point sets. trace_contours
 * scans a framed copy of the bitmap and lets BorderTracer follow each border, leaving marks in the
 * shared cells that tell the rest of the scan what has been traced. The mini_box functions pass a
 * point set through convex_hull, which joins four hull_chain runs, then through min_area_rect and
 * order_corners. The hull code is shared by integer pixels and float polygons and differs only in
 * the accessor and turn test handed to it.
 */
#include "ocr/geom.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>

namespace tolvane::ocr {

namespace {

constexpr double kPi = std::numbers::pi;

// Zero gives 0, and so does a value that is not a number, since both comparisons fail.
template <class T>
int sign(T v) {
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

bool same_point(WidePoint a, WidePoint b) { return a.x == b.x && a.y == b.y; }

// Cells of the framed working raster. The right-edge mark counts as neither foreground nor visited, so
// such a cell starts no further border.
constexpr std::uint8_t kBackground = 0;
constexpr std::uint8_t kForeground = 1;
constexpr std::uint8_t kVisited = 2;
constexpr std::uint8_t kRightEdge = 3;

// Steps of the eight directions (y down); a larger index turns counter-clockwise on the screen.
constexpr std::array<int, 8> kStepX = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int, 8> kStepY = {0, -1, -1, -1, 0, 1, 1, 1};

// Follows one border at a time over cells owned by the caller, which must outlive the tracer and
// keep their size. The marks written by one trace stay for the next, so traces have to run in scan
// order.
class BorderTracer {
 public:
  BorderTracer(std::vector<std::uint8_t>& cells, std::size_t stride) : cells_(cells), stride_(stride) {
    for (int d = 0; d < 8; ++d) offset_[d] = kStepY[d] * static_cast<std::ptrdiff_t>(stride) + kStepX[d];
  }

  // Follows the border that starts at cell p0; the neighbour in direction s0 is the background cell
  // that revealed it.
  Contour trace(std::size_t p0, int s0) {
    Contour contour;
    int s = -1;
    // Turning clockwise from the background neighbour, the first occupied cell found is the one
    // from which the finished border will return to p0. It becomes p1 and serves the stop test
    // below.
    for (int k = 1; k <= 7; ++k) {
      const int d = (s0 - k + 8) % 8;
      if (cells_[neighbour(p0, d)] != kBackground) {
        s = d;
        break;
      }
    }
    if (s < 0) {
      // An isolated pixel has background to its east as well, so the mark keeps the scan from
      // taking that side for a hole.
      cells_[p0] = kRightEdge;
      contour.push_back(point(p0));
      return contour;
    }
    const std::size_t p1 = neighbour(p0, s);
    std::size_t q = p0;
    for (;;) {
      // e points back to the cell just left. The search turns counter-clockwise from the next
      // direction and reaches e itself last, so at the tip of a one-pixel line the trace turns
      // back the way it came.
      const int e = s;
      for (int k = 1; k <= 8; ++k) {
        const int d = (e + k) % 8;
        if (cells_[neighbour(q, d)] != kBackground) {
          s = d;
          break;
        }
      }
      const std::size_t r = neighbour(q, s);
      // The search went through direction 0 without stopping exactly when it wrapped past 7 and
      // ended at 1 or more. With e = 6 and s = 2 it rejected 7, 0 and 1, so the east cell is
      // background; with e = 2 and s = 6 the east was not looked at.
      if (1 <= s && s <= e) {
        cells_[q] = kRightEdge;  // the east neighbour was examined and is background
      } else if (cells_[q] == kForeground) {
        cells_[q] = kVisited;
      }
      contour.push_back(point(q));
      // Being back at p0 is not enough, since a thin shape can pass p0 several times. The border
      // is closed only when the step into p0 comes from p1, as the next step would repeat the
      // first.
      if (r == p0 && q == p1) return contour;
      q = r;
      s = (s + 4) % 8;
    }
  }

 private:
  std::size_t neighbour(std::size_t cell, int d) const {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + offset_[d]);
  }
  PixelPoint point(std::size_t cell) const {
    return {static_cast<std::int32_t>(cell % stride_) - 1, static_cast<std::int32_t>(cell / stride_) - 1};
  }

  std::vector<std::uint8_t>& cells_;
  std::size_t stride_;
  std::array<std::ptrdiff_t, 8> offset_{};
};

// Unit vector of a 32-bit segment: squared length in 32 bits, scale in 64 bits, rounded back to 32 bits.
PolygonPoint unit(float dx, float dy) {
  const float squared = dx * dx + dy * dy;
  // A segment without length becomes (0, 0) instead of dividing by zero, and turn_of_polygon then
  // reports adv as false.
  const double k = squared == 0 ? 0.0 : 1.0 / std::sqrt(static_cast<double>(squared));
  return {static_cast<float>(dx * k), static_cast<float>(dy * k)};
}

float length64(float x, float y) {
  return static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

// The width runs along (sin angle, −cos angle) and the height along (cos angle, sin angle), with
// the angle in radians. At the default of −π/2 the width is therefore horizontal and the height
// vertical.
struct RotatedRect {
  float cx = 0, cy = 0;
  float width = 0, height = 0;
  double angle = -kPi / 2;
};

RotatedRect rect_of_segment(PolygonPoint q0, PolygonPoint q1) {
  RotatedRect rect;
  rect.cx = (q0.x + q1.x) * 0.5f;
  rect.cy = (q0.y + q1.y) * 0.5f;
  const float dx = q0.x - q1.x, dy = q0.y - q1.y;
  const float len = length64(dx, dy);
  // The four cases decide whether the length counts as width or height, the other side staying 0.
  // For q0 = (3, 4) and q1 = (0, 0), dy is positive, so the width is 5 and the angle is −atan2(3,
  // 4).
  if (dx == 0) {
    rect.height = len;
  } else if (dy < 0) {
    rect.height = len;
    rect.angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
  } else if (dy == 0) {
    rect.width = len;
  } else {
    rect.width = len;
    rect.angle = -std::atan2(static_cast<double>(dx), static_cast<double>(dy));
  }
  return rect;
}

// Rotating calipers over a convex hull of three or more points, 32-bit arithmetic throughout.
RotatedRect rect_of_hull(std::span<const PolygonPoint> p) {
  const std::size_t n = p.size();
  std::vector<PolygonPoint> v(n);
  std::vector<float> r(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PolygonPoint next = p[(i + 1) % n];
    v[i] = {next.x - p[i].x, next.y - p[i].y};
    // Two equal neighbouring vertices would make this infinite, so the function relies on a hull
    // that lists each vertex once.
    r[i] = static_cast<float>(1.0 / std::sqrt(static_cast<double>(v[i].x) * v[i].x +
                                              static_cast<double>(v[i].y) * v[i].y));
  }
  std::size_t bottom = 0, right = 0, top = 0, left = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // With y growing downward, bottom is the upper-most vertex on the screen and top the lowest.
    // Ties keep the first index, so the hull's starting vertex can matter.
    if (p[i].y < p[bottom].y) bottom = i;
    if (p[i].x > p[right].x) right = i;
    if (p[i].y > p[top].y) top = i;
    if (p[i].x < p[left].x) left = i;
  }
  std::array<std::size_t, 4> seq = {bottom, right, top, left};

  float best = FLT_MAX;
  float w = 0, h = 0, a = 0, b = 0;
  std::size_t last_left = 0, last_bottom = 0;
  for (std::size_t step = 0; step < n; ++step) {
    // The edge leaving each of the four extreme vertices is turned back by 0, 90, 180 or 270
    // degrees. All four then share one reference direction, and the cross products below find the
    // edge that needs the smallest turn to lie flush with the rectangle.
    const std::array<PolygonPoint, 4> c = {
        v[seq[0]],
        PolygonPoint{v[seq[1]].y, -v[seq[1]].x},
        PolygonPoint{-v[seq[2]].x, -v[seq[2]].y},
        PolygonPoint{-v[seq[3]].y, v[seq[3]].x},
    };
    int main_edge = 0;  // a candidate that ties keeps the earlier one
    for (int k = 1; k < 4; ++k) {
      if (c[k].x * c[main_edge].y > c[k].y * c[main_edge].x) main_edge = k;
    }
    const std::size_t i = seq[main_edge];
    const float lx = v[i].x * r[i], ly = v[i].y * r[i];
    float ba = 0, bb = 0;
    switch (main_edge) {
      case 0: ba = lx, bb = ly; break;
      case 1: ba = ly, bb = -lx; break;
      case 2: ba = -lx, bb = -ly; break;
      default: ba = -ly, bb = lx; break;
    }
    // Moving on before measuring does not shift the flush side: the next vertex is the other end
    // of the same edge and lies on the same line.
    seq[main_edge] = i + 1 == n ? 0 : i + 1;
    // sw projects the left-to-right span on the unit direction (ba, bb), and sh projects the
    // bottom-to-top span on its perpendicular (−bb, ba).
    const float sw = (p[seq[1]].x - p[seq[3]].x) * ba + (p[seq[1]].y - p[seq[3]].y) * bb;
    const float sh = (p[seq[2]].y - p[seq[0]].y) * ba - (p[seq[2]].x - p[seq[0]].x) * bb;
    const float area = sw * sh;
    if (area <= best) {  // a later step with the same area wins
      best = area;
      w = sw, h = sh, a = ba, b = bb;
      last_left = seq[3];
      last_bottom = seq[0];
    }
  }

  const float c1 = p[last_left].x * a + p[last_left].y * b;
  const float c2 = p[last_bottom].y * a - p[last_bottom].x * b;
  // c1 and c2 are the offsets of the two sides that meet in one corner, and px, py is where they
  // cross. a and b are rounded, so their squared length is divided out rather than taken as 1.
  const float k = 1.0f / (a * a + b * b);
  const float px = k * (c1 * a - c2 * b);
  const float py = k * (c1 * b + c2 * a);
  const float e1x = a * w, e1y = b * w;
  const float e2x = -b * h, e2y = a * h;
  RotatedRect rect;
  rect.cx = (e1x + e2x) * 0.5f + px;
  rect.cy = (e1y + e2y) * 0.5f + py;
  const float side1 = length64(e1x, e1y), side2 = length64(e2x, e2y);
  // A side pointing straight down becomes the height and keeps the default angle, so an upright
  // rectangle has the same angle whichever of its sides was flush.
  if (e1y > 0 && e1x == 0) {
    rect.width = side2;
    rect.height = side1;
  } else {
    rect.angle = -std::atan2(static_cast<double>(e1x), static_cast<double>(e1y));
    rect.width = side1;
    rect.height = side2;
  }
  return rect;
}

}  // namespace

std::vector<Contour> trace_contours(const Bitmap& bitmap) {
  std::vector<Contour> result;
  const std::size_t rows = bitmap.rows, cols = bitmap.cols;
  if (rows == 0 || cols == 0) return result;
  // A frame of background cells gives every examined cell all eight neighbours.
  const std::size_t stride = cols + 2;
  std::vector<std::uint8_t> cells((rows + 2) * stride, kBackground);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      if (bitmap.at(r, c) != 0) cells[(r + 1) * stride + c + 1] = kForeground;
    }
  }
  BorderTracer tracer(cells, stride);
  for (std::size_t row = 1; row <= rows; ++row) {
    for (std::size_t j = 1; j <= cols; ++j) {
      const std::size_t here = row * stride + j;
      const std::uint8_t left = cells[here - 1], cur = cells[here];
      if (left == cur) continue;
      // Background followed by an untouched foreground cell opens an outer border; an occupied
      // cell followed by background opens a hole, traced from the cell on the left. A 3 × 3 ring
      // gives an outer border of 8 points, then a hole border of 4. A left cell marked kRightEdge
      // opens nothing, because that side was already followed.
      if (left == kBackground && cur == kForeground) {
        result.push_back(tracer.trace(here, 4));
      } else if ((left == kForeground || left == kVisited) && cur == kBackground) {
        result.push_back(tracer.trace(here - 1, 0));
      }
    }
  }
  std::reverse(result.begin(), result.end());
  return result;
}

WidePoint point_of_contour(std::span<const PixelPoint> points, std::size_t i) {
  return {static_cast<double>(points[i].x), static_cast<double>(points[i].y)};
}

WidePoint point_of_polygon(std::span<const PolygonPoint> points, std::size_t i) {
  return {static_cast<double>(points[i].x), static_cast<double>(points[i].y)};
}

Turn turn_of_contour(std::span<const PixelPoint> points, std::size_t a, std::size_t b, std::size_t c) {
  const PixelPoint pa = points[a], pb = points[b], pc = points[c];
  // The widening comes before the subtraction, so far-apart coordinates can't overflow 32 bits.
  // For (0, 0), (1, 0), (1, 1) sc is −1: a clockwise turn on the screen is negative.
  const std::int64_t d1x = std::int64_t{pb.x} - pa.x, d1y = std::int64_t{pb.y} - pa.y;
  const std::int64_t d2x = std::int64_t{pc.x} - pb.x, d2y = std::int64_t{pc.y} - pb.y;
  return {sign(d2y), sign(d1y * d2x - d1x * d2y), pa != pb};
}

Turn turn_of_polygon(std::span<const PolygonPoint> points, std::size_t a, std::size_t b, std::size_t c) {
  const PolygonPoint pa = points[a], pb = points[b], pc = points[c];
  const float d1x = pb.x - pa.x, d1y = pb.y - pa.y;
  const float d2x = pc.x - pb.x, d2y = pc.y - pb.y;
  const PolygonPoint u1 = unit(d1x, d1y), u2 = unit(d2x, d2y);
  const double cross = static_cast<double>(u1.y) * static_cast<double>(u2.x) -
                       static_cast<double>(u1.x) * static_cast<double>(u2.y);
  // A component that is not a number counts as not 0.
  return {sign(d2y), sign(cross), u1.x != 0 || u1.y != 0};
}

template <class P>
std::size_t hull_chain(std::span<const P> points, PointAccessor<P> point_of, TurnTest<P> turn_of,
                       std::span<const std::size_t> sorted, std::ptrdiff_t start, std::ptrdiff_t end, int nsign,
                       int sign2, std::span<std::ptrdiff_t> stack) {
  auto index = [&](std::ptrdiff_t pos) { return sorted[static_cast<std::size_t>(pos)]; };
  if (start == end || same_point(point_of(points, index(start)), point_of(points, index(end)))) {
    stack[0] = start;
    return 1;
  }
  const std::ptrdiff_t incr = end > start ? 1 : -1;
  const std::ptrdiff_t stop = end + incr;
  std::ptrdiff_t pprev = start, pcur = start + incr, pnext = start + 2 * incr;
  stack[0] = pprev;
  stack[1] = pcur;
  stack[2] = pnext;
  std::size_t size = 3;
  // Only two positions lie between the ends, and pnext is already past them, so it must not be
  // looked up in sorted.
  if (pnext == stop) return 2;
  while (pnext != stop) {
    const Turn t = turn_of(points, index(pprev), index(pcur), index(pnext));
    // The next point moves vertically away from the chain's end, so it can't be on this chain and
    // is skipped.
    if (t.sy == nsign) {
      pnext += incr;
      stack[size - 1] = pnext;
    } else if (t.sc == sign2 && t.adv) {
      pprev = pcur;
      pcur = pnext;
      pnext += incr;
      stack[size] = pnext;
      ++size;
    } else if (pprev == start) {
      pcur = pnext;
      stack[1] = pcur;
      pnext += incr;
      stack[2] = pnext;
    } else {
      // The middle point does not turn the right way and is dropped; the same pnext is then tested
      // against the pair before it. The branch above handles pprev == start, so at least four
      // entries exist here.
      stack[size - 2] = pnext;
      pcur = pprev;
      pprev = stack[size - 4];
      --size;
    }
  }
  // The last entry is the lookahead position past the end, not a vertex.
  return size - 1;
}

template <class P>
std::vector<std::size_t> convex_hull(std::span<const P> points, PointAccessor<P> point_of, TurnTest<P> turn_of) {
  const std::size_t n = points.size();
  std::vector<WidePoint> wide(n);
  for (std::size_t i = 0; i < n; ++i) wide[i] = point_of(points, i);
  std::vector<std::size_t> sorted(n);
  std::iota(sorted.begin(), sorted.end(), std::size_t{0});
  // Ties on both coordinates fall back to the index, so equal points have a fixed order and the
  // result can be repeated.
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    if (wide[a].x != wide[b].x) return wide[a].x < wide[b].x;
    if (wide[a].y != wide[b].y) return wide[a].y < wide[b].y;
    return a < b;
  });
  auto at = [&](std::ptrdiff_t pos) { return wide[sorted[static_cast<std::size_t>(pos)]]; };

  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(n) - 1;
  std::ptrdiff_t miny = 0, maxy = 0;
  for (std::ptrdiff_t pos = 1; pos <= last; ++pos) {
    if (at(pos).y < at(miny).y) miny = pos;
    if (at(pos).y > at(maxy).y) maxy = pos;
  }
  // In sorted order, equal ends mean that all points coincide, and the hull is one vertex.
  if (same_point(at(0), at(last))) return {sorted[0]};

  std::vector<std::ptrdiff_t> tl(n + 3), tr(n + 3), bl(n + 3), br(n + 3);
  const std::size_t ntl = hull_chain<P>(points, point_of, turn_of, sorted, 0, maxy, -1, 1, tl);
  const std::size_t ntr = hull_chain<P>(points, point_of, turn_of, sorted, last, maxy, -1, -1, tr);
  std::vector<std::ptrdiff_t> hull;
  // Each chain leaves out one of its ends, so a corner shared by two chains is listed once:
  // right-most to largest y, on to the left-most, to the smallest y and back. For (0, 0), (1, 1),
  // (2, 2) this leaves indices 2 and 0.
  for (std::size_t i = 0; i + 1 < ntr; ++i) hull.push_back(tr[i]);
  for (std::size_t i = ntl - 1; i >= 1; --i) hull.push_back(tl[i]);

  std::optional<std::ptrdiff_t> stop;
  if (ntl > 2) {
    stop = tl[1];
  } else if (ntr > 2) {
    stop = tr[ntr - 2];
  }
  std::size_t nbl = hull_chain<P>(points, point_of, turn_of, sorted, 0, miny, 1, -1, bl);
  std::size_t nbr = hull_chain<P>(points, point_of, turn_of, sorted, last, miny, 1, 1, br);
  if (stop) {
    std::optional<std::ptrdiff_t> check;
    if (nbl > 2) {
      check = bl[1];
    } else if (nbl + nbr > 2) {
      check = br[2 - nbl];  // position 2 of bl followed by br
    }
    // The upper and lower chains meet on one line: every point is collinear.
    if (check && (*check == *stop || same_point(at(*check), at(*stop)))) {
      nbl = std::min<std::size_t>(nbl, 2);
      nbr = std::min<std::size_t>(nbr, 2);
    }
  }
  for (std::size_t i = 0; i + 1 < nbl; ++i) hull.push_back(bl[i]);
  for (std::size_t i = nbr - 1; i >= 1; --i) hull.push_back(br[i]);

  std::vector<std::size_t> result;
  result.reserve(hull.size());
  for (const std::ptrdiff_t pos : hull) result.push_back(sorted[static_cast<std::size_t>(pos)]);

  // Rotate so that the indices run monotonically where one rotation makes them so.
  const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(result.size());
  if (m >= 3) {
    auto idx = [&](std::ptrdiff_t i) { return result[static_cast<std::size_t>(i)]; };
    std::ptrdiff_t lt = 0, imin = 0, imax = 0;
    for (std::ptrdiff_t i = 1; i < m; ++i) {
      if (idx(i - 1) < idx(i)) ++lt;
      if (lt > 1 && lt <= i - 2) break;
      if (idx(i) < idx(imin)) imin = i;
      if (idx(i) > idx(imax)) imax = i;
    }
    const std::ptrdiff_t dist = imax > imin ? imax - imin : imin - imax;
    // Smallest and largest index must be neighbours in the cycle: 3, 0, 1, 2 becomes 0, 1, 2, 3. A
    // cycle with no monotone rotation stays as it is.
    if ((dist == 1 || dist == m - 1) && (lt <= 1 || lt >= m - 2)) {
      const bool ascending = (imax + 1) % m == imin;
      const std::ptrdiff_t i0 = ascending ? imin : imax;
      if (i0 > 0) {
        bool monotone = true;
        for (std::ptrdiff_t j = 0; j + 1 < m && monotone; ++j) {
          monotone = (idx((i0 + j) % m) < idx((i0 + j + 1) % m)) == ascending;
        }
        if (monotone) std::rotate(result.begin(), result.begin() + i0, result.end());
      }
    }
  }
  return result;
}

// The templates are defined in this source file, so other files can link only against the point
// types instantiated here; a new point type needs its own entries.
template std::vector<std::size_t> convex_hull<PixelPoint>(std::span<const PixelPoint>, PointAccessor<PixelPoint>,
                                                          TurnTest<PixelPoint>);
template std::vector<std::size_t> convex_hull<PolygonPoint>(std::span<const PolygonPoint>,
                                                            PointAccessor<PolygonPoint>, TurnTest<PolygonPoint>);
template std::size_t hull_chain<PixelPoint>(std::span<const PixelPoint>, PointAccessor<PixelPoint>,
                                            TurnTest<PixelPoint>, std::span<const std::size_t>, std::ptrdiff_t,
                                            std::ptrdiff_t, int, int, std::span<std::ptrdiff_t>);
template std::size_t hull_chain<PolygonPoint>(std::span<const PolygonPoint>, PointAccessor<PolygonPoint>,
                                              TurnTest<PolygonPoint>, std::span<const std::size_t>,
                                              std::ptrdiff_t, std::ptrdiff_t, int, int, std::span<std::ptrdiff_t>);

MiniBox min_area_rect(std::span<const PolygonPoint> points) {
  RotatedRect rect;
  if (points.size() == 1) {
    rect.cx = points[0].x;
    rect.cy = points[0].y;
  } else if (points.size() == 2) {
    rect = rect_of_segment(points[0], points[1]);
  } else if (points.size() >= 3) {
    rect = rect_of_hull(points);
  }

  // The angle passes through 32-bit degrees and back, and that rounding carries into the corners.
  const float deg = static_cast<float>(rect.angle * 180.0 / kPi);
  const double radians = static_cast<double>(deg) * kPi / 180.0;
  const float cs = 0.5f * static_cast<float>(std::cos(radians));
  const float sn = 0.5f * static_cast<float>(std::sin(radians));
  const float cx = rect.cx, cy = rect.cy, w = rect.width, h = rect.height;
  // The halves are already in cs and sn, so w and h are used whole. Centre (5, 5), width 10,
  // height 4 and −90 degrees give, up to rounding, (10, 7), (0, 7), (0, 3), (10, 3), with a short
  // side of 4.
  const PolygonPoint p0{cx - sn * w - cs * h, cy + cs * w - sn * h};
  const PolygonPoint p1{cx + sn * w - cs * h, cy - cs * w - sn * h};
  const PolygonPoint p2{cx + sn * w + cs * h, cy - cs * w + sn * h};
  const PolygonPoint p3{cx - sn * w + cs * h, cy + cs * w + sn * h};
  // std::min would return a w that is not a number, so that case is tested first.
  return {order_corners(p0, p1, p2, p3), std::isnan(w) ? h : std::min(w, h)};
}

Quad order_corners(PolygonPoint q0, PolygonPoint q1, PolygonPoint q2, PolygonPoint q3) {
  // Insertion sort: a point moves left only past a strictly larger x, so NaN and ties keep their places.
  std::array<PolygonPoint, 4> s = {q0, q1, q2, q3};
  for (std::size_t i = 1; i < s.size(); ++i) {
    for (std::size_t j = i; j > 0 && s[j].x < s[j - 1].x; --j) std::swap(s[j], s[j - 1]);
  }
  // A larger y is lower on the screen, so within each pair the point with the smaller y becomes
  // the top corner.
  const bool left_swapped = s[0].y > s[1].y;
  const bool right_swapped = s[2].y > s[3].y;
  const PolygonPoint tl = left_swapped ? s[1] : s[0], bl = left_swapped ? s[0] : s[1];
  const PolygonPoint tr = right_swapped ? s[3] : s[2], br = right_swapped ? s[2] : s[3];
  return {tl.x, tl.y, tr.x, tr.y, br.x, br.y, bl.x, bl.y};
}

MiniBox mini_box_of_contour(std::span<const PixelPoint> contour) {
  // convex_hull needs at least one point, so an empty contour ends here with a zero box.
  if (contour.empty()) return {order_corners({}, {}, {}, {}), 0};
  const std::vector<std::size_t> hull = convex_hull<PixelPoint>(contour, point_of_contour, turn_of_contour);
  Polygon points;
  points.reserve(hull.size());
  for (const std::size_t i : hull) {
    points.push_back({static_cast<float>(contour[i].x), static_cast<float>(contour[i].y)});
  }
  return min_area_rect(points);
}

MiniBox mini_box_of_polygon(std::span<const PolygonPoint> points) {
  if (points.empty()) return {order_corners({}, {}, {}, {}), 0};
  const std::vector<std::size_t> hull = convex_hull<PolygonPoint>(points, point_of_polygon, turn_of_polygon);
  Polygon hull_points;
  hull_points.reserve(hull.size());
  for (const std::size_t i : hull) hull_points.push_back(points[i]);
  return min_area_rect(hull_points);
}

}  // namespace tolvane::ocr
