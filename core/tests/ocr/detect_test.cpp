// The text detector: its input geometry and tensor, the boxes it draws from scripted probability maps,
// the second pass, and the real detection model on small pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/build_paths.hpp"
#include "doc/image_decode.hpp"
#include "ocr/config.hpp"
#include "ocr/detect.hpp"
#include "ocr/imgops.hpp"
#include "ocr/util.hpp"
#include "support/staged.hpp"

using namespace tolvane::ocr;
using namespace tolvane::test;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(tolvane::build_paths::source_dir) / "core" / "tests" / "ocr" / "fixtures" / "detect";
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

using Shape = std::vector<std::int64_t>;
using Answer = std::expected<FloatTensor, EngineError>;
// The answer to the run with this index (from 0) given an input of this shape.
using Script = std::function<Answer(std::size_t run, const Shape& input)>;

// A session whose answers are scripted; it records the shape of every input it is given.
class ScriptedSession final : public InferenceSession {
 public:
  ScriptedSession(Script script, std::vector<Shape>* inputs) : script_(std::move(script)), inputs_(inputs) {}

  Answer run(std::span<const float> input, std::span<const std::int64_t> shape) override {
    Shape dims(shape.begin(), shape.end());
    std::int64_t count = 1;
    for (std::int64_t d : dims) count *= d;
    EXPECT_EQ(static_cast<std::int64_t>(input.size()), count);
    if (inputs_ != nullptr) inputs_->push_back(dims);
    return script_(run_++, dims);
  }

 private:
  Script script_;
  std::vector<Shape>* inputs_;
  std::size_t run_ = 0;
};

Detector scripted_detector(const Det& det, Script script, std::vector<Shape>* inputs = nullptr) {
  return Detector{std::make_unique<ScriptedSession>(std::move(script), inputs), det};
}

// Map pixels rows top … bottom and columns left … right (inclusive) set to value.
struct Block {
  std::size_t top, left, bottom, right;
  float value = 1.0f;
};

FloatTensor map_tensor(std::size_t rows, std::size_t cols, const std::vector<Block>& blocks) {
  FloatTensor t{std::vector<float>(rows * cols, 0.0f),
                {1, 1, static_cast<std::int64_t>(rows), static_cast<std::int64_t>(cols)}};
  for (const Block& b : blocks) {
    for (std::size_t r = b.top; r <= b.bottom; ++r) {
      for (std::size_t c = b.left; c <= b.right; ++c) t.values[r * cols + c] = b.value;
    }
  }
  return t;
}

// Every run answers a map of the input's own size holding the blocks.
Script same_size_map(std::vector<Block> blocks) {
  return [blocks](std::size_t, const Shape& input) -> Answer {
    return map_tensor(static_cast<std::size_t>(input[2]), static_cast<std::size_t>(input[3]), blocks);
  };
}

// A 144 × 80 page at limit 0: padded by 8 to 160 × 96, already multiples of 32, so the model's map is
// the padded page pixel for pixel and a map point (x, y) is the page point (x − 8, y − 8).
const Raster small_page(80, 144, 3, 255);

Det unscaled_det() {
  Det det;
  det.limit = 0;
  return det;
}

// A wide block of 100 × 10 map pixels: its rectangle through the pixel centres is 99 × 9, grown by
// 1.5 × area / perimeter = 6.1875 on every side and rounded to whole pixels: x 24 … 135, y 34 … 55.
const Block wide_block{40, 30, 49, 129};

void expect_box(const Quad& got, const Quad& want, const char* what) {
  const float g[] = {got.x0, got.y0, got.x1, got.y1, got.x2, got.y2, got.x3, got.y3};
  const float w[] = {want.x0, want.y0, want.x1, want.y1, want.x2, want.y2, want.x3, want.y3};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(g[i], w[i], 1e-3) << what << ", coordinate " << i;
}

}  // namespace

