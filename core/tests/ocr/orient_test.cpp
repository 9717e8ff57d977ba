#include "ocr/orient.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ocr/imgops.hpp"

using namespace tolvane::ocr;

namespace {

// Reads a crop as confident as its top-left sample is bright (first channel / 256), so that the tests can
// tell from marks on the page which corner of which box a turned crop starts at. Keeps every batch.
class MarkReader final : public BatchRecognizer {
 public:
  std::optional<EngineError> error;
  mutable std::vector<std::vector<Raster>> batches;
  mutable std::vector<bool> second;

  std::expected<std::vector<RecText>, EngineError> recognize_batch(std::span<const Raster> crops,
                                                                   bool use_second) const override {
    batches.emplace_back(crops.begin(), crops.end());
    second.push_back(use_second);
    if (error) return std::unexpected(*error);
    std::vector<RecText> readings;
    for (const Raster& crop : crops) readings.push_back({"อ่าน", {}, crop.pixel(0, 0)[0] / 256.0});
    return readings;
  }

  // The top-left samples of the crops of the only batch.
  std::vector<int> marks_read() const {
    std::vector<int> marks;
    for (const Raster& crop : batches.at(0)) marks.push_back(crop.pixel(0, 0)[0]);
    return marks;
  }
};

// An axis-aligned box w wide and h high with its top-left corner at (x, y).
Quad box(float x, float y, float w, float h) { return Quad{x, y, x + w, y, x + w, y + h, x, y + h}; }
Quad rect(float w, float h) { return box(0, 0, w, h); }

// A white page with axis-aligned boxes whose corner pixels carry marks.
struct MarkedPage {
  Raster page{200, 400, 3, 255};
  std::vector<Quad> boxes;

  // A w × h box at (x, y) with the given marks in its top-right, bottom-left and bottom-right pixels.
  void add(std::size_t x, std::size_t y, std::size_t w, std::size_t h, std::uint8_t top_right, std::uint8_t bottom_left,
           std::uint8_t bottom_right) {
    const auto f = [](std::size_t v) { return static_cast<float>(v); };
    boxes.push_back(box(f(x), f(y), f(w), f(h)));
    set(x + w - 1, y, top_right);
    set(x, y + h - 1, bottom_left);
    set(x + w - 1, y + h - 1, bottom_right);
  }
  void set(std::size_t x, std::size_t y, std::uint8_t v) {
    std::uint8_t* p = page.pixel(y, x);
    p[0] = p[1] = p[2] = v;
  }
};

Config with_ori(std::uint64_t sample, double flip_below, double flip_margin) {
  Config config;
  config.ori.sample = sample;
  config.ori.flip_below = flip_below;
  config.ori.flip_margin = flip_margin;
  return config;
}

}  // namespace

TEST(BoxShapeCode, TallWideOrNeither) {
  const std::vector<Quad> quads{rect(10, 20),     rect(10, 19.9f),  rect(20, 10), rect(0.4f, 1.9f),
                                rect(0.4f, 2.0f), rect(2.0f, 0.0f), rect(10, 10)};
  EXPECT_EQ(box_shape_code(quads), (std::vector<int>{1, 0, -1, 0, 1, -1, 0}));
}

TEST(QuarterTurnTest, BoxCountsDecideWhetherToRead) {
  struct Case {
    const char* name;
    std::size_t tall, wide;
    bool reads;
  };
  const Case cases[] = {
      {"two tall, no wide", 2, 0, false},
      {"as many tall as wide", 5, 5, false},
      {"three tall, two wide", 3, 2, true},
  };
  for (const Case& c : cases) {
    std::vector<Quad> boxes;
    for (std::size_t i = 0; i < c.tall; ++i) boxes.push_back(box(10.0f * i, 0, 8, 40));
    for (std::size_t i = 0; i < c.wide; ++i) boxes.push_back(box(0, 50.0f + 20 * i, 60, 10));
    boxes.push_back(rect(10, 10));  // neither tall nor wide: counts for nothing
    const MarkReader reader;
    const auto k = quarter_turn_test(reader, Config{}, Raster(100, 100, 3, 255), boxes);
    ASSERT_TRUE(k.has_value()) << c.name;
    EXPECT_EQ(reader.batches.size(), c.reads ? 1u : 0u) << c.name;
    if (!c.reads) {
      EXPECT_EQ(*k, 0) << c.name;
    }
  }
}

