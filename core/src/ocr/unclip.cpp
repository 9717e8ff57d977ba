/*
 * Grows a four-cornered text region outward and scores regions by the mean of the probability map
 * beneath them. For growing, unclip_polygon derives a distance from the quad's area and perimeter,
 * offsets the integer corners along the normals from edge_normals, then removes points one at a
 * time until offset_cleanup_flags accepts the rest. For scoring, box_score and contour_score each
 * paint a byte mask over the region's bounding box, limited to the map, and average the map values
 * under the painted pixels. box_score paints with integer lines and a 16.16 fixed-point fill,
 * using clip_segment where an edge leaves the mask, while contour_score computes its crossings in
 * floating point. The functions share no state; everything passes through arguments and local
 * buffers.
 */
#include "ocr/unclip.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

#include "ocr/numeric.hpp"

namespace tolvane::ocr {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr std::int64_t kOne = 65536;  // 1.0 in 16.16 fixed point

// The corner pairs (previous, current) of the four edges, starting with the closing edge p3 → p0.
constexpr std::array<std::array<int, 2>, 4> kEdges = {{{3, 0}, {0, 1}, {1, 2}, {2, 3}}};

// Puts the corners in an array so that the edge loops can address them by the index pairs in
// kEdges.
std::array<PolygonPoint, 4> corners(const Quad& q) {
  return {{{q.x0, q.y0}, {q.x1, q.y1}, {q.x2, q.y2}, {q.x3, q.y3}}};
}

// Twice the signed area, negated on the screen (y down): negative for a counter-clockwise polygon.
double orientation_sum(std::span<const IntPoint> poly) {
  // The square (0,0), (1,0), (1,1), (0,1) sums to −2, so callers multiply by −0.5 to get its area
  // as +1. A negative product means the opposite winding.
  const std::size_t n = poly.size();
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const IntPoint a = poly[i], b = poly[i == 0 ? n - 1 : i - 1];
    sum += (static_cast<double>(b.y) - static_cast<double>(a.y)) *
           (static_cast<double>(a.x) + static_cast<double>(b.x));
  }
  return sum;
}

// Half away from zero, then truncated and saturated.
std::int64_t round_half_away(double v) { return saturating_cast<std::int64_t>(v >= 0 ? v + 0.5 : v - 0.5); }

// Moves s by delta along the direction (vx, vy), which is expected to have unit length, and rounds
// to whole coordinates.
IntPoint offset_point(IntPoint s, double vx, double vy, double delta) {
  return {round_half_away(vx * delta + static_cast<double>(s.x)),
          round_half_away(vy * delta + static_cast<double>(s.y))};
}

