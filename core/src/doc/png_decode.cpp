#include "doc/png_decode.hpp"

#include <spng.h>

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "doc/exif_orientation.hpp"

namespace tolvane::doc {
namespace {

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};

ocr::EngineError png_error(std::string_view reason) { return ocr::EngineError::image(fmt::format("png: {}", reason)); }

ocr::EngineError spng_failure(int code) { return png_error(spng_strerror(code)); }

struct OutputFormat {
  int spng_format;
  SampleLayout layout;
  int bytes_per_sample;
};

// The image's own layout where libspng can deliver it; palettes become RGB (transparency is dropped
// anyway) and grey below 8 bits is widened to 8.
OutputFormat output_format(const spng_ihdr& ihdr) {
  const int bytes = ihdr.bit_depth == 16 ? 2 : 1;
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
      if (ihdr.bit_depth <= 8) return {SPNG_FMT_G8, SampleLayout::Grey, 1};
      return {SPNG_FMT_PNG, SampleLayout::Grey, bytes};
    case SPNG_COLOR_TYPE_INDEXED: return {SPNG_FMT_RGB8, SampleLayout::Rgb, 1};
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return {SPNG_FMT_PNG, SampleLayout::GreyAlpha, bytes};
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return {SPNG_FMT_PNG, SampleLayout::Rgba, bytes};
    default: return {SPNG_FMT_PNG, SampleLayout::Rgb, bytes};
  }
}

// The eXIf chunk holds the TIFF structure alone; the EXIF reader expects the APP1 header before it. Looking
// for it reads every chunk before the pixels: a failure there (a chunk beyond the limits) fails the image.
std::expected<int, ocr::EngineError> orientation_of(spng_ctx* ctx) {
  spng_exif exif{};
  if (const int e = spng_get_exif(ctx, &exif); e == SPNG_ECHUNKAVAIL) {
    return 0;
  } else if (e != 0) {
    return std::unexpected(spng_failure(e));
  }
  std::vector<unsigned char> block(6 + exif.length);
  std::memcpy(block.data(), "Exif\0\0", 6);
  std::memcpy(block.data() + 6, exif.data, exif.length);
  return exif_orientation(block.data(), block.size());
}

}  // namespace

std::expected<DecodedImage, ocr::EngineError> decode_png(std::string_view bytes) {
  const std::unique_ptr<spng_ctx, ContextDeleter> ctx(spng_ctx_new(0));
  if (!ctx) return std::unexpected(png_error("out of memory"));
  if (const int e = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return std::unexpected(spng_failure(e));
  // Text and colour-profile chunks are inflated while the orientation is looked for: a few bytes may
  // inflate to gigabytes. Real ones are far below these limits.
  if (const int e = spng_set_chunk_limits(ctx.get(), max_png_chunk_bytes, max_png_chunk_cache_bytes))
    return std::unexpected(spng_failure(e));
  spng_ihdr ihdr{};
  if (const int e = spng_get_ihdr(ctx.get(), &ihdr)) return std::unexpected(spng_failure(e));
  if (ocr::exceeds_pixel_cap(ihdr.width, ihdr.height))
    return std::unexpected(ocr::EngineError::image_too_large(ihdr.width, ihdr.height));

  const OutputFormat format = output_format(ihdr);
  std::size_t size = 0;
  if (const int e = spng_decoded_image_size(ctx.get(), format.spng_format, &size)) return std::unexpected(spng_failure(e));
  if (size > max_png_decoded_bytes)
    return std::unexpected(png_error(fmt::format("the decoded image would need {} bytes, more than the limit of 512 MiB", size)));
  const auto orientation = orientation_of(ctx.get());
  if (!orientation) return std::unexpected(orientation.error());
  DecodedImage image;
  image.orientation = *orientation;
  image.pixels.reset(static_cast<std::uint8_t*>(std::malloc(size)));
  if (!image.pixels) return std::unexpected(png_error("out of memory"));
  if (const int e = spng_decode_image(ctx.get(), image.pixels.get(), size, format.spng_format, 0))
    return std::unexpected(spng_failure(e));
  image.width = ihdr.width;
  image.height = ihdr.height;
  image.layout = format.layout;
  image.bytes_per_sample = format.bytes_per_sample;
  return image;
}

}  // namespace tolvane::doc