TEST(QuarterTurnTest, TheBetterReadingTurnDecides) {
  // A crop turned counter-clockwise starts at its box's top-right pixel, one turned clockwise at the
  // bottom-left pixel; the reader's confidence is that mark / 256.
  struct Case {
    const char* name;
    std::uint8_t top_right, bottom_left;
    int k;
  };
  const Case cases[] = {
      {"counter-clockwise reads better", 200, 100, 1},
      {"clockwise reads better", 100, 200, -1},
      {"equal sums turn clockwise", 150, 150, -1},
  };
  for (const Case& c : cases) {
    MarkedPage p;
    for (std::size_t i = 0; i < 3; ++i) p.add(20 + 30 * i, 20, 16, 60, c.top_right, c.bottom_left, 0);
    const MarkReader reader;
    EXPECT_EQ(quarter_turn_test(reader, Config{}, p.page, p.boxes), c.k) << c.name;
    EXPECT_EQ(reader.second, std::vector<bool>{false}) << c.name;
  }
}

TEST(QuarterTurnTest, ReadsTheLongestTallBoxesTurnedBothWays) {
  // Tall boxes of heights 60, 80, 70, 80 with marks 10 + i (top right) and 50 + i (bottom left); a wide box
  // counts against them. With ori.sample 3 the two of height 80 (in box order) and the one of 70 are read.
  MarkedPage p;
  const std::size_t heights[] = {60, 80, 70, 80};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto mark = static_cast<std::uint8_t>(i);
    p.add(20 + 30 * i, 20, 16, heights[i], 10 + mark, 50 + mark, 0);
  }
  p.add(20, 150, 200, 20, 0, 0, 0);
  const MarkReader reader;
  ASSERT_TRUE(quarter_turn_test(reader, with_ori(3, 0.8, 0.15), p.page, p.boxes).has_value());
  EXPECT_EQ(reader.marks_read(), (std::vector<int>{11, 13, 12, 51, 53, 52}));
}

TEST(QuarterTurnTest, SampleZeroTurnsClockwise) {
  MarkedPage p;
  for (std::size_t i = 0; i < 3; ++i) p.add(20 + 30 * i, 20, 16, 60, 200, 0, 0);
  const MarkReader reader;
  EXPECT_EQ(quarter_turn_test(reader, with_ori(0, 0.8, 0.15), p.page, p.boxes), -1);
  ASSERT_EQ(reader.batches.size(), 1u);
  EXPECT_TRUE(reader.batches[0].empty());
}

namespace {

// A page of wide boxes read upright with the given confidences; each box's bottom-right pixel carries the
// mark that its half-turned crop will read with (mark / 256).
struct UprightPage {
  MarkedPage marked;
  std::vector<RecText> texts;

  void add(std::size_t width, std::uint8_t turned_mark, std::string text, double confidence) {
    const std::size_t y = 10 + 25 * texts.size();
    marked.add(10, y, width, 20, 0, 0, turned_mark);
    texts.push_back({std::move(text), std::vector<CharInfo>{}, confidence});
  }
};

}  // namespace

TEST(DetectUpsideDown, GateOnTheUprightReadings) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    double confidence;
    bool reads;
  };
  // ori.flip_below 0.5: the test reads only when the median of the confidences of texts of two characters
  // or more lies below it.
  const Case cases[] = {
      {"three of two characters, median below", {"ab", "กข", "xyz", "a"}, 0.25, true},
      {"median exactly at flip_below", {"ab", "กข", "xyz"}, 0.5, false},
      {"only two texts of two characters", {"ab", "กข", "ข", "x"}, 0.25, false},
      {"Thai single characters count as one each", {"ก", "ข", "ค", "ง"}, 0.25, false},
  };
  for (const Case& c : cases) {
    UprightPage p;
    for (const std::string& t : c.texts) p.add(200, 255, t, c.confidence);
    const MarkReader reader;
    const auto flipped = detect_upside_down(reader, with_ori(8, 0.5, 0.25), p.marked.page, p.marked.boxes, p.texts);
    ASSERT_TRUE(flipped.has_value()) << c.name;
    EXPECT_EQ(reader.batches.size(), c.reads ? 1u : 0u) << c.name;
    EXPECT_EQ(*flipped, c.reads) << c.name;
  }
}

TEST(DetectUpsideDown, TurnedReadingsMustBeatTheMarginStrictly) {
  // Upright mean 0.25, margin 0.25: the half-turned lines must average above 0.5 (a mark above 128).
  struct Case {
    std::uint8_t marks[3];
    bool flipped;
  };
  const Case cases[] = {
      {{128, 128, 128}, false},
      {{128, 128, 129}, true},
      {{255, 255, 0}, true},
      {{100, 100, 100}, false},
  };
  for (const Case& c : cases) {
    UprightPage p;
    for (std::uint8_t m : c.marks) p.add(200, m, "ab", 0.25);
    const MarkReader reader;
    EXPECT_EQ(detect_upside_down(reader, with_ori(8, 0.5, 0.25), p.marked.page, p.marked.boxes, p.texts), c.flipped)
        << int{c.marks[2]};
  }
}

