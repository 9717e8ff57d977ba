#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "doc/extract/docno.hpp"

namespace tolvane::doc {
void PrintTo(const InvoiceNo& n, std::ostream* os) {
  *os << "{" << n.number << " line " << n.line << (n.certain ? " certain" : "") << "}";
}
}  // namespace tolvane::doc

using namespace tolvane::doc;

namespace {

struct TextCase {
  const char* text;
  std::optional<std::string> result;
};

TEST(NormalizeDashes, OneCharacterForOne) {
  EXPECT_EQ(normalize_dashes("A\u2010B\u2011C\u2012D\u2013E\u2014F\u2212G-H"), "A-B\u2011C\u2012D-E-F-G-H");
  EXPECT_EQ(normalize_dashes("เลขที่ IV\u20132024"), "เลขที่ IV-2024");
  EXPECT_EQ(normalize_dashes("\xE2\x80"), "\xE2\x80");  // a cut-off sequence stays
  EXPECT_EQ(normalize_dashes(""), "");
}

TEST(LeadingCodeWords, Table) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"INV 2024 001 ABC", "INV 2024 001"},
      {"NO ABC DEF 12", "NO ABC"},
      {"  A1   B2  ", "A1 B2"},  // empty pieces between spaces are ignored
      {"12 AB", "12"},           // no word without a digit after a number
      {"ABC DEF", "ABC DEF"},
      {"IV 12\tX 7", "IV 12\tX 7"},  // only ASCII spaces split
      {"", ""},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(leading_code_words(text), words) << text;
}