TEST(ResizeForDetection, PadAndSidesFollowTheLimit) {
  struct Case {
    const char* name;
    std::size_t width, height;
    double limit;
    std::size_t pad, padded_width, padded_height, input_width, input_height;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"small page enlarged 4 times, 14.5 rounds to 14", 50, 100, 1280, 8, 66, 116, 256, 448},
      {"large page shrunk, 27.5 rounds to 28", 3000, 2000, 1280, 100, 3200, 2200, 1280, 896},
      {"limit 0 keeps the padded size", 1000, 1000, 0, 50, 1100, 1100, 1088, 1088},
      {"limit 0 on a tiny page: sides at least 32", 10, 10, 0, 8, 26, 26, 32, 32},
      {"a limit that is not a number enlarges 4 times", 50, 100, not_a_number, 8, 66, 116, 256, 448},
      {"an infinite limit enlarges 4 times", 50, 100, inf, 8, 66, 116, 256, 448},
      {"a negative limit gives sides of 32", 100, 100, -1280, 8, 116, 116, 32, 32},
      {"-inf gives sides of 32", 100, 100, -inf, 8, 116, 116, 32, 32},
  };
  for (const Case& c : cases) {
    const DetectionInput in = resize_for_detection(Raster(c.height, c.width, 3, 200), c.limit);
    EXPECT_EQ(in.pad, c.pad) << c.name;
    EXPECT_EQ(in.padded_width, c.padded_width) << c.name;
    EXPECT_EQ(in.padded_height, c.padded_height) << c.name;
    EXPECT_EQ(in.image.cols, c.input_width) << c.name;
    EXPECT_EQ(in.image.rows, c.input_height) << c.name;
    EXPECT_EQ(in.image.channels, 3u) << c.name;
  }
}

TEST(ResizeForDetection, ImageIsThePageInAWhiteBorder) {
  Raster page(80, 144, 3, 0);
  for (std::size_t i = 0; i < page.data.size(); ++i) page.data[i] = static_cast<std::uint8_t>(i * 7);
  const DetectionInput in = resize_for_detection(page, 0);
  EXPECT_EQ(in.image, pad_image(page, 8));
}

TEST(DetectionTensor, OneByTwoImageInStoredChannelOrderWith32BitArithmetic) {
  Raster image(1, 2, 3);
  const std::uint8_t bytes[] = {6, 200, 255, 40, 9, 128};  // pixel 0 blue, green, red, then pixel 1
  std::copy(std::begin(bytes), std::end(bytes), image.data.begin());
  const FloatTensor t = detection_tensor(image);
  EXPECT_EQ(t.shape, (Shape{1, 3, 1, 2}));
  // Element [0, c, 0, x]; every one of these differs when computed in 64 bits and rounded at the end.
  const std::vector<float> want = {
      -0x1.01f09ep+1f, -0x1.6ed372p+0f,  // channel 0 (blue): mean 0.485, deviation 0.229
      0x1.773738p+0f,  -0x1.e0ce84p+0f,  // channel 1 (green)
      0x1.51eb86p+1f,  0x1.b4ba78p-2f,   // channel 2 (red): mean 0.406, deviation 0.225
  };
  EXPECT_EQ(t.values, want);
}

TEST(ThresholdMap, ProbabilityEqualToTheThresholdIsBackground) {
  const float at = 0.3f;  // 0.3 as a 32-bit float is a little above 0.3
  const std::vector<float> probs = {at, std::nextafter(at, 1.0f), std::nextafter(at, 0.0f), 1.0f};
  const std::vector<std::uint8_t> bits = threshold_map(row_major_view(probs.data(), 2, 2), 0.3);
  EXPECT_EQ(bits, (std::vector<std::uint8_t>{0, 1, 0, 1}));
}

TEST(ThresholdMap, RegionAtExactlyTheThresholdGivesNoBox) {
  Det det = unscaled_det();
  det.box_thresh = 0.2;
  for (const auto& [value, boxes] : {std::pair{0.3f, 0u}, std::pair{std::nextafter(0.3f, 1.0f), 1u}}) {
    Detector detector = scripted_detector(det, same_size_map({{40, 30, 49, 129, value}}));
    const auto got = detect_boxes(detector, small_page, det.limit);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), boxes) << value;
  }
}

