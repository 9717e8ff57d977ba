#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "doc/lines.hpp"

using namespace tolvane::doc;
using tolvane::ocr::CharSpan;
using tolvane::ocr::OcrLine;
using tolvane::ocr::Quad;

namespace {

using Scores = std::vector<std::optional<float>>;

std::vector<CharSpan> spans(std::initializer_list<std::pair<const char*, float>> list) {
  std::vector<CharSpan> out;
  for (const auto& [text, score] : list) out.push_back({text, 0, 0, score});
  return out;
}

std::string repeat(const std::string& s, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += s;
  return out;
}

}  // namespace

TEST(AlignCharScores, Table) {
  struct Case {
    const char* name;
    std::string text, raw;
    std::vector<CharSpan> spans;
    std::optional<Scores> expected;
  };
  const auto none = std::nullopt;
  const Case cases[] = {
      {"equal texts; a two-character span scores both", "ab\u0E01", "ab\u0E01",
       spans({{"ab", 0.5f}, {"\u0E01", 0.75f}}), Scores{0.5f, 0.5f, 0.75f}},
      {"inserted character has no score", "12,345", "12345",
       spans({{"1", 0.1f}, {"2", 0.2f}, {"3", 0.3f}, {"4", 0.4f}, {"5", 0.5f}}),
       Scores{0.1f, 0.2f, none, 0.3f, 0.4f, 0.5f}},
      {"dropped raw character", "ab", "a b", spans({{"a", 0.1f}, {" ", 0.2f}, {"b", 0.3f}}), Scores{0.1f, 0.3f}},
      {"spans cover fewer characters than the raw text", "abc", "abc", spans({{"a", 0.1f}, {"b", 0.2f}}),
       std::nullopt},
      {"spans cover more characters than the raw text", "ab", "ab", spans({{"ab", 0.1f}, {"c", 0.2f}}),
       std::nullopt},
      // Tone mark written before the vowel by the recogniser, after it by normalisation: two substitutions,
      // since the diagonal wins every tie.
      {"tone mark reordered", "\u0E01\u0E35\u0E49", "\u0E01\u0E49\u0E35",
       spans({{"\u0E01", 0.9f}, {"\u0E49", 0.6f}, {"\u0E35", 0.8f}}), Scores{0.9f, 0.6f, 0.8f}},
      // Nikhahit + sara aa composed into sara am: the composed vowel takes the score of sara aa.
      {"decomposed sara am composed", "\u0E01\u0E33", "\u0E01\u0E4D\u0E32",
       spans({{"\u0E01", 0.9f}, {"\u0E4D", 0.4f}, {"\u0E32", 0.7f}}), Scores{0.9f, 0.7f}},
      {"empty texts", "", "", {}, Scores{}},
      {"everything removed", "", "ab", spans({{"ab", 0.5f}}), Scores{}},
      {"invalid UTF-8 raw text", "a", "\xE0\xB8", spans({{"\xE0\xB8", 0.5f}}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(align_char_scores(c.text, c.raw, c.spans), c.expected) << c.name;
}

TEST(AlignCharScores, LengthLimit) {
  const auto scored = [](const std::string& raw) { return std::vector<CharSpan>{{raw, 0, 0, 0.5f}}; };
  // Equal texts need no table and are scored at any length.
  const std::string long_raw = repeat("\u0E01", 700);
  const auto equal = align_char_scores(long_raw, long_raw, scored(long_raw));
  ASSERT_TRUE(equal.has_value());
  EXPECT_EQ(equal->size(), 700u);

  const std::string raw600 = repeat("a", 600);
  const auto at_limit = align_char_scores(raw600 + "b", raw600, scored(raw600));
  EXPECT_FALSE(at_limit.has_value()) << "final text of 601 characters";
  const auto raw_over = align_char_scores(raw600, raw600 + "b", scored(raw600 + "b"));
  EXPECT_FALSE(raw_over.has_value()) << "raw text of 601 characters";

  const std::string raw599 = repeat("a", 599);
  const auto aligned = align_char_scores(raw599 + "b", raw599 + "c", scored(raw599 + "c"));
  ASSERT_TRUE(aligned.has_value()) << "both texts of 600 characters";
  EXPECT_EQ(aligned->size(), 600u);
  EXPECT_EQ(aligned->back(), 0.5f);
}

TEST(PageLinesFromOcr, CopiesLinesAndAlignsScores) {
  const Quad q1{1, 2, 3, 2, 3, 4, 1, 4}, q2{5, 6, 7, 6, 7, 8, 5, 8};
  std::vector<OcrLine> ocr(2);
  ocr[0].text = "a1";
  ocr[0].raw_text = "al";
  ocr[0].chars = spans({{"a", 0.25f}, {"l", 0.5f}});
  ocr[0].confidence = 0.375;
  ocr[0].quad = q1;
  ocr[1].text = "b";
  ocr[1].raw_text = "b";
  ocr[1].confidence = 0.875;
  ocr[1].quad = q2;

  const auto lines = page_lines_from_ocr(ocr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (PageLine{"a1", q1, 0.375, Scores{0.25f, 0.5f}}));
  EXPECT_EQ(lines[1], (PageLine{"b", q2, 0.875, std::nullopt}));  // no spans, no scores
}

namespace {

// An axis-aligned line box.
PageLine box(const char* text, float left, float top, float right, float bottom) {
  return {text, Quad{left, top, right, top, right, bottom, left, bottom}, 1.0, std::nullopt};
}

std::vector<std::string> texts_of(const std::vector<PageLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(OrderLines, RowsTopToBottomEachLeftToRight) {
  std::vector<PageLine> lines{box("C", 10, 60, 90, 80), box("A", 200, 10, 300, 30), box("B", 50, 12, 150, 32)};
  order_lines(lines);
  EXPECT_EQ(texts_of(lines), (Texts{"B", "A", "C"}));
}

TEST(OrderLines, FewerThanTwoLinesUnchanged) {
  std::vector<PageLine> empty;
  order_lines(empty);
  EXPECT_TRUE(empty.empty());
  std::vector<PageLine> one{box("A", 0, 0, std::nanf(""), 10)};
  const auto before = one;
  order_lines(one);
  EXPECT_EQ(texts_of(one), texts_of(before));
}

TEST(OrderLines, RowThreshold) {
  struct Case {
    const char* name;
    std::vector<PageLine> lines;
    Texts expected;
  };
  const Case cases[] = {
      // Heights 20 → threshold 10; centres 20 and 30 differ by exactly the threshold: same row.
      {"centre exactly at the threshold", {box("R", 100, 10, 120, 30), box("L", 0, 20, 20, 40)}, {"L", "R"}},
      {"centre just beyond the threshold", {box("R", 100, 10, 120, 30), box("L", 0, 20.5f, 20, 40.5f)}, {"R", "L"}},
      // Heights 10 and 40: the median is the upper one (40), threshold 20; centres 10 and 29 share a row.
      {"even count takes the upper median", {box("R", 100, 5, 120, 15), box("L", 0, 9, 20, 49)}, {"L", "R"}},
      // Heights 0.5 → half median 0.25, raised to 1: centres 1 apart share a row, 1.5 apart do not.
      {"threshold at least one pixel",
       {box("R", 100, 10, 120, 10.5f), box("L", 0, 11, 20, 11.5f), box("N", 50, 12.5f, 60, 13)},
       {"L", "R", "N"}},
      // The row is compared against its running mean (10, then 14), not its last line: 26 is 12 from 14.
      {"running mean of the row",
       {box("C", 0, 16, 10, 36), box("B", 10, 8, 20, 28), box("A", 20, 0, 30, 20)},
       {"B", "A", "C"}},
  };
  for (auto c : cases) {
    order_lines(c.lines);
    EXPECT_EQ(texts_of(c.lines), c.expected) << c.name;
  }
}

TEST(OrderLines, EqualKeysKeepTheirOrder) {
  std::vector<PageLine> lines{box("1", 0, 0, 10, 10), box("2", 0, 0, 10, 10), box("3", 0, 0, 10, 10),
                              box("4", 0, 0, 10, 10)};
  order_lines(lines);
  EXPECT_EQ(texts_of(lines), (Texts{"1", "2", "3", "4"}));
}

TEST(OrderLines, NotANumberCornersAreSafe) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<PageLine> lines;
  for (int i = 0; i < 40; ++i) {
    const float top = static_cast<float>((i * 7) % 23) * 30;
    PageLine line = box(std::to_string(i).c_str(), static_cast<float>((i * 13) % 17) * 10, top,
                        static_cast<float>((i * 13) % 17) * 10 + 50, top + 20);
    if (i % 3 == 0) line.quad.y2 = nan;  // one corner passed over
    if (i % 5 == 0) line.quad.x0 = line.quad.x3 = nan;
    if (i % 7 == 0) line.quad = Quad{nan, nan, nan, nan, nan, nan, nan, nan};
    if (i % 11 == 0) line.quad.y0 = -nan;
    lines.push_back(line);
  }
  auto sorted_before = texts_of(lines);
  order_lines(lines);
  auto after = texts_of(lines);
  ASSERT_EQ(after.size(), 40u);
  std::ranges::sort(sorted_before);
  std::ranges::sort(after);
  EXPECT_EQ(after, sorted_before);
}

TEST(OrderLines, LinesWithoutAnyCornerYGoLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<PageLine> lines{box("X", 0, nan, 10, nan), box("B", 0, 100, 10, 120), box("A", 0, 10, 10, 30)};
  order_lines(lines);
  EXPECT_EQ(texts_of(lines), (Texts{"A", "B", "X"}));

  // A corner y that is not a number is passed over: the box spans 10 to 30 by its other corners.
  std::vector<PageLine> partial{box("B", 100, 12, 110, 32), box("A", 0, 10, 10, 30)};
  partial[1].quad.y2 = nan;
  order_lines(partial);
  EXPECT_EQ(texts_of(partial), (Texts{"A", "B"}));
}

namespace {

// A quad of the upright page carried back onto an image of `width` × `height` that reads upright once turned
// `rotation` degrees clockwise: the inverse of upright_quad, corner for corner.
Quad image_quad(const Quad& q, std::uint16_t rotation, float width, float height) {
  const float w1 = width - 1, h1 = height - 1;
  switch (rotation) {
    case 270: return {w1 - q.y0, q.x0, w1 - q.y1, q.x1, w1 - q.y2, q.x2, w1 - q.y3, q.x3};
    case 90: return {q.y0, h1 - q.x0, q.y1, h1 - q.x1, q.y2, h1 - q.x2, q.y3, h1 - q.x3};
    case 180: return {w1 - q.x0, h1 - q.y0, w1 - q.x1, h1 - q.y1, w1 - q.x2, h1 - q.y2, w1 - q.x3, h1 - q.y3};
    default: return q;
  }
}

}  // namespace

TEST(UprightQuad, TheEnginesTurnsCornerForCorner) {
  // An image 100 wide and 60 high; a box from (10, 20) to (30, 25) on it.
  const Quad q{10, 20, 30, 20, 30, 25, 10, 25};
  struct Case {
    std::uint16_t rotation;
    Quad expected;
  };
  const Case cases[] = {
      {0, q},
      {270, {20, 89, 20, 69, 25, 69, 25, 89}},  // (x, y) → (y, 99 − x)
      {90, {39, 10, 39, 30, 34, 30, 34, 10}},   // (x, y) → (59 − y, x)
      {180, {89, 39, 69, 39, 69, 34, 89, 34}},  // (x, y) → (99 − x, 59 − y)
      {45, q},                                  // not a quarter turn: as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upright_quad(q, c.rotation, 100, 60), c.expected) << c.rotation;
    if (c.rotation % 90 == 0) {
      EXPECT_EQ(image_quad(c.expected, c.rotation, 100, 60), q) << c.rotation;
    }
  }
}

// The lines of a turned scan are put in the order of the page as it reads, and keep their quads.
TEST(OrderLines, ATurnedImageIsOrderedAsItsUprightPage) {
  // The upright page (600 × 800): a title, a label and its value on one row, and a line below them.
  const std::vector<PageLine> upright{box("title", 200, 20, 400, 50), box("label", 40, 100, 140, 120),
                                      box("value", 300, 102, 500, 122), box("below", 40, 200, 300, 220)};
  for (const std::uint16_t rotation : {90, 180, 270}) {
    SCOPED_TRACE(rotation);
    const float width = rotation == 180 ? 600 : 800, height = rotation == 180 ? 800 : 600;
    std::vector<PageLine> image;
    for (const PageLine& line : upright)
      image.push_back({line.text, image_quad(line.quad, rotation, width, height), 1.0, std::nullopt});
    std::vector<PageLine> shuffled{image[3], image[1], image[0], image[2]};
    order_lines(shuffled, rotation, width, height);
    EXPECT_EQ(shuffled, (std::vector<PageLine>{image[0], image[1], image[2], image[3]}));
  }
}

TEST(UprightPage, TurnedPagesOnlyWithTheirSizeSwappedForAQuarterTurn) {
  Page page{.width = 800, .height = 600, .lines = {box("a", 10, 20, 30, 25)}, .source = PageSource::Ocr,
            .page_no = 2, .rotation = 0};
  EXPECT_EQ(upright_page(page), std::nullopt);
  for (const std::uint16_t rotation : {90, 180, 270}) {
    page.rotation = rotation;
    const std::optional<Page> upright = upright_page(page);
    ASSERT_TRUE(upright.has_value()) << rotation;
    EXPECT_EQ(upright->width, rotation == 180 ? 800.0f : 600.0f) << rotation;
    EXPECT_EQ(upright->height, rotation == 180 ? 600.0f : 800.0f) << rotation;
    EXPECT_EQ(upright->rotation, 0u);
    EXPECT_EQ(upright->page_no, 2u);
    ASSERT_EQ(upright->lines.size(), 1u);
    EXPECT_EQ(upright->lines[0].quad, upright_quad(page.lines[0].quad, rotation, 800, 600)) << rotation;
  }
}
