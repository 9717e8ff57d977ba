#include "jobs/page_cache.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "common/build_paths.hpp"
#include "jobs/fingerprint.hpp"
#include "jobs/io_error.hpp"
#include "jobs/png_encode.hpp"
#include "support/app_errors.hpp"
#include "support/page_files.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

namespace fs = std::filesystem;

const fs::path image_fixtures = fs::path(build_paths::source_dir) / "core/tests/doc/fixtures/images";

const AppError missing = AppError::user(
    "ไม่พบไฟล์ต้นฉบับ — อาจถูกย้ายหรือลบ (วางไฟล์กลับที่เดิมแล้วเปิดใหม่)");
const AppError changed = AppError::user(
    "ไฟล์ต้นฉบับถูกแก้ไขหรือแทนที่หลังอ่าน — ภาพจะไม่ตรงกับค่าที่อ่านได้ · "
    "วางไฟล์เดิมกลับที่เดิม หรือเพิ่มไฟล์ใหม่เข้างานแล้วอ่านใหม่");

class PageCacheTest : public testing::Test {
 protected:
  // A source file in the test's folder: a copy of a fixture, or an image written as PNG.
  fs::path copy(const fs::path& fixture, const std::string& name) {
    const fs::path path = folder.path() / name;
    fs::copy_file(fixture, path, fs::copy_options::overwrite_existing);
    return path;
  }
  fs::path png(const std::string& name, const RgbImage& image) {
    const fs::path path = folder.path() / name;
    test::write_png_file(path, image);
    return path;
  }
  static std::string fingerprint(const fs::path& path) {
    auto digest = sha256_file(path);
    EXPECT_TRUE(digest.has_value());
    return digest.value_or("");
  }
  // The page through the cache with the file's fingerprint taken now.
  static std::expected<SharedRgbImage, AppError> page_of(PageCache& cache, const fs::path& path, std::uint32_t page_no = 1) {
    return page_image_cache(cache, path, page_no, fingerprint(path));
  }

  test::TestFolder folder{"tolvane-page-cache"};
};

// A held page is served without looking at the file: even once the file is gone, whatever page number an
// image file is asked for. A page that is not held needs its file.
TEST_F(PageCacheTest, HeldPageIsServedAfterItsFileIsDeleted) {
  const fs::path scan = png("scan.png", test::coordinate_image(12, 8));
  const fs::path other = png("other.png", test::coordinate_image(5, 5));
  const std::string scan_sha = fingerprint(scan);
  PageCache cache(8);
  const auto first = page_image_cache(cache, scan, 1, scan_sha);
  ASSERT_TRUE(first.has_value()) << testing::PrintToString(first.error());
  EXPECT_EQ(**first, test::coordinate_image(12, 8));
  const std::string other_sha = fingerprint(other);
  fs::remove(scan);
  fs::remove(other);

  for (const std::uint32_t page_no : {1u, 2u, 0u}) {
    const auto again = page_image_cache(cache, scan, page_no, scan_sha);
    ASSERT_TRUE(again.has_value()) << page_no;
    EXPECT_EQ(again->get(), first->get()) << page_no;  // the same decoded image, not a copy
  }
  EXPECT_EQ(page_image_cache(cache, other, 1, other_sha).error(), missing);
}

// Eight pages are held; a ninth drops the one used least recently, which a request refreshes.
TEST_F(PageCacheTest, NinthPageDropsTheLeastRecentlyUsed) {
  std::vector<fs::path> files;
  std::vector<std::string> digests;
  for (int i = 0; i < 9; ++i) {
    files.push_back(png("page" + std::to_string(i) + ".png", test::uniform_image(3, 2, 10, 20, static_cast<std::uint8_t>(i))));
    digests.push_back(fingerprint(files.back()));
  }
  PageCache cache(8);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(page_image_cache(cache, files[i], 1, digests[i]).has_value()) << i;
  ASSERT_TRUE(page_image_cache(cache, files[0], 1, digests[0]).has_value());  // page 1 is now the most recent
  ASSERT_TRUE(page_image_cache(cache, files[8], 1, digests[8]).has_value());  // page 2 goes
  for (const fs::path& file : files) fs::remove(file);

  for (int i = 0; i < 9; ++i) {
    const auto held = page_image_cache(cache, files[i], 1, digests[i]);
    if (i == 1) {
      EXPECT_EQ(held.error(), missing);
    } else {
      ASSERT_TRUE(held.has_value()) << i;
      EXPECT_EQ(**held, test::uniform_image(3, 2, 10, 20, static_cast<std::uint8_t>(i))) << i;
    }
  }
}

