#include "jobs/png_encode.hpp"

#include <spng.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace tolvane::jobs {

namespace {

// zlib's fastest level with every row filtered against the one above: on a 200-dpi A4 page at the
// viewer's width (bench/jobs) this encodes three to four times faster than the encoder's default of
// trying every filter on every row, and five to seven times faster than that at the default level, for
// files of about the same size (a colour scan slightly smaller, a rendered page slightly larger).
constexpr int compression_level = 1;
constexpr int row_filter = SPNG_FILTER_CHOICE_UP;

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};

AppError encoder_error(int code) { return AppError::internal(spng_strerror(code)); }

}  // namespace

std::expected<std::vector<std::uint8_t>, AppError> encode_png(const RgbImage& image) {
  constexpr auto max_side = std::numeric_limits<std::uint32_t>::max();
  if (image.width > max_side) return std::unexpected(encoder_error(SPNG_EWIDTH));
  if (image.height > max_side) return std::unexpected(encoder_error(SPNG_EHEIGHT));
  const std::unique_ptr<spng_ctx, ContextDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return std::unexpected(encoder_error(SPNG_EMEM));
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(image.width);
  ihdr.height = static_cast<std::uint32_t>(image.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  if (const int e = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1)) return std::unexpected(encoder_error(e));
  if (const int e = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, compression_level))
    return std::unexpected(encoder_error(e));
  if (const int e = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, row_filter)) return std::unexpected(encoder_error(e));
  if (const int e = spng_set_ihdr(ctx.get(), &ihdr)) return std::unexpected(encoder_error(e));
  if (const int e = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                                      SPNG_ENCODE_FINALIZE))
    return std::unexpected(encoder_error(e));
  std::size_t size = 0;
  int error = 0;
  const std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(ctx.get(), &size, &error), &std::free);
  if (!buffer) return std::unexpected(encoder_error(error));
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

}  // namespace tolvane::jobs
