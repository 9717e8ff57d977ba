#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "doc/extract/taxid.hpp"

namespace tolvane::doc {
void PrintTo(const TaxIdHit& h, std::ostream* os) {
  *os << "{" << h.digits << " [" << h.start << ", " << h.end << ") valid=" << h.valid << " labelled=" << h.labelled
      << "}";
}
}  // namespace tolvane::doc

using namespace tolvane::doc;

namespace {

struct CheckCase {
  const char* text;
  bool valid;
};

TEST(TaxIdIsValid, CheckDigit) {
  const std::vector<CheckCase> cases = {
      {"1234567890121", true},    // remainder 0: check digit 1
      {"1234567890120", false},
      {"0105512345671", true},    // remainder 10: check digit 1
      {"0105512345670", false},
      {"0994000165510", true},    // remainder 1: check digit 0
      {"0994000165511", false},
      {"0000000000001", true},
      {"123456789012", false},    // 12 digits
      {"12345678901210", false},  // 14 digits
      {"1234567890 21", false},
      {"", false},
      {"๑๒๓๔๕๖๗๘๙๐๑๒๑", false},  // Thai digits: the same value, but not ASCII
      {"123456789012١", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tax_id_is_valid(c.text), c.valid) << c.text;
}

TEST(ThaiDigitsToAscii, RewritesOnlyThaiDigits) {
  EXPECT_EQ(thai_digits_to_ascii("เลขที่ ๐๑๒๓๔๕๖๗๘๙ ok 42"), "เลขที่ 0123456789 ok 42");
  EXPECT_EQ(thai_digits_to_ascii("๏๚ ١٢ ３"), "๏๚ ١٢ ３");  // Thai signs beside the digits, other scripts' digits
  EXPECT_EQ(thai_digits_to_ascii(""), "");
}

struct LineCase {
  const char* text;
  std::vector<TaxIdHit> hits;
};

TEST(FindTaxIdInLine, Table) {
  const std::vector<LineCase> cases = {
      // Digit groups split by spaces, with a label.
      {"เลขประจำตัวผู้เสียภาษี 0 1055 12345 67 8", {{"0105512345678", 23, 40, false, true}}},
      {"เลขประจำตัวผู้เสียภาษี ๐ ๑๐๕๕ ๑๒๓๔๕ ๖๗ ๘", {{"0105512345678", 23, 40, false, true}}},
      {"Tax Payer ID: 0-1055-12345-67-1", {{"0105512345671", 14, 31, true, true}}},
      {"โทร 0105512345671", {{"0105512345671", 4, 17, true, false}}},
      // Positions are characters: the emoji is one, not four bytes.
      {"😀 0105512345671", {{"0105512345671", 2, 15, true, false}}},
      // Look-alike letters inside a number; the 'I' of "ID" starts nothing.
      {"TAX ID: O1O5S5I23456B", {{"0105551234568", 8, 21, false, true}}},
      {"0l055|2345671", {{"0105512345671", 0, 13, true, false}}},
      // A stray 14th digit, and numbers of other lengths, are dropped.
      {"0105512345671 2", {}},
      {"010551234567", {}},
      {"01055123456712", {}},
      // Two ids on one line, left to right.
      {"0105512345671 / 0994000165510.", {{"0105512345671", 0, 13, true, false}, {"0994000165510", 16, 29, true, false}}},
      // A separator not followed by a digit ends the number.
      {"0105512345671. Branch", {{"0105512345671", 0, 13, true, false}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_tax_id_in_line(c.text), c.hits) << c.text;
}

// A look-alike letter of a word beside the id must not make it 14 characters long.
TEST(FindTaxIdInLine, LettersOfNeighbouringWordsAreNotDigits) {
  const std::vector<LineCase> cases = {
      {"Tax ID 0105512345671 Branch 00001", {{"0105512345671", 7, 20, true, true}}},
      {"TAXID0105512345671", {{"0105512345671", 5, 18, true, true}}},
      {"0105512345671Branch", {{"0105512345671", 0, 13, true, false}}},
      {"XDO0105512345671", {{"0105512345671", 3, 16, true, false}}},
      // Look-alikes inside the number are still digits; only the word's letter is left out.
      {"TAX ID: O1O5S5I23456B Branch", {{"0105551234568", 8, 21, false, true}}},
      // A look-alike that is the 13th digit is read as one, even beside a word.
      {"TAXID010551234567", {{"0010551234567", 4, 17, false, true}}},
      {"010551234567 Branch", {{"0105512345678", 0, 14, false, false}}},
      // Both ends at once; but a run that is not 13 long without them gives nothing.
      {"TAXID0105512345671 Branch", {{"0105512345671", 5, 18, true, true}}},
      {"0105512345671 2 Branch", {}},
      // The bar is no letter, so it never belongs to a word.
      {"ID|0105512345671", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_tax_id_in_line(c.text), c.hits) << c.text;
}

TEST(TaxIdPatterns, LabelsWithBlanks) {
  EXPECT_TRUE(re_tax_id_label.is_match("เลข ที่ ผู้ เสีย ภาษี"));
  EXPECT_TRUE(re_tax_id_label.is_match("TAX NO."));
}

}  // namespace
