/*
 * Runs tables of UTF-8 inputs against the functions that canonicalise Thai text, mend misread
 * characters and decimal commas, and judge how far a recognised line can be relied on. The string
 * functions take a text and return a new one, so their rows are independent of each other. The
 * quality tests instead fill in a Rec and expect either the code of the first test that fails or
 * nullopt. Positions and scores count characters, not bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ocr/text.hpp"

using namespace tolvane::ocr;

namespace {

// One row for the functions that map a string to a string. A row whose in and out are equal
// asserts that the function leaves such text alone, which guards against a rule that matches too
// widely.
struct TextCase {
  std::string in;
  std::string out;
};

// NaN compares false with every number, so a minimum taken with a plain comparison would depend on
// where the NaN stands. The rows therefore try it both first and later.
const float nan_score = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// Each doubling is replaced in one pass that moves on past what it wrote, so three sara am leave
// two and a second call would shorten the text again. CR LF has to count as one break before a
// lone CR does: "\r\r\n" gives two line feeds, not three.
TEST(NormalizeThaiText, CanonicalForm) {
  const TextCase cases[] = {
      // Sara am rebuilt; marks ordered first, then rebuilt.
      {"ก\u0E4D\u0E32", "ก\u0E33"},
      {"ก\u0E4D\u0E48\u0E32", "ก\u0E48\u0E33"},
      {"ก\u0E48\u0E4D\u0E32", "ก\u0E48\u0E33"},
      {"\u0E4D\u0E32", "\u0E33"},
      // Mark runs: sorted by rank (stable), repeats removed; single marks untouched.
      {"ก\u0E48\u0E34", "ก\u0E34\u0E48"},
      {"ก\u0E49\u0E49", "ก\u0E49"},
      {"ก\u0E4D\u0E49\u0E34", "ก\u0E34\u0E49\u0E4D"},
      {"ก\u0E4C\u0E48", "ก\u0E4C\u0E48"},
      {"\u0E48", "\u0E48"},
      // NFC, including the canonical reordering of U+0E38 (class 103) after U+0E3A (class 9).
      {"e\u0301", "\u00E9"},
      {"ก\u0E38\u0E3A", "ก\u0E3A\u0E38"},
      // Composition-excluded characters come out longer, also beyond the BMP.
      {"\u0958", "\u0915\u093C"},
      {"\U0001D15E", "\U0001D157\U0001D165"},
      // Doubled sara e and sara am, one pass each.
      {"\u0E40\u0E40ก", "\u0E41ก"},
      {"\u0E40\u0E40\u0E40ก", "\u0E41\u0E40ก"},
      {"ก\u0E33\u0E33", "ก\u0E33"},
      {"ก\u0E33\u0E33\u0E33", "ก\u0E33\u0E33"},
      // Line breaks and blank runs.
      {"a\r\nb\rc", "a\nb\nc"},
      {"a  \t b", "a b"},
      {"a\f\vb", "a b"},
      {"a  \n  b", "a \n b"},
      {"\n\n  a\n\nb \n\n", "a\n\nb"},
      {"a\r\r\nb", "a\n\nb"},
      // The trim includes the separators U+001C–U+001F and Unicode White_Space, not U+200B.
      {"\u3000ก\u001C", "ก"},
      {"\u001Fก\u0085\u00A0\u2028", "ก"},
      {"\u200Bก\u200B", "\u200Bก\u200B"},
      {"a\u001Cb", "a\u001Cb"},
      {"", ""},
      {" \t\r\n ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_thai_text(c.in), c.out) << c.in;
}

// The two bytes begin a three-byte Thai character whose last byte is absent. Each of them becomes
// its own U+FFFD rather than one standing for the whole cut sequence.
TEST(NormalizeThaiText, MalformedBytesBecomeReplacementCharacters) {
  EXPECT_EQ(normalize_thai_text("a\xE0\xB8"), "a\uFFFD\uFFFD");
}

// A W is replaced when Thai text follows, directly or after a full stop, but not when a Latin
// letter stands before it. O and 0 need a Thai digit beside them in the text as given: in "๑oo"
// the first o becomes ๐, yet that new digit does not convert the second.
TEST(RepairScriptConfusions, LatinReadForThai) {
  const TextCase cases[] = {
      {"Wบ", "พบ"},
      {"wเก", "พเก"},
      {"AWบ", "AWบ"},
      {"1Wบ", "1พบ"},
      {"W.ค.", "พ.ค."},
      {"W.", "W."},
      {"W.a", "W.a"},
      {"W", "W"},
      {"Wa", "Wa"},
      {"๑0๒", "๑๐๒"},
      {"O๑", "๐๑"},
      {"๑oo", "๑๐o"},
      {"๑OO", "๑๐O"},
      {"10", "10"},
      {"O0", "O0"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(repair_script_confusions(c.in), c.out) << c.in;
}

// The number must open with one to three digits, may go on in groups of three, and must end in a
// comma with exactly two digits. So "1,234,56" changes its last comma only, while "1234,56" fails
// on its four-digit opening. A comma or full stop touching either end leaves the text unchanged.
TEST(RepairDecimalComma, CommaAfterThousandsGroups) {
  const TextCase cases[] = {
      {"12,50", "12.50"},
      {"1,234,56", "1,234.56"},
      {"1,234,567,89", "1,234,567.89"},
      {"a12,50", "a12.50"},
      {"12,50 บาท", "12.50 บาท"},
      {"12,50 และ 3,45", "12.50 และ 3.45"},
      {"๑๒,๕๐", "๑๒.๕๐"},
      {"\u0661\u0662,\u0665\u0660", "\u0661\u0662.\u0665\u0660"},
      {"1,234", "1,234"},
      {"12,345", "12,345"},
      {"1234,56", "1234,56"},
      {"12,5", "12,5"},
      {"12,50,", "12,50,"},
      {"12,50.", "12,50."},
      {"12,503", "12,503"},
      {".12,50", ".12,50"},
      {",12,50", ",12,50"},
      {"1,2345,67", "1,2345,67"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(repair_decimal_comma(c.in), c.out) << c.in;
}

// Superscript two and the Roman numeral eight have numeric values but are not decimal digits, so
// they must be refused. U+0E4F and '/' lie just below the Thai and ASCII zeros and check the lower
// ends of those ranges.
TEST(IsDigitChar, DecimalDigitsOfAnyScript) {
  struct Case {
    char32_t c;
    bool digit;
  };
  const Case cases[] = {
      {U'0', true},      {U'9', true},      {U'\u0E50', true},  {U'\u0E59', true},
      {U'\u0663', true}, {U'\uFF15', true}, {U'\U0001D7CE', true},
      {U'a', false},     {U'/', false},     {U'\u00B2', false}, {U'\u2167', false},
      {U'\u0E4F', false}, {U'\u0E01', false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_digit_char(c.c), c.digit) << std::hex << static_cast<unsigned>(c.c);
}

// The share is the number of misplaced Thai characters divided by the number of Thai characters: a
// base with three stacked marks has one fault in four, 0.25. Text without Thai gives 0.0 instead
// of dividing by zero.
TEST(InvalidThaiShare, ThaiWritingRules) {
  struct Case {
    std::string text;
    double share;
  };
  const Case cases[] = {
      {"", 0.0},
      {"abc 123", 0.0},
      {"กข", 0.0},
      {"\u0E48ก", 0.5},             // a mark at the start
      {"ก \u0E48", 0.5},            // a mark after a blank
      {"a\u0E48", 1.0},             // non-Thai characters stay as neighbours
      {"ก\u0E34\u0E48", 0.0},       // two stacked marks
      {"ก\u0E34\u0E48\u0E49", 0.25},  // the third stacked mark only
      {"\u0E40", 1.0},
      {"\u0E40ก", 0.0},
      {"ก\u0E40", 0.5},
      {"\u0E40a", 1.0},
      {"\u0E40\u0E48", 1.0},        // leading vowel before a mark, and the mark after it
      {"๑๒", 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(invalid_thai_share(c.text), c.share) << c.text;
}

// With an untouched Rec a confidence of 0.0 still passes, and so does a lone tone mark although
// its invalid share is 1.0.
TEST(LineQualityCode, DefaultSettings) {
  const Rec rec;
  EXPECT_EQ(line_quality_code("", 0.0, std::nullopt, rec), "empty");
  EXPECT_EQ(line_quality_code("   ", 0.9, std::nullopt, rec), "too_short");
  EXPECT_EQ(line_quality_code("\t", 0.9, std::nullopt, rec), std::nullopt);  // only the blank goes uncounted
  EXPECT_EQ(line_quality_code("\u0E48", 0.0, std::nullopt, rec), std::nullopt);
  EXPECT_EQ(line_quality_code("ก", -0.1, std::nullopt, rec), "low_confidence");
}

// "ก" at 0.1 breaks both the confidence and the length rule and reports the confidence, which is
// tested first. The code invalid_thai needs two things at once: a confidence under junk_below and
// a share over junk_invalid.
TEST(LineQualityCode, TestsInOrderWithStrictBounds) {
  Rec rec;
  rec.drop_below = 0.5;
  rec.min_chars = 2;
  rec.junk_below = 0.8;
  rec.junk_invalid = 0.5;
  struct Case {
    std::string text;
    double confidence;
    std::optional<std::string_view> code;
  };
  const Case cases[] = {
      {"", 0.0, "empty"},
      {"กข", 0.5, std::nullopt},  // equal to drop_below passes
      {"กข", 0.49, "low_confidence"},
      {"ก", 0.1, "low_confidence"},
      {"ก", 0.6, "too_short"},
      {"\u0E48\u0E48ก", 0.6, "invalid_thai"},   // share 2/3
      {"\u0E48\u0E48ก", 0.8, std::nullopt},     // equal to junk_below passes
      {"\u0E48ก", 0.6, std::nullopt},           // share 0.5, equal to junk_invalid passes
  };
  for (const auto& c : cases)
    EXPECT_EQ(line_quality_code(c.text, c.confidence, std::nullopt, rec), c.code) << c.text << ' ' << c.confidence;
}

TEST(LineQualityCode, DigitLinesMayBeShorter) {
  Rec rec;
  rec.min_chars = 4;
  rec.min_chars_digits = 2;
  // A bound of 0.0 lets the digit rule apply although these calls pass no relative height.
  rec.min_chars_digits_height = 0.0;
  struct Case {
    std::string text;
    bool latin;
    std::optional<std::string_view> code;
  };
  // "1 2" passes because the blank is not counted and two digits suffice. A tab is neither blank
  // nor digit, so "1\t2" falls back to the ordinary minimum of four.
  const Case cases[] = {
      {"123", false, std::nullopt},
      {"1 2", false, std::nullopt},
      {"๑๒", false, std::nullopt},
      {"1", false, "too_short"},
      {"12a", false, "too_short"},
      {"12a", true, std::nullopt},
      {"\u0661\u0662", false, "too_short"},  // only ASCII and Thai digits qualify
      {"1\t2", false, "too_short"},
      {"abcd", false, std::nullopt},
  };
  for (const auto& c : cases) {
    // The settings object is shared by the rows, so the flag is set anew for each one.
    rec.min_chars_latin = c.latin;
    EXPECT_EQ(line_quality_code(c.text, 1.0, std::nullopt, rec), c.code) << c.text;
  }
}

// With a positive bound an unknown height fails the digit rule, and a height equal to the bound
// meets it. Emptying min_chars_digits turns the rule off however tall the line is.
TEST(LineQualityCode, DigitRuleNeedsRelativeHeight) {
  Rec rec;
  rec.min_chars = 4;
  rec.min_chars_digits = 2;
  rec.min_chars_digits_height = 1.5;
  EXPECT_EQ(line_quality_code("123", 1.0, std::nullopt, rec), "too_short");
  EXPECT_EQ(line_quality_code("123", 1.0, 1.4, rec), "too_short");
  EXPECT_EQ(line_quality_code("123", 1.0, 1.5, rec), std::nullopt);
  rec.min_chars_digits.reset();
  EXPECT_EQ(line_quality_code("123", 1.0, 2.0, rec), "too_short");
}

// The range is half open. A letter or digit without a score makes the whole span fall back to the
// line's confidence, while characters past the end of the score list are simply left out. U+0E34
// counts as a letter here but the tone mark U+0E48 does not, hence their different answers.
TEST(LineSpanConfidence, SmallestScoreOfLettersAndDigits) {
  using Scores = std::vector<std::optional<float>>;
  struct Case {
    const char* what;
    std::string text;
    Scores scores;
    std::size_t start;
    std::size_t end;
    float answer;
  };
  const float line = 0.7f;
  const Case cases[] = {
      {"no scores", "abc", {}, 0, 3, line},
      {"empty range", "abc", {0.1f, 0.2f, 0.3f}, 2, 2, line},
      {"reversed range", "abc", {0.1f, 0.2f, 0.3f}, 3, 1, line},
      {"smallest", "ab1", {0.9f, 0.4f, 0.8f}, 0, 3, 0.4f},
      {"blanks and punctuation", "a -.b", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, 1, 4, line},
      {"punctuation skipped", "1,234", {0.9f, 0.1f, 0.8f, 0.6f, 0.7f}, 0, 5, 0.6f},
      {"scoreless letter", "abc", {0.9f, std::nullopt, 0.2f}, 0, 3, line},
      {"scoreless blank", "a b", {0.9f, std::nullopt, 0.8f}, 0, 3, 0.8f},
      {"scoreless tone mark", "ก\u0E48า", {0.9f, std::nullopt, 0.8f}, 0, 3, 0.8f},
      {"scoreless vowel sign", "ก\u0E34", {0.9f, std::nullopt}, 0, 2, line},
      {"characters, not bytes", "กขค", {0.3f, 0.6f, 0.9f}, 1, 3, 0.6f},
      {"fewer scores than characters", "abc", {0.9f}, 0, 3, 0.9f},
      {"range beyond the scores", "abc", {0.9f}, 1, 3, line},
      {"range beyond the text", "ab", {0.9f, 0.5f, 0.1f}, 0, 9, 0.5f},
      {"NaN first", "abc", {nan_score, 0.5f, 0.6f}, 0, 3, 0.5f},
      {"NaN later", "abc", {0.5f, nan_score, 0.6f}, 0, 3, 0.5f},
      {"Thai digits and other numbers", "๑\u00B2", {0.6f, 0.3f}, 0, 2, 0.3f},
  };
  for (const auto& c : cases)
    EXPECT_EQ(line_span_confidence(c.text, 0.7, c.scores, c.start, c.end), c.answer) << c.what;

  // Scores that are all NaN say nothing: the line's confidence answers, so that a low one still raises its flag.
  const std::vector<std::optional<float>> all_nan = {nan_score, nan_score};
  EXPECT_EQ(line_span_confidence("ab", 0.7, all_nan, 0, 2), line);
  // The hyphen's 0.9 is skipped as punctuation and both letters are NaN, so no score remains.
  const std::vector<std::optional<float>> letters_nan = {nan_score, 0.9f, nan_score};
  EXPECT_EQ(line_span_confidence("a-b", 0.2, letters_nan, 0, 3), 0.2f);
  // The line's confidence is rounded to a 32-bit float.
  EXPECT_EQ(line_span_confidence("ab", 0.1, {}, 0, 2), 0.1f);
}

// The same string is passed on from call to call, which shows that the function appends and does
// not clear. The end index is exclusive: the range 1 to 2 takes only U+0307 and not the NUL after
// it.
TEST(PushChars, AppendsTheRangeAsUtf8) {
  std::string text = "x";
  push_chars({U'i', U'\u0307', U'\0'}, 1, 2, text);
  EXPECT_EQ(text, "x\u0307");
  push_chars({U'S', U'S', U'\U0001F600'}, 0, 3, text);
  EXPECT_EQ(text, "x\u0307SS\U0001F600");
  push_chars({U'a', U'b', U'c'}, 2, 2, text);
  EXPECT_EQ(text, "x\u0307SS\U0001F600");
}
