/*
 * Tests every other line of the page against one label's box and returns the indices of those on
 * its row to its right, nearest first.
 */
#include "doc/label_row.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "doc/line_box.hpp"

namespace tolvane::doc {

std::vector<std::size_t> lines_beside(std::span<const PageLine> lines, std::size_t label) {
  const LineBox own = line_box(lines[label].quad);
  const float h = std::fmax(own.height(), 1.0f);  // 1 also when the height is not a number
  const float half = 0.5f * h;
  std::vector<std::size_t> beside;
  std::vector<float> lefts(lines.size());
  for (std::size_t j = 0; j < lines.size(); ++j) {
    if (j == label) continue;
    const LineBox other = line_box(lines[j].quad);
    const float other_h = std::isnan(other.height()) ? h : std::max(h, other.height());
    // Both tests are negated so that a NaN edge or centre skips the line. A label 20 high that
    // ends at x = 100 admits left edges from 90 on.
    if (!(other.left >= own.right - half)) continue;
    if (!(std::fabs(other.centre() - own.centre()) < 0.6f * other_h)) continue;
    beside.push_back(j);
    lefts[j] = other.left;
  }
  std::ranges::stable_sort(beside, {}, [&](std::size_t j) { return common::total_order_key(lefts[j]); });
  return beside;
}

}  // namespace tolvane::doc
