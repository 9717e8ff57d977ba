/*
 * Serves page images from a short list ordered by last use and makes a missing one from its source
 * file. On a miss, page_image_cache has verify_source compare the file with its fingerprint, then
 * make_page_image render or decode it, and inserts the result last. The two stores of PageCache
 * live apart: decoded_ sheds its oldest entries, while verified_ keeps its record of a file after
 * the images of that file are gone.
 */
#include "jobs/page_cache.hpp"

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "doc/image_decode.hpp"
#include "doc/input.hpp"
#include "doc/pdf.hpp"
#include "jobs/fingerprint.hpp"
#include "jobs/texts.hpp"
#include "ocr/util.hpp"

namespace tolvane::jobs {

// With no room at all, insert would drop the very image it has just put in.
PageCache::PageCache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

SharedRgbImage PageCache::find(const std::filesystem::path& path, std::uint32_t page_key) {
  const auto hit = std::ranges::find_if(
      decoded_, [&](const Entry& entry) { return entry.page_key == page_key && entry.path == path; });
  if (hit == decoded_.end()) return nullptr;
  // splice relinks the node without copying the entry and leaves hit valid, so it can still be
  // read below.
  decoded_.splice(decoded_.begin(), decoded_, hit);
  return hit->image;
}

void PageCache::insert(const std::filesystem::path& path, std::uint32_t page_key, SharedRgbImage image) {
  // An older entry of the same page goes first, so a page is held once and takes one place. With
  // room for two and B, A held, inserting C leaves C, B.
  std::erase_if(decoded_, [&](const Entry& entry) { return entry.page_key == page_key && entry.path == path; });
  decoded_.push_front(Entry{path, page_key, std::move(image)});
  while (decoded_.size() > capacity_) decoded_.pop_back();
}

bool PageCache::verified(const std::filesystem::path& path, const platform::FileMetadata& metadata) const {
  const auto known = verified_.find(path);
  // Compared for equality, so a modification time that moved backwards counts as a change just as
  // a later one does.
  return known != verified_.end() && known->second == metadata;
}

void PageCache::mark_verified(const std::filesystem::path& path, const platform::FileMetadata& metadata) {
  verified_.insert_or_assign(path, metadata);
}

// Asking for pages 1 and 4 of an image file thus leads to one cache entry, while the pages of a
// PDF have one each.
std::uint32_t page_key(const std::filesystem::path& path, std::uint32_t page_no) {
  return doc::is_pdf_path(path) ? page_no : 1;
}

namespace {

// The file is the one that was read: its content hashes to the stored fingerprint, or it has not changed
// since it last did.
std::expected<void, AppError> verify_source(PageCache& cache, const std::filesystem::path& path,
                                            std::string_view fingerprint) {
  // Read before hashing: a change while the file is hashed then shows as a new time at the next request.
  const auto metadata = platform::file_metadata(path);
  if (!metadata) return std::unexpected(AppError::user(texts::source_file_missing));
  if (cache.verified(path, *metadata)) return {};
  const auto digest = sha256_file(path);
  if (!digest) return std::unexpected(digest.error());
  // A mismatch records nothing, so the file is hashed again at the next request and passes once
  // its content matches.
  if (*digest != fingerprint) return std::unexpected(AppError::user(texts::source_file_changed));
  cache.mark_verified(path, *metadata);
  return {};
}

std::expected<ocr::Raster, AppError> render_page(const std::filesystem::path& path, std::uint32_t page_no) {
  const auto pdf = doc::bind_pdfium();
  if (!pdf) return std::unexpected(AppError::user(fmt::format(texts::page_pdf_library_missing,
                                                              doc::doc_error_text(pdf.error()))));
  // Pages count from 1 here and from 0 in render_pdf_page. Page 0 stays 0, because subtracting
  // from an unsigned zero would wrap to the largest value.
  auto page = doc::render_pdf_page(*pdf, path, page_no == 0 ? 0 : page_no - 1);
  if (!page) return std::unexpected(AppError::internal(doc::doc_error_text(page.error())));
  return std::move(*page);
}

std::expected<ocr::Raster, AppError> decode_image_file(const std::filesystem::path& path) {
  const auto bytes = ocr::read_file_bytes(path);
  if (!bytes) return std::unexpected(AppError::user(texts::source_file_missing));
  auto image = doc::load_image_rgb(*bytes);
  if (!image) return std::unexpected(AppError::internal(ocr::engine_error_text(image.error())));
  return std::move(*image);
}

// The page made afresh from its file: rendered or decoded, then turned into RGB.
std::expected<SharedRgbImage, AppError> make_page_image(const std::filesystem::path& path, std::uint32_t page_no) {
  // Only the two exceptions of a failed allocation become an AppError; others pass on to the
  // caller.
  try {
    auto page = doc::is_pdf_path(path) ? render_page(path, page_no) : decode_image_file(path);
    if (!page) return std::unexpected(page.error());
    return std::make_shared<const RgbImage>(rgb_from_bgr(std::move(*page)));
  } catch (const std::bad_alloc&) {
    return std::unexpected(AppError::internal(platform::system_error_text(ENOMEM)));
  } catch (const std::length_error&) {  // a size beyond what a container can hold: memory, too
    return std::unexpected(AppError::internal(platform::system_error_text(ENOMEM)));
  }
}

}  // namespace

std::expected<SharedRgbImage, AppError> page_image_cache(PageCache& cache, const std::filesystem::path& path,
                                                         std::uint32_t page_no, std::string_view fingerprint) {
  // The key serves the cache alone; the rendering below still gets the page number as asked.
  const std::uint32_t key = page_key(path, page_no);
  if (SharedRgbImage held = cache.find(path, key)) return held;
  if (auto verified = verify_source(cache, path, fingerprint); !verified) return std::unexpected(verified.error());
  auto image = make_page_image(path, page_no);
  if (!image) return image;
  // Copies the pointer, not the pixels: the cache and the caller share one image.
  cache.insert(path, key, *image);
  return image;
}

}  // namespace tolvane::jobs