TEST_F(PageCacheTest, CapacityZeroHoldsOnePage) {
  const fs::path a = png("a.png", test::uniform_image(2, 2, 1, 2, 3));
  const fs::path b = png("b.png", test::uniform_image(2, 2, 4, 5, 6));
  const std::string a_sha = fingerprint(a), b_sha = fingerprint(b);
  PageCache cache(0);
  ASSERT_TRUE(page_image_cache(cache, a, 1, a_sha).has_value());
  fs::remove(a);
  EXPECT_TRUE(page_image_cache(cache, a, 1, a_sha).has_value());
  ASSERT_TRUE(page_image_cache(cache, b, 1, b_sha).has_value());
  EXPECT_EQ(page_image_cache(cache, a, 1, a_sha).error(), missing);
}

// Each page of a PDF is an entry of its own, whatever the letter case of the extension; page 0 is drawn as
// the first page.
TEST_F(PageCacheTest, PdfPagesAreHeldOneByOne) {
  test::staged_pdf();
  const fs::path pdf = copy(test::pdf_fixture("sizes.pdf"), "sizes.PDF");
  const std::string sha = fingerprint(pdf);
  PageCache cache(8);
  struct Case {
    std::uint32_t page_no;
    std::size_t width, height;
  };
  const Case cases[] = {{1, 1654, 2339}, {2, 1700, 2200}, {4, 556, 278}, {0, 1654, 2339}};
  for (const Case& c : cases) {
    const auto page = page_image_cache(cache, pdf, c.page_no, sha);
    ASSERT_TRUE(page.has_value()) << c.page_no << " " << testing::PrintToString(page.error());
    EXPECT_EQ((*page)->width, c.width) << c.page_no;
    EXPECT_EQ((*page)->height, c.height) << c.page_no;
  }
  fs::remove(pdf);
  for (const Case& c : cases) EXPECT_TRUE(page_image_cache(cache, pdf, c.page_no, sha).has_value()) << c.page_no;
  EXPECT_EQ(page_image_cache(cache, pdf, 3, sha).error(), missing);
}

// Page images are red-green-blue, from a PNG file as from a rendered PDF page (whose renderer draws
// blue-green-red).
TEST_F(PageCacheTest, PageImagesAreRgb) {
  test::staged_pdf();
  struct Sample {
    std::size_t x, y;
    std::vector<std::uint8_t> rgb;
  };
  struct Case {
    const char* name;
    fs::path fixture;
    std::vector<Sample> samples;
  };
  // rgb8.png holds (10, 20, 30) and (200, 100, 50); letter.pdf a black box and a red one.
  const Case cases[] = {
      {"rgb8.png", image_fixtures / "rgb8.png", {{0, 0, {10, 20, 30}}, {1, 0, {200, 100, 50}}}},
      {"letter.pdf", test::pdf_fixture("letter.pdf"),
       {{400, 1900, {0, 0, 0}}, {972, 1900, {255, 0, 0}}, {400, 300, {255, 255, 255}}}},
  };
  for (const Case& c : cases) {
    PageCache cache(8);
    const auto page = page_of(cache, copy(c.fixture, c.name));
    ASSERT_TRUE(page.has_value()) << c.name << " " << testing::PrintToString(page.error());
    for (const Sample& s : c.samples) {
      const std::uint8_t* p = (*page)->pixel(s.x, s.y);
      EXPECT_EQ(std::vector<std::uint8_t>(p, p + 3), s.rgb) << c.name << " at " << s.x << "," << s.y;
    }
  }
}

// Before a page is made, the file must be the one that was read.
TEST_F(PageCacheTest, FileMustMatchItsFingerprint) {
  const fs::path scan = png("scan.png", test::coordinate_image(6, 4));
  const std::string sha = fingerprint(scan);
  const fs::path folder_path = folder.path() / "a folder.png";
  fs::create_directory(folder_path);
  struct Case {
    const char* what;
    fs::path path;
    std::string fingerprint;
    AppError error;
  };
  const Case cases[] = {
      {"another file's fingerprint", scan, std::string(64, '0'), changed},
      {"no file", folder.path() / "gone.png", sha, missing},
      {"a folder", folder_path, sha, io_error_message(std::error_code(EISDIR, std::system_category()))},
  };
  for (const Case& c : cases) {
    PageCache cache(8);
    EXPECT_EQ(page_image_cache(cache, c.path, 1, c.fingerprint).error(), c.error) << c.what;
  }
}