TEST(FindLabelledInvoiceNo, Table) {
  const std::vector<TextCase> cases = {
      // The captured text runs on into the date, which is cut off.
      {"เลขที่ IV2024-0012 12/03/2567", "IV2024-0012"},
      {"Tax Invoice No.: INV-2024/0015", "INV-2024/0015"},
      {"เลขที่ใบกำกับภาษี: AB 123 456", "AB 123 456"},
      {"Receipt No. R-001", "R-001"},
      {"Invoice No. IV2024\u20130012", "IV2024-0012"},  // en dash
      {"No. 12345  Page 1", "12345"},                  // cut at a wide gap
      {"เลขที่ 0012- ABC", "0012"},                    // trailing dash removed after the code words
      {"เลขที่ 123 สาขา 1", "123"},                    // a stop word after the number does not matter
      // A stop word before the number: another kind of number.
      {"เลขประจำตัวผู้เสียภาษี 0105512345671 เลขที่ 123", std::nullopt},
      {"Ref No. 12345", std::nullopt},
      {"PO No. 4500123", std::nullopt},
      {"โทร No. 021234567", std::nullopt},
      // Masked, too short, or without a digit.
      {"Invoice No. XXXX1234", std::nullopt},
      {"Invoice No. 12", std::nullopt},
      {"Invoice No. AB-", std::nullopt},
      {"Invoice No. ABCD", std::nullopt},
      {"ใบกำกับภาษี", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_labelled_invoice_no(c.text), c.result) << c.text;
}

TEST(InvoiceNoCandidateOk, Table) {
  const std::vector<TextCase> cases = {
      {"00123", "00123"},
      {"  INV-001  Page 2 ", "INV-001"},
      {"IV2024\u20140012", "IV2024-0012"},
      {"INV 2024 001 ABC", "INV 2024 001"},
      {"0812345678", std::nullopt},     // phone number
      {"02-123-4567", std::nullopt},    // phone number
      {"1234.50", std::nullopt},        // money
      {"XXXX1234", std::nullopt},       // masked
      {"12/03/2567", std::nullopt},     // a date
      {"0105512345671", std::nullopt},  // a tax id
      {"ABCDEF", std::nullopt},         // no digit
      {"A1", std::nullopt},             // too short for a code
      {"เลขที่ 123", std::nullopt},     // not a code's characters
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(invoice_no_candidate_ok(c.text), c.result) << c.text;
}

// A line whose box runs from (left, top) to (right, bottom).
PageLine line(const char* text, float left, float top, float right, float bottom) {
  PageLine l;
  l.text = text;
  l.quad = {left, top, right, top, right, bottom, left, bottom};
  l.confidence = 1.0;
  return l;
}

TEST(FindInvoiceNoAfterLabel, NumberOnTheLabelsLine) {
  const std::vector<PageLine> lines = {
      line("ใบกำกับภาษี", 0, 0, 200, 20),
      line("เลขที่ IV2024-0012 12/03/2567", 0, 30, 300, 50),
  };
  EXPECT_EQ(find_invoice_no_after_label(lines), (InvoiceNo{"IV2024-0012", 1, true}));
}

TEST(FindInvoiceNoAfterLabel, SameRowToTheRight) {
  // Label 100 … 160 wide, 100 … 120 high: boxes from x 150 on, centred within 12 of y 110, count.
  const std::vector<PageLine> lines = {
      line("99887", 20, 100, 90, 120),    // left of the label
      line("00999", 300, 101, 360, 121),  // further right
      line("เลขที่", 100, 100, 160, 120),
      line("55555", 170, 140, 230, 160),  // the next row
      line("00123", 155, 102, 215, 122),  // the nearest box to the right
  };
  EXPECT_EQ(find_invoice_no_after_label(lines), (InvoiceNo{"00123", 4, true}));

  // Of two boxes starting at the same x the first in page order wins; a box that starts more than half a
  // label height left of the label's right end does not count.
  const std::vector<PageLine> tie = {
      line("Invoice No.", 100, 100, 160, 120),
      line("AA-001", 149, 100, 200, 120),
      line("BB-002", 170, 100, 230, 120),
      line("CC-003", 170, 95, 230, 125),
  };
  EXPECT_EQ(find_invoice_no_after_label(tie), (InvoiceNo{"BB-002", 2, true}));

  // A bare "No." label makes the number uncertain.
  const std::vector<PageLine> bare = {line("No.", 100, 100, 130, 120), line("A-7781", 140, 100, 200, 120)};
  EXPECT_EQ(find_invoice_no_after_label(bare), (InvoiceNo{"A-7781", 1, false}));
}

TEST(FindInvoiceNoAfterLabel, LinesBelowAndAbove) {
  // 'No.' with the value on the next line: the value, not certain.
  EXPECT_EQ(
      find_invoice_no_after_label(std::vector<PageLine>{line("No.", 0, 0, 30, 20), line("INV-77", 0, 30, 60, 50)}),
      (InvoiceNo{"INV-77", 1, false}));
  // Two lines down at most.
  EXPECT_EQ(find_invoice_no_after_label(std::vector<PageLine>{line("เลขที่ใบกำกับภาษี", 0, 0, 100, 20),
                                                              line("ผู้ขาย", 0, 30, 60, 50),
                                                              line("IV-0042", 0, 60, 60, 80)}),
            (InvoiceNo{"IV-0042", 2, true}));
  // The line above when nothing is right of or below the label: uncertain, and only when longer than 5 bytes.
  EXPECT_EQ(find_invoice_no_after_label(
                std::vector<PageLine>{line("AB-2024-001", 0, 0, 100, 20), line("Invoice No.", 0, 30, 80, 50)}),
            (InvoiceNo{"AB-2024-001", 0, false}));
  EXPECT_EQ(find_invoice_no_after_label(
                std::vector<PageLine>{line("A-123", 0, 0, 100, 20), line("Invoice No.", 0, 30, 80, 50)}),
            std::nullopt);
  // Never above a bare 'No.'.
  EXPECT_EQ(find_invoice_no_after_label(
                std::vector<PageLine>{line("AB-2024-001", 0, 0, 100, 20), line("No.", 0, 30, 30, 50)}),
            std::nullopt);
}

TEST(FindInvoiceNoAfterLabel, SearchGoesOnPastALabelWithoutNumber) {
  const std::vector<PageLine> lines = {
      line("เลขที่", 0, 0, 60, 20),
      line("ลงวันที่ 12/03/2567", 0, 30, 150, 50),
      line("ผู้ขาย", 0, 60, 60, 80),
      line("Invoice No. 55501", 0, 90, 150, 110),
  };
  EXPECT_EQ(find_invoice_no_after_label(lines), (InvoiceNo{"55501", 3, true}));
  EXPECT_EQ(find_invoice_no_after_label(std::vector<PageLine>{}), std::nullopt);
}

TEST(FindInvoiceNoAfterLabel, LabelWithoutAHeight) {
  // A flat label counts as one pixel high; corners that are not numbers are passed over. The boxes stand
  // before the label in page order, so only the same-row rule can find them (5 bytes are too short above).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  PageLine label = line("เลขที่", 100, 100, 160, 100);
  label.quad.y3 = nan;
  // Centres within 0.6 of the taller of the two heights count.
  EXPECT_EQ(find_invoice_no_after_label(std::vector<PageLine>{line("00123", 170, 99, 230, 101), label}),
            (InvoiceNo{"00123", 0, true}));
  EXPECT_EQ(find_invoice_no_after_label(std::vector<PageLine>{line("00456", 170, 90, 230, 120), label}),
            (InvoiceNo{"00456", 0, true}));
  EXPECT_EQ(find_invoice_no_after_label(std::vector<PageLine>{line("00123", 170, 101, 230, 103), label}),
            std::nullopt);
}

TEST(InvoiceNoIsAmbiguous, Table) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"IV-0O12", true},  // O beside a digit
      {"AB--12", true},
      {"INV 12", true},   // white space
      {"INV\u00A012", true},
      {"INV-2024-001", false},
      {"", false},
      {"12..3", true},
      {"A//12", true},
      {"#12##", true},
      {"H1", true},
      {"1H", true},
      {"l234", true},
      {"5o", true},
      {"X10", true},      // 1 after a letter
      {"01A", true},      // 1 before a letter
      {"2024A", false},   // only 0 and 1 count beside letters
      {"ABC-2024", false},
      {"L-1", false},
      {"O๑", false},      // a Thai digit is no ASCII digit
      {"A-B-C.1/2#3", false},
  };
  for (const auto& [number, ambiguous] : cases) EXPECT_EQ(invoice_no_is_ambiguous(number), ambiguous) << number;
}

TEST(DocnoPatterns, Compile) {
  for (const Regex* re : docno_patterns()) re->compile();
}

}  // namespace
