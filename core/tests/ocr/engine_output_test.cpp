/*
 * Pins exact values for the stateless helpers around an OCR result, from error texts to a quad's
 * edge lengths, so none of these tests needs a model or an image.
 */
#include <gtest/gtest.h>

#include "ocr/engine_error.hpp"
#include "ocr/ocr_output.hpp"

using namespace tolvane::ocr;

TEST(EngineError, DisplayTexts) {
  EXPECT_EQ(engine_error_text(EngineError::image_too_large(20000, 6000)), "image too large: 20000x6000");
  EXPECT_EQ(engine_error_text(EngineError::model("")), "model: ");
  EXPECT_EQ(engine_error_text(EngineError::image("singular page transform")), "image: singular page transform");
}

TEST(EngineError, PixelCapUsesSixtyFourBits) {
  EXPECT_FALSE(exceeds_pixel_cap(10000, 10000));
  EXPECT_TRUE(exceeds_pixel_cap(10001, 10000));
  EXPECT_TRUE(exceeds_pixel_cap(65500, 65500));  // wraps in 32 bits
}

TEST(BuildTag, FormOfTheTag) {
  const std::string tag = engine_build_tag();
  ASSERT_EQ(tag.size(), 40u);
  EXPECT_EQ(tag.rfind("tolvane_core/0.1.0+vantorel-", 0), 0u);
  for (char c : tag.substr(28)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << tag;
  EXPECT_EQ(engine_build_tag(), tag);
}

TEST(Confidence, RoundsToFourDecimalsHalvesToEven) {
  // Scaled by 10000 the first two inputs are exact ties: 312.5 goes to the even 312 and 937.5 to
  // the even 938.
  EXPECT_EQ(round_confidence(0.03125), 0.0312);
  EXPECT_EQ(round_confidence(0.09375), 0.0938);
  EXPECT_EQ(round_confidence(0.12346), 0.1235);
  EXPECT_EQ(round_confidence(1.0), 1.0);
}

TEST(Quad, WidthAndHeightAreTheLeftAndTopEdges) {
  // The top edge from (0, 0) to (3, 4) is 5 long, the left edge down to (0, 10) is 10.
  const Quad q{0, 0, 3, 4, 3, 14, 0, 10};
  EXPECT_EQ(q.width(), 5.0f);
  EXPECT_EQ(q.height(), 10.0f);
}
