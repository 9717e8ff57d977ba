// The box record of the whole engine.
#pragma once

#include <cmath>

namespace tolvane::ocr {

// Corners p0..p3: top-left, top-right, bottom-right, bottom-left; y grows downward.
struct Quad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;

  // |p0p1| in 32-bit arithmetic.
  float width() const {
    const float dx = x1 - x0, dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
  }
  // |p0p3| in 32-bit arithmetic.
  float height() const {
    const float dx = x3 - x0, dy = y3 - y0;
    return std::sqrt(dx * dx + dy * dy);
  }
  bool operator==(const Quad&) const = default;
};

}  // namespace tolvane::ocr
