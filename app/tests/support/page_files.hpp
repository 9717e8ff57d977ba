// Small page images for the tests of page images and crops: made in memory, written as PNG files, and
// PNG answers read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "jobs/rgb_image.hpp"

namespace tolvane::test {

// Pixel (x, y) is (x, y, blue) (x and y below 256): where a crop or a scaled page came from shows in it.
jobs::RgbImage coordinate_image(std::size_t width, std::size_t height, std::uint8_t blue = 200);

// Every pixel (r, g, b).
jobs::RgbImage uniform_image(std::size_t width, std::size_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Writes bytes to a file, replacing it; fails the test when it cannot.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Writes the image as a PNG file; fails the test when it cannot. Gives the file's bytes.
std::vector<std::uint8_t> write_png_file(const std::filesystem::path& path, const jobs::RgbImage& image);

// The RGB image of PNG bytes, decoded by the core's image decoder; fails the test and gives an empty
// image when they do not decode.
jobs::RgbImage decode_png(const std::vector<std::uint8_t>& png);

}  // namespace tolvane::test
