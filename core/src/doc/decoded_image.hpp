// An image as its decoder delivered it, before orientation and conversion to a page image.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tolvane::doc {

// The samples of one pixel, in this order.
enum class SampleLayout { Grey, GreyAlpha, Rgb, Rgba, Cmyk };

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  SampleLayout layout = SampleLayout::Rgb;
  int bytes_per_sample = 1;  // 1, or 2 for 16-bit samples in host byte order
  int orientation = 0;       // EXIF orientation 1–8; 0 when the image carries none
  // height rows of width pixels, contiguous; allocated with malloc.
  std::unique_ptr<std::uint8_t[], FreeDeleter> pixels;
};

}  // namespace tolvane::doc
