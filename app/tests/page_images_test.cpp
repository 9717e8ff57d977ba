#include "jobs/page_images.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "jobs/database.hpp"
#include "jobs/document_store.hpp"
#include "jobs/fingerprint.hpp"
#include "support/app_errors.hpp"
#include "support/page_files.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

namespace fs = std::filesystem;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(ScaledPageSize, WiderPagesShrinkToTheWidthWithTheirProportion) {
  struct Case {
    std::size_t width, height;
    std::uint32_t max_width;
    ImageSize shown;
  };
  const Case cases[] = {
      {2480, 3508, 1000, {1000, 1415}},  // 1414.5161…
      {1654, 2339, 1600, {1600, 2263}},  // a 200-dpi A4 page in the viewer
      {1654, 2339, 1654, {1654, 2339}},  // as wide as allowed: its own size
      {1654, 2339, 4000, {1654, 2339}},  // never enlarged
      {10, 20, 0, {1, 2}},               // a width of 0 counts as 1
      {4, 10, 1, {1, 3}},                // 2.5 rounds away from zero
      {4, 6, 1, {1, 2}},                 // 1.5 too
      {3000, 1, 1000, {1000, 1}},        // a third of a row is still one row
      {5, 0, 2, {2, 1}},                 // no rows at all: at least one
  };
  for (const Case& c : cases)
    EXPECT_EQ(scaled_page_size(c.width, c.height, c.max_width), c.shown)
        << c.width << "x" << c.height << " at " << c.max_width;
}

// What a crop of the coordinate page from (x, y) holds: pixel (x + col, y + row, 200) at (col, row).
RgbImage coordinates_from(std::size_t x, std::size_t y, std::size_t width, std::size_t height) {
  RgbImage crop{width, height, {}};
  for (std::size_t row = 0; row < height; ++row)
    for (std::size_t col = 0; col < width; ++col)
      crop.pixels.insert(crop.pixels.end(),
                         {static_cast<std::uint8_t>(x + col), static_cast<std::uint8_t>(y + row), std::uint8_t{200}});
  return crop;
}

class PageImagesTest : public testing::Test {
 protected:
  void SetUp() override {
    test::write_png_file(page_path, page);
    auto digest = sha256_file(page_path);
    ASSERT_TRUE(digest.has_value());
    sha = *digest;
  }

  std::expected<RgbImage, AppError> scaled(std::uint32_t max_width) {
    const auto png = scaled_page_png(cache, page_path, 1, sha, max_width);
    if (!png) return std::unexpected(png.error());
    return test::decode_png(*png);
  }
  std::expected<RgbImage, AppError> crop(const ocr::Quad& quad, float margin = 10.0f) {
    const auto png = field_crop_png(cache, page_path, 1, sha, quad, margin);
    if (!png) return std::unexpected(png.error());
    return test::decode_png(*png);
  }

  test::TestFolder folder{"tolvane-page-images"};
  // 40 × 30 pixels; pixel (x, y) is (x, y, 200).
  const RgbImage page = test::coordinate_image(40, 30);
  const fs::path page_path = folder.path() / "page.png";
  std::string sha;
  PageCache cache{8};
};

// The PNG holds the page unchanged up to its width, and shrunk in proportion beyond it.
TEST_F(PageImagesTest, ScaledPagePng) {
  for (const std::uint32_t width : {40u, 41u, 4000u}) {
    const auto shown = scaled(width);
    ASSERT_TRUE(shown.has_value()) << width;
    EXPECT_EQ(*shown, page) << width;
  }
  const auto half = scaled(20);
  ASSERT_TRUE(half.has_value());
  EXPECT_EQ(half->width, 20u);
  EXPECT_EQ(half->height, 15u);
  // Output pixel (x, y) covers source columns 2x and 2x + 1: their mean lies between them, and blue stays.
  const std::uint8_t* p = half->pixel(5, 7);
  EXPECT_NEAR(p[0], 10.5, 1.0);
  EXPECT_NEAR(p[1], 14.5, 1.0);
  EXPECT_EQ(p[2], 200);
  const auto one = scaled(0);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->width, 1u);
  EXPECT_EQ(one->height, 1u);
}

