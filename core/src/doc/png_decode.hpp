// PNG decoding through libspng.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "doc/decoded_image.hpp"
#include "ocr/engine_error.hpp"

namespace tolvane::doc {

// A PNG whose decoded buffer would need more bytes than this is refused.
inline constexpr std::size_t max_png_decoded_bytes = std::size_t{512} << 20;
// The most one ancillary chunk may inflate to, and all of them together.
inline constexpr std::size_t max_png_chunk_bytes = std::size_t{16} << 20;
inline constexpr std::size_t max_png_chunk_cache_bytes = std::size_t{64} << 20;

// Decodes PNG bytes to their own layout (grey, grey with alpha, RGB or RGBA, 8 or 16 bits; palettes
// expanded to RGB, grey below 8 bits widened to 8), without gamma and without applying transparency,
// with the orientation of an eXIf chunk. Refuses an image above the pixel cap or above
// `max_png_decoded_bytes` before allocating its pixels.
std::expected<DecodedImage, ocr::EngineError> decode_png(std::string_view bytes);

}  // namespace tolvane::doc
