/*
 * Pins the shared Unicode helpers: strict and lossy UTF-8 decoding, conversion between byte
 * offsets and character indices, and the white-space set with the trimming built on it. Input is
 * mostly spelled as byte escapes, so that malformed sequences can be written exactly.
 */
#include <gtest/gtest.h>

#include "common/unicode.hpp"

using namespace tolvane::common;

TEST(Utf8, StrictDecoding) {
  struct Case { std::string bytes; bool valid; };
  const Case cases[] = {
      {"abc", true},
      {"\xE0\xB8\x81", true},             // ก
      {"\xF0\x9F\x98\x80", true},         // emoji
      {"\xC0\xAF", false},                // overlong '/'
      {"\xE0\x80\xAF", false},            // overlong
      {"\xED\xA0\x80", false},            // surrogate
      {"\xF4\x90\x80\x80", false},        // above U+10FFFF
      {"\xE0\xB8", false},                // truncated
      {"\x80", false},                    // lone continuation
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
  EXPECT_EQ(*decode_utf8("a\xE0\xB8\x81\xF0\x9F\x98\x80"), (std::u32string{U'a', U'\u0E01', U'\U0001F600'}));
  EXPECT_EQ(encode_utf8(U"a\u0E01\U0001F600"), "a\xE0\xB8\x81\xF0\x9F\x98\x80");
  // Lossy: every byte that starts no valid sequence is one U+FFFD, the rest decodes as usual.
  EXPECT_EQ(decode_utf8_lossy("a\xE0\xB8" "b\xC0\xAF\xE0\xB8\x81"),
            (std::u32string{U'a', U'\uFFFD', U'\uFFFD', U'b', U'\uFFFD', U'\uFFFD', U'\u0E01'}));
}

TEST(Utf8, CharacterPositions) {
  // The Thai letter fills bytes 1 to 3, so 'b' is character 2 at byte 4, and character 3 is the
  // end at byte 5. The literal is split because \x81 would otherwise take the b as another hex
  // digit.
  const std::string s = "a\xE0\xB8\x81" "b";
  EXPECT_EQ(utf8_length(s), 3u);
  EXPECT_EQ(utf8_offset_of_char(s, 2), 4u);
  EXPECT_EQ(utf8_offset_of_char(s, 3), 5u);
  EXPECT_EQ(utf8_char_index(s, 4), 2u);
}

TEST(WhiteSpace, ExactlyTheTwentyFiveCodePoints) {
  int count = 0;
  // Each true adds 1, so the total over all code points catches an extra member that the samples
  // below would miss.
  for (char32_t c = 0; c < 0x110000; ++c) count += is_white_space(c);
  EXPECT_EQ(count, 25);
  for (char32_t c : {U'\t', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u200A', U'\u202F', U'\u3000'})
    EXPECT_TRUE(is_white_space(c));
  for (char32_t c : {U'\u200B', U'\u001C', U'\u180E', U'\uFEFF'}) EXPECT_FALSE(is_white_space(c));
}

TEST(WhiteSpace, TrimBothEnds) {
  EXPECT_EQ(trim_white_space("\u3000\t a b\u00A0\n"), "a b");
  EXPECT_EQ(trim_white_space("\u200Bx\u200B"), "\u200Bx\u200B");  // zero-width space is no white space
  EXPECT_EQ(trim_white_space(" \u2009 "), "");
  EXPECT_EQ(trim_white_space("\xE0 x \xB8"), "\xE0 x \xB8");  // broken bytes at the ends stay
}