// The crop's size and, through the coordinates in the page's pixels, where it starts.
TEST_F(PageImagesTest, FieldCropBoxes) {
  struct Case {
    const char* what;
    ocr::Quad quad;
    float margin;
    std::size_t x, y, width, height;
  };
  const Case cases[] = {
      {"inside", {15, 10, 20, 10, 20, 12, 15, 12}, 2, 13, 8, 9, 6},
      {"fractional corners reach out to whole pixels", {10.5f, 3.2f, 12.2f, 3.2f, 12.2f, 4.9f, 10.5f, 4.9f}, 0, 10, 3,
       3, 2},
      {"a tilted box takes its extremes", {5, 8, 15, 6, 16, 12, 6, 14}, 1, 4, 5, 13, 10},
      {"touching the left and top edges", {0, 0, 5, 0, 5, 4, 0, 4}, 10, 0, 0, 15, 14},
      {"on the right and bottom edges: cut at the page", {35, 26, 40, 26, 40, 30, 35, 30}, 10, 25, 16, 15, 14},
      {"beyond the right and bottom: one pixel at the edge", {100, 90, 120, 90, 120, 95, 100, 95}, 10, 39, 29, 1, 1},
      {"before the left and top: one pixel at the edge", {-50, -60, -30, -60, -30, -40, -50, -40}, 10, 0, 0, 1, 1},
      {"huge finite coordinates saturate", {-3e38f, 1e30f, 3e38f, 1e30f, 3e38f, 2e30f, -3e38f, 2e30f}, 10, 0, 29, 40, 1},
      {"one NaN corner is passed over", {nan, 10, 20, 10, 20, 12, 15, 12}, 2, 13, 8, 9, 6},
      {"NaN in x and y of different corners", {15, nan, 20, 10, nan, 12, 15, 12}, 2, 13, 8, 9, 6},
  };
  for (const Case& c : cases) {
    const auto cut = crop(c.quad, c.margin);
    ASSERT_TRUE(cut.has_value()) << c.what << " " << testing::PrintToString(cut.error());
    EXPECT_EQ(cut->width, c.width) << c.what;
    EXPECT_EQ(cut->height, c.height) << c.what;
    EXPECT_EQ(*cut, coordinates_from(c.x, c.y, c.width, c.height)) << c.what;
  }
}

TEST_F(PageImagesTest, FieldCropRefusesCoordinatesThatAreNotNumbers) {
  const AppError refused = AppError::internal("พิกัดช่องไม่ถูกต้อง");
  struct Case {
    const char* what;
    ocr::Quad quad;
  };
  const Case cases[] = {
      {"an infinite x", {15, 10, inf, 10, 20, 12, 15, 12}},
      {"a negative infinite y", {15, 10, 20, 10, 20, 12, 15, -inf}},
      {"all four x NaN", {nan, 10, nan, 10, nan, 12, nan, 12}},
      {"all four y NaN", {15, nan, 20, nan, 20, nan, 15, nan}},
  };
  for (const Case& c : cases) EXPECT_EQ(crop(c.quad).error(), refused) << c.what;
}

// The way the review screen gets a field's crop: the document's source, page and stored field position are
// read from the database, the lock is let go, and the crop is cut from the rendered page.
TEST(PageImagesFromDocuments, CropOfAStoredFieldOnARenderedPage) {
  test::staged_pdf();
  test::TestFolder folder("tolvane-page-documents");
  const fs::path pdf = folder.path() / "letter.pdf";
  fs::copy_file(test::pdf_fixture("letter.pdf"), pdf);
  const auto sha = sha256_file(pdf);
  ASSERT_TRUE(sha.has_value());
  auto opened = open_database(folder.path() / "tolvane.db");
  ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
  Database db(std::move(*opened));
  // The red box of letter.pdf covers x 834–1111 and y 1800–2000 of the rendered page; the field lies inside.
  doc::AnalysedPage read;
  read.kind = doc::DocKind::tax_invoice;
  read.page = {1700, 2200, {}, doc::PageSource::Ocr, 1};
  read.fields.invoice_no = {std::string("INV-1"), 0.9f, ocr::Quad{900, 1850, 1050, 1850, 1050, 1950, 900, 1950}};
  std::optional<PageSourceRow> source;
  {
    auto connection = db.lock();
    ASSERT_TRUE(connection->execute_batch(
        "INSERT INTO clients (id, name, tax_id) VALUES (1, 'ลูกค้า', '0105551234567');"
        "INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-02');"
        "INSERT INTO files (id, job_id, path, sha256) VALUES (1, 1, '" + pdf.string() + "', '" + *sha + "');")
                    .has_value());
    const auto id = store_page(*connection, 1, 1, 1, read);
    ASSERT_TRUE(id.has_value());
    auto row = page_source(*connection, *id);
    ASSERT_TRUE(row.has_value());
    source = std::move(*row);
  }
  ASSERT_TRUE(source->fields.invoice_no.quad.has_value());
  PageCache cache(8);
  const auto png = field_crop_png(cache, source->path, source->page_no, source->sha256, *source->fields.invoice_no.quad, 10);
  ASSERT_TRUE(png.has_value()) << testing::PrintToString(png.error());
  EXPECT_EQ(test::decode_png(*png), test::uniform_image(170, 120, 255, 0, 0));
}

}  // namespace
}  // namespace tolvane::jobs