// Round-join offset of a clockwise polygon by delta.
std::vector<IntPoint> offset_polygon(std::span<const IntPoint> src, double delta) {
  // Walks the vertices with j, while k is the edge arriving at j and normals[j] belongs to the
  // edge leaving it. The polygon must not be empty and delta must not be 0, because tol is divided
  // by its magnitude.
  const std::size_t n = src.size();
  const std::vector<Normal> normals = edge_normals(src);
  const double abs_delta = std::abs(delta);
  // The arc may deviate from a true circle by at most this much: a quarter of a pixel, or a
  // quarter of the distance when that is below 1.
  const double tol = std::min(abs_delta * 0.25, 0.25);
  // Steps in a full turn, as a fraction. For delta 4, tol is 0.25 and acos(0.9375) is about 0.355,
  // giving about 8.8 steps; the other bound, 4π, is larger and does not apply.
  const double steps = std::min(abs_delta * kPi, kPi / std::acos(1 - tol / abs_delta));
  const double sin_step = delta < 0 ? -std::sin(kTwoPi / steps) : std::sin(kTwoPi / steps);
  const double cos_step = std::cos(kTwoPi / steps);
  const double per_rad = steps / kTwoPi;

  std::vector<IntPoint> out;
  std::size_t k = n - 1;
  for (std::size_t j = 0; j < n; ++j) {
    const Normal nk = normals[k], nj = normals[j];
    const IntPoint s = src[j];
    // Sine of the turn between the two edge normals. With the winding expected here it is positive
    // at a convex corner and negative at a reflex one.
    double sin_a = nk.x * nj.y - nj.x * nk.y;
    // Sine times delta is roughly the gap between the two offset points, so below 1 they nearly
    // coincide. A near reversal also has a small sine, but its cosine is not positive, so it goes
    // on to the general handling.
    if (std::abs(sin_a * delta) < 1) {
      const double cos_a = nk.y * nj.y + nk.x * nj.x;
      if (cos_a > 0) {
        // Nearly straight on: one point, and the next vertex is offset against the same earlier edge.
        out.push_back(offset_point(s, nk.x, nk.y, delta));
        continue;
      }
    } else {
      // Rounding in the normals can push the sine slightly beyond ±1.
      sin_a = std::clamp(sin_a, -1.0, 1.0);
    }
    // The offset edges turn into each other here. Passing through the original vertex keeps the
    // outline connected without an arc.
    if (sin_a * delta < 0) {
      out.push_back(offset_point(s, nk.x, nk.y, delta));
      out.push_back(s);
      out.push_back(offset_point(s, nj.x, nj.y, delta));
    } else {
      const double a = std::atan2(sin_a, nk.y * nj.y + nk.x * nj.x);
      // Number of arc points before the closing one, rounded to nearest and at least 1. At a right
      // angle with 8.8 steps per turn, 2.2 rounds to 2, so the corner yields three points with the
      // final push.
      const std::int64_t count = std::max<std::int64_t>(saturating_cast<std::int64_t>(std::abs(a) * per_rad + 0.5), 1);
      double x = nk.x, y = nk.y;
      for (std::int64_t c = 0; c < count; ++c) {
        out.push_back(offset_point(s, x, y, delta));
        // Rotates the direction by one step. The new x waits in rx because the line for y still
        // needs the old x.
        const double rx = x * cos_step - sin_step * y;
        y = y * cos_step + x * sin_step;
        x = rx;
      }
      out.push_back(offset_point(s, nj.x, nj.y, delta));
    }
    k = j;
  }
  return out;
}

// One non-horizontal polygon edge of the scan-line fill, x in 16.16 fixed point.
struct FillEdge {
  std::int64_t y0 = 0;  // the edge takes part in rows y0 … y1 − 1
  std::int64_t y1 = 0;
  std::int64_t x = 0;   // at the current row
  std::int64_t dx = 0;  // per row
  // Links the active edges. The nodes point into the caller's vector, which must not be resized or
  // reordered while the list is in use.
  FillEdge* next = nullptr;
};

// Links the edges into a list ordered by x, equal x keeping their order.
FillEdge* sorted_list(std::vector<FillEdge*>& nodes) {
  // Edges can cross between rows, so the order has to be rebuilt after x advances; otherwise the
  // left-to-right pairing would join the wrong edges.
  std::stable_sort(nodes.begin(), nodes.end(), [](const FillEdge* a, const FillEdge* b) { return a->x < b->x; });
  FillEdge* head = nullptr;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    (*it)->next = head;
    head = *it;
  }
  return head;
}

