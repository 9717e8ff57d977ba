// JPEG decoding through libjpeg.
#pragma once

#include <expected>
#include <string_view>

#include "doc/decoded_image.hpp"
#include "ocr/engine_error.hpp"

namespace tolvane::doc {

// Decodes JPEG bytes to 8-bit RGB, or to CMYK for images stored as CMYK or YCCK, with the orientation
// of the first EXIF APP1 segment. Refuses an image above the pixel cap before allocating its pixels.
// Every failure, a fatal error inside libjpeg included, is an `Image` or `ImageTooLarge` error;
// libjpeg's warnings are discarded, so nothing is printed.
std::expected<DecodedImage, ocr::EngineError> decode_jpeg(std::string_view bytes);

}  // namespace tolvane::doc
