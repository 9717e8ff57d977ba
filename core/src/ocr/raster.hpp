// The engine's 8-bit image: rows × cols × channels samples, contiguous and row-major.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane::ocr {

// Sample (r, c, k) is at (r × cols + c) × channels + k. Page images and crops are blue-green-red.
struct Raster {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::size_t channels = 0;
  std::vector<std::uint8_t> data;

  Raster() = default;
  Raster(std::size_t rows_, std::size_t cols_, std::size_t channels_, std::uint8_t fill = 0)
      : rows(rows_), cols(cols_), channels(channels_), data(rows_ * cols_ * channels_, fill) {}

  std::uint8_t* pixel(std::size_t r, std::size_t c) { return data.data() + (r * cols + c) * channels; }
  const std::uint8_t* pixel(std::size_t r, std::size_t c) const { return data.data() + (r * cols + c) * channels; }
  bool operator==(const Raster&) const = default;
};

// A one-channel 8-bit image, row-major.
struct Plane {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<std::uint8_t> data;

  Plane() = default;
  Plane(std::size_t rows_, std::size_t cols_, std::uint8_t fill = 0)
      : rows(rows_), cols(cols_), data(rows_ * cols_, fill) {}
  bool operator==(const Plane&) const = default;
};

}  // namespace tolvane::ocr