// A file that matched once is not hashed again while its size and modification time stay; a new time
// makes it hashed again, and new content then fails.
TEST_F(PageCacheTest, MatchedFileIsHashedAgainOnlyWhenItsTimeChanges) {
  const fs::path scan = folder.path() / "scan.png";
  const fs::path other = png("other.png", test::uniform_image(2, 2, 0, 0, 0));
  const auto first = test::write_png_file(scan, test::uniform_image(4, 4, 10, 20, 30));
  const auto encoded = encode_png(test::uniform_image(4, 4, 30, 20, 10));
  ASSERT_TRUE(encoded.has_value());
  const std::vector<std::uint8_t> second = *encoded;
  ASSERT_EQ(first.size(), second.size()) << "the two contents must have the same size";
  const std::string sha = fingerprint(scan);
  const std::string other_sha = fingerprint(other);
  PageCache cache(1);
  ASSERT_TRUE(page_image_cache(cache, scan, 1, sha).has_value());
  const auto read_at = fs::last_write_time(scan);

  // The same size and time: the new content is shown, since only a changed file is hashed.
  test::write_file(scan, second);
  fs::last_write_time(scan, read_at);
  ASSERT_TRUE(page_image_cache(cache, other, 1, other_sha).has_value());  // drops scan.png's page
  const auto unhashed = page_image_cache(cache, scan, 1, sha);
  ASSERT_TRUE(unhashed.has_value());
  EXPECT_EQ(**unhashed, test::uniform_image(4, 4, 30, 20, 10));

  // A new time: hashed, refused, and refused again (the failure is not recorded as a match).
  fs::last_write_time(scan, read_at + std::chrono::seconds(5));
  ASSERT_TRUE(page_image_cache(cache, other, 1, other_sha).has_value());
  EXPECT_EQ(page_image_cache(cache, scan, 1, sha).error(), changed);
  EXPECT_EQ(page_image_cache(cache, scan, 1, sha).error(), changed);

  // The first content back, at yet another time: hashed again and shown.
  test::write_file(scan, first);
  fs::last_write_time(scan, read_at + std::chrono::seconds(9));
  const auto restored = page_image_cache(cache, scan, 1, sha);
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(**restored, test::uniform_image(4, 4, 10, 20, 30));
}

// A page that cannot be made is an error of its own and leaves the cache as it was.
TEST_F(PageCacheTest, PagesThatCannotBeMade) {
  test::staged_pdf();
  const fs::path sizes = copy(test::pdf_fixture("sizes.pdf"), "sizes.pdf");
  const fs::path text = folder.path() / "note.png";
  test::write_file(text, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  struct Case {
    const char* what;
    fs::path path;
    std::uint32_t page_no;
    AppError error;
  };
  const Case cases[] = {
      {"a PDF page of no size", sizes, 3, AppError::internal("PDF: หน้า 3 ขนาดไม่ถูกต้อง")},
      {"a PDF page beyond the last", sizes, 5,
       AppError::internal("PDF: เปิดหน้านี้ไม่ได้ — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนหน้านี้แทน")},
      {"a damaged PDF", copy(test::pdf_fixture("truncated.pdf"), "truncated.pdf"), 1,
       AppError::internal("PDF: ไฟล์ไม่ใช่ PDF หรือไฟล์เสีย — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนเอกสารแทน")},
      {"no image", text, 1, AppError::internal("image: The image format could not be determined")},
      {"an image above the pixel cap", copy(image_fixtures / "huge-10001x10000.png", "huge.png"), 1,
       AppError::internal("image too large: 10001x10000")},
  };
  for (const Case& c : cases) {
    PageCache cache(8);
    const std::string sha = fingerprint(c.path);
    EXPECT_EQ(page_of(cache, c.path, c.page_no).error(), c.error) << c.what;
    // Not held: once the file is gone, the request fails as for any page that is not.
    const fs::path moved = c.path.string() + ".moved";
    fs::rename(c.path, moved);
    EXPECT_EQ(page_image_cache(cache, c.path, c.page_no, sha).error(), missing) << c.what;
    fs::rename(moved, c.path);
  }
}

}  // namespace
}  // namespace tolvane::jobs
