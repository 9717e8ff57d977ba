/*
 * Pins how money amounts are read from a page's text lines and how a base, a VAT and a total are
 * chosen among them, with values held as whole satang. The tests climb from digits to an integer,
 * through look-alike repair, tokens and labels, to the final choice. The choice tests run their
 * lines through choose_on, which gathers the labelled amounts and all amounts on the page before
 * choosing. An expected candidate lists value, start, end, split flag and line index; a derived
 * one has 0 for both positions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doc/extract/amounts.hpp"
#include "doc/extract/numbers.hpp"
#include "ocr/util.hpp"

using namespace tolvane::doc;
using tolvane::ocr::Quad;

namespace {

// An axis-aligned line box.
PageLine line_at(std::string text, float left, float top, float right, float bottom) {
  return PageLine{std::move(text), Quad{left, top, right, top, right, bottom, left, bottom}, 1.0, std::nullopt};
}

// One line per row, 30 pixels apart.
std::vector<PageLine> rows(const std::vector<std::string>& texts) {
  std::vector<PageLine> lines;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Boxes are 20 high and their centres 30 apart, so no line counts as standing on another's
    // row. A label made here can therefore take an amount from its own text only.
    const float top = 30.0f * static_cast<float>(i);
    lines.push_back(line_at(texts[i], 10, top, 400, top + 20));
  }
  return lines;
}

// What the extraction driver does with a page's lines.
AmountChoice choose_on(const std::vector<PageLine>& lines, bool abbreviated = false) {
  // Labelled amounts also turn up in the full list below, so the search without labels sees them
  // too. The index i ties each candidate to its line.
  const std::vector<LabelledAmount> labelled = find_labelled_amounts(lines);
  std::vector<AmountCandidate> all;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const AmountCandidate& c : amounts_in_line(lines[i].text, i)) all.push_back(c);
  }
  return choose_amounts(labelled, all, abbreviated);
}

// Reduces a candidate to its value for tests where position does not matter; an absent one stays
// absent, so it can't be mistaken for an amount of 0.
std::optional<std::int64_t> value_of(const std::optional<AmountCandidate>& c) {
  return c ? std::optional<std::int64_t>(c->value) : std::nullopt;
}

}  // namespace

// The digits are read in a row and everything else is skipped, so "1,234.56" gives 123456 and
// "007" gives 7, decimal point or not. Fifteen digits are the most accepted; no digit at all gives
// nothing.
TEST(ParseAmountInt, Table) {
  const struct {
    const char* text;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"1,234.56", 123456},
      {"0.50", 50},
      {"-1.00", 100},  // signs are not digits
      {"007", 7},
      {"", std::nullopt},
      {"ab.,", std::nullopt},
      {"๑๒.๓๔", std::nullopt},  // only ASCII digits count
      {"9999999999999.99", 999999999999999},
      {"99999999999999.99", std::nullopt},  // 16 digits
  };
  for (const auto& c : cases) EXPECT_EQ(parse_amount_int(c.text), c.expected) << c.text;
}

// A run is rewritten only when it holds a real digit and nothing but digits, look-alikes and
// number punctuation. "1O0.00" qualifies, while "SO" has no digit and "1O0.0x" is spoiled by its
// x.
TEST(NormalizeAmountText, RewritesLookAlikesOnlyInsideDigitRuns) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"1O0.00", "100.00"},
      {"S0.00", "50.00"},
      {"S00.00", "500.00"},
      {"O.50", "0.50"},
      {"B|lDIo", "B|lDIo"},  // no digit in the run
      {"SO", "SO"},
      {"1O0.0x", "1O0.0x"},  // 'x' is no look-alike
      {"ISO 9001", "ISO 9001"},
      {"1|2", "112"},
      {"๑,๐๗๐.๐๐", "1,070.00"},
      {"ราคา ๑O0.๐๐ บาท", "ราคา 100.00 บาท"},  // Thai digits give the run its digit
      {"รวมO0.00", "รวม00.00"},                  // Thai letters end a run
  };
  for (const auto& c : cases) {
    const std::string out = normalize_amount_text(c.text);
    EXPECT_EQ(out, c.expected) << c.text;
    // Each replacement is one character for one, though a Thai digit takes three bytes and an
    // ASCII digit one. Positions found in the rewritten text therefore hold in the original as
    // well.
    EXPECT_EQ(tolvane::ocr::utf8_length(out), tolvane::ocr::utf8_length(c.text)) << c.text;
  }
}

// Positions count characters, with the end exclusive. A space inside a number may be a misread
// separator or a gap between two numbers, so such a token yields both readings: "12 345.00" gives
// 12345.00 from character 6 and 345.00 from character 9, both flagged as split.
TEST(FindAmounts, TokensWithCharacterPositionsAndSplitMarker) {
  const struct {
    const char* text;
    std::vector<AmountToken> expected;
  } cases[] = {
      {"Total 12 345.00", {{1234500, 6, 15, true}, {34500, 9, 15, true}}},
      {"A1 234.00", {{123400, 1, 9, true}, {23400, 3, 9, true}}},
      {"91 234.00", {{9123400, 0, 9, true}, {23400, 3, 9, true}}},
      // The match '234 567.00' follows a digit, and ' 345.00' a comma: only their tails are amounts.
      {"1234 567.00", {{56700, 5, 11, true}}},
      {"x,12 345.00", {{34500, 5, 11, true}}},
      {"1,234 567.00", {{123456700, 0, 12, true}, {56700, 6, 12, true}}},
      {"1,234.56 และ 7.00", {{123456, 0, 8, false}, {700, 13, 17, false}}},
      {"รวม ๑,๐๗๐.๐๐ บาท", {{107000, 4, 12, false}}},
      {"S00.00", {{50000, 0, 6, false}}},
      {"O.50", {{50, 0, 4, false}}},
      {"ISO 9001", {}},
      {"12.5", {}},
      {"9999999999999.99", {{999999999999999, 0, 16, false}}},
      {"99999999999999.99", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_amounts(c.text), c.expected) << c.text;
}

// A percentage is overwritten rather than cut out, so what follows keeps its place: in the first
// row the label takes characters 0 to 14 and "7%" 16 and 17, and 70.00 still starts at 19. Without
// the blanking, "7.00%" would read as an amount of 700 satang.
TEST(AmountsInLine, PercentagesAreBlankedWithoutMovingPositions) {
  const struct {
    const char* text;
    std::vector<AmountCandidate> expected;
  } cases[] = {
      {"ภาษีมูลค่าเพิ่ม 7% 70.00", {{7000, 19, 24, false, 3}}},
      {"VAT 7.00%", {}},
      {"12.50 %", {}},
      {"VAT ๗.๐๐%", {}},  // Thai digits are digits to the percentage pattern
      {"๗% ๗๐.๐๐", {{7000, 3, 8, false, 3}}},
  };
  for (const auto& c : cases) EXPECT_EQ(amounts_in_line(c.text, 3), c.expected) << c.text;
}

// One label line can carry several roles, and the same amount is then listed once for each, as in
// the row that expects total and base. The order of the roles is compared too.
TEST(FindLabelledAmounts, RolesOfALabelLine) {
  using enum AmountRole;
  const struct {
    const char* text;
    std::vector<AmountRole> roles;
  } cases[] = {
      {"มูลค่าสินค้า 1,000.00", {base}},
      {"ภาษีมูลค่าเพิ่ม 7% 1,000.00", {vat}},
      {"ภาษี 7% 1,000.00", {vat}},
      {"VAT 1,000.00", {vat}},
      {"รวมทั้งสิ้น 1,000.00", {total}},
      {"TOTAL 1,000.00", {total}},
      {"Sub Total 1,000.00", {base}},
      {"Vatable 1,000.00", {base}},
      // A VAT label that speaks of an amount with or without VAT does not make a VAT line.
      {"มูลค่าก่อนภาษีมูลค่าเพิ่ม 1,000.00", {base}},
      {"รวม VAT 1,000.00", {total}},
      {"ราคารวมภาษี 1,000.00", {}},
      {"รวมเงินไม่รวมภาษี 1,000.00", {total, base}},
      {"รวมเป็นเงิน 1,000.00", {base}},
      {"เลขที่ 1,000.00", {}},
  };
  for (const auto& c : cases) {
    const std::vector<LabelledAmount> labelled = find_labelled_amounts(rows({c.text}));
    std::vector<AmountRole> roles;
    for (const LabelledAmount& l : labelled) {
      // The start is copied from the result because it varies with the label's length; value,
      // length of 8, split flag and line are what this checks.
      EXPECT_EQ(l.candidate, (AmountCandidate{100000, l.candidate.start, l.candidate.start + 8, false, 0}));
      roles.push_back(l.role);
    }
    EXPECT_EQ(roles, c.roles) << c.text;
  }
}

TEST(FindLabelledAmounts, TakesTheRightmostAmountWithBothReadingsOfASplitToken) {
  // The 1.00 before the label is passed over for the amount furthest right. That one is split, so
  // it appears as 1 070.00 from character 17 and as 070.00 from character 19, both with the
  // label's role.
  const auto labelled = find_labelled_amounts(rows({"1.00 รวมทั้งสิ้น 1 070.00", "ภาษีมูลค่าเพิ่ม", "70.00"}));
  const std::vector<LabelledAmount> expected = {
      {{107000, 17, 25, true, 0}, AmountRole::total},
      {{7000, 19, 25, true, 0}, AmountRole::total},
  };
  EXPECT_EQ(labelled, expected);  // the VAT label has no amount on its row
}

// The label spans x 100–200 and y 500–520 (height 20, centre 510).
TEST(FindLabelledAmounts, TakesAnAmountBoxToTheRightOnTheSameRow) {
  // The box must start at x 120 or beyond, which is the label's left edge of 100 plus its height
  // of 20. Vertically the centres must differ by less than half a height: a box at 509 to 529 has
  // its centre at 519, 9 away and taken, while 510 to 530 is exactly 10 away and refused.
  const struct {
    const char* name;
    float left, top, bottom;
    bool taken;
  } cases[] = {
      {"one label height right of the label's left edge", 120, 500, 520, true},
      {"nearer than one label height", 119.5f, 500, 520, false},
      {"far right", 900, 500, 520, true},
      {"left of the label", 20, 500, 520, false},
      {"centre 9 below", 260, 509, 529, true},
      {"centre half a height below", 260, 510, 530, false},
      {"centre 10 above in a taller box", 260, 480, 520, true},  // half of 40 is the bound
      {"next row", 260, 530, 550, false},
  };
  for (const auto& c : cases) {
    // The box comes first in page order: neighbours are looked for before and after the label.
    const std::vector<PageLine> lines = {line_at("1,070.00", c.left, c.top, c.left + 80, c.bottom),
                                         line_at("รวมทั้งสิ้น", 100, 500, 200, 520)};
    const auto labelled = find_labelled_amounts(lines);
    if (c.taken) {
      const std::vector<LabelledAmount> expected = {{{107000, 0, 8, false, 0}, AmountRole::total}};
      EXPECT_EQ(labelled, expected) << c.name;
    } else {
      EXPECT_TRUE(labelled.empty()) << c.name;
    }
  }
}

TEST(FindLabelledAmounts, NearestBoxToTheRightWinsAndGivesItsRightmostAmount) {
  // The box at x 220 is nearest but has no amount, so the search goes on to the one at 300, ahead
  // of the one at 600. Of its two amounts the right one, at characters 5 to 13, is taken.
  const std::vector<PageLine> lines = {
      line_at("มูลค่าสินค้า", 100, 500, 200, 520),
      line_at("9.00", 600, 500, 680, 520),
      line_at("1.00 1,000.00", 300, 502, 400, 522),
      line_at("ไม่มีตัวเลข", 220, 500, 290, 520),  // nearer, but holds no amount
  };
  const std::vector<LabelledAmount> expected = {{{100000, 5, 13, false, 2}, AmountRole::base}};
  EXPECT_EQ(find_labelled_amounts(lines), expected);
}

// All three labels agree, since 100000 + 7000 = 107000 and 7000 is exactly 7% of the base. Nothing
// is derived, so the choice keeps the three found positions and is not weak.
TEST(ChooseAmounts, LabelledTripleIsChosenWhole) {
  const auto choice =
      choose_on(rows({"มูลค่าสินค้า 1,000.00", "ภาษีมูลค่าเพิ่ม 7% 70.00", "รวมทั้งสิ้น 1,070.00"}));
  const AmountChoice expected{AmountCandidate{100000, 13, 21, false, 0}, AmountCandidate{7000, 19, 24, false, 1},
                              AmountCandidate{107000, 12, 20, false, 2}, std::nullopt, false};
  EXPECT_EQ(choice, expected);
}

// The VAT is 50 satang off the expected 7000, within the 100 allowed, and base plus VAT still
// equals the total.
TEST(ChooseAmounts, LabelledTripleToleratesOneBahtOfVat) {
  const auto choice =
      choose_on(rows({"มูลค่าสินค้า 1,000.00", "ภาษีมูลค่าเพิ่ม 7% 70.50", "รวมทั้งสิ้น 1,070.50"}));
  EXPECT_EQ(value_of(choice.base), 100000);
  EXPECT_EQ(value_of(choice.vat), 7050);
  EXPECT_EQ(value_of(choice.total), 107050);
  EXPECT_EQ(choice.computed, std::nullopt);
  EXPECT_FALSE(choice.weak);
}

TEST(ChooseAmounts, LaterLabelledTripleWins) {
  const auto choice = choose_on(rows({"มูลค่าสินค้า 1,000.00", "ภาษีมูลค่าเพิ่ม 70.00", "รวมทั้งสิ้น 1,070.00",
                                      "มูลค่าสินค้า 2,000.00", "ภาษีมูลค่าเพิ่ม 140.00", "รวมทั้งสิ้น 2,140.00"}));
  EXPECT_EQ(value_of(choice.base), 200000);
  EXPECT_EQ(choice.total->line, 5u);
}

// A VAT of 7200 is 200 satang off the expected 7000, and 100000 + 7200 misses the labelled 107000.
// Base and VAT are kept and the printed total gives way to their sum, which carries the VAT's
// line.
TEST(ChooseAmounts, VatThatBreaksTheTripleGivesADerivedTotal) {
  const auto choice =
      choose_on(rows({"มูลค่าสินค้า 1,000.00", "ภาษีมูลค่าเพิ่ม 7% 72.00", "รวมทั้งสิ้น 1,070.00"}));
  const AmountChoice expected{AmountCandidate{100000, 13, 21, false, 0}, AmountCandidate{7200, 19, 24, false, 1},
                              AmountCandidate{107200, 0, 0, false, 1}, Computed::total_from_base_plus_vat, false};
  EXPECT_EQ(choice, expected);
}

TEST(ChooseAmounts, VatIncludedTotalOfAnAbbreviatedInvoice) {
  // The last total, 107.00, is the one used. Taken as including 7% VAT it splits into 10700 × 7 /
  // 107 = 700 and a base of 10000, which replaces the labelled 50.00; both derived parts carry the
  // total's line.
  const auto lines = rows({"รวมเงิน 99.00", "มูลค่าสินค้า 50.00", "รวมเงิน 107.00"});
  const AmountChoice abbreviated{AmountCandidate{10000, 0, 0, false, 2}, AmountCandidate{700, 0, 0, false, 2},
                                 AmountCandidate{10700, 8, 14, false, 2}, Computed::base_from_vat_included_total,
                                 false};
  EXPECT_EQ(choose_on(lines, true), abbreviated);
  // On a full tax invoice the lone total stays alone, beside the labelled base.
  const AmountChoice full{AmountCandidate{5000, 13, 18, false, 1}, std::nullopt,
                          AmountCandidate{10700, 8, 14, false, 2}, std::nullopt, false};
  EXPECT_EQ(choose_on(lines, false), full);
}

TEST(ChooseAmounts, BaseDerivedFromTotalMinusVat) {
  // A total of 107000 contains 7000 of VAT, just what the label gives, so the base is 107000 −
  // 7000. It carries the VAT's line, 0.
  const AmountChoice expected{AmountCandidate{100000, 0, 0, false, 0}, AmountCandidate{7000, 16, 21, false, 0},
                              AmountCandidate{107000, 12, 20, false, 1}, Computed::base_from_total_minus_vat,
                              false};
  EXPECT_EQ(choose_on(rows({"ภาษีมูลค่าเพิ่ม 70.00", "รวมทั้งสิ้น 1,070.00"})), expected);
}

TEST(ChooseAmounts, DerivedBaseCanBeNegative) {
  // VAT 1.00 is within one baht of the VAT contained in a total of 0.50 (3 satang).
  const auto choice = choose_on(rows({"ภาษีมูลค่าเพิ่ม 1.00", "รวมทั้งสิ้น 0.50"}));
  // 50 − 100 satang: the difference is kept as it is, not raised to zero.
  EXPECT_EQ(value_of(choice.base), -50);
  EXPECT_EQ(choice.computed, Computed::base_from_total_minus_vat);
}

TEST(ChooseAmounts, VatThatDisagreesWithoutBaseKeepsWhatWasFound) {
  // A total of 1,070.00 contains 70.00 of VAT, so a labelled 30.00 is 40 baht off and no base is
  // derived from the pair.
  const auto choice = choose_on(rows({"ภาษีมูลค่าเพิ่ม 30.00", "รวมทั้งสิ้น 1,070.00"}));
  EXPECT_EQ(choice.base, std::nullopt);
  EXPECT_EQ(value_of(choice.vat), 3000);
  EXPECT_EQ(value_of(choice.total), 107000);
  EXPECT_EQ(choice.computed, std::nullopt);
}

TEST(ChooseAmounts, BaseAndVatWithoutTotalGiveADerivedTotal) {
  // With no total on the page the sum is taken although 30.00 is far from 7% of the base: 100000 +
  // 3000 = 103000.
  const auto choice = choose_on(rows({"มูลค่าสินค้า 1,000.00", "ภาษีมูลค่าเพิ่ม 30.00"}));
  EXPECT_EQ(choice.total, (AmountCandidate{103000, 0, 0, false, 1}));
  EXPECT_EQ(choice.computed, Computed::total_from_base_plus_vat);
}

TEST(ChooseAmounts, LastLabelOfARoleCountsAlone) {
  const auto choice = choose_on(rows({"ภาษีมูลค่าเพิ่ม 70.00", "ภาษีมูลค่าเพิ่ม 30.00"}));
  EXPECT_EQ(value_of(choice.vat), 3000);
  EXPECT_EQ(choice.base, std::nullopt);
  EXPECT_EQ(choice.total, std::nullopt);
}

TEST(ChooseAmounts, UnlabelledTripleIsWeak) {
  // The same sums as in the labelled triple, but found by arithmetic alone, which the final true
  // marks as weak.
  const AmountChoice expected{AmountCandidate{100000, 0, 8, false, 0}, AmountCandidate{7000, 0, 5, false, 1},
                              AmountCandidate{107000, 0, 8, false, 2}, std::nullopt, true};
  EXPECT_EQ(choose_on(rows({"1,000.00", "70.00", "1,070.00"})), expected);
}

TEST(ChooseAmounts, UnlabelledVatMayDeviateThreeSatang) {
  const struct {
    const char* vat;
    const char* total;
    bool found;
  } cases[] = {{"70.03", "1,070.03", true}, {"69.97", "1,069.97", true}, {"70.05", "1,070.05", false}};
  // Each total moves with its VAT so that the sum stays exact, and only the distance from 70.00
  // decides: 3 satang either way pass, 5 do not.
  for (const auto& c : cases) {
    const auto choice = choose_on(rows({"1,000.00", c.vat, c.total}));
    EXPECT_EQ(choice.base.has_value(), c.found) << c.vat;
    EXPECT_EQ(choice.weak, c.found) << c.vat;
  }
}

TEST(ChooseAmounts, UnlabelledTripleNeedsThreeLines) {
  const auto choice = choose_on(rows({"1,000.00 70.00", "1,070.00"}));
  EXPECT_EQ(choice, AmountChoice{});
}

TEST(ChooseAmounts, TwoLabelsLetAnUnlabelledVatDeviateUpToOneBaht) {
  // The VAT is 50 satang off, too far for a triple without labels. Labels on the base and the
  // total widen the bound to one baht and keep the result from being weak.
  const auto choice = choose_on(rows({"มูลค่าสินค้า 1,000.00", "70.50", "รวมทั้งสิ้น 1,070.50"}));
  EXPECT_EQ(value_of(choice.vat), 7050);
  EXPECT_EQ(choice.computed, std::nullopt);
  EXPECT_FALSE(choice.weak);
}

TEST(ChooseAmounts, UnlabelledTriplePrefersUnsplitAmountsOverLowerLines) {
  const struct {
    const char* base;
    std::int64_t chosen;
  } cases[] = {{"2 000.00", 100000}, {"2,000.00", 200000}};
  // Two valid triples compete. With "2,000.00" the lower one wins; with "2 000.00" its base is a
  // split token, so the upper triple of unsplit amounts is preferred.
  for (const auto& c : cases) {
    const auto choice = choose_on(rows({"1,000.00", "70.00", "1,070.00", c.base, "140.00", "2,140.00"}));
    EXPECT_EQ(value_of(choice.base), c.chosen) << c.base;
  }
}

TEST(ChooseAmounts, UnlabelledSearchKeepsTheSixtyLowestAmounts) {
  const struct {
    std::size_t fillers;
    bool found;
  } cases[] = {{57, true}, {58, false}};
  for (const auto& c : cases) {
    std::vector<std::string> texts = {"1,000.00", "70.00", "1,070.00"};
    // The fillers stand below the triple. With 57 there are 60 amounts and all are searched; with
    // 58 there are 61, and 1,000.00 on the top line is the one left out.
    texts.resize(3 + c.fillers, "5.00");
    EXPECT_EQ(choose_on(rows(texts)).base.has_value(), c.found) << c.fillers;
  }
}

TEST(ChooseAmounts, NothingFound) {
  // The title has no amount beside it and the percentage is blanked, so a page with text ends like
  // the empty one below.
  EXPECT_EQ(choose_on(rows({"ใบกำกับภาษี", "12.50 %"})), AmountChoice{});
  EXPECT_EQ(choose_on({}), AmountChoice{});
}

TEST(ExpectedVat, RoundsHalfUpAndTruncatesTowardZero) {
  // Half a unit is added before the integer division by 100: 50 gives (350 + 50) / 100 = 4, while
  // 49 gives 393 / 100, cut to 3.
  EXPECT_EQ(expected_vat(100000), 7000);
  EXPECT_EQ(expected_vat(50), 4);   // 3.5 rounds up
  EXPECT_EQ(expected_vat(49), 3);   // 3.43
  EXPECT_EQ(expected_vat(-51), -3);  // (−357 + 50) / 100 = −3.07, truncated
}
