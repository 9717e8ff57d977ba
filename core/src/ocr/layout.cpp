/*
 * Works on text boxes in two independent ways, keeping no state between calls. One path turns the
 * boxes level, seeds rows from those of ordinary height, lets the small ones join, and sorts rows
 * and members by their centres. The other flattens a crop's first channel, marks its inked
 * columns, merges them into runs and maps each run back onto the box as fractions of its width.
 */
#include "ocr/layout.hpp"

#include <cmath>
#include <numeric>

#include "ocr/flatten.hpp"
#include "ocr/stable_order.hpp"
#include "ocr/stats.hpp"

namespace tolvane::ocr {

namespace {

// The smaller (larger) of two values; a value that is not a number never replaces the other.
float lower(float a, float b) { return b < a ? b : a; }
// Comparisons with NaN are false, so `a` is kept; a NaN already in `a` stays too, which makes the
// argument order matter.
float upper(float a, float b) { return b > a ? b : a; }

// For every column: whether at least one of its samples is below 128 (ink).
std::vector<bool> ink_columns(const Plane& plane) {
  std::vector<bool> ink(plane.cols, false);
  for (std::size_t r = 0; r < plane.rows; ++r) {
    const std::uint8_t* row = plane.data.data() + r * plane.cols;
    for (std::size_t c = 0; c < plane.cols; ++c) {
      if (row[c] < 128) ink[c] = true;
    }
  }
  return ink;
}

struct Segment {
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive
};

// Runs of ink columns, cut wherever the blank run between two ink columns is at least `gap_limit` wide.
std::vector<Segment> ink_segments(const std::vector<bool>& ink, double gap_limit) {
  // With ink in columns 2, 3 and 9 and a limit of 5, the blank run is 9 - 3 - 1 = 5, so the result
  // is [2, 4) and [9, 10).
  std::vector<Segment> segments;
  bool open = false;
  std::size_t last = 0;
  for (std::size_t k = 0; k < ink.size(); ++k) {
    if (!ink[k]) continue;
    if (!open) {
      segments.push_back({k, 0});
      open = true;
    } else if (static_cast<double>(k - last - 1) >= gap_limit) {
      segments.back().end = last + 1;
      segments.push_back({k, 0});
    }
    last = k;
  }
  // The newest segment holds a placeholder end of 0 until it is closed here, which leaves trailing
  // blank columns out.
  if (open) segments.back().end = last + 1;
  return segments;
}

// The part of the box between the fractions a0 and a1 of its width, at full height.
Quad piece_of(const Quad& q, float a0, float a1) {
  // The top and bottom edges are interpolated separately, so a box whose edges differ in length or
  // slope keeps its shape.
  const float ux = q.x1 - q.x0, uy = q.y1 - q.y0;
  const float vx = q.x2 - q.x3, vy = q.y2 - q.y3;
  return Quad{q.x0 + a0 * ux, q.y0 + a0 * uy, q.x0 + a1 * ux, q.y0 + a1 * uy,
              q.x3 + a1 * vx, q.y3 + a1 * vy, q.x3 + a0 * vx, q.y3 + a0 * vy};
}

}  // namespace

std::vector<RotatedBounds> rotated_bounds(std::span<const Quad> quads, float c, float s) {
  std::vector<RotatedBounds> bounds;
  bounds.reserve(quads.size());
  for (const Quad& q : quads) {
    const float xs[4] = {q.x0, q.x1, q.x2, q.x3};
    const float ys[4] = {q.y0, q.y1, q.y2, q.y3};
    float x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    for (int k = 0; k < 4; ++k) {
      const float cx = c * xs[k];
      const float sx = s * xs[k];
      const float x = std::fma(ys[k], -s, cx);
      const float y = std::fma(ys[k], c, sx);
      // The first corner seeds the extremes; the initial zeros must not count, or every box would
      // stretch to the origin.
      if (k == 0) {
        x_min = x_max = x;
        y_min = y_max = y;
      } else {
        x_min = lower(x_min, x);
        x_max = upper(x_max, x);
        y_min = lower(y_min, y);
        y_max = upper(y_max, y);
      }
    }
    bounds.push_back({x_min, x_max, y_min, y_max});
  }
  return bounds;
}

std::vector<double> row_centres(std::span<const Row> rows, std::span<const double> cy) {
  std::vector<double> centres;
  centres.reserve(rows.size());
  std::vector<double> values;
  for (const Row& row : rows) {
    values.clear();
    for (std::size_t i : row) values.push_back(cy[i]);
    centres.push_back(pairwise_mean(values));
  }
  return centres;
}

std::vector<Row> group_lines(std::span<const Quad> quads, double angle) {
  const std::size_t n = quads.size();
  if (n == 0) return {};

  // Degrees become radians with the sign flipped, so an edge sloping by `angle` is turned back to
  // level.
  const double r = angle * -0.017453292519943295;
  const float c = static_cast<float>(std::cos(r));
  const float s = static_cast<float>(std::sin(r));
  const std::vector<RotatedBounds> bounds = rotated_bounds(quads, c, s);
  const double med = median_line_height(quads);

  std::vector<double> cy(n), cx(n), h(n);
  for (std::size_t i = 0; i < n; ++i) {
    cy[i] = (bounds[i].y_min + bounds[i].y_max) * 0.5;
    cx[i] = (bounds[i].x_min + bounds[i].x_max) * 0.5;
    h[i] = at_least_one(quads[i].height());
  }

  std::vector<std::size_t> main_boxes, small_boxes;
  // With a median of 20, boxes of height 12 and up build the rows; shorter ones wait, so that they
  // cannot pull a row's mean.
  for (std::size_t i = 0; i < n; ++i) (h[i] >= med * 0.6 ? main_boxes : small_boxes).push_back(i);
  // Ascending centres are what make it enough to compare with the newest row below.
  stable_order(main_boxes, [&](std::size_t a, std::size_t b) { return cy[a] < cy[b]; });

  // Each main box is tested against the running mean of the newest row only.
  const double half = med * 0.5;
  std::vector<Row> rows;
  std::vector<double> members;
  for (std::size_t i : main_boxes) {
    if (!rows.empty()) {
      members.clear();
      for (std::size_t j : rows.back()) members.push_back(cy[j]);
      // With `half` 10 and members at 100 and 108, the mean is 104: a box at 114 joins, the mean
      // moves to 107.33, and one at 118 then opens a new row.
      if (std::fabs(cy[i] - pairwise_mean(members)) <= half) {
        rows.back().push_back(i);
        continue;
      }
    }
    rows.push_back({i});
  }
  std::vector<double> centres = row_centres(rows, cy);

  // Small boxes join the nearest row (the earliest on a tie) without moving its centre.
  for (std::size_t i : small_boxes) {
    // An index of rows.size() means that no row has been chosen yet.
    std::size_t nearest = rows.size();
    double nearest_distance = 0.0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const double d = std::fabs(cy[i] - centres[k]);
      // A distance that is not a number never makes a row the nearest.
      if (nearest == rows.size() ? !std::isnan(d) : d < nearest_distance) {
        nearest = k;
        nearest_distance = d;
      }
    }
    // A box 8 high with a median of 20 reaches 4 + 10 = 14 from a row's centre.
    if (nearest < rows.size() && nearest_distance <= h[i] * 0.5 + half) {
      rows[nearest].push_back(i);
    } else {
      rows.push_back({i});
      // `centres` must grow together with `rows`, since they share indices; later small boxes can
      // join this new row.
      centres.push_back(cy[i]);
    }
  }