// Scan-line fill with an active edge list; rows outside 0 … h − 1 are not drawn.
void fill_polygon(std::vector<std::uint8_t>& mask, std::int64_t w, std::int64_t h, std::vector<FillEdge>& edges) {
  std::int64_t y_lo = std::numeric_limits<std::int64_t>::max(), y_hi = std::numeric_limits<std::int64_t>::min();
  std::int64_t x_lo = std::numeric_limits<std::int64_t>::max(), x_hi = -1;
  for (const FillEdge& e : edges) {
    y_lo = std::min(y_lo, e.y0);
    y_hi = std::max(y_hi, e.y1);
    // The x reached at the end row, needed only for the bounding test that skips fills lying
    // wholly outside the mask.
    const std::int64_t x_end = e.x + (e.y1 - e.y0) * e.dx;
    x_lo = std::min({x_lo, e.x, x_end});
    x_hi = std::max({x_hi, e.x, x_end});
  }
  if (y_hi < 0 || y_lo >= h || x_hi < 0 || x_lo >= w * kOne) return;

  // Starting row comes first so that pending can move through the vector once. Within a row, x
  // order lets new edges be merged into the active list, which is sorted the same way.
  std::stable_sort(edges.begin(), edges.end(), [](const FillEdge& a, const FillEdge& b) {
    if (a.y0 != b.y0) return a.y0 < b.y0;
    if (a.x != b.x) return a.x < b.x;
    return a.dx < b.dx;
  });
  std::size_t pending = 0;
  FillEdge* head = nullptr;
  std::vector<FillEdge*> nodes;
  std::int64_t y = edges.front().y0;
  if (y < 0) {
    // Rows above the mask draw nothing, however many there are: begin at row 0 with every edge that
    // crosses it advanced to that row, as the rows above would have left it.
    while (pending < edges.size() && edges[pending].y0 < 0) {
      FillEdge& e = edges[pending++];
      if (e.y1 > 0) {
        // An edge starting at row −3 with a slope of half a pixel per row moves 1.5 pixels before
        // row 0.
        e.x += -e.y0 * e.dx;
        nodes.push_back(&e);
      }
    }
    head = sorted_list(nodes);
    y = 0;
  }

  const std::int64_t y_end = std::min(y_hi, h);
  std::vector<FillEdge*> taken;
  for (; y < y_end; ++y) {
    auto pending_starts = [&] { return pending < edges.size() && edges[pending].y0 == y; };
    taken.clear();
    FillEdge** cursor = &head;
    // Merges three cases in one pass: an edge ending at this row is unlinked, an active edge left
    // of the next new one is taken, and otherwise the new edge is inserted before the cursor.
    // Taken edges therefore come out ordered by x.
    while (*cursor != nullptr || pending_starts()) {
      FillEdge* cur = *cursor;
      if (cur != nullptr && cur->y1 == y) {
        *cursor = cur->next;
      } else if (cur != nullptr && (!pending_starts() || cur->x < edges[pending].x)) {
        taken.push_back(cur);
        cursor = &cur->next;
      } else {
        FillEdge* e = &edges[pending++];
        e->next = cur;
        *cursor = e;
        taken.push_back(e);
        cursor = &e->next;
      }
    }
    // Even-odd rule: the first and second edge bound a filled span, the third and fourth the next
    // one.
    for (std::size_t i = 0; i + 1 < taken.size(); i += 2) {
      FillEdge& a = *taken[i];
      FillEdge& b = *taken[i + 1];
      // A span from 1.25 to 3.75 paints columns 2 and 3. Pixels the outline only partly covers are
      // left to draw_line.
      const std::int64_t x1 = (std::min(a.x, b.x) + kOne - 1) >> 16;  // rounds up
      const std::int64_t x2 = std::max(a.x, b.x) >> 16;               // rounds down
      if (y >= 0 && x2 >= 0 && x1 < w) {
        for (std::int64_t x = std::max<std::int64_t>(x1, 0); x <= std::min(x2, w - 1); ++x) mask[y * w + x] = 1;
      }
      a.x += a.dx;
      b.x += b.dx;
    }
    nodes.clear();
    for (FillEdge* e = head; e != nullptr; e = e->next) nodes.push_back(e);
    head = sorted_list(nodes);
  }
}

