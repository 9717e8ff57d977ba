/*
 * Makes RGB images in memory, writes them to disk as PNG and decodes PNG bytes again. Problems are
 * reported with ADD_FAILURE, which does not end the test, so callers still get a value back.
 */
#include "support/page_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string_view>

#include "doc/image_decode.hpp"
#include "jobs/png_encode.hpp"

namespace tolvane::test {

jobs::RgbImage coordinate_image(std::size_t width, std::size_t height, std::uint8_t blue) {
  jobs::RgbImage image{width, height, std::vector<std::uint8_t>(width * height * 3)};
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      // Rows follow each other without padding, three bytes a pixel: in an image 4 wide, pixel (1,
      // 2) starts at byte (2 * 4 + 1) * 3 = 27.
      std::uint8_t* p = image.pixels.data() + (y * width + x) * 3;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = blue;
    }
  return image;
}

jobs::RgbImage uniform_image(std::size_t width, std::size_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  jobs::RgbImage image{width, height, {}};
  image.pixels.reserve(width * height * 3);
  for (std::size_t i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {r, g, b});
  return image;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the one check below covers a failed open, write or flush.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::vector<std::uint8_t> write_png_file(const std::filesystem::path& path, const jobs::RgbImage& image) {
  const auto png = jobs::encode_png(image);
  if (!png) {
    ADD_FAILURE() << "cannot encode " << path << ": " << png.error().message;
    return {};
  }
  write_file(path, *png);
  return *png;
}

jobs::RgbImage decode_png(const std::vector<std::uint8_t>& png) {
  auto image = doc::load_image_rgb(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  if (!image) {
    ADD_FAILURE() << "the PNG does not decode: " << ocr::engine_error_text(image.error());
    return {};
  }
  // The decoder gives its channels in BGR order; they are turned round to compare with the images
  // made above.
  return jobs::rgb_from_bgr(std::move(*image));
}

}  // namespace tolvane::test
