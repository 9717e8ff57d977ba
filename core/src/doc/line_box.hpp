// The upright extent of a line's quad, as the readers that compare lines by position see it.
#pragma once

#include <cmath>
#include <limits>

#include "ocr/quad.hpp"

namespace tolvane::doc {

// Smallest and largest x and y over the four corners, all 32-bit floats; corners that are not numbers are
// passed over, and a side is NaN when no corner gives it a number.
struct LineBox {
  float left = std::numeric_limits<float>::quiet_NaN();
  float right = std::numeric_limits<float>::quiet_NaN();
  float top = std::numeric_limits<float>::quiet_NaN();
  float bottom = std::numeric_limits<float>::quiet_NaN();
  float height() const { return bottom - top; }
  float centre() const { return (top + bottom) * 0.5f; }
};

inline LineBox line_box(const ocr::Quad& q) {
  const auto smaller = [](float acc, float v) { return std::isnan(v) ? acc : (std::isnan(acc) || v < acc) ? v : acc; };
  const auto larger = [](float acc, float v) { return std::isnan(v) ? acc : (std::isnan(acc) || v > acc) ? v : acc; };
  LineBox b;
  for (const float x : {q.x0, q.x1, q.x2, q.x3}) {
    b.left = smaller(b.left, x);
    b.right = larger(b.right, x);
  }
  for (const float y : {q.y0, q.y1, q.y2, q.y3}) {
    b.top = smaller(b.top, y);
    b.bottom = larger(b.bottom, y);
  }
  return b;
}

}  // namespace tolvane::doc
