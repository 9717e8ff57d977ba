// Page orientation: whether a scanned page lies on its side or upside down, judged by reading a few
// sample lines turned and comparing confidences with the upright readings, and the coordinate map of
// each page turn.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "ocr/config.hpp"
#include "ocr/engine_error.hpp"
#include "ocr/quad.hpp"
#include "ocr/raster.hpp"
#include "ocr/rec_text.hpp"
#include "ocr/rotate.hpp"

namespace tolvane::ocr {

// Per box: 1 when tall (height ≥ 2 × max(width, 1)), else −1 when wide (width ≥ 2 × max(height, 1)),
// else 0; in 32-bit floats, a length that is not a number counting as 1 in the max.
std::vector<int> box_shape_code(std::span<const Quad> quads);

// Whether the page lies on its side, from the boxes of its first detection: 0 for no turn, else the turn
// count (+1 counter-clockwise, −1 clockwise, as rotate_quarter_turns takes it) under which the longest
// tall boxes read better. Needs at least three tall boxes outnumbering the wide ones; reads at most
// 2 × ori.sample crops in one batch with the first model. A failed reading is returned unchanged.
std::expected<int, EngineError> quarter_turn_test(const BatchRecognizer& recognizer, const Config& config,
                                                  const Raster& page, std::span<const Quad> boxes);

// Whether the page is upside down: only when its readings (texts[i] of quads[i], equally many) have a
// median confidence below ori.flip_below, its longest wide lines (at most ori.sample, at least three) are
// read again turned half a turn, and the page is upside down when they read on average more than
// ori.flip_margin better. A failed reading is returned unchanged.
std::expected<bool, EngineError> detect_upside_down(const BatchRecognizer& recognizer, const Config& config,
                                                    const Raster& page, std::span<const Quad> quads,
                                                    std::span<const RecText> texts);

// The map of pixel positions of a page `width` × `height` onto the page turned by k (+1, −1 or 2) as
// rotate_quarter_turns turns it.
PageTransform turn_transform(int k, std::size_t width, std::size_t height);

}  // namespace tolvane::ocr
