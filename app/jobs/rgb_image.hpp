// The page images the review screen shows: 8-bit red-green-blue images, and the two things done to them
// before they are encoded (scaling down for the viewer, cutting out a field).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ocr/raster.hpp"

namespace tolvane::jobs {

// height rows of width pixels, each pixel three samples: red, green, blue; row-major and contiguous.
struct RgbImage {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> pixels;

  const std::uint8_t* pixel(std::size_t x, std::size_t y) const { return pixels.data() + (y * width + x) * 3; }
  bool operator==(const RgbImage&) const = default;
};

// A 3-channel blue-green-red page raster as an RGB image of its size: channel 2 becomes red, 1 green and
// 0 blue. Takes the raster's samples over instead of copying them. Page rasters (rendered or decoded)
// always have 3 channels.
RgbImage rgb_from_bgr(ocr::Raster&& page);

// The image resampled to width × height with a triangle (linear) filter, separably: each output sample is
// the normalised, tent-weighted mean of the source samples around its centre, the tent widened by the
// scale factor when shrinking so that every source pixel counts. A source without pixels is given back
// unchanged, since there is nothing to sample.
RgbImage resize_triangle(const RgbImage& image, std::size_t width, std::size_t height);

// A copy of the rectangle from (x, y) of width × height, cut at the image's right and bottom edges.
RgbImage crop_image(const RgbImage& image, std::size_t x, std::size_t y, std::size_t width, std::size_t height);

}  // namespace tolvane::jobs
