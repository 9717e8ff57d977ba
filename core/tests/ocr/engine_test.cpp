// The page pipeline: its rules driven by scripted models (boxes, readings and orientation samples chosen by
// the test), and the whole engine on the real models with printed pages, upright, turned and tilted.
#include "common/build_paths.hpp"
#include "ocr/engine.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "doc/engine_page_ocr.hpp"
#include "ocr/checksums.hpp"
#include "ocr/config_load.hpp"
#include "ocr/imgops.hpp"
#include "ocr/layout.hpp"
#include "ocr/orient.hpp"
#include "ocr/ort.hpp"
#include "ocr/stats.hpp"
#include "ocr/util.hpp"
#include "support/errors.hpp"
#include "support/images.hpp"
#include "support/staged.hpp"
#include "support/test_folder.hpp"

using namespace tolvane::ocr;
using namespace tolvane::test;
namespace fs = std::filesystem;

namespace {

// The path hangs off source_dir and not the working directory, so the tests can be started from
// anywhere.
const fs::path fixtures = fs::path(tolvane::build_paths::source_dir) / "core" / "tests" / "ocr" / "fixtures" / "engine";

// A NaN compares false with every number, so it is neither below a limit nor at it; one layout
// case below uses it as the confidence of a piece.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// An axis-aligned box w wide and h high with its top-left corner at (x, y).
Quad box(float x, float y, float w, float h) { return Quad{x, y, x + w, y, x + w, y + h, x, y + h}; }

// A box w long and h high whose top edge starts at (x, y) and descends to the right by dy over its length.
Quad sloped(float x, float y, float w, float h, float dy) { return Quad{x, y, x + w, y + dy, x + w, y + dy + h, x, y + h}; }

// The character list in the middle is left unset, so a line made from such a reading has no chars
// unless the test fills them in.
RecText reading(std::string text, double confidence) { return RecText{std::move(text), std::nullopt, confidence}; }

// Takes the width first, while the Raster constructor takes the rows first; mixing them up would
// turn a 600 × 40 strip into a tall page.
Raster white_page(std::size_t cols, std::size_t rows) { return Raster(rows, cols, 3, 255); }

// Models whose every answer the test scripts. By default: no boxes, a reading "x" of confidence 0.9 per box,
// and orientation samples that read with confidence 0.
class ScriptedModels final : public PageModels {
 public:
  // The boxes of detection number `call` (from 0) of the page.
  std::function<std::expected<std::vector<Quad>, EngineError>(std::size_t call, const Raster& page)> on_detect =
      [](std::size_t, const Raster&) { return std::vector<Quad>{}; };
  // The readings of reading call number `call` for these boxes.
  std::function<std::expected<std::vector<RecText>, EngineError>(std::size_t call, std::span<const Quad> boxes)>
      on_read = [](std::size_t, std::span<const Quad> boxes) {
        // A script answers with one reading per box in the order of the boxes, since readings are
        // matched to boxes by position.
        return std::vector<RecText>(boxes.size(), reading("x", 0.9));
      };
  // The readings of one batch of orientation samples.
  std::function<std::expected<std::vector<RecText>, EngineError>(std::span<const Raster> crops)> on_batch =
      [](std::span<const Raster> crops) { return std::vector<RecText>(crops.size(), reading("", 0.0)); };

  std::vector<std::pair<std::size_t, std::size_t>> detected_pages;  // cols, rows of every page detected
  // This record and the two after it are mutable because the reading methods are const in the
  // interface, yet the tests need to see what they were called with.
  mutable std::vector<std::vector<Quad>> read_boxes;                // the boxes of every reading call
  mutable std::vector<std::vector<Raster>> read_crops;              // the crops of every reading call
  mutable std::size_t batches = 0;

  std::expected<std::vector<Quad>, EngineError> detect(const Raster& page) override {
    // Recorded before the script runs, so the new size minus one is the call number from 0, and a
    // detection that fails or throws is counted too.
    detected_pages.emplace_back(page.cols, page.rows);
    return on_detect(detected_pages.size() - 1, page);
  }
  std::expected<std::vector<RecText>, EngineError> read_lines(std::span<const Quad> boxes,
                                                              std::span<const Raster> crops) const override {
    // Spans do not own their elements, so boxes and crops are copied; the tests look at them after
    // the page call has returned.
    read_boxes.emplace_back(boxes.begin(), boxes.end());
    read_crops.emplace_back(crops.begin(), crops.end());
    return on_read(read_boxes.size() - 1, boxes);
  }
  std::expected<std::vector<RecText>, EngineError> recognize_batch(std::span<const Raster> crops, bool) const override {
    // Counts batches and not crops, so a test can tell whether a further orientation test was
    // made.
    ++batches;
    return on_batch(crops);
  }
};

// The quad's corners as 64-bit values, for comparisons with the mapped ones.
std::array<double, 8> corners(const Quad& q) { return {q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3}; }

// The point (x, y) of the image before a transform carried through its 3 × 3 matrix.
std::pair<double, double> apply(const PageTransform& t, double x, double y) {
  // The entries lie row by row. The third row is left out and nothing is divided by it, which is
  // right for turns, rotations and shifts, where it is 0 0 1.
  return {t.m[0] * x + t.m[1] * y + t.m[2], t.m[3] * x + t.m[4] * y + t.m[5]};
}

}  // namespace

// ---- the page pipeline with scripted models --------------------------------------------------------

TEST(OcrPage, APageWithoutThreeChannelsFailsBeforeAnyModelRuns) {
  struct Case {
    std::size_t rows, cols, channels;
  };
  // The first and last of these pages have no pixels either and still get the channel error, so
  // that check comes before the early answer for empty pages.
  for (const Case c : {Case{0, 0, 1}, Case{20, 30, 1}, Case{20, 30, 4}, Case{0, 500, 0}}) {
    ScriptedModels models;
    const auto read = ocr_page(models, Config{}, 1, Raster(c.rows, c.cols, c.channels));
    EXPECT_EQ(engine_error_text(error_of(read)),
              fmt::format("image: expected a 3-channel BGR image, got {} channel(s)", c.channels));
    EXPECT_TRUE(models.detected_pages.empty());
  }
  EXPECT_EQ(engine_error_text(singular_transform_error()), "image: singular page transform");
}

