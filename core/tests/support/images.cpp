/*
 * Turns an image file into bytes, then into a raster.
 */
#include "support/images.hpp"

#include <gtest/gtest.h>

#include "doc/image_decode.hpp"
#include "ocr/util.hpp"

namespace tolvane::test {

// Both checks are non-fatal, so an unreadable file still reaches the decoder, as empty bytes.
ocr::Raster load_image_fixture(const std::filesystem::path& path) {
  const auto bytes = ocr::read_file_bytes(path);
  EXPECT_TRUE(bytes.has_value()) << path.filename().string();
  auto image = doc::load_image_rgb(bytes.value_or(""));
  EXPECT_TRUE(image.has_value()) << path.filename().string();
  return image.value_or(ocr::Raster{});
}

}  // namespace tolvane::test