// 8-connected line between two points inside the mask.
void draw_line(std::vector<std::uint8_t>& mask, std::int64_t w, IntPoint p, IntPoint q) {
  // Always runs left to right, so x only ever grows and just the y direction needs a sign.
  if (q.x < p.x) std::swap(p, q);
  const std::int64_t dx = q.x - p.x, dy = q.y - p.y;
  const std::int64_t sy = dy < 0 ? -1 : 1, ady = dy < 0 ? -dy : dy;
  const bool y_major = ady > dx;
  const std::int64_t major = y_major ? ady : dx, minor = y_major ? dx : ady;
  // Error term for the minor axis; a negative value means that this step also moves along it. From
  // (0,0) to (3,1) it starts at 1 and the pixels are (0,0), (1,0), (2,1), (3,1).
  std::int64_t err = major - 2 * minor;
  std::int64_t x = p.x, y = p.y;
  for (std::int64_t i = 0; i <= major; ++i) {
    // Written without a bounds check, so both end points must already lie inside the mask.
    mask[y * w + x] = 1;
    const bool negative = err < 0;
    if (y_major) {
      y += sy;
      if (negative) x += 1;
    } else {
      x += 1;
      if (negative) y += sy;
    }
    err -= 2 * minor;
    if (negative) err += 2 * major;
  }
}

// Clamps a coordinate to 0 … size − 1 in 64-bit floats before converting. With size 640, −2 gives
// 0 and 700 gives 639. The size must not be 0, as size − 1 would wrap around.
std::int64_t index_in(float v, std::size_t size) {
  const double wide = v;
  if (wide < 0) return 0;
  if (wide > static_cast<double>(size - 1)) return static_cast<std::int64_t>(size - 1);
  return saturating_cast<std::int64_t>(wide);
}

// One bit per side the point lies beyond: 1 left, 2 right, 4 above, 8 below; 0 means inside. Hence
// 12 selects the vertical bits and 3 the horizontal ones.
int region_code(IntPoint p, std::int64_t right, std::int64_t bottom) {
  return (p.x < 0 ? 1 : 0) + (p.x > right ? 2 : 0) + (p.y < 0 ? 4 : 0) + (p.y > bottom ? 8 : 0);
}

// (a × b) / c on integer differences, in 64-bit floats, truncated.
std::int64_t scaled(std::int64_t a, std::int64_t b, std::int64_t c) {
  return saturating_cast<std::int64_t>(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c));
}

}  // namespace

std::optional<Polygon> unclip_polygon(const Quad& quad, double ratio) {
  const std::array<PolygonPoint, 4> c = corners(quad);
  double perimeter = 0;
  double cross = 0;
  for (const auto& [i, j] : kEdges) {
    const float dx = c[j].x - c[i].x, dy = c[j].y - c[i].y;
    perimeter += static_cast<double>(std::sqrt(dx * dx + dy * dy));
    cross += static_cast<double>(c[i].x) * static_cast<double>(c[j].y) -
             static_cast<double>(c[j].x) * static_cast<double>(c[i].y);
  }
  if (perimeter == 0) return std::nullopt;
  const double area = 0.5 * std::abs(cross);
  // A 100 by 20 box with ratio 1.5 has area 2000 and perimeter 240, so it grows by 12.5. Both
  // measures come from the untruncated corners.
  const double delta = ratio * area / perimeter;

  // Corners are truncated, not rounded, and not scaled.
  std::vector<IntPoint> corner_points;
  for (const PolygonPoint& p : c) {
    corner_points.push_back({saturating_cast<std::int64_t>(p.x), saturating_cast<std::int64_t>(p.y)});
  }
  while (corner_points.size() > 1 && corner_points.back() == corner_points.front()) corner_points.pop_back();
  std::vector<IntPoint> poly = {corner_points.front()};
  for (std::size_t i = 1; i < corner_points.size(); ++i) {
    if (corner_points[i] != poly.back()) poly.push_back(corner_points[i]);
  }
  // Truncation can merge the corners of a tiny quad, and fewer than three points enclose nothing.
  if (poly.size() < 3) return std::nullopt;
  // edge_normals points outward only for this winding; with the other one a positive delta would
  // shrink the region.
  if (orientation_sum(poly) * -0.5 < 0) std::reverse(poly.begin(), poly.end());

  // A quad without area gives a distance of 0, which offset_polygon cannot divide by. Its corners
  // go unmoved to the cleanup below.
  if (std::abs(delta) >= 1e-20) poly = offset_polygon(poly, delta);

  for (;;) {
    if (poly.size() < 3) return std::nullopt;
    const std::vector<bool> keep = offset_cleanup_flags(poly);
    const auto first_clear = std::find(keep.begin(), keep.end(), false);
    if (first_clear == keep.end()) break;
    // Only one point is erased before the flags are computed again. In A, B, B, C both copies of B
    // are flagged, so erasing them together would lose the corner.
    poly.erase(poly.begin() + (first_clear - keep.begin()));
  }
  // Three or more points can still enclose a net area of zero, for instance when the outline
  // crosses itself evenly.
  if (orientation_sum(poly) * -0.5 == 0) return std::nullopt;

  Polygon result;
  result.reserve(poly.size());
  for (const IntPoint& p : poly) result.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
  return result;
}