TEST(DetectRun, TakesThePlaneZeroZeroOfTheOutput) {
  // Output [2, 2, 3, 4]: plane [0, 0] holds 0 … 11, the other planes hold -1.
  FloatTensor out{std::vector<float>(48, -1.0f), {2, 2, 3, 4}};
  for (int i = 0; i < 12; ++i) out.values[static_cast<std::size_t>(i)] = static_cast<float>(i);
  std::vector<Shape> inputs;
  Detector detector = scripted_detector(Det{}, [&](std::size_t, const Shape&) -> Answer { return out; }, &inputs);
  const FloatTensor tensor = detection_tensor(Raster(64, 96, 3, 255));
  const auto map = detect_run(detector, tensor);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(inputs, (std::vector<Shape>{{1, 3, 64, 96}}));
  EXPECT_EQ(map->rows, 3u);
  EXPECT_EQ(map->cols, 4u);
  EXPECT_EQ(map->values, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(map->view().at(2, 1), 9.0f);
}

TEST(DetectRun, FailuresAreModelErrorsLedByDet) {
  struct Case {
    Answer answer;
    std::string text;
  };
  const Case cases[] = {
      {std::unexpected(EngineError::model("Non-zero status code returned")), "det: Non-zero status code returned"},
      {FloatTensor{std::vector<float>(96 * 160), {1, 96, 160}}, "det: output shape [1, 96, 160]"},
      {FloatTensor{{}, {0, 1, 96, 160}}, "det: output shape [0, 1, 96, 160]"},
      {FloatTensor{{}, {1, 0, 96, 160}}, "det: output shape [1, 0, 96, 160]"},
      {FloatTensor{std::vector<float>(96 * 160), {1, 1, 1, 96, 160}}, "det: output shape [1, 1, 1, 96, 160]"},
      {FloatTensor{}, "det: output shape []"},
  };
  for (const Case& c : cases) {
    Detector detector = scripted_detector(unscaled_det(), [&](std::size_t, const Shape&) { return c.answer; });
    const auto got = detect_boxes(detector, small_page, 0);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error(), EngineError::model(c.text));
  }
}

TEST(DetectRun, EmptyPlaneGivesNoBoxes) {
  Detector detector = scripted_detector(
      unscaled_det(), [](std::size_t, const Shape&) -> Answer { return FloatTensor{{}, {1, 1, 0, 160}}; });
  const auto got = detect_boxes(detector, small_page, 0);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->empty());
}

TEST(DetectBoxes, OneBlockGivesOneBoxOnThePage) {
  Detector detector = scripted_detector(unscaled_det(), same_size_map({wide_block}));
  const auto got = detect_boxes(detector, small_page, 0);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  expect_box((*got)[0], {16, 26, 127, 26, 127, 47, 16, 47}, "map pixels less the border of 8");
}

TEST(DetectBoxes, MapSmallerThanTheInputIsScaledUp) {
  // A map of half the input's size: sx = 160 / 80 = 2, sy = 96 / 48 = 2.
  Detector detector = scripted_detector(unscaled_det(), [](std::size_t, const Shape&) -> Answer {
    return map_tensor(48, 80, {{20, 10, 29, 69}});
  });
  const auto got = detect_boxes(detector, small_page, 0);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  // Rectangle 59 × 9 grown by 1.5 × 531 / 136 = 5.857: x 4 … 75, y 14 … 35 on the map; page = 2 × map − 8.
  expect_box((*got)[0], {0, 20, 142, 20, 142, 62, 0, 62}, "scaled by 2");
}

