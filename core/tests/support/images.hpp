// Image fixtures decoded as the engine takes pages.
#pragma once

#include <filesystem>

#include "ocr/raster.hpp"

namespace tolvane::test {

// The image file at `path` as RGB; a failure to read or decode it fails the test and gives an empty raster.
ocr::Raster load_image_fixture(const std::filesystem::path& path);

}  // namespace tolvane::test
