// The detector's box stage: the mean probability inside a box, and the outward growth of a kept box.
// Both fix every rounding, integer conversion and order, because these decide which boxes survive and
// where the final corners lie.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ocr/geom.hpp"
#include "ocr/maps.hpp"
#include "ocr/quad.hpp"

namespace tolvane::ocr {

// A polygon vertex on whole pixels.
struct IntPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const IntPoint&) const = default;
};

struct Normal {
  double x = 0;
  double y = 0;
};

// Grows the quad outward by ratio × area / perimeter with a round-join offset on its truncated integer
// corners. The polygon runs clockwise on the screen; nothing when the box or its growth degenerates.
std::optional<Polygon> unclip_polygon(const Quad& quad, double ratio);

// Unit normal of every closed edge i → i + 1; (0, 0) for an edge of zero length. Outward on a clockwise
// polygon.
std::vector<Normal> edge_normals(std::span<const IntPoint> polygon);

// Keep flag of every vertex: clear for a vertex equal to its predecessor or on the line through its
// neighbours.
std::vector<bool> offset_cleanup_flags(std::span<const IntPoint> polygon);

// Mean of the map over the pixels of the quad's filled outline, within the map; 0 when no pixel is
// covered. The map has at least one row and column, and the corners are finite.
float box_score(const ProbMap& map, const Quad& quad);

// Mean of the map over the region a traced border encloses: its border pixels and every pixel centre inside
// the closed polygon through them (even-odd), within the map; 0 for an empty contour or one wholly outside.
// Unlike box_score it leaves out the background that a rectangle around an irregular region takes in.
float contour_score(const ProbMap& map, std::span<const PixelPoint> contour);

// Cohen–Sutherland clipping of p–q to 0 … w − 1 × 0 … h − 1 in one pass, changing p and q in place;
// true when a visible part remains.
bool clip_segment(std::int64_t w, std::int64_t h, IntPoint& p, IntPoint& q);

}  // namespace tolvane::ocr
