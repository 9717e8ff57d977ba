#include "ocr/reading_crop.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "ocr/flatten.hpp"
#include "ocr/imgops.hpp"
#include "ocr/numeric.hpp"

namespace tolvane::ocr {

namespace {

// How far above the box the ink may end, and how many blank rows may lie between the box's edge and the
// first ink above it, as shares of the box's height; the paper kept above the ink, likewise.
constexpr float reach_share = 0.5f;
constexpr float gap_share = 0.08f;
constexpr float paper_share = 0.06f;
// On a large title the detector's box hugs the letters' bodies, and the loop of a leading 'ใ' with a vowel
// and a tone mark stacked beside it stands almost a whole box height above it. Ink may go on to this far
// reach only where all of it is narrow: a tall letter's loop and the marks over a few letters, not the
// line above, whose body spans most of the box's width.
constexpr float far_reach_share = 1.2f;
constexpr float far_ink_width_share = 0.5f;

// The first channel of a crop, its paper flattened to white.
Plane flattened(const Raster& probe) {
  Plane plane(probe.rows, probe.cols);
  for (std::size_t i = 0; i < plane.data.size(); ++i) plane.data[i] = probe.data[i * probe.channels];
  return flatten_background(plane);
}

// For every row: whether at least one of its samples is below 128 (ink).
std::vector<bool> ink_rows(const Plane& plane) {
  std::vector<bool> ink(plane.rows, false);
  for (std::size_t r = 0; r < plane.rows; ++r) {
    const std::uint8_t* row = plane.data.data() + r * plane.cols;
    for (std::size_t c = 0; c < plane.cols && !ink[r]; ++c) ink[r] = row[c] < 128;
  }
  return ink;
}

// Whether the ink of rows [first, last) lies in at most half of the columns.
bool narrow_ink(const Plane& plane, std::size_t first, std::size_t last) {
  std::vector<bool> ink(plane.cols, false);
  for (std::size_t r = first; r < last; ++r) {
    const std::uint8_t* row = plane.data.data() + r * plane.cols;
    for (std::size_t c = 0; c < plane.cols; ++c) ink[c] = ink[c] || row[c] < 128;
  }
  const auto columns = static_cast<float>(std::count(ink.begin(), ink.end(), true));
  return columns <= static_cast<float>(plane.cols) * far_ink_width_share;
}

// How many rows (`outward` ordered from the box's edge up) the ink covers: up from the edge through ink,
// across blank runs of `gap` rows at most (between a vowel and the tone mark over it), until a wider
// blank run; 0 when no ink is found, none when the ink goes on to the end of the probe.
std::optional<std::size_t> ink_extent(const std::vector<bool>& outward, std::size_t gap) {
  std::size_t extent = 0;
  std::size_t blank = 0;
  for (std::size_t k = 0; k < outward.size(); ++k) {
    if (outward[k]) {
      extent = k + 1;
      blank = 0;
    } else if (++blank > gap) {
      return extent;
    }
  }
  if (extent == 0) return 0;
  return std::nullopt;
}

// The ink above the box within `share` of its height: how far it goes (as ink_extent answers), and, when
// `judge_width` is set, whether all of it lies in at most half the columns.
struct InkAbove {
  std::optional<std::size_t> extent;
  bool narrow = false;
};

InkAbove ink_above(const Raster& page, const Quad& box, float share, bool judge_width) {
  const float height = box.height();
  const float reach = std::ceil(height * share);
  const Raster probe = crop_quad(page, raised_box(box, reach), Keep::first_channel);
  // The rows of the probe above the box's own top edge, from the edge up.
  const auto above = std::min(probe.rows, saturating_cast<std::size_t>(reach));
  if (above < 2) return {0, false};
  const Plane plane = flattened(probe);
  const std::vector<bool> ink = ink_rows(plane);
  const std::vector<bool> outward(ink.rend() - static_cast<std::ptrdiff_t>(above), ink.rend());
  const auto extent = ink_extent(outward, saturating_cast<std::size_t>(std::ceil(height * gap_share)));
  return {extent, judge_width && extent && *extent > 0 && narrow_ink(plane, above - *extent, above)};
}

// Moves one top corner `by` pixels away from its bottom corner, along the edge between them.
void raise_corner(float& x, float& y, float bottom_x, float bottom_y, float by) {
  const float dx = x - bottom_x, dy = y - bottom_y;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0.0f)) {
    y -= by;
    return;
  }
  x += dx / length * by;
  y += dy / length * by;
}

}  // namespace

Quad raised_box(const Quad& box, float by) {
  Quad q = box;
  raise_corner(q.x0, q.y0, q.x3, q.y3, by);
  raise_corner(q.x1, q.y1, q.x2, q.y2, by);
  return q;
}

float mark_overhang(const Raster& page, const Quad& box) {
  const float height = box.height();
  if (!(height >= 8.0f)) return 0.0f;
  std::optional<std::size_t> extent = ink_above(page, box, reach_share, false).extent;
  if (!extent) {
    // The ink goes on out of the ordinary reach: a tall letter's loop with its stacked marks, when it ends
    // within the far reach and all of it is narrow; else a neighbour, a rule or a stain, not a mark.
    const InkAbove far = ink_above(page, box, far_reach_share, true);
    extent = far.narrow ? far.extent : std::nullopt;
  }
  if (!extent || *extent == 0) return 0.0f;
  // The paper kept is less than the blank run that ended the ink, so the crop stays within reach.
  return static_cast<float>(*extent) + std::ceil(height * paper_share);
}

Raster reading_crop(const Raster& page, const Quad& box, Raster own) {
  const float overhang = mark_overhang(page, box);
  if (overhang == 0.0f) return own;
  return crop_quad(page, raised_box(box, overhang), Keep::first_channel);
}

}  // namespace tolvane::ocr
