#include "doc/image_decode.hpp"

#include <cstddef>
#include <cstring>
#include <new>

#include "doc/decoded_image.hpp"
#include "doc/jpeg_decode.hpp"
#include "doc/png_decode.hpp"

namespace tolvane::doc {
namespace {

constexpr std::string_view jpeg_signature{"\xFF\xD8\xFF", 3};
constexpr std::string_view png_signature{"\x89PNG\r\n\x1A\n", 8};

std::expected<DecodedImage, ocr::EngineError> decode(std::string_view bytes) {
  if (bytes.starts_with(jpeg_signature)) return decode_jpeg(bytes);
  if (bytes.starts_with(png_signature)) return decode_png(bytes);
  return std::unexpected(ocr::EngineError::image("The image format could not be determined"));
}

// Where the pixels of the upright image come from: the source pixel of output row r and column c is
// base + r × row_step + c × col_step (counted in pixels of the stored image).
struct SourceWalk {
  std::ptrdiff_t base;
  std::ptrdiff_t row_step;
  std::ptrdiff_t col_step;
};

// The eight EXIF orientations for a stored image of w columns and h rows; 5 to 8 swap the two sides.
SourceWalk source_walk(int orientation, std::ptrdiff_t w, std::ptrdiff_t h) {
  switch (orientation) {
    case 2: return {w - 1, w, -1};          // mirrored left to right
    case 3: return {h * w - 1, -w, -1};     // turned 180°
    case 4: return {(h - 1) * w, -w, 1};    // mirrored top to bottom
    case 5: return {0, 1, w};               // mirrored along the main diagonal
    case 6: return {(h - 1) * w, 1, -w};    // to be turned 90° clockwise
    case 7: return {h * w - 1, -1, -w};     // mirrored along the other diagonal
    case 8: return {w - 1, -1, w};          // to be turned 90° counter-clockwise
    default: return {0, w, 1};
  }
}

bool swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

int samples_per_pixel(SampleLayout layout) {
  switch (layout) {
    case SampleLayout::Grey: return 1;
    case SampleLayout::GreyAlpha: return 2;
    case SampleLayout::Rgb: return 3;
    case SampleLayout::Rgba: return 4;
    case SampleLayout::Cmyk: return 4;
  }
  return 1;
}

// Sample i of a pixel as 8 bits: a 16-bit sample keeps its high byte.
template <int Bytes>
std::uint8_t sample(const std::uint8_t* pixel, int i) {
  if constexpr (Bytes == 1) {
    return pixel[i];
  } else {
    std::uint16_t value;
    std::memcpy(&value, pixel + 2 * i, 2);
    return static_cast<std::uint8_t>(value >> 8);
  }
}

// Adobe CMYK as libjpeg delivers it (inverted ink values): one colour from its ink and black.
std::uint8_t from_ink(int ink, int black) { return static_cast<std::uint8_t>(black - (255 - ink) * black / 256); }

template <class Convert>
void fill(const DecodedImage& image, std::size_t pixel_bytes, SourceWalk walk, ocr::Raster& out, Convert convert) {
  const std::uint8_t* source = image.pixels.get();
  for (std::size_t r = 0; r < out.rows; ++r) {
    std::ptrdiff_t index = walk.base + static_cast<std::ptrdiff_t>(r) * walk.row_step;
    std::uint8_t* target = out.pixel(r, 0);
    for (std::size_t c = 0; c < out.cols; ++c, index += walk.col_step, target += 3)
      convert(source + index * static_cast<std::ptrdiff_t>(pixel_bytes), target);
  }
}

template <int Bytes>
void convert_pixels(const DecodedImage& image, SourceWalk walk, ocr::Raster& out) {
  const std::size_t pixel_bytes = static_cast<std::size_t>(samples_per_pixel(image.layout) * Bytes);
  switch (image.layout) {
    case SampleLayout::Grey:
    case SampleLayout::GreyAlpha:
      fill(image, pixel_bytes, walk, out, [](const std::uint8_t* p, std::uint8_t* bgr) {
        bgr[0] = bgr[1] = bgr[2] = sample<Bytes>(p, 0);
      });
      break;
    case SampleLayout::Rgb:
    case SampleLayout::Rgba:
      fill(image, pixel_bytes, walk, out, [](const std::uint8_t* p, std::uint8_t* bgr) {
        bgr[0] = sample<Bytes>(p, 2);
        bgr[1] = sample<Bytes>(p, 1);
        bgr[2] = sample<Bytes>(p, 0);
      });
      break;
    case SampleLayout::Cmyk:
      fill(image, pixel_bytes, walk, out, [](const std::uint8_t* p, std::uint8_t* bgr) {
        const int black = sample<Bytes>(p, 3);
        bgr[0] = from_ink(sample<Bytes>(p, 2), black);
        bgr[1] = from_ink(sample<Bytes>(p, 1), black);
        bgr[2] = from_ink(sample<Bytes>(p, 0), black);
      });
      break;
  }
}

ocr::Raster upright_raster(const DecodedImage& image) {
  const std::size_t w = image.width;
  const std::size_t h = image.height;
  const bool swap = swaps_sides(image.orientation);
  ocr::Raster out(swap ? w : h, swap ? h : w, 3);
  const SourceWalk walk =
      source_walk(image.orientation, static_cast<std::ptrdiff_t>(w), static_cast<std::ptrdiff_t>(h));
  if (image.bytes_per_sample == 2)
    convert_pixels<2>(image, walk, out);
  else
    convert_pixels<1>(image, walk, out);
  return out;
}

}  // namespace

std::expected<ocr::Raster, ocr::EngineError> load_image_rgb(std::string_view bytes) {
  try {
    auto decoded = decode(bytes);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return upright_raster(*decoded);
  } catch (const std::bad_alloc&) {
    return std::unexpected(ocr::EngineError::image("out of memory"));
  }
}

}  // namespace tolvane::doc
