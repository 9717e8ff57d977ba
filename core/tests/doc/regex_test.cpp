/*
 * Checks the Regex wrapper around ICU: how patterns are rewritten before compiling, how matches
 * and groups are reported, and what a search sees of the surrounding text. Positions going in and
 * coming out count characters, not bytes or UTF-16 units.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "doc/regex.hpp"

using namespace tolvane::doc;

TEST(Regex, RewritesForIcu) {
  EXPECT_EQ(rewrite_pattern_for_icu("(?P<a>x)"), "(?<a>x)");
  // The boundary is spelled out as its two cases, the end of a word or the start of one, so that
  // it depends only on what \w matches.
  EXPECT_EQ(rewrite_pattern_for_icu("\\bx"), "(?:(?<=\\w)(?!\\w)|(?<!\\w)(?=\\w))x");
  EXPECT_EQ(rewrite_pattern_for_icu("\\\\b"), "\\\\b");  // an escaped backslash, then a letter b
  EXPECT_EQ(rewrite_pattern_for_icu("\\d\\."), "\\d\\.");
}

TEST(Regex, WordBoundarySeesFormatAndCombiningCharacters) {
  static const Regex due("\\bdue\\b");
  static const Regex pos("\\bpos\\d");
  // U+200B is not a word character, so a boundary lies between it and the d.
  EXPECT_TRUE(due.is_match("abc\u200Bdue"));
  EXPECT_FALSE(due.is_match("overdue"));
  // The Thai word ends in a combining tone mark, which counts as a word character, so no boundary
  // precedes the p.
  EXPECT_FALSE(pos.is_match("ที่pos1"));
  EXPECT_TRUE(pos.is_match("ที่ pos1"));
}

TEST(Regex, PositionsAreCharacters) {
  static const Regex digits("\\d+");
  const std::string text = "😀 ก ๑๒3";
  auto m = digits.find(text);
  ASSERT_TRUE(m);
  // Emoji, blank, letter and blank take positions 0 to 3. In bytes the digits would start at 9.
  EXPECT_EQ(m->start(), 4u);
  EXPECT_EQ(m->end(), 7u);
  EXPECT_EQ(m->whole().text(text), "๑๒3");
  auto later = digits.find("12 34", 1);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->start(), 1u);  // a search from inside a run starts there
}

TEST(Regex, NamedGroupsAndSuccessiveMatches) {
  static const Regex re("(?P<a>x+)|(?P<b>y+)");
  const auto all = re.find_all("xx y xxx");
  ASSERT_EQ(all.size(), 3u);
  const std::size_t a = re.group_number("a"), b = re.group_number("b");
  EXPECT_TRUE(all[0].has(a));
  EXPECT_FALSE(all[0].has(b));
  EXPECT_TRUE(all[1].has(b));
  EXPECT_EQ(all[2].start(), 5u);
}

TEST(Regex, LookBehindSeesTextBeforeTheStartingPoint) {
  static const Regex re("(?<!\\d)\\d{2}");
  // The 2 at position 1 is refused because the 1 before it is still visible. Cutting the text at
  // the starting point would wrongly match there.
  auto m = re.find("1234 56", 1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start(), 5u);
}

TEST(Regex, CaseInsensitiveAndLineEnds) {
  static const Regex title("(?i)tax\\s*invoice");
  static const Regex tail("(ref)$");
  EXPECT_TRUE(title.is_match("TAX  INVOICE"));
  EXPECT_TRUE(title.is_match("Tax\u3000Invoice"));
  EXPECT_TRUE(tail.is_match("ref"));
  EXPECT_FALSE(tail.is_match("ref\r"));  // only LF ends a line
}

TEST(Regex, GroupNamesInPatternOrder) {
  // Look-behinds also begin with (?< and the last parenthesis is escaped, so neither may yield a
  // name.
  static const Regex re("(?P<first>a)(?<=a)(?<!b)(?:c)(?<second>d)\\(?P<escaped>e\\)");
  const auto names = re.group_names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "first");
  EXPECT_EQ(names[1], "second");
  EXPECT_EQ(re.group_number(names[1]), 2u);
  EXPECT_TRUE(Regex("(a)(?:b)").group_names().empty());
}

TEST(Regex, StillMatchesOnceItsStaticStorageIsTornDown) {
  // As at process exit with a worker still classifying: the pattern object ends, its compiled form stays.
  alignas(Regex) static unsigned char storage[sizeof(Regex)];
  auto* re = new (storage) Regex("(?i)tax\\s*invoice");
  re->compile();
  std::destroy_at(re);
  EXPECT_TRUE(re->is_match("TAX  INVOICE"));
  EXPECT_FALSE(re->is_match("receipt"));
}
