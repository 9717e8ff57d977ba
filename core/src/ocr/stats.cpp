/*
 * Reduces number lists and box sets to single measures, with the boxes first filtered by shape and
 * then passed to the median. Floating-point addition is not associative, so regrouping the sums
 * can change their last bits.
 */
#include "ocr/stats.hpp"

#include <cmath>
#include <cstddef>

#include "ocr/stable_order.hpp"

namespace tolvane::ocr {

// The list must not be empty, as m − 1 would wrap. For 3, 1, 2, 4 the sorted middle pair is 2 and
// 3, giving 2.5.
double median(std::vector<double> values) {
  // Ascending, compared only with `<`: values that are not numbers cannot upset the sort.
  stable_order(values, [](double a, double b) { return a < b; });
  const std::size_t m = values.size() / 2;
  if (values.size() % 2 == 1) return values[m];
  return (values[m - 1] + values[m]) * 0.5;
}

double pairwise_sum(std::span<const double> values) {
  const std::size_t n = values.size();
  if (n < 8) {
    double s = 0.0;
    for (double v : values) s = s + v;
    return s;
  }
  if (n <= 128) {
    double r[8];
    for (std::size_t j = 0; j < 8; ++j) r[j] = values[j];
    std::size_t i = 8;
    for (; i + 8 <= n; i += 8) {
      for (std::size_t j = 0; j < 8; ++j) r[j] = r[j] + values[i + j];
    }
    double res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
    for (; i < n; ++i) res = res + values[i];
    return res;
  }
  // The first half is cut to a multiple of 8: 200 values split into 96 and 104.
  const std::size_t h = n / 2 / 8 * 8;
  return pairwise_sum(values.first(h)) + pairwise_sum(values.subspan(h));
}

// The first value stays out of the pairwise grouping, so the result may differ in its last bits
// from pairwise_sum over everything divided by n.
double pairwise_mean(std::span<const double> values) {
  return (values[0] + pairwise_sum(values.subspan(1))) / static_cast<double>(values.size());
}

double median_line_height(std::span<const Quad> quads) {
  if (quads.empty()) return 1.0;
  std::vector<double> all;
  std::vector<double> wide;
  all.reserve(quads.size());
  for (const Quad& q : quads) {
    const double h = at_least_one(q.height());
    all.push_back(h);
    // The comparison is made in 32 bits; a box 40 wide and 20 high just counts as wide.
    if (q.width() >= static_cast<float>(2.0 * h)) wide.push_back(h);
  }
  return wide.size() >= 3 ? median(std::move(wide)) : median(std::move(all));
}

std::vector<double> line_angles(std::span<const Quad> quads) {
  std::vector<double> angles;
  for (const Quad& q : quads) {
    const float dx = q.x1 - q.x0;
    const float dy = q.y1 - q.y0;
    const float w = std::hypot(dx, dy);
    // A width that is not a number fails this test, so such a box adds no angle.
    if (w >= 3.0f * at_least_one(q.height())) {
      angles.push_back(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 57.29577951308232);
    }
  }
  return angles;
}

double median_line_angle(std::span<const Quad> quads) {
  std::vector<double> angles = line_angles(quads);
  return angles.empty() ? 0.0 : median(std::move(angles));
}

}  // namespace tolvane::ocr