TEST(DetectBoxes, SizeAndScoreTestsKeepTheirBoundaries) {
  struct Case {
    const char* name;
    Block block;
    double min_size, box_thresh, unclip;
    std::size_t boxes;
  };
  const float three_quarters = 0.75f;
  const Case cases[] = {
      {"short side equal to min_size survives", {40, 30, 43, 129}, 3, 0.6, 1.5, 1},
      {"short side just below min_size", {40, 30, 43, 129}, std::nextafter(3.0, 4.0), 0.6, 1.5, 0},
      // Grown by 0.15 only, which rounds back to the same corners: s2 = 3.
      {"grown short side below min_size + 2", {40, 30, 43, 129}, 3, 0.6, 0.1, 0},
      {"grown short side equal to min_size + 2 survives", {40, 30, 43, 129}, 1, 0.6, 0.1, 1},
      {"score equal to box_thresh survives", {40, 30, 49, 129, three_quarters}, 3, 0.75, 1.5, 1},
      {"score just below box_thresh", {40, 30, 49, 129, three_quarters}, 3, std::nextafter(0.75, 1.0), 1.5, 0},
      {"a single pixel cannot be grown", {40, 30, 40, 30}, 0, 0, 1.5, 0},
  };
  for (const Case& c : cases) {
    Det det = unscaled_det();
    det.min_size = c.min_size;
    det.box_thresh = c.box_thresh;
    det.unclip = c.unclip;
    Detector detector = scripted_detector(det, same_size_map({c.block}));
    const auto got = detect_boxes(detector, small_page, 0);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->size(), c.boxes) << c.name;
  }
}

TEST(DetectBoxes, ALineWhoseRectangleTakesInBackgroundIsKeptWhenItsRegionIsTextAndItIsLineHigh) {
  // Two sure lines (rectangles 99 × 9 of probability 1) and, below them, the case's blocks. A spike one
  // pixel wide rising from a line's left end (as its tall marks do) makes the rectangle 17 high: it scores
  // about 0.53 there, while the region itself scores its own probability.
  const std::vector<Block> sure = {{4, 30, 13, 129}, {22, 30, 31, 129}};
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    std::size_t boxes;
  };
  const Case cases[] = {
      {"a line with a spike: rectangle under box_thresh, region above", {{58, 30, 67, 129}, {50, 30, 57, 30}}, 3},
      {"the same line faint: its region scores under box_thresh too",
       {{58, 30, 67, 129, 0.55f}, {50, 30, 57, 30, 0.55f}},
       2},
      {"a spike so long that the rectangle scores under two thirds of box_thresh",
       {{72, 30, 81, 129}, {38, 30, 71, 30}},
       2},
      {"a fragment with a spike, lower than the sure lines", {{70, 30, 73, 45}, {67, 30, 69, 30}}, 2},
  };
  for (const Case& c : cases) {
    std::vector<Block> blocks = sure;
    blocks.insert(blocks.end(), c.blocks.begin(), c.blocks.end());
    Detector detector = scripted_detector(unscaled_det(), same_size_map(blocks));
    const auto got = detect_boxes(detector, small_page, 0);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->size(), c.boxes) << c.name;
  }

  // Without a sure box to compare with, a doubtful box is kept whatever its height.
  Detector alone = scripted_detector(unscaled_det(), same_size_map({{58, 30, 67, 129}, {50, 30, 57, 30}}));
  const auto got = detect_boxes(alone, small_page, 0);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  EXPECT_LT(std::min((*got)[0].y0, (*got)[0].y1), 50.0f - 8.0f);  // the box reaches up the spike
  EXPECT_GT(std::max((*got)[0].y2, (*got)[0].y3), 67.0f - 8.0f);  // and down past the line
}

TEST(DetectBoxes, MaxCandidatesCountsEveryContourLookedAt) {
  // The contour found last comes first: the five dots (which all fail the size test), then the block.
  const std::vector<Block> blocks = {{10, 30, 19, 129}, {60, 20, 60, 20}, {62, 40, 62, 40},
                                     {64, 60, 64, 60},  {66, 80, 66, 80}, {68, 100, 68, 100}};
  struct Case {
    double max_candidates;
    std::size_t boxes;
  };
  const Case cases[] = {{0, 0}, {5, 0}, {5.9, 0}, {6, 1}, {3000, 1}, {-1, 0}, {not_a_number, 0}};
  for (const Case& c : cases) {
    Det det = unscaled_det();
    det.max_candidates = c.max_candidates;
    Detector detector = scripted_detector(det, same_size_map(blocks));
    const auto got = detect_boxes(detector, small_page, 0);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), c.boxes) << c.max_candidates;
  }
}

