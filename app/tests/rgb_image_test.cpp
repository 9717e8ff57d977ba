#include "jobs/rgb_image.hpp"

#include <gtest/gtest.h>

#include <string>

#include "jobs/png_encode.hpp"
#include "support/app_errors.hpp"
#include "support/page_files.hpp"

namespace tolvane::jobs {
namespace {

TEST(RgbFromBgr, SwapsTheOuterChannelsOfEveryPixel) {
  ocr::Raster page(1, 2, 3);
  page.data = {1, 2, 3, 4, 5, 6};
  const RgbImage image = rgb_from_bgr(std::move(page));
  EXPECT_EQ(image, (RgbImage{2, 1, {3, 2, 1, 6, 5, 4}}));
}

// The triangle filter blends the pixels under each output pixel: a flat page stays flat, and fine detail
// becomes its mean instead of whichever source pixel a sampler would hit.
TEST(ResizeTriangle, BlendsWhatItShrinks) {
  for (const auto& [width, height] : {std::pair<std::size_t, std::size_t>{7, 5}, {1, 1}, {30, 2}}) {
    EXPECT_EQ(resize_triangle(test::uniform_image(61, 43, 12, 128, 250), width, height),
              test::uniform_image(width, height, 12, 128, 250))
        << width << "x" << height;
  }
  // Columns alternately black and white, halved: every inner pixel is the mean of a pair and its
  // neighbours' halves, mid-grey; the edge pixels lean to their own column.
  RgbImage stripes{40, 3, {}};
  for (std::size_t y = 0; y < 3; ++y)
    for (std::size_t x = 0; x < 40; ++x) {
      const std::uint8_t v = x % 2 == 0 ? 0 : 255;
      stripes.pixels.insert(stripes.pixels.end(), {v, v, v});
    }
  const RgbImage half = resize_triangle(stripes, 20, 3);
  for (std::size_t x = 1; x < 19; ++x) EXPECT_EQ(half.pixel(x, 1)[0], 128) << x;
  EXPECT_EQ(half.pixel(0, 1)[0], 109);   // 255 × 0.75 / 1.75
  EXPECT_EQ(half.pixel(19, 1)[0], 146);  // 255 × 1 / 1.75
}

// Images without pixels pass through the operations without reading a sample, and the encoder refuses
// them with its own text.
TEST(EmptyImages, NeverIndexOutOfRange) {
  const RgbImage no_rows{5, 0, {}};
  const RgbImage no_columns{0, 4, {}};
  EXPECT_EQ(resize_triangle(no_rows, 2, 1), no_rows);
  EXPECT_EQ(resize_triangle(no_columns, 2, 1), no_columns);
  EXPECT_EQ(crop_image(no_rows, 0, 0, 1, 1), (RgbImage{1, 0, {}}));
  EXPECT_EQ(crop_image(no_columns, 3, 0, 1, 1), (RgbImage{0, 1, {}}));
  EXPECT_EQ(crop_image(test::uniform_image(3, 3, 1, 1, 1), 5, 5, 2, 2), (RgbImage{0, 0, {}}));
  EXPECT_EQ(encode_png(no_rows).error(), AppError::internal("invalid image height"));
  EXPECT_EQ(encode_png(no_columns).error(), AppError::internal("invalid image width"));
}

TEST(EncodePng, DecodesToTheSamePixels) {
  for (const RgbImage& image : {test::coordinate_image(1, 1), test::coordinate_image(37, 11, 3),
                                test::uniform_image(300, 2, 255, 0, 128)}) {
    const auto png = encode_png(image);
    ASSERT_TRUE(png.has_value()) << testing::PrintToString(png.error());
    EXPECT_EQ(test::decode_png(*png), image) << image.width << "x" << image.height;
  }
}

}  // namespace
}  // namespace tolvane::jobs
