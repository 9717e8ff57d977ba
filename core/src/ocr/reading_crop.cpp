#include "ocr/reading_crop.hpp"

#include <cmath>
#include <cstddef>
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

// For every row: whether at least one of its samples is below 128 (ink).
std::vector<bool> ink_rows(const Plane& plane) {
  std::vector<bool> ink(plane.rows, false);
  for (std::size_t r = 0; r < plane.rows; ++r) {
    const std::uint8_t* row = plane.data.data() + r * plane.cols;
    for (std::size_t c = 0; c < plane.cols && !ink[r]; ++c) ink[r] = row[c] < 128;
  }
  return ink;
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
  const float reach = std::ceil(height * reach_share);
  const Raster probe = crop_quad(page, raised_box(box, reach), Keep::first_channel);
  // The rows of the probe above the box's own top edge.
  const auto above = std::min(probe.rows, saturating_cast<std::size_t>(reach));
  if (above < 2) return 0.0f;

  Plane plane(probe.rows, probe.cols);
  for (std::size_t i = 0; i < plane.data.size(); ++i) plane.data[i] = probe.data[i * probe.channels];
  const std::vector<bool> ink = ink_rows(flatten_background(plane));

  // Up from the edge through ink, across blank runs of a few rows at most (between a vowel and the tone
  // mark over it), until a wider blank run; ink that goes on out of reach is a neighbour, a rule or a
  // stain, not a mark.
  const auto gap = saturating_cast<std::size_t>(std::ceil(height * gap_share));
  std::size_t top = above;  // the highest ink row found
  std::size_t blank = 0;
  for (std::size_t k = above; k-- > 0;) {
    if (ink[k]) {
      top = k;
      blank = 0;
    } else if (++blank > gap) {
      break;
    }
  }
  if (top == above || blank <= gap) return 0.0f;

  // The paper kept is less than the blank run that ended the ink, so the crop stays within reach.
  return static_cast<float>(above - top) + std::ceil(height * paper_share);
}

Raster reading_crop(const Raster& page, const Quad& box, Raster own) {
  const float overhang = mark_overhang(page, box);
  if (overhang == 0.0f) return own;
  return crop_quad(page, raised_box(box, overhang), Keep::first_channel);
}

}  // namespace tolvane::ocr