TEST(DetectBoxes, BoxesComeInContourOrder) {
  const std::vector<Block> blocks = {{10, 30, 19, 129}, {40, 30, 49, 129}, {70, 30, 79, 129}};
  Det det = unscaled_det();
  det.max_candidates = 2;
  Detector detector = scripted_detector(det, same_size_map(blocks));
  const auto got = detect_boxes(detector, small_page, 0);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  EXPECT_GT((*got)[0].y0, (*got)[1].y0);  // the lowest block was found last and comes first
  EXPECT_GT((*got)[1].y0, 20.0f);         // the top block was never looked at
}

TEST(DetectBoxes, BoxSqueezedAgainstThePageEdgeIsDropped) {
  struct Case {
    const char* name;
    Block block;
    std::size_t boxes;
  };
  const Case cases[] = {
      // A block two rows high grows by one row each way: map rows 6 … 9, page rows -2 … 1, clamped to 0 … 1.
      {"one pixel high at the top edge", {7, 30, 8, 129}, 0},
      {"one row lower keeps two pixels", {8, 30, 9, 129}, 1},
      // Page columns 141 … 155 clamped to 141 … 143, then 143 … 154 clamped to 143 … 143.
      {"two pixels wide at the right edge", {10, 153, 40, 159}, 1},
      {"in the right border", {10, 154, 40, 159}, 0},
  };
  for (const Case& c : cases) {
    Det det = unscaled_det();
    det.min_size = 0;
    det.box_thresh = 0;
    Detector detector = scripted_detector(det, same_size_map({c.block}));
    const auto got = detect_boxes(detector, small_page, 0);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->size(), c.boxes) << c.name;
  }
}

TEST(DetectBoxes, VerticalPadMovesTopAndBottomCornersClampedToThePage) {
  const std::vector<Block> blocks = {{40, 30, 49, 129}, {8, 30, 17, 129}};
  auto boxes_with = [&](double v_pad) {
    Det det = unscaled_det();
    det.v_pad = v_pad;
    Detector detector = scripted_detector(det, same_size_map(blocks));
    const auto got = detect_boxes(detector, small_page, 0);
    EXPECT_TRUE(got.has_value());
    return got.value_or(std::vector<Quad>{});
  };
  const std::vector<Quad> base = boxes_with(0);
  const std::vector<Quad> padded = boxes_with(0.5);
  ASSERT_EQ(base.size(), 2u);
  ASSERT_EQ(padded.size(), 2u);
  // The lower block (first): 21 pixels high, so 5.25 up and down.
  const Quad& b = base[0];
  ASSERT_NEAR(b.height(), 21.0f, 1e-3);
  expect_box(padded[0], {b.x0, b.y0 - 5.25f, b.x1, b.y1 - 5.25f, b.x2, b.y2 + 5.25f, b.x3, b.y3 + 5.25f},
             "lower block");
  // The upper block starts at page row 0 already: its top stays there.
  const Quad& t = base[1];
  ASSERT_NEAR(t.y0, 0.0f, 1e-3);
  const float d = t.height() * 0.5f * 0.5f;
  expect_box(padded[1], {t.x0, 0, t.x1, 0, t.x2, t.y2 + d, t.x3, t.y3 + d}, "upper block");
}

