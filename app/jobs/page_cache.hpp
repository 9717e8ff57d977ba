// The page images of the last pages shown, and the files already proven unchanged since they were added.
// The application keeps one cache behind a lock of its own; every operation here runs while the caller
// holds it, so page images are made one at a time. The database lock is never held here; rendering takes
// the PDF library's lock inside this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string_view>

#include "jobs/app_error.hpp"
#include "jobs/rgb_image.hpp"
#include "platform/platform.hpp"

namespace tolvane::jobs {

// Shared so that a caller can go on scaling or cutting an image the cache has since dropped.
using SharedRgbImage = std::shared_ptr<const RgbImage>;

class PageCache {
 public:
  // Room for `capacity` page images; 0 counts as 1.
  explicit PageCache(std::size_t capacity);

  // The page image under (path, page key), now the most recently used; null when it is not held.
  SharedRgbImage find(const std::filesystem::path& path, std::uint32_t page_key);

  // Holds the image as the most recently used, dropping the least recently used beyond the capacity.
  void insert(const std::filesystem::path& path, std::uint32_t page_key, SharedRgbImage image);

  // Whether the file's content was last found equal to its fingerprint while it had this size and
  // modification time.
  bool verified(const std::filesystem::path& path, const platform::FileMetadata& metadata) const;

  // Records a match of the file's content with its fingerprint; kept for the life of the cache.
  void mark_verified(const std::filesystem::path& path, const platform::FileMetadata& metadata);

 private:
  struct Entry {
    std::filesystem::path path;
    std::uint32_t page_key = 0;
    SharedRgbImage image;
  };
  std::size_t capacity_;
  std::list<Entry> decoded_;  // most recently used first; a handful of entries, searched in order
  std::map<std::filesystem::path, platform::FileMetadata> verified_;
};

// The page key of a file's page: the page number for a file whose extension is "pdf" in any letter case;
// 1 for an image file, whose pages are all the one image.
std::uint32_t page_key(const std::filesystem::path& path, std::uint32_t page_no);

// The page as document analysis saw it (a PDF page rendered at the reading scale, or the decoded image
// file), as RGB, so that the boxes stored with its fields fit it. Served from the cache when held, without
// looking at the file. Otherwise the file must still exist (User "ไม่พบไฟล์ต้นฉบับ — …") and match the stored
// fingerprint (User "ไฟล์ต้นฉบับถูกแก้ไขหรือแทนที่หลังอ่าน — …"; a failed read while hashing gives its own
// file-error text), which is hashed only when its size or modification time differ from its last match.
// Other errors: User "ไม่พบไลบรารีอ่าน PDF: …"; Internal with the PDF or image error's text. A failure leaves
// the held images as they were.
std::expected<SharedRgbImage, AppError> page_image_cache(PageCache& cache, const std::filesystem::path& path,
                                                         std::uint32_t page_no, std::string_view fingerprint);

}  // namespace tolvane::jobs