TEST(OcrPage, APageWithoutPixelsAnswersAtOnceWithItsSize) {
  // Each side is zero in turn. The result keeps the 500 of the other side instead of reporting 0 ×
  // 0, and it carries the engine tag although no model ran.
  for (const auto& [rows, cols] : {std::pair<std::size_t, std::size_t>{0, 500}, {500, 0}}) {
    ScriptedModels models;
    const auto read = ocr_page(models, Config{}, 1, Raster(rows, cols, 3));
    ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
    EXPECT_EQ(read->width, cols);
    EXPECT_EQ(read->height, rows);
    EXPECT_EQ(read->angle, 0.0);
    EXPECT_EQ(read->rotation, 0);
    EXPECT_EQ(read->engine, engine_build_tag());
    EXPECT_TRUE(read->text.empty() && read->lines.empty() && read->rejected.empty());
    EXPECT_TRUE(models.detected_pages.empty());
    EXPECT_TRUE(models.read_boxes.empty());
  }
}

TEST(OcrPage, AStripWithoutBoxesIsReadAsOneLineOverTheWholeImage) {
  struct Case {
    std::size_t cols, rows;
    bool whole;
  };
  // The sizes sit on both sides of two limits: 200 rows pass and 201 do not, and 300 / 200 = 1.5
  // passes where 299 / 200 = 1.495 and 50 / 40 = 1.25 do not. Outside the limits a page without
  // boxes gives an empty result, not an error.
  for (const Case c : {Case{600, 40, true}, Case{300, 200, true}, Case{50, 40, false}, Case{600, 201, false},
                       Case{299, 200, false}}) {
    ScriptedModels models;
    models.on_read = [](std::size_t, std::span<const Quad> boxes) {
      return std::vector<RecText>(boxes.size(), reading("0123", 0.9));
    };
    const auto read = ocr_page(models, Config{}, 1, white_page(c.cols, c.rows));
    ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
    SCOPED_TRACE(fmt::format("{} x {}", c.cols, c.rows));
    if (!c.whole) {
      EXPECT_TRUE(read->lines.empty() && read->rejected.empty() && read->text.empty());
      continue;
    }
    // Corners are pixel positions, so the far ones lie on the last column and row: 599 and 39 for
    // the 600 × 40 strip.
    const auto right = static_cast<float>(c.cols - 1), bottom = static_cast<float>(c.rows - 1);
    const Quad whole{0, 0, right, 0, right, bottom, 0, bottom};
    ASSERT_EQ(models.read_boxes.size(), 1u);
    EXPECT_EQ(models.read_boxes[0], std::vector<Quad>{whole});
    ASSERT_EQ(read->lines.size(), 1u);
    EXPECT_EQ(read->lines[0].quad, whole);
    EXPECT_EQ(read->text, "0123");
  }
}

TEST(OcrPage, LinesOfARowJoinWithASpaceAndRowsWithALineBreakSkippingRowsWithoutAcceptedLines) {
  ScriptedModels models;
  // Three rows: two boxes, one box, two boxes; the middle row's reading is empty and rejected.
  const std::vector<Quad> boxes{box(300, 20, 200, 30), box(20, 20, 200, 30), box(20, 120, 200, 30),
                                box(20, 220, 200, 30), box(300, 222, 200, 30)};
  models.on_detect = [&](std::size_t, const Raster&) { return boxes; };
  models.on_read = [](std::size_t, std::span<const Quad>) {
    // The readings follow the order of the boxes, so the first belongs to the right-hand box of
    // the top row and "Net" to the box on its left; the output has to reorder them.
    std::vector<RecText> texts{reading(" Total  11235 ", 0.9), reading("Net", 0.5), reading("", 0.03125),
                               reading("Tax", 0.12346), reading("735", 0.09375)};
    texts[0].chars = std::vector<CharInfo>{{"T", 0.1, 0.2, 0.7}, {"o", 0.2, 1.0 / 3.0, 0.9}};
    return texts;
  };
  const auto read = ocr_page(models, Config{}, 1, white_page(600, 300));
  ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());

  // Within a row the box further left comes first, so Net at x 20 precedes Total at x 300 although
  // it was detected second. The rejected middle row leaves no empty line behind.
  EXPECT_EQ(read->text, "Net Total 11235\nTax 735");
  ASSERT_EQ(read->lines.size(), 4u);
  const std::array<std::string, 4> texts{"Net", "Total 11235", "Tax", "735"};
  // Rows are numbered before lines are rejected: the empty row keeps number 1, so the last row
  // stays 2 and does not move up. Tops at 220 and 222 still make one row.
  const std::array<std::size_t, 4> blocks{0, 0, 2, 2};
  // Confidences come out rounded to four decimals, so 0.12346 becomes 0.1235 and the tie 0.09375
  // becomes 0.0938.
  const std::array<double, 4> confidences{0.5, 0.9, 0.1235, 0.0938};
  const std::array<Quad, 4> quads{boxes[1], boxes[0], boxes[3], boxes[4]};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(read->lines[i].text, texts[i]);
    EXPECT_EQ(read->lines[i].block, blocks[i]);
    EXPECT_EQ(read->lines[i].confidence, confidences[i]);
    EXPECT_EQ(read->lines[i].quad, quads[i]);
  }
  // The raw text keeps the reading untouched, while the text has its outer blanks trimmed and the
  // double blank reduced to one.
  EXPECT_EQ(read->lines[1].raw_text, " Total  11235 ");
  ASSERT_TRUE(read->lines[1].chars.has_value());
  // Character values are narrowed to float but not rounded to four decimals: one third comes out
  // as the nearest float and not as 0.3333.
  EXPECT_EQ(*read->lines[1].chars,
            (std::vector<CharSpan>{{"T", 0.1f, 0.2f, 0.7f}, {"o", 0.2f, static_cast<float>(1.0 / 3.0), 0.9f}}));
  EXPECT_FALSE(read->lines[0].chars.has_value());

  // A rejected line keeps its block, quad and rounded confidence, so a caller can still place it
  // on the page.
  ASSERT_EQ(read->rejected.size(), 1u);
  EXPECT_EQ(read->rejected[0].code, "empty");
  EXPECT_EQ(read->rejected[0].block, 1u);
  EXPECT_EQ(read->rejected[0].confidence, 0.0312);
  EXPECT_EQ(read->rejected[0].quad, boxes[2]);
}

