#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/build_paths.hpp"
#include "doc/image_decode.hpp"
#include "ocr/util.hpp"
#include "support/errors.hpp"

using namespace tolvane;
using ocr::EngineError;
using ocr::Raster;

namespace {

std::string fixture(const std::string& name) {
  auto bytes = ocr::read_file_bytes(std::string(build_paths::source_dir) + "/core/tests/doc/fixtures/images/" + name);
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes.value_or(std::string{});
}

// The marked fixtures: 40 × 24 stored, white with a red 8 × 8 block in the stored top-left corner.
enum class Corner { TopLeft, TopRight, BottomRight, BottomLeft };

// The pixel 4 in from the given corner: the middle of the block when the mark lies there.
const std::uint8_t* near_corner(const Raster& image, Corner corner) {
  const std::size_t top = 4, bottom = image.rows - 5, left = 4, right = image.cols - 5;
  switch (corner) {
    case Corner::TopLeft: return image.pixel(top, left);
    case Corner::TopRight: return image.pixel(top, right);
    case Corner::BottomRight: return image.pixel(bottom, right);
    case Corner::BottomLeft: return image.pixel(bottom, left);
  }
  return nullptr;
}

bool is_red(const std::uint8_t* bgr) { return bgr[0] < 60 && bgr[1] < 60 && bgr[2] > 200; }
bool is_white(const std::uint8_t* bgr) { return bgr[0] > 200 && bgr[1] > 200 && bgr[2] > 200; }

}  // namespace

