// The crop the recogniser reads of one box. The detector's box follows the body of a line; fonts that set
// their tone marks high above the ascenders (Sarabun, the commonest family on Thai office documents) have
// those marks cut by its top edge, and a line read without them loses them ('น้ำดื่ม' reads 'นำดืม'); a large
// title loses the loop of its leading 'ใ' the same way ('ใบสั่งซื้อ' reads 'เบสั่งซื้อ'). So
// the crop is raised over the ink that goes on straight up from the box's top edge, when that ink ends
// within reach: the line's own marks, not its neighbour above. The box itself, as reported, stays as found.
#pragma once

#include "ocr/quad.hpp"
#include "ocr/raster.hpp"

namespace tolvane::ocr {

// How far, in pixels along the box's left edge, the box's own ink reaches above its top edge, with a
// little paper above it; 0 when the rows just above the edge are blank, when the box is under 8 pixels
// high, or when the ink does not end within half the box's height above it, unless all of it is narrow
// (the loop of a tall first letter with marks stacked over a few letters) and ends within about the
// box's height.
float mark_overhang(const Raster& page, const Quad& box);

// The box with its top corners moved `by` pixels further up, along its left and right edges.
Quad raised_box(const Quad& box, float by);

// The first channel of the box's crop, raised over its overhanging marks. `own` is
// crop_quad(page, box, Keep::first_channel) and is handed back unchanged when nothing overhangs.
Raster reading_crop(const Raster& page, const Quad& box, Raster own);

}  // namespace tolvane::ocr