TEST(DetectBoxes, ShortPadGrowsOnlyBoxesAtLeastAsWideAsHigh) {
  // A map of half the input's height: sx = 1, sy = 96 / 48 = 2. The wide block's rectangle has short side
  // s1 = 9 and its grown box s2 = 21 map pixels; with short_pad 1.5 and unclip 1.5 the growth is
  // g = 0.5 × (1.5 × 2.5 × 9 − 21) = 6.375 map pixels, moved on the page by g × sy along its short side.
  // The tall block is left as it is.
  const std::vector<Block> blocks = {{5, 130, 44, 139}, {20, 20, 29, 119}};
  auto boxes_with = [&](double short_pad) {
    Det det = unscaled_det();
    det.short_pad = short_pad;
    Detector detector =
        scripted_detector(det, [&](std::size_t, const Shape&) -> Answer { return map_tensor(48, 160, blocks); });
    const auto got = detect_boxes(detector, small_page, 0);
    EXPECT_TRUE(got.has_value());
    return got.value_or(std::vector<Quad>{});
  };
  const std::vector<Quad> base = boxes_with(0);
  const std::vector<Quad> grown = boxes_with(1.5);
  ASSERT_EQ(base.size(), 2u);
  ASSERT_EQ(grown.size(), 2u);
  const Quad& w = base[0];  // the wide block was found last
  ASSERT_NEAR(w.height(), 21.0f * 2.0f, 1e-3);
  const float o = 6.375f * 2.0f;
  expect_box(grown[0], {w.x0, w.y0 - o, w.x1, w.y1 - o, w.x2, w.y2 + o, w.x3, w.y3 + o}, "wide block");
  ASSERT_GT(base[1].height(), base[1].width());
  expect_box(grown[1], base[1], "tall block");
}

TEST(DetectBoxes, VerticalPadOnABoxLessThanOnePixelHigh) {
  // Map rows 5 … 8 become page rows -3 … 0: a box 0 pixels high at the top edge. Below one pixel of
  // height the pad is v_pad × 0.5 itself, so v_pad 4 makes it 2 pixels high and it is kept.
  for (const auto& [v_pad, boxes] : {std::pair{0.0, 0u}, std::pair{4.0, 1u}}) {
    Det det = unscaled_det();
    det.min_size = 0;
    det.box_thresh = 0;
    det.v_pad = v_pad;
    Detector detector = scripted_detector(det, same_size_map({{6, 30, 7, 129}}));
    const auto got = detect_boxes(detector, small_page, 0);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), boxes) << v_pad;
    if (boxes == 1) {
      EXPECT_EQ((*got)[0].y0, 0.0f);
      EXPECT_EQ((*got)[0].y3, 2.0f);
    }
  }
}

TEST(DetectBoxes, ShortPadOffsetFollowsTheBoxEdgeScaledBySyAlone) {
  // A slanted band on a map with sx = 1 and sy = 2. The offset is the unit vector along the page box's
  // left edge times g × sy: it stays parallel to that edge (scaling x by sx would turn it away).
  std::vector<Block> band;
  for (std::size_t c = 20; c < 120; ++c) band.push_back({16 + c / 10, c, 21 + c / 10, c});
  auto boxes_with = [&](double short_pad) {
    Det det = unscaled_det();
    det.short_pad = short_pad;
    Detector detector =
        scripted_detector(det, [&](std::size_t, const Shape&) -> Answer { return map_tensor(48, 160, band); });
    const auto got = detect_boxes(detector, small_page, 0);
    EXPECT_TRUE(got.has_value());
    return got.value_or(std::vector<Quad>{});
  };
  const std::vector<Quad> base = boxes_with(0), grown = boxes_with(1.2);
  ASSERT_EQ(base.size(), 1u);
  ASSERT_EQ(grown.size(), 1u);
  const Quad& b = base[0];
  const Quad& g = grown[0];
  const double ex = b.x3 - b.x0, ey = b.y3 - b.y0;
  const double ox = g.x3 - b.x3, oy = g.y3 - b.y3;
  ASSERT_GT(std::abs(ex), 0.5);  // slanted, so the edge has an x component
  ASSERT_GT(std::hypot(ox, oy), 2.0);
  EXPECT_NEAR((ox * ey - oy * ex) / (std::hypot(ex, ey) * std::hypot(ox, oy)), 0.0, 1e-4);
  EXPECT_NEAR(g.x0 - b.x0, -ox, 1e-3);
  EXPECT_NEAR(g.y0 - b.y0, -oy, 1e-3);
}