TEST(OcrPage, LineTextsAreNormalisedAndRepairedAndTestedWithTheirHeightOverTheMedian) {
  struct Case {
    std::string raw;
    bool decimal_comma;
    float height;  // of the line under test, beside three lines 20 high
    std::string text;
    std::optional<std::string> code;
  };
  // With decimal_comma on, the last comma of 1,234,56 turns into a point; with it off the same
  // text is left alone. The blank reading shows that trimming comes before the test for empty
  // text.
  const std::vector<Case> cases{
      {"  1,234,56  ", false, 20, "1,234,56", std::nullopt},
      {"1,234,56", true, 20, "1,234.56", std::nullopt},
      {"W\u0e19\u0e32", false, 20, "\u0e1e\u0e19\u0e32", std::nullopt},  // a Latin W before Thai is pho phan
      // Digit lines need three characters from 1.5 times the median height on.
      {"12", false, 20, "12", std::nullopt},
      {"12", false, 30, "12", "too_short"},
      {"123", false, 30, "123", std::nullopt},
      {"   ", false, 20, "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    Config config;
    config.join.decimal_comma = c.decimal_comma;
    config.rec.min_chars_digits = 3;
    config.rec.min_chars_digits_height = 1.5;
    ScriptedModels models;
    models.on_detect = [&](std::size_t, const Raster&) {
      // Three lines of 20 hold the median at 20 even when the fourth is 30 high, so the ratio
      // depends on the tested line alone. That line is the lowest and therefore comes last in the
      // output.
      return std::vector<Quad>{box(10, 10, 300, 20), box(10, 60, 300, 20), box(10, 110, 300, 20),
                               box(10, 160, 300, c.height)};
    };
    models.on_read = [&](std::size_t, std::span<const Quad>) {
      return std::vector<RecText>{reading("one", 0.9), reading("two", 0.9), reading("six", 0.9), reading(c.raw, 0.9)};
    };
    const auto read = ocr_page(models, config, 1, white_page(400, 220));
    ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
    if (c.code) {
      ASSERT_EQ(read->rejected.size(), 1u);
      EXPECT_EQ(read->rejected[0].text, c.text);
      EXPECT_EQ(read->rejected[0].code, *c.code);
      EXPECT_EQ(read->lines.size(), 3u);
    } else {
      ASSERT_EQ(read->lines.size(), 4u);
      EXPECT_EQ(read->lines[3].text, c.text);
      EXPECT_EQ(read->lines[3].raw_text, c.raw);
    }
  }
}

TEST(OcrPage, EveryLineRejectedLeavesNoTextButListsTheRejected) {
  ScriptedModels models;
  models.on_detect = [](std::size_t, const Raster&) {
    return std::vector<Quad>{box(10, 10, 300, 20), box(10, 60, 300, 20)};
  };
  models.on_read = [](std::size_t, std::span<const Quad>) {
    // Both confidences are high, so it is the lack of text that rejects these lines: one is empty,
    // the other a blank that trimming removes.
    return std::vector<RecText>{reading("", 0.9), reading(" ", 0.9)};
  };
  const auto read = ocr_page(models, Config{}, 1, white_page(400, 100));
  ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
  // Two rejected rows must not leave a lone line break in the text.
  EXPECT_TRUE(read->text.empty());
  EXPECT_TRUE(read->lines.empty());
  EXPECT_EQ(read->rejected.size(), 2u);
}

TEST(OcrPage, ASmallFragmentBesideALineIsInNeitherList) {
  ScriptedModels models;
  models.on_detect = [](std::size_t, const Raster&) {
    // The second box is 10 high against a median of 40, starts 5 below the first line and lies
    // within its columns. With two characters read it is dropped before lines are accepted or
    // rejected, so it gets no rejection code.
    return std::vector<Quad>{box(0, 0, 400, 40), box(50, 45, 20, 10), box(0, 200, 400, 40), box(0, 400, 400, 40)};
  };
  models.on_read = [](std::size_t, std::span<const Quad>) {
    return std::vector<RecText>{reading("top", 0.9), reading("ab", 0.9), reading("mid", 0.9), reading("end", 0.9)};
  };
  const auto read = ocr_page(models, Config{}, 1, white_page(450, 460));
  ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
  EXPECT_EQ(read->text, "top\nmid\nend");
  EXPECT_EQ(read->lines.size(), 3u);
  EXPECT_TRUE(read->rejected.empty());
}

TEST(DropSmallLines, ALowShortFragmentCloseToATallerOverlappingLineIsDropped) {
  // Lines 40 high at y 0, 200, 400 and 600 (the first of varying height, bottom at 40), and the fragment.
  struct Case {
    const char* name;
    float first_height;
    Quad fragment;
    std::optional<std::string> fragment_text;  // none: the texts end before the fragment
    bool dropped;
  };
  // The cases pin each limit against the median of 40. A fragment 10 high goes and one 15 high
  // stays; three characters without blanks go and four stay; a gap of 20 goes and 21 stays; a
  // neighbour 24 high, 0.6 of the median, is tall enough and 23 is not. Each fragment that stays
  // breaks a single condition, so all of them must hold together for a drop.
  const std::vector<Case> cases{
      {"10 high, 2 characters, 5 under a 40 line", 40, box(50, 45, 20, 10), "ab", true},
      {"30 away from every line", 40, box(50, 70, 20, 10), "ab", false},
      {"15 high", 40, box(50, 45, 20, 15), "ab", false},
      {"4 characters", 40, box(50, 45, 20, 10), "abcd", false},
      {"blanks do not count", 40, box(50, 45, 20, 10), "a b c", true},
      {"no reading", 40, box(50, 45, 20, 10), std::nullopt, true},
      {"exactly half the median away", 40, box(50, 60, 20, 10), "ab", true},
      {"21 away", 40, box(50, 61, 20, 10), "ab", false},
      {"above the line", 40, box(50, 185, 20, 10), "ab", true},
      {"touching x ranges count", 40, box(400, 45, 20, 10), "ab", true},
      {"no x overlap", 40, box(401, 45, 20, 10), "ab", false},
      {"beside a line 24 high", 24, box(50, 45, 20, 10), "ab", true},
      {"beside a line 23 high", 23, box(50, 45, 20, 10), "ab", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Quad> quads{box(0, 40 - c.first_height, 400, c.first_height), box(0, 200, 400, 40),
                                  box(0, 400, 400, 40), box(0, 600, 400, 40), c.fragment};
    std::vector<RecText> texts(4, reading("line", 0.9));
    // Without a reading the texts are one shorter than the quads, so drop_small_lines must not
    // index past their end; such a fragment counts as having no characters.
    if (c.fragment_text) texts.push_back(reading(*c.fragment_text, 0.9));
    ASSERT_EQ(median_line_height(quads), 40.0);
    EXPECT_EQ(drop_small_lines(quads, texts), (std::vector<bool>{false, false, false, false, c.dropped}));
  }
}

TEST(DropSmallLines, NothingIsDroppedFromFewerThanThreeBoxes) {
  // The same line and fragment as in the first case above, where the fragment is dropped; here it
  // stays because two boxes are too few, even with no readings at all.
  const std::vector<Quad> quads{box(0, 0, 400, 40), box(50, 45, 20, 10)};
  EXPECT_EQ(drop_small_lines(quads, std::vector<RecText>{}), (std::vector<bool>{false, false}));
}

// A page with two runs of ink 130 columns apart inside one 380 × 30 box, which therefore splits in two.
struct SplitPage {
  Raster page = white_page(400, 60);
  Quad line = box(10, 15, 380, 30);
  Quad other = box(10, 50, 300, 8);  // too low to split

  SplitPage() {
    // The ink fills columns 20 to 119 and 250 to 349 in rows 20 to 39, inside the box. Columns 120
    // to 249 are blank over the full height of its crop, which is the gap where it splits.
    for (std::size_t r = 20; r < 40; ++r) {
      for (std::size_t c = 20; c < 400; ++c) {
        if (c < 120 || (c >= 250 && c < 350)) std::fill_n(page.pixel(r, c), 3, std::uint8_t{0});
      }
    }
  }
};

TEST(RecognizeAndLayout, ReadsPiecesAndTheWholeBoxAndKeepsThePiecesOnlyWhenTheyReadAsWell) {
  const SplitPage split;
  // The expected pieces come from split_line_at_gaps itself, so this test checks which reading
  // wins and not where the cut falls.
  const auto pieces = split_line_at_gaps(crop_quad(split.page, split.line), split.line, 1.2);
  ASSERT_TRUE(pieces.has_value());
  ASSERT_EQ(pieces->size(), 2u);

  struct Case {
    const char* name;
    RecText first, second, whole;
    double drop_below;
    bool keeps_pieces;
  };
  // The pieces win when together they hold at least 0.9 of the characters of the whole reading,
  // blanks aside, and no piece is below drop_below. ABCDE asks for 4.5: five pass, four do not,
  // and "A B" with "C D" still count as four. Nine of ten is exactly 0.9 and passes, and so does 0
  // of 0 when nothing was read.
  const std::vector<Case> cases{
      {"as many characters", reading("ABC", 0.9), reading("DE", 0.9), reading("ABCDE", 0.9), 0.0, true},
      {"fewer than 0.9 of the whole", reading("AB", 0.9), reading("CD", 0.9), reading("ABCDE", 0.9), 0.0, false},
      {"blanks are not counted", reading("A B", 0.9), reading("C D", 0.9), reading("ABCDE", 0.9), 0.0, false},
      {"exactly 0.9 of the whole", reading("ABCD", 0.9), reading("EFGHI", 0.9), reading("ABCDEFGHIJ", 0.9), 0.0, true},
      {"a piece below drop_below", reading("ABC", 0.4), reading("DE", 0.9), reading("ABCDE", 0.9), 0.5, false},
      {"at drop_below", reading("ABC", 0.5), reading("DE", 0.9), reading("ABCDE", 0.9), 0.5, true},
      {"a confidence that is not a number is passed over", reading("ABC", not_a_number), reading("DE", 0.9),
       reading("ABCDE", 0.9), 0.5, true},
      {"an empty whole reading", reading("", 0.9), reading("", 0.9), reading("", 0.9), 0.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    config.rec.drop_below = c.drop_below;
    ScriptedModels models;
    models.on_read = [&](std::size_t, std::span<const Quad> boxes) {
      // The script answers in the order the boxes are handed over: both pieces, the other box, the
      // whole. The resize keeps one reading per box if the count differs, so a wrong split shows
      // in the assertions below and not as lists of unequal length.
      std::vector<RecText> texts{c.first, c.second, reading("other", 0.9), c.whole};
      texts.resize(boxes.size());
      return texts;
    };
    const std::vector<Quad> boxes{split.line, split.other};
    const auto layout = recognize_and_layout(models, config, split.page, boxes);
    ASSERT_TRUE(layout.has_value()) << engine_error_text(layout.error());

    // Pieces of the split box, the other box, then the split box whole.
    ASSERT_EQ(models.read_boxes.size(), 1u);
    EXPECT_EQ(models.read_boxes[0], (std::vector<Quad>{(*pieces)[0], (*pieces)[1], split.other, split.line}));
    // Each box read comes with its own crop, the first channel only.
    ASSERT_EQ(models.read_crops[0].size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(models.read_crops[0][i], crop_quad(split.page, models.read_boxes[0][i], Keep::first_channel)) << i;
    }
    // The losing side is discarded with its quads and texts together, so the two lists keep the
    // same length and order. Pieces and whole came from one reading call, so the choice needs no
    // second one.
    if (c.keeps_pieces) {
      EXPECT_EQ(layout->quads, (std::vector<Quad>{(*pieces)[0], (*pieces)[1], split.other}));
      ASSERT_EQ(layout->texts.size(), 3u);
      EXPECT_EQ(layout->texts[0].text, c.first.text);
      EXPECT_EQ(layout->texts[1].text, c.second.text);
      EXPECT_EQ(layout->texts[2].text, "other");
    } else {
      EXPECT_EQ(layout->quads, (std::vector<Quad>{split.line, split.other}));
      ASSERT_EQ(layout->texts.size(), 2u);
      EXPECT_EQ(layout->texts[0].text, c.whole.text);
    }
    // Skew and row grouping are taken from the quads that were kept; when the whole box wins, its
    // pieces influence neither.
    EXPECT_EQ(layout->residual_angle, median_line_angle(layout->quads));
    EXPECT_EQ(layout->blocks, group_lines(layout->quads, layout->residual_angle));
  }
}

TEST(OcrPage, DeskewsFromTheThresholdOnAndReportsTheAppliedAngleWithTheResidualSkew) {
  // Four long lines whose top edges measure `degrees`, and after a deskew four that measure 0.37 degrees.
  const auto lines_at = [](double degrees) {
    // Over a length of 600 a line at 3 degrees descends by 600 · tan 3° ≈ 31.4; a negative angle
    // makes it rise to the right.
    const auto dy = static_cast<float>(600.0 * std::tan(degrees * 0.017453292519943295));
    std::vector<Quad> quads;
    for (int i = 0; i < 4; ++i) quads.push_back(sloped(20, 40.0f + 60.0f * static_cast<float>(i), 600, 30, dy));
    return quads;
  };
  // The least slope that measures at least 2.5 degrees.
  std::vector<Quad> at_threshold = lines_at(2.5);
  // Narrowing dy to float can leave the measured angle just under 2.5. The right-hand corners
  // therefore move down one representable float at a time until the measure reaches it, and y2
  // follows so that the height stays 30.
  while (median_line_angle(at_threshold) < 2.5) {
    for (Quad& q : at_threshold) q.y1 = std::nextafter(q.y1, 1e9f), q.y2 = q.y1 + 30;
  }
  std::vector<Quad> below_threshold = at_threshold;
  // One float step back has to measure under the threshold, which the assertion confirms;
  // otherwise this case and the one at 2.5 would not lie on either side of it.
  for (Quad& q : below_threshold) q.y1 = std::nextafter(q.y1, -1e9f), q.y2 = q.y1 + 30;
  ASSERT_LT(median_line_angle(below_threshold), 2.5);
  const std::vector<Quad> residual = lines_at(0.37);

  struct Case {
    const char* name;
    std::vector<Quad> first;
    bool enabled;
    bool deskews;
  };
  // The threshold applies to the size of the angle, since -3 degrees is deskewed too. Switching
  // orientation off also stops the deskew, even at 5 degrees, but the measured skew is still
  // reported.
  const std::vector<Case> cases{
      {"3 degrees", lines_at(3.0), true, true},           {"at 2.5", at_threshold, true, true},
      {"just below 2.5", below_threshold, true, false},   {"2 degrees", lines_at(2.0), true, false},
      {"-3 degrees", lines_at(-3.0), true, true},         {"5 degrees, orientation off", lines_at(5.0), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    config.ori.enabled = c.enabled;
    ScriptedModels models;
    // Detections after the first answer with 0.37 degrees, below the threshold, so that skew is
    // reported and not corrected.
    models.on_detect = [&](std::size_t call, const Raster&) { return call == 0 ? c.first : residual; };
    const Raster page = white_page(700, 300);
    const auto read = ocr_page(models, config, 1, page);
    ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());

    const double measured = median_line_angle(c.first);
    if (!c.deskews) {
      EXPECT_EQ(models.detected_pages.size(), 1u);
      EXPECT_EQ(read->angle, std::nearbyint(measured * 100.0) / 100.0);
      ASSERT_EQ(read->lines.size(), 4u);
      // No transform was applied, so the box comes back exactly as detected and needs no
      // tolerance.
      EXPECT_EQ(read->lines[0].quad, c.first[0]);
      continue;
    }
    // Detected again on the rotated canvas, whose transform carries every box back onto the page.
    const RotatedPage rotated = rotate_image(page, measured, 1);
    ASSERT_EQ(models.detected_pages.size(), 2u);
    EXPECT_EQ(models.detected_pages[1], std::make_pair(rotated.page.cols, rotated.page.rows));
    // The applied and the residual angle are added first and then rounded to hundredths: about 3 +
    // 0.37 = 3.37, or -3 + 0.37 = -2.63.
    EXPECT_EQ(read->angle, std::nearbyint((measured + median_line_angle(residual)) * 100.0) / 100.0);
    ASSERT_EQ(read->lines.size(), 4u);
    // The returned quad lies on the handed page, so it is carried forward through the transform
    // and compared on the canvas. The small tolerance allows for corners stored as float.
    const std::array<double, 8> got = corners(read->lines[0].quad);
    const std::array<double, 8> on_canvas = corners(residual[0]);
    for (std::size_t k = 0; k < 4; ++k) {
      const auto [x, y] = apply(rotated.transform, got[2 * k], got[2 * k + 1]);
      EXPECT_NEAR(x, on_canvas[2 * k], 1e-3);
      EXPECT_NEAR(y, on_canvas[2 * k + 1], 1e-3);
    }
  }
}

TEST(OcrPage, APageOnItsSideIsTurnedAndItsBoxesMapBackOntoTheHandedImage) {
  // A page 300 wide and 400 high whose first detection finds three tall boxes. The samples turned
  // counter-clockwise read first in the batch; the better half decides the turn.
  struct Case {
    bool clockwise;
    // The turn that sets the page upright, in degrees clockwise.
    std::uint16_t rotation;
    Quad expected;  // where the box at the top-left of the turned page lies on the handed page
  };
  // Clockwise: (x, y) on the turned page is (y, 399 − x) on the handed one; counter-clockwise: (299 − y, x).
  const std::vector<Case> cases{
      {true, 90, Quad{10, 389, 10, 189, 40, 189, 40, 389}},
      {false, 270, Quad{289, 10, 289, 210, 259, 210, 259, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    ScriptedModels models;
    models.on_detect = [](std::size_t call, const Raster&) {
      // These boxes are ten times as high as wide, which makes the page look as if it lay on its
      // side; the detection after the turn finds a level line.
      if (call == 0) return std::vector<Quad>{box(20, 20, 30, 300), box(80, 20, 30, 300), box(140, 20, 30, 300)};
      return std::vector<Quad>{box(10, 10, 200, 30)};
    };
    models.on_batch = [&](std::span<const Raster> crops) {
      std::vector<RecText> texts;
      // With clockwise set, the first half of the batch reads 0.1 and the second 0.9; otherwise
      // the two swap. Either way the half that belongs to the expected turn reads better.
      for (std::size_t i = 0; i < crops.size(); ++i) texts.push_back(reading("x", (i < crops.size() / 2) != c.clockwise ? 0.9 : 0.1));
      return texts;
    };
    const auto read = ocr_page(models, Config{}, 1, white_page(300, 400));
    ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
    EXPECT_EQ(read->rotation, c.rotation);
    ASSERT_EQ(models.detected_pages.size(), 2u);
    // The quarter turn swaps the sides for the second detection, while the width and height in the
    // result stay those of the handed page.
    EXPECT_EQ(models.detected_pages[1], std::make_pair(std::size_t{400}, std::size_t{300}));
    EXPECT_EQ(models.batches, 1u);  // no upside-down test after a quarter turn
    EXPECT_EQ(read->width, 300u);
    EXPECT_EQ(read->height, 400u);
    ASSERT_EQ(read->lines.size(), 1u);
    EXPECT_EQ(read->lines[0].quad, c.expected);
  }
}

TEST(OcrPage, TurnsAndTheDeskewComposeSoThatBoxesMapBackThroughAllOfThem) {
  // Four lines measuring 3 degrees, and a level line found after the last change of the page.
  std::vector<Quad> sloped_lines;
  // A descent of 10.48 over 200 is a slope of 0.0524, close to 3 degrees; the exact figure is
  // measured below and not assumed.
  for (int i = 0; i < 4; ++i) sloped_lines.push_back(sloped(20, 40.0f + 50.0f * static_cast<float>(i), 200, 20, 10.48f));
  const Quad final_box = box(30, 40, 200, 20);
  const std::vector<Quad> tall{box(20, 20, 30, 300), box(80, 20, 30, 300), box(140, 20, 30, 300)};
  const Raster page = white_page(300, 400);
  const double measured = median_line_angle(sloped_lines);

  struct Case {
    const char* name;
    std::vector<std::vector<Quad>> detections;
    double turned_confidence;  // of every orientation sample
    std::uint16_t rotation;
  };
  // The second list also shows that a page is deskewed once: its second detection still measures 3
  // degrees, yet the next change is the half turn and not another rotation.
  const std::vector<Case> cases{
      // Tall boxes, equal samples: a clockwise turn, then the deskew.
      {"quarter turn, deskew", {tall, sloped_lines, {final_box}}, 0.5, 90},
      // The deskew, then three lines reading low upright and better turned: a half turn.
      {"deskew, half turn", {sloped_lines, sloped_lines, {final_box}}, 0.9, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedModels models;
    // at() throws past the end of the list, so an unplanned fourth detection cannot read beyond
    // the scripted ones.
    models.on_detect = [&](std::size_t call, const Raster&) { return c.detections.at(call); };
    models.on_read = [](std::size_t, std::span<const Quad> boxes) {
      // Upright readings of 0.5 let turned samples of 0.9 win by more than the margin of 0.15.
      return std::vector<RecText>(boxes.size(), reading("ab", 0.5));
    };
    models.on_batch = [&](std::span<const Raster> crops) {
      return std::vector<RecText>(crops.size(), reading("x", c.turned_confidence));
    };
    const auto read = ocr_page(models, Config{}, 1, page);
    ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
    EXPECT_EQ(read->rotation, c.rotation);
    EXPECT_EQ(models.detected_pages.size(), 3u);
    // The deskew angle stands alone here because the final box is level and adds no residual. The
    // slope from the middle detection of the second case is not added in.
    EXPECT_EQ(read->angle, std::nearbyint(measured * 100.0) / 100.0);

    // The same changes made here, forward: every mapped corner must come out on the final box.
    std::vector<PageTransform> steps;
    // The order matters because the shifts in a transform depend on the size of the page it starts
    // from. After the clockwise turn, written -1, the deskew starts from a 400 × 300 page; the
    // half turn starts from the deskewed canvas and not from the handed page.
    if (c.rotation == 90) {
      steps.push_back(turn_transform(-1, page.cols, page.rows));
      steps.push_back(rotate_image(rotate_quarter_turns(page, -1), measured, 1).transform);
    } else {
      const RotatedPage rotated = rotate_image(page, measured, 1);
      steps.push_back(rotated.transform);
      steps.push_back(turn_transform(2, rotated.page.cols, rotated.page.rows));
    }
    ASSERT_EQ(read->lines.size(), 1u);
    const std::array<double, 8> got = corners(read->lines[0].quad);
    const std::array<double, 8> want = corners(final_box);
    for (std::size_t k = 0; k < 4; ++k) {
      std::pair<double, double> p{got[2 * k], got[2 * k + 1]};
      for (const PageTransform& step : steps) p = apply(step, p.first, p.second);
      EXPECT_NEAR(p.first, want[2 * k], 1e-3);
      EXPECT_NEAR(p.second, want[2 * k + 1], 1e-3);
    }
  }
}

TEST(OcrPage, AnUpsideDownPageIsTurnedHalfATurnDetectedAndReadAgain) {
  // Three wide lines that read with confidence 0.5 upright; turned half a turn they read with `turned`.
  const auto models_reading_turned = [](double turned) {
    ScriptedModels models;
    models.on_detect = [](std::size_t call, const Raster&) {
      if (call == 0) return std::vector<Quad>{box(10, 10, 200, 30), box(10, 60, 200, 30), box(10, 110, 200, 30)};
      return std::vector<Quad>{box(20, 20, 200, 30)};
    };
    models.on_read = [](std::size_t call, std::span<const Quad> boxes) {
      // The call number tells the two passes apart: "dn" before the turn and "up" after it. The
      // first readings must not show in the result of a turned page.
      return std::vector<RecText>(boxes.size(), call == 0 ? reading("dn", 0.5) : reading("up", 0.95));
    };
    // The confidence is captured by value because this script is called after the enclosing lambda
    // has returned and its parameter is gone.
    models.on_batch = [turned](std::span<const Raster> crops) {
      return std::vector<RecText>(crops.size(), reading("x", turned));
    };
    return models;
  };

  // 0.66 > 0.5 + 0.15: turned, detected and read again.
  ScriptedModels flipped = models_reading_turned(0.66);
  const auto read = ocr_page(flipped, Config{}, 1, white_page(300, 400));
  ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
  EXPECT_EQ(read->rotation, 180);
  EXPECT_EQ(flipped.detected_pages, (std::vector<std::pair<std::size_t, std::size_t>>{{300, 400}, {300, 400}}));
  EXPECT_EQ(flipped.read_boxes.size(), 2u);
  EXPECT_EQ(read->text, "up");
  ASSERT_EQ(read->lines.size(), 1u);
  // On a 300 × 400 page a half turn sends (x, y) to (299 − x, 399 − y), so the corner (20, 20)
  // comes back as (279, 379) and the opposite one, (220, 50), as (79, 349).
  EXPECT_EQ(read->lines[0].quad, (Quad{279, 379, 79, 379, 79, 349, 279, 349}));

  // Not better by more than the margin: the page stays as it is.
  ScriptedModels upright = models_reading_turned(0.6);
  const auto kept = ocr_page(upright, Config{}, 1, white_page(300, 400));
  ASSERT_TRUE(kept.has_value()) << engine_error_text(kept.error());
  EXPECT_EQ(kept->rotation, 0);
  EXPECT_EQ(kept->text, "dn\ndn\ndn");
  EXPECT_EQ(upright.detected_pages.size(), 1u);
}

TEST(OcrPage, AModelFailureEndsThePageWithThatErrorAndTheModelsStayUsable) {
  const EngineError failure = EngineError::model("det: scripted");
  enum class Where { FirstDetection, DetectionAfterTurn, Reading, Samples };
  for (const Where where : {Where::FirstDetection, Where::DetectionAfterTurn, Where::Reading, Where::Samples}) {
    ScriptedModels models;
    // The tall boxes lead through orientation samples, a quarter turn, a second detection and the
    // reading, so one script reaches all four places. The return type is spelled out because the
    // branches return two different types.
    models.on_detect = [&](std::size_t call, const Raster&) -> std::expected<std::vector<Quad>, EngineError> {
      if (call == 0 && where == Where::FirstDetection) return std::unexpected(failure);
      if (call == 1 && where == Where::DetectionAfterTurn) return std::unexpected(failure);
      return std::vector<Quad>{box(20, 20, 30, 300), box(80, 20, 30, 300), box(140, 20, 30, 300)};
    };
    models.on_read = [&](std::size_t, std::span<const Quad> boxes) -> std::expected<std::vector<RecText>, EngineError> {
      if (where == Where::Reading) return std::unexpected(failure);
      return std::vector<RecText>(boxes.size(), reading("x", 0.9));
    };
    models.on_batch = [&](std::span<const Raster> crops) -> std::expected<std::vector<RecText>, EngineError> {
      if (where == Where::Samples) return std::unexpected(failure);
      return std::vector<RecText>(crops.size(), reading("x", 0.5));
    };
    EXPECT_EQ(error_of(ocr_page(models, Config{}, 1, white_page(300, 400))), failure);

    // The same models read the next page once they answer again.
    models.on_detect = [](std::size_t, const Raster&) { return std::vector<Quad>{box(10, 10, 200, 30)}; };
    // on_batch keeps its script and would still fail in the Samples case, so this page also shows
    // that a single wide line read with 0.9 asks for no orientation samples.
    models.on_read = [](std::size_t, std::span<const Quad> boxes) {
      return std::vector<RecText>(boxes.size(), reading("ok", 0.9));
    };
    const auto next = ocr_page(models, Config{}, 1, white_page(300, 400));
    ASSERT_TRUE(next.has_value()) << engine_error_text(next.error());
    EXPECT_EQ(next->text, "ok");
  }
}

TEST(OcrPage, RunningOutOfMemoryIsThatPagesErrorAndTheModelsStayUsable) {
  // A page too large for memory throws deep in detection or reading; the engine answers the page's error.
  const EngineError out_of_memory = EngineError::image("Cannot allocate memory (os error 12)");
  enum class Where { Detection, Reading };
  for (const Where where : {Where::Detection, Where::Reading}) {
    // bad_alloc comes from an allocation that fails, length_error from a vector asked to grow
    // beyond its largest possible size. Both have to end in the same error.
    for (const bool length_error : {false, true}) {
      const auto fail = [&] {
        if (length_error) throw std::length_error("vector::_M_default_append");
        throw std::bad_alloc();
      };
      ScriptedModels models;
      models.on_detect = [&](std::size_t, const Raster&) -> std::expected<std::vector<Quad>, EngineError> {
        if (where == Where::Detection) fail();
        return std::vector<Quad>{box(10, 10, 200, 30)};
      };
      // Throws whatever the case: when detection is the failing place, the page has ended before
      // any reading.
      models.on_read = [&](std::size_t, std::span<const Quad>) -> std::expected<std::vector<RecText>, EngineError> {
        fail();
        return std::vector<RecText>{};
      };
      // The exception starts inside the models and has to become a returned error within ocr_page;
      // one that escaped would fail the test here.
      EXPECT_EQ(error_of(ocr_page(models, Config{}, 1, white_page(300, 400))), out_of_memory);

      models.on_detect = [](std::size_t, const Raster&) { return std::vector<Quad>{box(10, 10, 200, 30)}; };
      models.on_read = [](std::size_t, std::span<const Quad> boxes) {
        return std::vector<RecText>(boxes.size(), reading("ok", 0.9));
      };
      const auto next = ocr_page(models, Config{}, 1, white_page(300, 400));
      ASSERT_TRUE(next.has_value()) << engine_error_text(next.error());
      EXPECT_EQ(next->text, "ok");
    }
  }
}

// ---- the engine on the real models --------------------------------------------------------------

namespace {

// A model folder of its own for one test, holding links to the staged files chosen by the test.
class EngineFolder : public StagedRuntime {
 protected:
  // A link leaves the staged file where it is, and a name that is not linked is missing for the
  // engine, which is how a test makes a build step fail.
  void link(const std::string& name) const { fs::create_symlink(staged_models / name, dir_ / name); }
  void write(const std::string& name, const std::string& text) const {
    // Opened with trunc, so writing config.json a second time replaces the earlier text.
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << text;
  }
  // The engine on links to the staged detector, recogniser and dictionary.
  std::expected<Engine, EngineError> engine_on_staged_models(std::size_t threads) const {
    // Neither config.json nor SHA256SUMS is put in the folder; an engine can be built without
    // them.
    link("det.onnx");
    link("rec.onnx");
    link("rec_dict.txt");
    return engine_new(dir_, threads);
  }

  // Declared before dir_ because members are initialised in the order of declaration and dir_
  // takes its path from this one.
  const TestFolder folder_{"tolvane-engine"};
  const fs::path dir_ = folder_.path();
};

// The lines of the test page as printed.
std::vector<std::string> page_lines() {
  std::vector<std::string> lines;
  // A file that cannot be opened gives no lines and no error here; the check for sixteen lines in
  // expect_page_lines catches that.
  std::ifstream in(fixtures / "page.txt");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Checks that the output holds the sixteen lines of the test page in order, most of them read exactly, each
// with its left edge where `place` puts the left-edge midpoint (62, 72 + 52 i) of line i of the upright page.
void expect_page_lines(const OcrOutput& out, const std::function<std::pair<double, double>(double, double)>& place) {
  const std::vector<std::string> expected = page_lines();
  ASSERT_EQ(expected.size(), 16u);
  // Asserted and not merely expected, since the loop indexes the output by i. A failed assertion
  // ends this helper but not the test that called it.
  ASSERT_EQ(out.lines.size(), expected.size()) << out.text;
  std::size_t exact = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const OcrLine& line = out.lines[i];
    SCOPED_TRACE(line.text);
    EXPECT_EQ(line.block, i);
    // Up to six of the sixteen lines may be misread, while block and position are checked for each
    // one.
    if (line.text == expected[i]) ++exact;
    const auto [x, y] = place(62.0, 72.0 + 52.0 * static_cast<double>(i));
    // Corners 0 and 3 are where the printed text starts whichever way the page is turned, so their
    // midpoint stays comparable on a page lying on its side or upside down.
    EXPECT_NEAR((line.quad.x0 + line.quad.x3) / 2.0, x, 6.0);
    EXPECT_NEAR((line.quad.y0 + line.quad.y3) / 2.0, y, 6.0);
  }
  EXPECT_GE(exact, 10u) << out.text;
}

}  // namespace

TEST_F(EngineFolder, EachBuildStepFailsInTurnWithItsOwnErrorUnchanged) {
  // The folder is filled step by step; each time the first step still failing answers.
  write("SHA256SUMS", std::string(64, '0') + "  rec_dict.txt\n");
  link("rec_dict.txt");
  write("config.json", "{\"rec\": {\"height\": \"tall\"}}");
  const auto checksums = verify_model_checksums(dir_);
  ASSERT_FALSE(checksums.has_value());
  // config.json is broken as well at this point, yet the checksum error is returned, so the
  // checksums are verified before the configuration is loaded.
  EXPECT_EQ(error_of(engine_new(dir_, 1)), checksums.error());

  fs::remove(dir_ / "SHA256SUMS");
  const auto config = load_config(dir_);
  ASSERT_FALSE(config.has_value());
  // With SHA256SUMS gone the next step answers: a height given as text does not load.
  EXPECT_EQ(error_of(engine_new(dir_, 1)), config.error());

  write("config.json", "{\"rec\": {\"color\": \"gray\"}}");
  const auto detector = detector_new(dir_, 1, *load_config(dir_));
  ASSERT_FALSE(detector.has_value());
  // The new configuration loads, so now the missing det.onnx stops the build.
  EXPECT_EQ(error_of(engine_new(dir_, 1)), detector.error());

  link("det.onnx");
  const auto recognizer = recognizer_new(dir_, 1, *load_config(dir_));
  ASSERT_FALSE(recognizer.has_value());
  // The detector can be built now and the dictionary was linked at the start, which leaves
  // rec.onnx as the missing file.
  EXPECT_EQ(error_of(engine_new(dir_, 1)), recognizer.error());
}

TEST_F(EngineFolder, ReadsAStripOfPrintedDigits) {
  auto engine = engine_on_staged_models(0);
  ASSERT_TRUE(engine.has_value()) << engine_error_text(engine.error());
  // A request for 0 threads gives an engine with 1.
  EXPECT_EQ(engine->threads, 1u);

  const Raster strip = load_image_fixture(fixtures / "digits.png");
  // Kept for the comparison after the reading, which must leave the caller's raster unchanged.
  const Raster before = strip;
  const auto read = ocr_page(*engine, strip);
  ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
  EXPECT_EQ(read->text, "0123456789");
  EXPECT_EQ(read->rotation, 0);
  EXPECT_EQ(read->width, strip.cols);
  EXPECT_EQ(read->height, strip.rows);
  EXPECT_EQ(read->engine, engine_build_tag());
  ASSERT_EQ(read->lines.size(), 1u);
  EXPECT_EQ(read->lines[0].raw_text, "0123456789");
  ASSERT_TRUE(read->lines[0].chars.has_value());
  EXPECT_EQ(read->lines[0].chars->size(), 10u);
  EXPECT_GT(read->lines[0].confidence, 0.9);
  EXPECT_EQ(strip, before);

  // Document analysis reads through the same engine.
  tolvane::doc::EnginePageOcr reader(*engine);
  // The same strip goes through the same engine a second time, so equal text and quad show that
  // the wrapper alters neither and that the first page left nothing behind that changes the next.
  const auto again = reader.ocr_page(strip);
  ASSERT_TRUE(again.has_value()) << engine_error_text(again.error());
  EXPECT_EQ(again->text, read->text);
  ASSERT_EQ(again->lines.size(), 1u);
  EXPECT_EQ(again->lines[0].quad, read->lines[0].quad);
}

TEST_F(EngineFolder, ReadsPrintedThaiLinesExactly) {
  auto engine = engine_on_staged_models(1);
  ASSERT_TRUE(engine.has_value()) << engine_error_text(engine.error());

  // The whole text of the page is compared, so a stray extra line fails as surely as a misread
  // character.
  const std::vector<std::pair<const char*, std::string>> cases{
      {"thai_title.png", "ใบกำกับภาษี เลขที่ IV6703-0012"},
      {"thai_address.png", "99/9 อาคารวัฒนาทาวเวอร์ ชั้น 12 ถนนสุขุมวิท แขวงคลองเตยเหนือ"},
  };
  for (const auto& [file, text] : cases) {
    SCOPED_TRACE(file);
    const auto read = ocr_page(*engine, load_image_fixture(fixtures / file));
    ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
    EXPECT_EQ(read->text, text) << read->text;
  }
}

TEST_F(EngineFolder, ReadsAPageTurnedEachWayWithItsBoxesOnTheHandedImage) {
  auto engine = engine_on_staged_models(1);
  ASSERT_TRUE(engine.has_value()) << engine_error_text(engine.error());

  // The upright page is 640 × 922. Turned clockwise a point (x, y) lies at (921 − y, x); counter-clockwise
  // at (y, 639 − x); half a turn at (639 − x, 921 − y).
  struct Case {
    const char* file;
    std::uint16_t rotation;
    std::function<std::pair<double, double>(double, double)> place;
  };
  // The reported rotation undoes the turn of the image: a page turned clockwise needs another 270
  // degrees clockwise to stand upright. The left edge of the first line, (62, 72) on the upright
  // page, is expected at (849, 62), (72, 577) and (577, 849) on the other three.
  const std::vector<Case> cases{
      {"page.png", 0, [](double x, double y) { return std::pair{x, y}; }},
      {"page_cw.png", 270, [](double x, double y) { return std::pair{921.0 - y, x}; }},
      {"page_ccw.png", 90, [](double x, double y) { return std::pair{y, 639.0 - x}; }},
      {"page_180.png", 180, [](double x, double y) { return std::pair{639.0 - x, 921.0 - y}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Raster page = load_image_fixture(fixtures / c.file);
    const auto read = ocr_page(*engine, page);
    ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
    EXPECT_EQ(read->rotation, c.rotation);
    EXPECT_EQ(read->width, page.cols);
    EXPECT_EQ(read->height, page.rows);
    // Turns by quarters are reported in rotation; the angle holds the skew alone and stays near
    // zero here.
    EXPECT_LT(std::abs(read->angle), 0.5);
    expect_page_lines(*read, c.place);
  }
}

TEST_F(EngineFolder, DeskewsAPageTiltedByFourDegrees) {
  auto engine = engine_on_staged_models(1);
  ASSERT_TRUE(engine.has_value()) << engine_error_text(engine.error());

  // The 640 × 922 page turned 4 degrees clockwise about its centre onto a 704 × 966 canvas.
  const Raster page = load_image_fixture(fixtures / "page_tilt4.png");
  // The mapping below has the centres of both pages written in, and these follow from the sizes,
  // so an image of another size would shift the expected positions.
  ASSERT_EQ(page.cols, 704u);
  ASSERT_EQ(page.rows, 966u);
  const auto read = ocr_page(*engine, page);
  ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
  EXPECT_EQ(read->rotation, 0);
  // Lines that descend to the right measure positive. The angle is reported although the page was
  // straightened for reading, and the boxes still refer to the tilted image.
  EXPECT_NEAR(read->angle, 4.0, 0.5);
  // The upright page has its centre at (319.5, 460.5) and the canvas at (351.5, 482.5). With y
  // growing downwards the rotation by c and s is clockwise, so the left edge of the first line at
  // (62, 72) is expected at about (121.7, 77.0).
  const double c = std::cos(4.0 * 0.017453292519943295), s = std::sin(4.0 * 0.017453292519943295);
  expect_page_lines(*read, [&](double x, double y) {
    const double dx = x - 319.5, dy = y - 460.5;
    return std::pair{351.5 + c * dx - s * dy, 482.5 + s * dx + c * dy};
  });
}