TEST(DetectUpsideDown, ReadsTheLongestWideLines) {
  // Wide boxes of widths 200, 300, 250, 300, 220 and a box too short to be wide; with ori.sample 3 the
  // two of width 300 (ascending index) and the one of 250 are read, also the one holding a single
  // character. Upright: 0.5 for those three; the others 0.0 would pull the mean down if taken.
  UprightPage p;
  p.add(200, 1, "ab", 0.0);
  p.add(300, 2, "ก", 0.5);
  p.add(250, 3, "ab", 0.5);
  p.add(300, 4, "ab", 0.5);
  p.add(220, 5, "ab", 0.0);
  p.add(30, 6, "ab", 0.0);
  const MarkReader reader;
  // Turned readings average 3 / 256: far below the upright 0.5, whatever margin.
  EXPECT_EQ(detect_upside_down(reader, with_ori(3, 0.8, -0.48), p.marked.page, p.marked.boxes, p.texts), false);
  EXPECT_EQ(reader.marks_read(), (std::vector<int>{2, 4, 3}));
  EXPECT_EQ(reader.second, std::vector<bool>{false});
  // With the zero confidences of the shorter lines the upright mean would be lower and the margin beaten.
  const MarkReader all;
  EXPECT_EQ(detect_upside_down(all, with_ori(8, 0.8, -0.48), p.marked.page, p.marked.boxes, p.texts), true);
  EXPECT_EQ(all.marks_read(), (std::vector<int>{2, 4, 3, 5, 1}));
}

TEST(DetectUpsideDown, NeedsThreeCandidates) {
  UprightPage p;
  for (int i = 0; i < 5; ++i) p.add(200, 255, "ab", 0.0);
  const MarkReader reader;
  EXPECT_EQ(detect_upside_down(reader, with_ori(2, 0.8, 0.15), p.marked.page, p.marked.boxes, p.texts), false);
  EXPECT_TRUE(reader.batches.empty());

  UprightPage two_wide;
  two_wide.add(200, 255, "ab", 0.0);
  two_wide.add(200, 255, "ab", 0.0);
  two_wide.add(30, 255, "ab", 0.0);
  EXPECT_EQ(detect_upside_down(reader, Config{}, two_wide.marked.page, two_wide.marked.boxes, two_wide.texts), false);
  EXPECT_TRUE(reader.batches.empty());
}

TEST(Orientation, RecognitionErrorsPassThrough) {
  MarkReader reader;
  reader.error = EngineError::model("rec: boom");

  MarkedPage side;
  for (std::size_t i = 0; i < 3; ++i) side.add(20 + 30 * i, 20, 16, 60, 0, 0, 0);
  EXPECT_EQ(quarter_turn_test(reader, Config{}, side.page, side.boxes), std::unexpected(*reader.error));

  UprightPage upright;
  for (int i = 0; i < 3; ++i) upright.add(200, 255, "ab", 0.0);
  EXPECT_EQ(detect_upside_down(reader, Config{}, upright.marked.page, upright.marked.boxes, upright.texts),
            std::unexpected(*reader.error));
}

TEST(TurnTransform, AgreesWithTheQuarterTurns) {
  const std::size_t W = 5, H = 3;
  Raster page(H, W, 1);
  for (std::size_t i = 0; i < W * H; ++i) page.data[i] = static_cast<std::uint8_t>(i);
  for (int k : {1, -1, 2}) {
    const Raster turned = rotate_quarter_turns(page, k);
    const auto& m = turn_transform(k, W, H).m;
    EXPECT_EQ((std::array<double, 3>{m[6], m[7], m[8]}), (std::array<double, 3>{0, 0, 1})) << k;
    for (std::size_t y = 0; y < H; ++y) {
      for (std::size_t x = 0; x < W; ++x) {
        const double fx = static_cast<double>(x), fy = static_cast<double>(y);
        const double tx = m[0] * fx + m[1] * fy + m[2];
        const double ty = m[3] * fx + m[4] * fy + m[5];
        ASSERT_TRUE(tx >= 0 && ty >= 0 && tx < static_cast<double>(turned.cols) &&
                    ty < static_cast<double>(turned.rows))
            << k << " " << x << "," << y;
        EXPECT_EQ(turned.pixel(static_cast<std::size_t>(ty), static_cast<std::size_t>(tx))[0], page.pixel(y, x)[0])
            << k << " " << x << "," << y;
      }
    }
  }
}