namespace {

Det rescan_det(double below, double target, double max) {
  Det det;
  det.rescan_below = below;
  det.rescan_target = target;
  det.rescan_max = max;
  return det;
}

// First pass: one line block; a second pass: two blocks, so its answer is told apart.
Script first_then_second(Block first) {
  return [first](std::size_t run, const Shape& input) -> Answer {
    const auto rows = static_cast<std::size_t>(input[2]), cols = static_cast<std::size_t>(input[3]);
    if (run == 0) return map_tensor(rows, cols, {first});
    return map_tensor(rows, cols, {{100, 20, 109, 219}, {150, 20, 159, 219}});
  };
}

}  // namespace

TEST(DetectWithRescan, SmallLinesOnAShrunkPageAreReadAgainAtTheLargerLimit) {
  // A 3000 × 2000 page at limit 1280: f = 0.4, input 1280 × 896, map scale sy = 2200 / 896.
  const Raster page(2000, 3000, 3, 255);
  struct Case {
    const char* name;
    Block line;
    std::vector<Shape> inputs;
    std::size_t boxes;
  };
  const Case cases[] = {
      // Grown to 7 map rows, about 17 page pixels: mh ≈ 6.9 < 10, L2 = min(20 × 1280 / 6.9, 3200) = 3200,
      // more than 1472, so the page is read again unscaled (3200 × 2208).
      {"median line about 17 pixels", {400, 100, 403, 1099}, {{1, 3, 896, 1280}, {1, 3, 2208, 3200}}, 2},
      // Grown to 13 map rows, about 32 page pixels: mh ≈ 12.8, no second pass.
      {"median line about 32 pixels", {400, 100, 405, 1099}, {{1, 3, 896, 1280}}, 1},
  };
  for (const Case& c : cases) {
    std::vector<Shape> inputs;
    Detector detector = scripted_detector(rescan_det(10, 20, 3200), first_then_second(c.line), &inputs);
    const auto got = detect_with_rescan(detector, page);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(inputs, c.inputs) << c.name;
    EXPECT_EQ(got->size(), c.boxes) << c.name;
  }
}

TEST(DetectWithRescan, SecondPassOnlyWhenEveryConditionHolds) {
  // A 600 × 400 page at limit 256: padded 640 × 440, f = 0.4, input 256 × 192. The line grows to 7 map
  // rows, about 16 page pixels: mh ≈ 6.4, and 20 × 256 / 6.4 ≈ 798.
  const Raster page(400, 600, 3, 255);
  const Block line{100, 20, 103, 219};
  struct Case {
    const char* name;
    double limit, below, target, max;
    std::vector<Block> first;
    std::vector<Shape> inputs;
  };
  const Shape first_input = {1, 3, 192, 256};
  const Case cases[] = {
      {"rescan_below 0", 256, 0, 20, 3200, {line}, {first_input}},
      {"limit 0", 0, 10, 20, 3200, {line}, {{1, 3, 448, 640}}},
      {"page enlarged (f = 2)", 1280, 10, 20, 3200, {line}, {{1, 3, 896, 1280}}},
      {"no boxes", 256, 10, 20, 3200, {}, {first_input}},
      {"lines not below rescan_below", 256, 5, 20, 3200, {line}, {first_input}},
      {"new limit 280 not above 1.15 × 256", 256, 10, 20, 280, {line}, {first_input}},
      {"new limit 300", 256, 10, 20, 300, {line}, {first_input, {1, 3, 192, 288}}},
      {"rescan_target not a number: rescan_max", 256, 10, not_a_number, 320, {line}, {first_input, {1, 3, 224, 320}}},
      {"rescan_max not a number: about 798", 256, 10, 20, not_a_number, {line}, {first_input, {1, 3, 544, 800}}},
  };
  for (const Case& c : cases) {
    Det det = rescan_det(c.below, c.target, c.max);
    det.limit = c.limit;
    std::vector<Shape> inputs;
    const std::vector<Block> first = c.first;
    Detector detector = scripted_detector(
        det,
        [&first](std::size_t, const Shape& input) -> Answer {
          return map_tensor(static_cast<std::size_t>(input[2]), static_cast<std::size_t>(input[3]), first);
        },
        &inputs);
    const auto got = detect_with_rescan(detector, page);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(inputs, c.inputs) << c.name;
  }
}