TEST(LoadImageRgb, JpegTurnedUprightByItsExifOrientation) {
  struct Case { const char* file; std::size_t rows, cols; Corner mark; };
  const Case cases[] = {
      {"orient-1.jpg", 24, 40, Corner::TopLeft},
      {"orient-2.jpg", 24, 40, Corner::TopRight},
      {"orient-3.jpg", 24, 40, Corner::BottomRight},
      {"orient-4.jpg", 24, 40, Corner::BottomLeft},
      {"orient-5.jpg", 40, 24, Corner::TopLeft},
      {"orient-6.jpg", 40, 24, Corner::TopRight},
      {"orient-7.jpg", 40, 24, Corner::BottomRight},
      {"orient-8.jpg", 40, 24, Corner::BottomLeft},
      // Tags that cannot be read leave the image as stored.
      {"exif-value-9.jpg", 24, 40, Corner::TopLeft},
      {"exif-cut.jpg", 24, 40, Corner::TopLeft},
      // JPEG data in a file named like a PNG, without any tag.
      {"scan.png", 24, 40, Corner::TopLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto image = doc::load_image_rgb(fixture(c.file));
    ASSERT_TRUE(image.has_value()) << ocr::engine_error_text(image.error());
    EXPECT_EQ(image->rows, c.rows);
    EXPECT_EQ(image->cols, c.cols);
    EXPECT_EQ(image->channels, 3u);
    for (Corner corner : {Corner::TopLeft, Corner::TopRight, Corner::BottomRight, Corner::BottomLeft}) {
      const std::uint8_t* bgr = near_corner(*image, corner);
      if (corner == c.mark)
        EXPECT_TRUE(is_red(bgr)) << "corner " << static_cast<int>(corner);
      else
        EXPECT_TRUE(is_white(bgr)) << "corner " << static_cast<int>(corner);
    }
  }
}

TEST(LoadImageRgb, PngTurnedUprightByItsExifChunk) {
  // The marked image, lossless: a red block of 8 × 8 at rows [top, top + 8) and columns [left, left + 8).
  const auto marked = [](std::size_t rows, std::size_t cols, std::size_t top, std::size_t left) {
    Raster image(rows, cols, 3, 255);
    for (std::size_t r = top; r < top + 8; ++r)
      for (std::size_t c = left; c < left + 8; ++c) image.pixel(r, c)[0] = image.pixel(r, c)[1] = 0;
    return image;
  };
  struct Case { const char* file; Raster expected; };
  const Case cases[] = {
      // Orientation 6: the stored top-left block ends up in the top-right corner, the sides swapped.
      {"orient-6.png", marked(40, 24, 0, 16)},
      {"exif-garbage.png", marked(24, 40, 0, 0)},
      // Ordinary text and colour-profile chunks before it are read within the chunk limits.
      {"text-chunks.png", marked(40, 24, 0, 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto image = doc::load_image_rgb(fixture(c.file));
    ASSERT_TRUE(image.has_value()) << ocr::engine_error_text(image.error());
    EXPECT_EQ(*image, c.expected);
  }
}

TEST(LoadImageRgb, PngSamplesBecomeBlueGreenRed) {
  struct Case { const char* file; std::size_t rows, cols; std::vector<std::uint8_t> bgr; };
  const Case cases[] = {
      // 16 bits keep the high byte: 0x1234 gives 0x12.
      {"rgb16.png", 1, 2, {0x9A, 0x56, 0x12, 0x01, 0x00, 0xFF}},
      {"rgb8.png", 1, 2, {30, 20, 10, 50, 100, 200}},
      // Fully transparent pixels keep their colour: the same raster as without alpha.
      {"rgba8-clear.png", 1, 2, {30, 20, 10, 50, 100, 200}},
      {"rgba16-clear.png", 1, 1, {0x9A, 0x56, 0x12}},
      {"grey8.png", 1, 2, {77, 77, 77, 200, 200, 200}},
      {"grey16.png", 1, 2, {0xAB, 0xAB, 0xAB, 0x00, 0x00, 0x00}},
      {"grey1.png", 1, 2, {0, 0, 0, 255, 255, 255}},
      {"grey-alpha8.png", 1, 1, {150, 150, 150}},
      // 2-bit palette red, green, blue, (9, 8, 7); the first entry is transparent.
      {"palette2.png", 1, 4, {0, 0, 255, 0, 255, 0, 255, 0, 0, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto image = doc::load_image_rgb(fixture(c.file));
    ASSERT_TRUE(image.has_value()) << ocr::engine_error_text(image.error());
    EXPECT_EQ(image->rows, c.rows);
    EXPECT_EQ(image->cols, c.cols);
    EXPECT_EQ(image->channels, 3u);
    EXPECT_EQ(image->data, c.bgr);
  }
}

TEST(LoadImageRgb, AdobeCmykJpegConvertedSampleBySample) {
  // Stored (inverted) samples: left block c 204, m 152, y 102, k 229; right block c 255, m 0, y 0, k 255.
  // R = k − ⌊(255 − c) × k / 256⌋ and likewise for G (m) and B (y).
  const auto image = doc::load_image_rgb(fixture("cmyk.jpg"));
  ASSERT_TRUE(image.has_value()) << ocr::engine_error_text(image.error());
  ASSERT_EQ(image->rows, 8u);
  ASSERT_EQ(image->cols, 16u);
  for (std::size_t r = 0; r < 8; ++r)
    for (std::size_t c = 0; c < 16; ++c) {
      const std::vector<std::uint8_t> expected = c < 8 ? std::vector<std::uint8_t>{93, 137, 184}
                                                       : std::vector<std::uint8_t>{1, 1, 255};
      EXPECT_EQ(std::vector<std::uint8_t>(image->pixel(r, c), image->pixel(r, c) + 3), expected) << r << "," << c;
    }
}

TEST(LoadImageRgb, FailuresAreEngineErrorsAndPrintNothing) {
  struct Case { std::string name; std::string bytes; EngineError error; };
  const std::string unknown = "The image format could not be determined";
  const Case cases[] = {
      {"empty", "", EngineError::image(unknown)},
      {"GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", EngineError::image(unknown)},
      {"random bytes", "\x13\x8a\xf0\x42\x99\x07\x5c\xd1\x3e\x66\x21\xb4", EngineError::image(unknown)},
      {"JPEG cut after its signature", "\xFF\xD8\xFF", EngineError::image("jpeg: no image in the JPEG file")},
      {"JPEG without an image", "\xFF\xD8\xFF\xD9", EngineError::image("jpeg: no image in the JPEG file")},
      {"bad-precision.jpg", fixture("bad-precision.jpg"),
       EngineError::image("jpeg: libjpeg fatal error: Unsupported JPEG data precision 9")},
      // The data ends halfway through the image: libjpeg would make up the missing rows.
      {"truncated.jpg", fixture("truncated.jpg"), EngineError::image("jpeg: unexpected end of file")},
      {"bad-idat.png", fixture("bad-idat.png"), EngineError::image("png: IDAT stream error")},
      // The pixel cap, on the stored size, before any pixel is allocated.
      {"huge-10001x10000.jpg", fixture("huge-10001x10000.jpg"), EngineError::image_too_large(10001, 10000)},
      {"huge-65500x65500.jpg", fixture("huge-65500x65500.jpg"), EngineError::image_too_large(65500, 65500)},
      {"huge-10001x10000.png", fixture("huge-10001x10000.png"), EngineError::image_too_large(10001, 10000)},
      {"huge-2147483647x3.png", fixture("huge-2147483647x3.png"), EngineError::image_too_large(2147483647, 3)},
      // Within the cap, but 16-bit RGBA takes 560,000,000 bytes.
      {"rgba16-10000x7000.png", fixture("rgba16-10000x7000.png"),
       EngineError::image("png: the decoded image would need 560000000 bytes, more than the limit of 512 MiB")},
      // A text or colour-profile chunk that inflates to 32 MiB, past the limit of one chunk.
      {"ztxt-bomb.png", fixture("ztxt-bomb.png"), EngineError::image("png: reached chunk/cache limits")},
      {"iccp-bomb.png", fixture("iccp-bomb.png"), EngineError::image("png: reached chunk/cache limits")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const auto image = doc::load_image_rgb(c.bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), c.error);
  }
  EXPECT_EQ(ocr::engine_error_text(EngineError::image_too_large(10001, 10000)), "image too large: 10001x10000");
}

TEST(LoadImageRgb, JpegWithoutItsEndMarkerDecodesWithoutPrintingLibjpegWarnings) {
  // All of the image data is there; libjpeg's "premature end" warning must not reach stderr.
  testing::internal::CaptureStderr();
  const auto image = doc::load_image_rgb(fixture("no-eoi.jpg"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(image.has_value()) << ocr::engine_error_text(image.error());
  EXPECT_EQ(image->rows, 24u);
  EXPECT_EQ(image->cols, 40u);
  EXPECT_TRUE(is_red(near_corner(*image, Corner::TopLeft)));
  EXPECT_TRUE(is_white(near_corner(*image, Corner::BottomRight)));  // the last rows decoded, not made up grey
}
