#include "jobs/duplicates.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>

namespace tolvane::jobs {
namespace {

TEST(DuplicatesTest, InvoiceNumbersCompareWithoutSpacesHyphensAndCase) {
  const struct {
    const char* text;
    const char* normalized;
  } cases[] = {
      {"INV-001", "1NV001"},
      {"inv 001", "1NV001"},
      {" i-n-v\t0\n0\r1 ", "1NV001"},
      // Every Unicode white space goes: no-break space, ogham space, en quad, thin space, line separator,
      // narrow no-break space, ideographic space, next line.
      {"a\u00a0b\u1680c\u2000d\u2009e\u2028f\u202fg\u3000h\u0085i", "ABCDEFGH1"},
      // Only the ASCII hyphen-minus goes; other dashes are characters of the number.
      {"A\u2011B\u2013C\u2212D", "A\u2011B\u2013C\u2212D"},
      // A zero-width space is no white space by the Unicode property.
      {"A\u200bB", "A\u200bB"},
      // Full mappings: one character may become two or three.
      {"stra\u00dfe", "STRASSE"},
      {"\ufb03x", "FF1X"},
      {"\u0149", "\u02bcN"},
      {"\u0390", "\u0399\u0308\u0301"},
      {"\u01c6", "\u01c4"},
      // No language's rules: a dotted i becomes a plain I.
      {"i\u0131", "11"},
      {"เลขที่ ๐๑-ก", "เลขที่๐๑ก"},
      {"- -\u3000-", ""},
      {"", ""},
      // The letters OCR confuses with digits are compared as those digits, in either case; H (taken for
      // '#') and the other letters stay letters.
      {"DO2402-0457", "D024020457"},
      {"o O l L i I", "001111"},
      {"H#-S5-B8-D0-Q0", "H#S5B8D0Q0"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_invoice_no(c.text), c.normalized) << c.text;
}

StoredDocument tax_invoice(std::int64_t id, std::string seller_tax_id, std::string invoice_no) {
  StoredDocument document;
  document.id = id;
  document.kind = doc::DocKind::tax_invoice;
  document.fields.seller_tax_id.value = std::move(seller_tax_id);
  document.fields.invoice_no.value = std::move(invoice_no);
  return document;
}

// A PDF and its scan of one invoice meet although OCR read a letter for a digit or a digit for a letter;
// numbers that differ in anything else stay apart, and so do sellers whose tax ids differ at all.
TEST(DuplicatesTest, AScanPairsWithItsPdfWhateverOcrReadForZeroAndOne) {
  constexpr char seller[] = "0105557654321";
  const struct {
    const char* first;
    const char* second;
    bool pair;
  } cases[] = {
      {"DO2402-0457", "D02402-0457", true},
      {"INV-1O1", "inv 101", true},
      {"IV-0l12", "IV-0112", true},
      {"L-100", "1-100", true},
      {"io-55", "10-55", true},
      {"1NV-OO1", "INV 001", true},
      {"DO2402-0457", "D02402-0458", false},
      {"S-100", "5-100", false},
      {"B-100", "8-100", false},
      {"H-100", "#-100", false},
      {"D-100", "0-100", false},
      {"Q-100", "0-100", false},
      {"O-100", "00-100", false},
  };
  for (const auto& c : cases) {
    using Ids = std::unordered_set<std::int64_t>;
    const Ids duplicates = duplicate_index({tax_invoice(1, seller, c.first), tax_invoice(2, seller, c.second)});
    EXPECT_EQ(duplicates, (c.pair ? Ids{1, 2} : Ids{})) << c.first << " and " << c.second;
  }
  // The seller tax id is compared as it is: an O read for its 0 makes another seller.
  EXPECT_TRUE(duplicate_index({tax_invoice(1, seller, "DO2402-0457"), tax_invoice(2, "O105557654321", "D02402-0457")})
                  .empty());
}

}  // namespace
}  // namespace tolvane::jobs