// Entry i is the unit normal of the edge from point i to the next, wrapping at the end. The edge
// (0,0) → (10,0) gives (0, −1), up on the screen. Two equal points leave a zero normal.
std::vector<Normal> edge_normals(std::span<const IntPoint> polygon) {
  const std::size_t n = polygon.size();
  std::vector<Normal> normals(n);
  for (std::size_t i = 0; i < n; ++i) {
    const IntPoint a = polygon[i], b = polygon[(i + 1) % n];
    if (a == b) continue;
    const double dx = static_cast<double>(b.x - a.x), dy = static_cast<double>(b.y - a.y);
    const double f = 1 / std::sqrt(dy * dy + dx * dx);
    normals[i] = {dy * f, -dx * f};
  }
  return normals;
}

// True marks a point worth keeping. The cross product is zero when the point lies on a line with
// its neighbours, and also when it equals the next point, so either copy of a repeated point is
// flagged false.
std::vector<bool> offset_cleanup_flags(std::span<const IntPoint> polygon) {
  const std::size_t n = polygon.size();
  std::vector<bool> flags(n);
  for (std::size_t i = 0; i < n; ++i) {
    const IntPoint prev = polygon[(i + n - 1) % n], cur = polygon[i], next = polygon[(i + 1) % n];
    flags[i] = cur != prev && (cur.x - next.x) * (cur.y - prev.y) != (cur.y - next.y) * (cur.x - prev.x);
  }
  return flags;
}

