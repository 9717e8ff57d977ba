#include "jobs/duplicates.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::jobs {
namespace {

TEST(DuplicatesTest, InvoiceNumbersCompareWithoutSpacesHyphensAndCase) {
  const struct {
    const char* text;
    const char* normalized;
  } cases[] = {
      {"INV-001", "INV001"},
      {"inv 001", "INV001"},
      {" i-n-v\t0\n0\r1 ", "INV001"},
      // Every Unicode white space goes: no-break space, ogham space, en quad, thin space, line separator,
      // narrow no-break space, ideographic space, next line.
      {"a\u00a0b\u1680c\u2000d\u2009e\u2028f\u202fg\u3000h\u0085i", "ABCDEFGHI"},
      // Only the ASCII hyphen-minus goes; other dashes are characters of the number.
      {"A\u2011B\u2013C\u2212D", "A\u2011B\u2013C\u2212D"},
      // A zero-width space is no white space by the Unicode property.
      {"A\u200bB", "A\u200bB"},
      // Full mappings: one character may become two or three.
      {"stra\u00dfe", "STRASSE"},
      {"\ufb03x", "FFIX"},
      {"\u0149", "\u02bcN"},
      {"\u0390", "\u0399\u0308\u0301"},
      {"\u01c6", "\u01c4"},
      // No language's rules: a dotted i becomes a plain I.
      {"i\u0131", "II"},
      {"เลขที่ ๐๑-ก", "เลขที่๐๑ก"},
      {"- -\u3000-", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_invoice_no(c.text), c.normalized) << c.text;
}

}  // namespace
}  // namespace tolvane::jobs