  // Indices are sorted instead of the rows, so `centres` still matches while comparing.
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  stable_order(order, [&](std::size_t a, std::size_t b) { return centres[a] < centres[b]; });

  std::vector<Row> result;
  result.reserve(rows.size());
  for (std::size_t k : order) {
    Row row = std::move(rows[k]);
    stable_order(row, [&](std::size_t a, std::size_t b) { return cx[a] < cx[b]; });
    result.push_back(std::move(row));
  }
  return result;
}

std::optional<std::vector<Quad>> split_line_at_gaps(const Raster& crop, const Quad& quad, double split_gap) {
  // A zero limit would otherwise cut between adjacent ink columns.
  if (split_gap == 0.0) return std::nullopt;

  const std::size_t H = crop.rows, W = crop.cols;
  // Whatever passes has at least 16 columns, so the divisions by `width` below are sound.
  if (H < 4 || W < 4 * H) return std::nullopt;

  Plane blue(H, W);
  for (std::size_t i = 0; i < H * W; ++i) blue.data[i] = crop.data[i * crop.channels];
  const std::vector<bool> ink = ink_columns(flatten_background(blue));

  const double T = split_gap * static_cast<double>(H);
  const std::vector<Segment> segments = ink_segments(ink, T);
  if (segments.empty()) return std::nullopt;
  // With T = 30 and W = 200, a single run [35, 190) is trimmed, because its left margin of 35
  // reaches T.
  if (segments.size() == 1 && static_cast<double>(segments[0].start) < T &&
      static_cast<double>(W - segments[0].end) < T) {
    return std::nullopt;
  }

  const double pad = static_cast<double>(H) * 0.15;
  const double width = static_cast<double>(W);
  std::vector<Quad> pieces;
  pieces.reserve(segments.size());
  for (const Segment& seg : segments) {
    // For H = 20 the pad is 3, so the run [35, 190) of 200 columns gives the fractions 0.16 and
    // 0.965.
    const double a0 = std::max((static_cast<double>(seg.start) - pad) / width, 0.0);
    const double a1 = std::min((static_cast<double>(seg.end) + pad) / width, 1.0);
    pieces.push_back(piece_of(quad, static_cast<float>(a0), static_cast<float>(a1)));
  }
  return pieces;
}

}  // namespace tolvane::ocr
