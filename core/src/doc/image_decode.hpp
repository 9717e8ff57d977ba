// Scanned JPEG and PNG files to upright page images.
#pragma once

#include <expected>
#include <string_view>

#include "ocr/engine_error.hpp"
#include "ocr/raster.hpp"

namespace tolvane::doc {

// Decodes the bytes of a JPEG or PNG file (recognised by content, never by name) into an 8-bit
// blue-green-red raster, turned upright by the image's EXIF orientation. An image above the pixel cap
// is refused as `ImageTooLarge` (stored width and height) before its pixels are decoded; every other
// failure is an `Image` error. Alpha is dropped without blending; 16-bit samples keep their high byte.
// Pure: keeps nothing between calls and may run on any thread.
std::expected<ocr::Raster, ocr::EngineError> load_image_rgb(std::string_view bytes);

}  // namespace tolvane::doc
