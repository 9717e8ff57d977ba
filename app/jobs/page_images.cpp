/*
 * Makes PNG data of a page, either scaled down to a width or cut to the box around a field. Both
 * scaled_page_png and field_crop_png take the page from page_image_cache, work out the size or
 * box, and pass the new pixels to encode_png. The shared page is const, so neither changes what
 * the cache holds. Coordinates come in as floats that may lie off the image, which is why they are
 * saturated and clamped before they become pixel counts.
 */
#include "jobs/page_images.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "jobs/png_encode.hpp"
#include "jobs/texts.hpp"

namespace tolvane::jobs {

namespace {

// A float as an unsigned count: NaN and negative values give 0, values beyond the type its largest.
std::size_t saturating_size(float value) {
  // Written as a negation because NaN is not greater than zero either, so it is caught together
  // with the negative values.
  if (!(value > 0.0f)) return 0;
  constexpr auto largest = std::numeric_limits<std::size_t>::max();
  // Casting a float beyond the range of the type is undefined. A 64-bit maximum rounds up to 2^64
  // as a float, so the test has to include equality.
  if (value >= static_cast<float>(largest)) return largest;
  return static_cast<std::size_t>(value);
}

// The smallest and largest of four coordinates, NaN passed over; not finite when all four are NaN.
struct Span {
  // Starting inverted lets the first number replace both ends; if none comes, the infinities stay
  // for crop_box to find.
  float low = std::numeric_limits<float>::infinity();
  float high = -std::numeric_limits<float>::infinity();
};

Span span_of(const std::array<float, 4>& values) {
  Span span;
  for (const float v : values) {
    // Both tests are false for NaN. They are separate because the first number has to set low and
    // high alike.
    if (v < span.low) span.low = v;
    if (v > span.high) span.high = v;
  }
  return span;
}

struct CropBox {
  std::size_t x = 0, y = 0, width = 0, height = 0;
};

// From the start of the margin-widened box, kept on the image, to its end, kept past the start and not
// beyond the image; an image without rows or columns gives an empty side.
std::pair<std::size_t, std::size_t> crop_side(Span span, float margin, std::size_t extent) {
  // A span of 10.4 to 20.2 with margin 2 on a side of 100 starts at 8 and ends at 23, 15 pixels.
  // One of 150 to 160 starts at 99 and keeps a single pixel.
  const std::size_t start = std::min(saturating_size(std::floor(span.low - margin)), extent == 0 ? 0 : extent - 1);
  const std::size_t end = std::max(saturating_size(std::ceil(span.high + margin)), start + 1);
  return {start, std::min(end, extent) - std::min(start, extent)};
}

std::expected<CropBox, AppError> crop_box(const ocr::Quad& q, float margin, std::size_t width, std::size_t height) {
  const Span xs = span_of({q.x0, q.x1, q.x2, q.x3});
  const Span ys = span_of({q.y0, q.y1, q.y2, q.y3});
  // Infinite coordinates are refused here too, before saturating could stretch them to the edge of
  // the image.
  if (!std::isfinite(xs.low) || !std::isfinite(xs.high) || !std::isfinite(ys.low) || !std::isfinite(ys.high))
    return std::unexpected(AppError::internal(texts::field_quad_invalid));
  const auto [x, w] = crop_side(xs, margin, width);
  const auto [y, h] = crop_side(ys, margin, height);
  return CropBox{x, y, w, h};
}

AppError out_of_memory() { return AppError::internal(platform::system_error_text(ENOMEM)); }

}  // namespace

ImageSize scaled_page_size(std::size_t width, std::size_t height, std::uint32_t max_width) {
  // A limit of 0 counts as 1. Past the next test width is greater than w, so the division below
  // has no zero divisor.
  const std::size_t w = std::max<std::uint32_t>(max_width, 1);
  if (width <= w) return {width, height};
  // A page of 2480 by 3508 with a limit of 1240 becomes 1240 by 1754. Doubles keep the product
  // from wrapping.
  const double exact = std::round(static_cast<double>(w) * static_cast<double>(height) / static_cast<double>(width));
  const double limited = std::clamp(exact, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
  // A strip of 5000 by 1 limited to 100 rounds to height 0 and is raised to 1.
  return {w, std::max<std::size_t>(static_cast<std::size_t>(limited), 1)};
}

std::expected<std::vector<std::uint8_t>, AppError> scaled_page_png(PageCache& cache, const std::filesystem::path& path,
                                                                   std::uint32_t page_no, std::string_view fingerprint,
                                                                   std::uint32_t max_width) {
  const auto page = page_image_cache(cache, path, page_no, fingerprint);
  if (!page) return std::unexpected(page.error());
  // The reference stays good because page, a local shared pointer, holds the image until the
  // return.
  const RgbImage& image = **page;
  const ImageSize size = scaled_page_size(image.width, image.height, max_width);
  // A page that already fits is encoded as it is, without resampling.
  if (size == ImageSize{image.width, image.height}) return encode_png(image);
  try {
    return encode_png(resize_triangle(image, size.width, size.height));
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory());
  }
}

std::expected<std::vector<std::uint8_t>, AppError> field_crop_png(PageCache& cache, const std::filesystem::path& path,
                                                                  std::uint32_t page_no, std::string_view fingerprint,
                                                                  const ocr::Quad& quad, float margin) {
  const auto page = page_image_cache(cache, path, page_no, fingerprint);
  if (!page) return std::unexpected(page.error());
  const RgbImage& image = **page;
  // The quad is in pixels of the full page, so the crop is cut from that image and not from a
  // scaled one.
  const auto box = crop_box(quad, margin, image.width, image.height);
  if (!box) return std::unexpected(box.error());
  try {
    return encode_png(crop_image(image, box->x, box->y, box->width, box->height));
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory());
  }
}

}  // namespace tolvane::jobs