float box_score(const ProbMap& map, const Quad& quad) {
  const std::array<PolygonPoint, 4> c = corners(quad);
  float xlo = FLT_MAX, xhi = -FLT_MAX, ylo = FLT_MAX, yhi = -FLT_MAX;
  for (const PolygonPoint& p : c) {
    xlo = std::fmin(xlo, p.x);
    xhi = std::fmax(xhi, p.x);
    ylo = std::fmin(ylo, p.y);
    yhi = std::fmax(yhi, p.y);
  }
  const std::int64_t xmin = index_in(std::floor(xlo), map.cols), xmax = index_in(std::ceil(xhi), map.cols);
  const std::int64_t ymin = index_in(std::floor(ylo), map.rows), ymax = index_in(std::ceil(yhi), map.rows);
  const std::int64_t h = ymax - ymin + 1, w = xmax - xmin + 1;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(h * w), 0);

  // Corners in mask coordinates; they may lie outside the mask.
  std::array<IntPoint, 4> m;
  for (std::size_t k = 0; k < 4; ++k) {
    // Saturating at 32 bits leaves room for the later multiplication by kOne in 64 bits.
    m[k] = {saturating_cast<std::int32_t>(static_cast<double>(c[k].x) - static_cast<double>(xmin)),
            saturating_cast<std::int32_t>(static_cast<double>(c[k].y) - static_cast<double>(ymin))};
  }
  auto inside = [&](IntPoint p) { return p.x >= 0 && p.x < w && p.y >= 0 && p.y < h; };

  std::vector<FillEdge> edges;
  for (const auto& [prev, cur] : kEdges) {
    const IntPoint p = m[prev], q = m[cur];
    const bool both_inside = inside(p) && inside(q);
    IntPoint cp = p, cq = q;
    if (both_inside) {
      draw_line(mask, w, p, q);
    } else if (clip_segment(w, h, cp, cq)) {
      draw_line(mask, w, cp, cq);
    }

    // A horizontal edge adds no crossing to the fill, and its slope would divide by zero. Its
    // pixels were already drawn as a line.
    if (p.y == q.y) continue;
    std::int64_t x0f = p.x * kOne, y0f = p.y, x1f = q.x * kOne, y1f = q.y;
    if (!both_inside) {
      // The clipped copies above: their answer does not matter here.
      x0f = cp.x * kOne;
      x1f = cq.x * kOne;
      // The clipped rows are taken only as a pair and only when they differ, so the divisor below
      // stays non-zero.
      if (cp.y != cq.y) {
        y0f = cp.y;
        y1f = cq.y;
      }
    }
    const std::int64_t dx = (x1f - x0f) / (y1f - y0f);
    // The edge is stored from its upper to its lower end with the unclipped rows, and x is carried
    // back to the upper end. From (2,0) to (5,2) the slope is 1.5 pixels, so x is 2 at row 0 and
    // 3.5 at row 1.
    if (p.y < q.y) {
      edges.push_back({p.y, q.y, x0f + (p.y - y0f) * dx, dx});
    } else {
      edges.push_back({q.y, p.y, x1f + (q.y - y1f) * dx, dx});
    }
  }
  // A quad flattened onto one row has no such edges; its score then comes from the drawn lines
  // alone.
  if (edges.size() >= 2) fill_polygon(mask, w, h, edges);

  double sum = 0;
  std::int64_t count = 0;
  for (std::int64_t r = 0; r < h; ++r) {
    for (std::int64_t col = 0; col < w; ++col) {
      if (mask[r * w + col] == 0) continue;
      sum += static_cast<double>(map.at(static_cast<std::size_t>(ymin + r), static_cast<std::size_t>(xmin + col)));
      ++count;
    }
  }
  return count == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(count));
}