TEST(DetectWithRescan, FailureOfEitherPassIsTheAnswer) {
  // The page and line of the conditions above: a second pass at about 798.
  const Raster page(400, 600, 3, 255);
  Det det = rescan_det(10, 20, 3200);
  det.limit = 256;
  for (std::size_t failing : {0u, 1u}) {
    const Script good = first_then_second({100, 20, 103, 219});
    Detector detector = scripted_detector(det, [&](std::size_t run, const Shape& input) {
      return run == failing ? Answer(std::unexpected(EngineError::model("bad allocation"))) : good(run, input);
    });
    const auto got = detect_with_rescan(detector, page);
    ASSERT_FALSE(got.has_value()) << failing;
    EXPECT_EQ(got.error(), EngineError::model("det: bad allocation"));
  }
}

namespace {

class RealDetector : public StagedRuntime {};

}  // namespace

TEST_F(RealDetector, BuildsFromTheModelFolderOrAnswersTheSessionError) {
  Config config;
  config.det.limit = 960;
  config.det.v_pad = 0.25;
  const auto built = detector_new(staged_models, 1, config);
  ASSERT_TRUE(built.has_value()) << engine_error_text(built.error());
  EXPECT_EQ(built->det, config.det);

  const fs::path missing = fs::path(tolvane::build_paths::staged_dir) / "no-such-models";
  const auto failed = detector_new(missing, 1, config);
  ASSERT_FALSE(failed.has_value());
  const std::string model = (missing / "det.onnx").string();
  EXPECT_EQ(failed.error(), EngineError::model(model + ": File at `" + model + "` does not exist"));
}

TEST_F(RealDetector, WhitePageHasNoBoxes) {
  auto detector = detector_new(staged_models, 1, Config{});
  ASSERT_TRUE(detector.has_value()) << engine_error_text(detector.error());
  const auto got = detect_with_rescan(*detector, Raster(80, 360, 3, 255));
  ASSERT_TRUE(got.has_value()) << engine_error_text(got.error());
  EXPECT_TRUE(got->empty());
}

TEST_F(RealDetector, OneLineOfDigitsGivesOneBoxAroundThem) {
  const auto bytes = read_file_bytes(fixtures / "digits.png");
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  const auto page = tolvane::doc::load_image_rgb(*bytes);
  ASSERT_TRUE(page.has_value()) << engine_error_text(page.error());

  // The ink's bounding box, found on the image itself.
  std::size_t left = page->cols, right = 0, top = page->rows, bottom = 0;
  for (std::size_t r = 0; r < page->rows; ++r) {
    for (std::size_t c = 0; c < page->cols; ++c) {
      if (page->pixel(r, c)[0] < 128) {
        left = std::min(left, c), right = std::max(right, c);
        top = std::min(top, r), bottom = std::max(bottom, r);
      }
    }
  }
  ASSERT_LT(left, right);

  auto detector = detector_new(staged_models, 1, Config{});
  ASSERT_TRUE(detector.has_value()) << engine_error_text(detector.error());
  const auto got = detect_with_rescan(*detector, *page);
  ASSERT_TRUE(got.has_value()) << engine_error_text(got.error());
  ASSERT_EQ(got->size(), 1u);
  const Quad& q = (*got)[0];
  const float box_left = std::min(q.x0, q.x3), box_right = std::max(q.x1, q.x2);
  const float box_top = std::min(q.y0, q.y1), box_bottom = std::max(q.y2, q.y3);
  // Every edge of the box lies on the ink's edge, within a few pixels either way.
  EXPECT_NEAR(box_left, static_cast<float>(left), 4.0f);
  EXPECT_NEAR(box_right, static_cast<float>(right), 4.0f);
  EXPECT_NEAR(box_top, static_cast<float>(top), 4.0f);
  EXPECT_NEAR(box_bottom, static_cast<float>(bottom), 4.0f);
}
