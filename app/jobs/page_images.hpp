// The PNG images of the review screen: a document's page scaled for the viewer, and the crop of the page
// around one field. Both come from the page-image cache and run while the caller holds its lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "jobs/app_error.hpp"
#include "jobs/page_cache.hpp"
#include "ocr/quad.hpp"

namespace tolvane::jobs {

struct ImageSize {
  std::size_t width = 0;
  std::size_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The size a page of width × height is shown at for a maximum width (0 counts as 1): its own size unless
// it is wider, else that width and the height in proportion, rounded half away from zero, at least 1.
ImageSize scaled_page_size(std::size_t width, std::size_t height, std::uint32_t max_width);

// The page (see page_image_cache) as a PNG, scaled down with a triangle filter to scaled_page_size; a page
// is never enlarged. Errors: those of page_image_cache and encode_png.
std::expected<std::vector<std::uint8_t>, AppError> scaled_page_png(PageCache& cache, const std::filesystem::path& path,
                                                                   std::uint32_t page_no, std::string_view fingerprint,
                                                                   std::uint32_t max_width);

// The rectangle around the quadrilateral's corners widened by `margin` pixels on every side, cut to the
// page, as a PNG of at least 1 × 1 pixels (a box outside the page gives the pixels at its nearest edge).
// A NaN coordinate is passed over; an infinite one, or all four x or all four y NaN, is refused with
// Internal "พิกัดช่องไม่ถูกต้อง". Other errors: those of page_image_cache and encode_png.
std::expected<std::vector<std::uint8_t>, AppError> field_crop_png(PageCache& cache, const std::filesystem::path& path,
                                                                  std::uint32_t page_no, std::string_view fingerprint,
                                                                  const ocr::Quad& quad, float margin);

}  // namespace tolvane::jobs