float contour_score(const ProbMap& map, std::span<const PixelPoint> contour) {
  if (contour.empty() || map.rows == 0 || map.cols == 0) return 0.0f;
  std::int64_t xlo = contour[0].x, xhi = xlo, ylo = contour[0].y, yhi = ylo;
  for (const PixelPoint& p : contour) {
    xlo = std::min<std::int64_t>(xlo, p.x);
    xhi = std::max<std::int64_t>(xhi, p.x);
    ylo = std::min<std::int64_t>(ylo, p.y);
    yhi = std::max<std::int64_t>(yhi, p.y);
  }
  const auto rows = static_cast<std::int64_t>(map.rows), cols = static_cast<std::int64_t>(map.cols);
  // Limiting the box to the map keeps the mask small and the map lookups in range. A contour that
  // misses the map leaves an empty box and scores 0.
  xlo = std::max<std::int64_t>(xlo, 0);
  ylo = std::max<std::int64_t>(ylo, 0);
  xhi = std::min(xhi, cols - 1);
  yhi = std::min(yhi, rows - 1);
  if (xlo > xhi || ylo > yhi) return 0.0f;
  const std::int64_t w = xhi - xlo + 1, h = yhi - ylo + 1;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h), 0);
  auto set = [&](std::int64_t x, std::int64_t y) {
    if (x >= xlo && x <= xhi && y >= ylo && y <= yhi) mask[static_cast<std::size_t>((y - ylo) * w + (x - xlo))] = 1;
  };
  // The bottom row gets no crossings under the rule below, so its pixels come only from the
  // contour's own points. A contour of a single pixel scores that pixel's value.
  for (const PixelPoint& p : contour) set(p.x, p.y);

  // Row by row, the crossings of the closed polygon's edges with the row through the pixel centres; an edge
  // takes part in the rows from its upper end up to, not including, its lower end.
  const std::size_t n = contour.size();
  std::vector<double> crossings;
  for (std::int64_t y = ylo; y <= yhi; ++y) {
    crossings.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const PixelPoint a = contour[i], b = contour[(i + 1) % n];
      const std::int64_t top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
      if (y < top || y >= bottom) continue;
      // The skip above also drops horizontal edges, so the divisor is never 0. On the edge (0,0) →
      // (3,2), row 1 gives t = 0.5 and a crossing at 1.5.
      const double t = static_cast<double>(y - a.y) / static_cast<double>(b.y - a.y);
      crossings.push_back(static_cast<double>(a.x) + t * static_cast<double>(b.x - a.x));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      const auto from = static_cast<std::int64_t>(std::ceil(crossings[k]));
      const auto to = static_cast<std::int64_t>(std::floor(crossings[k + 1]));
      for (std::int64_t x = std::max(from, xlo); x <= std::min(to, xhi); ++x) set(x, y);
    }
  }

  double sum = 0;
  std::int64_t count = 0;
  for (std::int64_t r = 0; r < h; ++r) {
    for (std::int64_t c = 0; c < w; ++c) {
      if (mask[static_cast<std::size_t>(r * w + c)] == 0) continue;
      sum += static_cast<double>(map.at(static_cast<std::size_t>(ylo + r), static_cast<std::size_t>(xlo + c)));
      ++count;
    }
  }
  return count == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(count));
}

// Cuts the segment to the rectangle 0 … w − 1 by 0 … h − 1, first against top and bottom, then
// left and right. Returns whether part of it is inside; on false the points may already have been
// moved, and box_score goes on using them.
bool clip_segment(std::int64_t w, std::int64_t h, IntPoint& p, IntPoint& q) {
  if (w < 1 || h < 1) return false;
  const std::int64_t right = w - 1, bottom = h - 1;
  int c1 = region_code(p, right, bottom), c2 = region_code(q, right, bottom);
  // Settles the two easy cases: both points beyond the same side is a miss, and both inside needs
  // no change.
  if ((c1 & c2) != 0 || (c1 | c2) == 0) return (c1 | c2) == 0;

  if ((c1 & 12) != 0) {
    const std::int64_t a = (c1 & 8) != 0 ? bottom : 0;
    // From (2,−4) to (6,4), the cut at row 0 moves x by 4 · 4 / 8 = 2, giving (4,0). The ends
    // cannot share a row here, since they are not beyond the same side.
    p.x += scaled(a - p.y, q.x - p.x, q.y - p.y);
    p.y = a;
    c1 = region_code(p, right, bottom) & 3;
  }
  if ((c2 & 12) != 0) {
    // Interpolated from p as already clipped.
    const std::int64_t a = (c2 & 8) != 0 ? bottom : 0;
    q.x += scaled(a - q.y, q.x - p.x, q.y - p.y);
    q.y = a;
    c2 = region_code(q, right, bottom) & 3;
  }
  // Vertical clipping can reveal a miss past a corner. In a 10 by 10 mask, (−5,3) to (3,−5) has
  // its second end moved to (−2,0), leaving both ends to the left.
  if ((c1 & c2) != 0) return false;
  if (c1 != 0) {
    const std::int64_t a = c1 == 1 ? 0 : right;
    p.y += scaled(a - p.x, q.y - p.y, q.x - p.x);
    p.x = a;
    c1 = 0;
  }
  if (c2 != 0) {
    const std::int64_t a = c2 == 1 ? 0 : right;
    q.y += scaled(a - q.x, q.y - p.y, q.x - p.x);
    q.x = a;
    c2 = 0;
  }
  return true;
}

}  // namespace tolvane::ocr
