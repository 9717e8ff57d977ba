// PNG encoding of the images the review screen shows.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "jobs/app_error.hpp"
#include "jobs/rgb_image.hpp"

namespace tolvane::jobs {

// The image as an 8-bit RGB PNG, compressed for speed: a page is encoded afresh for every view, and the
// bytes only travel inside this process. Internal error with the encoder's own text (an image without
// pixels, or a side too long for the format).
std::expected<std::vector<std::uint8_t>, AppError> encode_png(const RgbImage& image);

}  // namespace tolvane::jobs
