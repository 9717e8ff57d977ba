/*
 * Checks what extract_fields reads from small hand-built pages of Thai and English text: the value
 * of a field, the confidence it carries and the quad of the line it came from. Pages are built
 * from strings by stacked, or from single lines by line_at and page_of, then go through the
 * extract wrapper, which fills in a tax invoice, the shared header and no period unless told
 * otherwise. Larger rule sets are tables of cases run in one loop, with the case name printed on
 * failure. Expected confidences start from the score of the line or its characters and are
 * multiplied down for each doubt, so 0.9 with one doubt of 0.7 gives 0.63. Tests share only
 * constants and build their own pages, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "doc/extract/extract.hpp"

using namespace tolvane::doc;
using std::chrono::year_month_day;
using tolvane::ocr::Quad;

namespace {

// Tests that place a line by its share of the height multiply by this, so a top of 0.30f *
// page_height is 300 pixels.
constexpr float page_height = 1000;

// The job's client and, beside it, two other valid ids and one with a wrong check digit.
constexpr const char* client_id = "0105551234567";
constexpr const char* seller_id = "0105544000122";
// The last digit is a check digit: the first twelve are weighted 13 down to 2 and summed, here to
// 272. 272 mod 11 is 8, and 11 - 8 gives 3. bad_id ends in 4 instead and differs in nothing else,
// so a lower confidence for it can only come from that digit.
constexpr const char* third_id = "3109900123453";
constexpr const char* bad_id = "3109900123454";

// The client id must be the same digits that labelled_id(client_id) prints, since buyer matching
// goes by them. The "00000" here differs from the branch 00001 printed by full_invoice, which
// shows that the buyer's branch is read from the page. It is const, so a test needing another
// client changes a copy.
const JobHeader header{"บริษัท ลูกค้าของเรา จำกัด", client_id, "00000", {}};

year_month_day ymd(int y, unsigned m, unsigned d) {
  return year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

// Corners run clockwise from the top left as x, y pairs, 20 pixels high. Only the vertical
// position varies, so lines with different tops have different quads, and comparing quads tells
// which line a field was taken from.
Quad box(float top) { return Quad{40, top, 600, top, 600, top + 20, 40, top + 20}; }

// The last member, char_p, stays empty, so a field read from this line has only the line's own
// confidence to go by. Tests of per-character scores set char_p afterwards.
PageLine line_at(std::string text, float top, double confidence = 1.0) {
  return PageLine{std::move(text), box(top), confidence, std::nullopt};
}

Page page_of(std::vector<PageLine> lines) {
  Page page;
  page.width = 800;
  page.height = page_height;
  page.lines = std::move(lines);
  return page;
}

// One line per row, 40 pixels apart from the top.
Page stacked(const std::vector<std::string>& texts, double confidence = 1.0) {
  std::vector<PageLine> lines;
  // Row i has its top at 40 * i and is 20 pixels high, leaving a gap of 20. Rows never overlap,
  // and the index of a string in texts is also its index in page.lines, which the tables rely on.
  for (std::size_t i = 0; i < texts.size(); ++i) lines.push_back(line_at(texts[i], 40.0f * i, confidence));
  return page_of(std::move(lines));
}

// The label with its trailing space is 23 characters, so the digits start at character 23. The
// confidence test below counts on that offset; changing the wording here means changing it there
// too.
std::string labelled_id(const std::string& digits) { return "เลขประจำตัวผู้เสียภาษี " + digits; }

// Scores for each character of `text`: `low` from character `from` on, `high` before it.
std::vector<std::optional<float>> scores(std::size_t chars, std::size_t from, float high, float low) {
  std::vector<std::optional<float>> out;
  for (std::size_t k = 0; k < chars; ++k) out.push_back(k < from ? high : low);
  return out;
}

// Passing nullptr for the job means extracting without any header, which is different from a
// header whose client is not found on the page.
Fields extract(const Page& page, DocKind kind = DocKind::tax_invoice, const JobHeader* job = &header,
               std::optional<year_month_day> period = std::nullopt) {
  return extract_fields(page, kind, job, period);
}

// A page with every kind of field on it.
Page full_invoice() {
  // The figures agree with each other: 7% of 1,000.00 is 70.00 and the sum is 1,070.00. A change
  // to one of them would bring in the rules for derived amounts.
  return stacked({"บริษัท ผู้ขาย จำกัด", labelled_id(seller_id), "ใบกำกับภาษี เลขที่ IV2024-0012",
                  "วันที่ 12/03/2567", "ลูกค้า: บริษัท ลูกค้าของเรา จำกัด", labelled_id(client_id) + " สาขา 00001",
                  "มูลค่าสินค้า 1,000.00", "ภาษีมูลค่าเพิ่ม 7% 70.00", "รวมทั้งสิ้น 1,070.00"});
}

TEST(ExtractFields, OnlyTheTwoTaxInvoiceKindsGetFields) {
  const Page page = full_invoice();
  // The page is complete, so the kind alone must be what keeps the result empty. Comparing with a
  // default Fields also catches a stray confidence or flag, not just a value.
  for (const DocKind kind : {DocKind::credit_debit_note, DocKind::billing_note, DocKind::invoice,
                             DocKind::delivery_note, DocKind::purchase_order, DocKind::quotation, DocKind::unknown}) {
    EXPECT_EQ(extract(page, kind), Fields{}) << doc_kind_code(kind);
  }
  for (const DocKind kind : {DocKind::tax_invoice, DocKind::abbr_tax_invoice}) {
    const Fields f = extract(page, kind);
    EXPECT_EQ(f.seller_name.value, "บริษัท ผู้ขาย จำกัด") << doc_kind_code(kind);
    EXPECT_EQ(f.seller_tax_id.value, seller_id);
    EXPECT_EQ(f.buyer_tax_id.value, client_id);
    EXPECT_EQ(f.buyer_branch.value, "00001");
    EXPECT_EQ(f.invoice_no.value, "IV2024-0012");
    // The day comes first and the year is Buddhist: 12/03/2567 is 12 March 2024, as 2567 - 543 =
    // 2024.
    EXPECT_EQ(f.date.value, ymd(2024, 3, 12));
    // Amounts are whole hundredths, so 1,070.00 is 107000.
    EXPECT_EQ(f.total.value, 107000);
  }
}

TEST(ExtractFields, PageWithoutLinesHasEveryFieldAbsent) {
  EXPECT_EQ(extract(page_of({})), Fields{});
  // Lines are present here but hold nothing to extract: an empty text, a buyer label with no
  // party, and a VAT rate. The 7 of "7%" must not be taken for an amount.
  EXPECT_EQ(extract(stacked({"", "ลูกค้า", "VAT 7%"}), DocKind::tax_invoice, nullptr), Fields{});
}

struct ClientCase {
  const char* name;
  std::vector<PageLine> lines;
  bool seller_is_client;
  std::optional<std::string> seller;  // the seller's tax id
};

// The client is the seller when its id stands above the buyer label and no other party's id does.
// An id on the label's own line counts as below it. With no label and no other id, height decides:
// a top at 0.30 of the page makes the client the seller, one at 0.40 does not.
TEST(ExtractFields, WhetherTheSellerIsTheClient) {
  const std::vector<ClientCase> cases = {
      {"client above the buyer label, the other id below it",
       {line_at(labelled_id(client_id), 40), line_at("ลูกค้า", 80), line_at(labelled_id(seller_id), 120)},
       true,
       seller_id},
      {"client above the buyer label, the other id above it too",
       {line_at(labelled_id(seller_id), 0), line_at(labelled_id(client_id), 40), line_at("ลูกค้า", 80)},
       false,
       seller_id},
      {"client above the label with the other id on the label's line",
       {line_at(labelled_id(client_id), 40), line_at("Sold to: " + std::string(seller_id), 80)},
       true,
       seller_id},
      {"client below the buyer label",
       {line_at(labelled_id(seller_id), 40), line_at("ลูกค้า", 80), line_at(labelled_id(client_id), 120)},
       false,
       seller_id},
      {"client alone above the buyer label", {line_at(labelled_id(client_id), 500), line_at("Bill to", 600)}, true,
       std::nullopt},
      {"client alone below the buyer label", {line_at("Bill to", 100), line_at(labelled_id(client_id), 120)}, false,
       std::nullopt},
      {"client alone, no label, at 0.30 of the height", {line_at(labelled_id(client_id), 0.30f * page_height)}, true,
       std::nullopt},
      {"client alone, no label, at 0.40 of the height", {line_at(labelled_id(client_id), 0.40f * page_height)},
       false, std::nullopt},
      {"a customer-service line is no buyer label",
       {line_at("Customer Service 02-123-4567", 40), line_at(labelled_id(client_id), 600)}, false, std::nullopt},
  };
  // EXPECT checks do not stop the loop, so one run reports all failing cases and c.name tells them
  // apart.
  for (const auto& c : cases) {
    const Fields f = extract(page_of(c.lines));
    EXPECT_EQ(f.seller_is_client, c.seller_is_client) << c.name;
    // The client's id goes into the buyer field even when the client is the seller. seller_tax_id
    // then still holds the other party's id, or nothing if the client stands alone, so readers of
    // Fields must look at seller_is_client before trusting the two roles.
    EXPECT_EQ(f.buyer_tax_id.value, client_id) << c.name;
    EXPECT_EQ(f.seller_tax_id.value, c.seller) << c.name;
  }
}

TEST(ExtractFields, BuyerIsTakenOnlyAsTheClient) {
  const Page page = stacked({labelled_id(seller_id), "ลูกค้า", labelled_id(third_id) + " สาขา 3"});
  // third_id is valid and stands right under the buyer label, yet without a header nothing
  // identifies it as the client, so neither it nor the branch beside it is taken. The seller does
  // not depend on the header.
  const Fields without_header = extract(page, DocKind::tax_invoice, nullptr);
  EXPECT_FALSE(without_header.buyer_tax_id.value);
  EXPECT_FALSE(without_header.buyer_branch.value);
  EXPECT_EQ(without_header.buyer_tax_id.confidence, 0.0f);
  EXPECT_FALSE(without_header.seller_is_client);
  EXPECT_EQ(without_header.seller_tax_id.value, seller_id);

  // A client id that is not 13 ASCII digits matches nothing.
  JobHeader thai_digits = header;
  // These are 13 Thai digits spelling the same number as client_id, but 39 bytes in UTF-8. They
  // are not converted before matching.
  thai_digits.client_tax_id = "๐๑๐๕๕๕๑๒๓๔๕๖๗";
  const Page with_client = stacked({labelled_id(seller_id), "ลูกค้า", labelled_id(client_id)});
  EXPECT_FALSE(extract(with_client, DocKind::tax_invoice, &thai_digits).buyer_tax_id.value);
  // The same page with the usual header does yield the buyer, so the empty result above comes from
  // the header's id alone.
  EXPECT_EQ(extract(with_client).buyer_tax_id.value, client_id);
}

TEST(ExtractFields, BuyerIdAndBranchCarryTheirLines) {
  Page page = stacked({labelled_id(seller_id), "ลูกค้า: บริษัท ลูกค้าของเรา จำกัด", client_id, "สาขาที่ 00012"});
  // Two different scores show that each field takes its own line's: the id 0.9 and the branch 0.8.
  // The missing tax-id label lowers only the id, not the branch found on the line below it.
  page.lines[2].confidence = 0.9;
  page.lines[3].confidence = 0.8;
  const Fields f = extract(page);
  EXPECT_EQ(f.buyer_tax_id.value, client_id);
  EXPECT_FLOAT_EQ(f.buyer_tax_id.confidence, 0.63f);  // 0.9, × 0.7 without a tax-id label
  EXPECT_EQ(f.buyer_tax_id.quad, page.lines[2].quad);
  EXPECT_EQ(f.buyer_branch.value, "00012");
  EXPECT_EQ(f.buyer_branch.confidence, 0.8f);
  EXPECT_EQ(f.buyer_branch.quad, page.lines[3].quad);
}

// `line` is the index in texts of the line the seller's id must come from. It is read only when
// `seller` is set; the rows without a seller just fill it with 0.
struct SellerCase {
  const char* name;
  std::vector<std::string> texts;
  std::optional<std::string> seller;
  std::size_t line;
  float confidence;
};

// Lines score 1.0, so the expected confidence is the product of the doubts: 0.7 without a label,
// 0.5 for a wrong check digit, and 0.7 when another party's id stands above the chosen one. An
// unlabelled id with a wrong check digit gives 0.7 * 0.5 = 0.35. An id below the chosen one costs
// nothing, and neither does the client's id or a repeat of the same digits above it.
TEST(ExtractFields, SellerTaxIdAndItsConfidence) {
  const std::vector<SellerCase> cases = {
      {"labelled and valid", {labelled_id(seller_id)}, seller_id, 0, 1.0f},
      {"no label", {seller_id}, seller_id, 0, 0.7f},
      {"wrong check digit", {labelled_id(bad_id)}, bad_id, 0, 0.5f},
      {"no label and a wrong check digit", {bad_id}, bad_id, 0, 0.35f},
      {"an upper id with a wrong check digit loses to a valid one, whose confidence it lowers",
       {labelled_id(bad_id), labelled_id(seller_id), "ลูกค้า", labelled_id(client_id)}, seller_id, 1, 0.7f},
      {"a labelled id wins over an unlabelled one above it",
       {third_id, labelled_id(seller_id)}, seller_id, 1, 0.7f},
      {"of two labelled valid ids the upper one", {labelled_id(seller_id), labelled_id(third_id)}, seller_id, 0, 1.0f},
      {"the same digits above are no other party", {seller_id, labelled_id(seller_id)}, seller_id, 1, 1.0f},
      {"the client's id above is no other party", {labelled_id(client_id), "ลูกค้า", labelled_id(seller_id)},
       seller_id, 2, 1.0f},
      {"the client's digits on a second line can be the seller's",
       {labelled_id(client_id), "ลูกค้า", labelled_id(client_id)}, client_id, 2, 1.0f},
      {"the client's own id alone is not the seller's", {"ลูกค้า", labelled_id(client_id)}, std::nullopt, 0, 0.0f},
  };
  for (const auto& c : cases) {
    const Page page = stacked(c.texts);
    const Fields f = extract(page);
    EXPECT_EQ(f.seller_tax_id.value, c.seller) << c.name;
    // The products are not exact in float, so this compares within a few units in the last place
    // instead of exactly.
    EXPECT_FLOAT_EQ(f.seller_tax_id.confidence, c.confidence) << c.name;
    if (c.seller) {
      EXPECT_EQ(f.seller_tax_id.quad, page.lines[c.line].quad) << c.name;
    }
  }
}

TEST(ExtractFields, TaxIdConfidenceIsTheLowestScoreOfItsDigits) {
  // The label's characters score low; only the id's own characters count.
  const std::string text = labelled_id(seller_id);
  Page page = stacked({text});
  page.lines[0].confidence = 0.95;
  const std::size_t label_chars = 23;  // "เลขประจำตัวผู้เสียภาษี "
  auto char_p = scores(label_chars + 13, label_chars, 0.1f, 0.9f);
  // The sixth digit, at index 23 + 5 = 28, is the weakest of the id. The expected 0.8 differs from
  // the label's 0.1, the other digits' 0.9 and the line's 0.95, so a result taken from any of
  // those would fail.
  char_p[label_chars + 5] = 0.8f;
  page.lines[0].char_p = char_p;
  EXPECT_EQ(extract(page).seller_tax_id.confidence, 0.8f);
}

// branch_line and name_line are indexes into texts and are read only when the matching optional is
// set.
struct BlockCase {
  const char* name;
  std::vector<std::string> texts;
  std::optional<std::string> branch;
  std::size_t branch_line;
  std::optional<std::string> name_found;
  std::size_t name_line;
};

TEST(ExtractFields, SellerBranchAndNameComeFromTheSellersBlock) {
  const std::vector<BlockCase> cases = {
      {"branch below the id, name above it",
       {"ใบกำกับภาษี", "บริษัท ผู้ขาย จำกัด", labelled_id(seller_id), "สาขาที่ 00002",
        "ลูกค้า: บริษัท ลูกค้าของเรา จำกัด", labelled_id(client_id) + " สาขา 00007"},
       "00002", 3, "บริษัท ผู้ขาย จำกัด", 1},
      {"the buyer's branch below the label is not the seller's",
       {"บริษัท ผู้ขาย จำกัด", labelled_id(seller_id), "โทร 02-123-4567", "ลูกค้า: บริษัท ลูกค้าของเรา จำกัด",
        labelled_id(client_id) + " สาขา 00007"},
       std::nullopt, 0, "บริษัท ผู้ขาย จำกัด", 0},
      {"the buyer label ends the seller's block without the client's id",
       {"บริษัท ผู้ขาย จำกัด", labelled_id(seller_id), "ลูกค้า: บริษัท อื่น จำกัด", "สาขา 00007",
        labelled_id(third_id)},
       std::nullopt, 0, "บริษัท ผู้ขาย จำกัด", 0},
      {"the client's id ends the seller's block above the buyer label",
       {"บริษัท ผู้ขาย จำกัด", labelled_id(seller_id), labelled_id(client_id), "สาขา 00007", "ลูกค้า"},
       std::nullopt, 0, "บริษัท ผู้ขาย จำกัด", 0},
      {"equally near branches: the upper one, and the name without its branch wording",
       {"บริษัท ผู้ขาย จำกัด (สำนักงานใหญ่)", labelled_id(seller_id), "สาขา 5"}, "00000", 0, "บริษัท ผู้ขาย จำกัด", 0},
      {"the nearer branch wins", {"สาขา 9", "ร้าน ตัวอย่าง", labelled_id(seller_id), "สาขา 4"}, "00004", 3,
       "ร้าน ตัวอย่าง", 1},
      {"a seller below the buyer label reads the line after its own",
       {"ลูกค้า", "บริษัท ผู้ขาย จำกัด", labelled_id(seller_id), "Branch No. 12"}, "00012", 3,
       "บริษัท ผู้ขาย จำกัด", 1},
      {"a name below the id is not taken when one stands above",
       {"Tolvane Trading", labelled_id(seller_id), "บริษัท อื่น จำกัด"}, std::nullopt, 0, "Tolvane Trading", 0},
      {"without a seller id the name is searched over the page",
       {"ใบกำกับภาษี", "เลขที่ 123", "บริษัท ผู้ขาย จำกัด"}, std::nullopt, 0, "บริษัท ผู้ขาย จำกัด", 2},
  };
  for (const auto& c : cases) {
    Page page = stacked(c.texts);
    // Each line gets a score of its own, 0.50, 0.55, 0.60 and so on, so an equal confidence shows
    // which line the field was read from, in addition to the quad.
    for (std::size_t i = 0; i < page.lines.size(); ++i) page.lines[i].confidence = 0.5 + 0.05 * i;
    const Fields f = extract(page);
    EXPECT_EQ(f.seller_branch.value, c.branch) << c.name;
    if (c.branch) {
      EXPECT_EQ(f.seller_branch.confidence, static_cast<float>(page.lines[c.branch_line].confidence)) << c.name;
      EXPECT_EQ(f.seller_branch.quad, page.lines[c.branch_line].quad) << c.name;
    }
    EXPECT_EQ(f.seller_name.value, c.name_found) << c.name;
    if (c.name_found) {
      EXPECT_EQ(f.seller_name.confidence, static_cast<float>(page.lines[c.name_line].confidence)) << c.name;
      EXPECT_EQ(f.seller_name.quad, page.lines[c.name_line].quad) << c.name;
    }
  }
}

TEST(ExtractFields, InvoiceNumberConfidenceOverItsCharacters) {
  // An en dash in the line: the number is found in the dash-normalised text, and its place counted in
  // characters, not bytes (the Thai label takes three bytes a character).
  Page page = stacked({"เลขที่ IV2024–0012"});
  page.lines[0].confidence = 0.99;
  // The label and its space are characters 0 to 6 and the number is characters 7 to 17, 18 in all.
  // In bytes the number would start at 19, beyond the end of the scores. The 0.6 on the last digit
  // must be the minimum found, which fails if the range stops one character short.
  auto char_p = scores(18, 7, 0.2f, 0.95f);
  char_p[17] = 0.6f;
  page.lines[0].char_p = char_p;
  const Fields f = extract(page);
  EXPECT_EQ(f.invoice_no.value, "IV2024-0012");
  EXPECT_EQ(f.invoice_no.confidence, 0.6f);
  EXPECT_EQ(f.invoice_no.quad, page.lines[0].quad);
}

// The label is on one line and the number on the next, which costs a factor of 0.7: 0.9 becomes
// 0.63. The quad is the number's, not the label's.
TEST(ExtractFields, InvoiceNumberAwayFromAPlainLabelIsDoubted) {
  Page page = stacked({"No.", "INV-0042"});
  page.lines[1].confidence = 0.9;
  const Fields f = extract(page);
  EXPECT_EQ(f.invoice_no.value, "INV-0042");
  EXPECT_FLOAT_EQ(f.invoice_no.confidence, 0.63f);
  EXPECT_EQ(f.invoice_no.quad, page.lines[1].quad);
}

struct DateCase {
  const char* name;
  std::vector<std::string> texts;
  std::optional<year_month_day> date;
  float confidence;
};

// A date label reaches two lines down, a due wording only one. Both end at the first line that has
// dates, so in "วันที่", "ครบกำหนด 31/03/2567", "05/03/2567" the last date counts as unlabelled
// and gets 0.7. A due date is never used as the invoice date, even when it is the only date on the
// page; the field then stays absent with confidence 0.
TEST(ExtractFields, DateLabelsAndDueDatesAcrossLines) {
  const std::vector<DateCase> cases = {
      {"labelled on its line", {"วันที่ 12/03/2567"}, ymd(2024, 3, 12), 1.0f},
      {"unlabelled", {"12/03/2567"}, ymd(2024, 3, 12), 0.7f},
      {"label on the line above", {"Date", "12/03/2567"}, ymd(2024, 3, 12), 1.0f},
      {"label two lines above", {"วันที่", "บริษัท ผู้ขาย จำกัด", "12/03/2567"}, ymd(2024, 3, 12), 1.0f},
      {"label three lines above", {"วันที่", "ก", "ข", "12/03/2567"}, ymd(2024, 3, 12), 0.7f},
      {"a due date alone", {"ครบกำหนดชำระ 30/04/2567"}, std::nullopt, 0.0f},
      {"a due wording on the line above", {"ครบกำหนดชำระ", "30/04/2567"}, std::nullopt, 0.0f},
      {"a due wording two lines above has ended", {"Due date", "ก", "30/04/2567"}, ymd(2024, 4, 30), 0.7f},
      {"a label's context ends at the first line with dates", {"วันที่", "ครบกำหนด 31/03/2567", "05/03/2567"},
       ymd(2024, 3, 5), 0.7f},
      {"a labelled date wins over an unlabelled one above it", {"30/04/2567", "วันที่ 01/03/2567"}, ymd(2024, 3, 1),
       1.0f},
      {"the invoice date before a due date on one line", {"วันที่ 01/03/2567 ครบกำหนดชำระ 31/03/2567"},
       ymd(2024, 3, 1), 1.0f},
      {"a label line after a due wording opens a label context", {"ครบกำหนดชำระ", "วันที่", "01/03/2567"},
       ymd(2024, 3, 1), 1.0f},
  };
  for (const auto& c : cases) {
    const Fields f = extract(stacked(c.texts));
    EXPECT_EQ(f.date.value, c.date) << c.name;
    EXPECT_FLOAT_EQ(f.date.confidence, c.confidence) << c.name;
  }
}

TEST(ExtractFields, DateReadsTwoDigitYearsNearThePeriod) {
  const Page page = stacked({"วันที่ 01/02/43"});
  // The year 43 can be 2043, or Buddhist 2543, which is 2000. A period in 2043 picks the first;
  // without a period the Buddhist reading is used.
  EXPECT_EQ(extract(page, DocKind::tax_invoice, &header, ymd(2043, 2, 1)).date.value, ymd(2043, 2, 1));
  EXPECT_EQ(extract(page, DocKind::tax_invoice, &header, std::nullopt).date.value, ymd(2000, 2, 1));
}

TEST(ExtractFields, DateConfidenceOverItsCharactersOnItsLine) {
  Page page = stacked({"วันที่", "ผู้ขาย", "ออกให้ 12/03/2567"});
  // The date is characters 7 to 16 of 17, and its last character is then set to 0.85 as the
  // lowest. The label two lines above still counts, so no factor of 0.7 is applied, and the quad
  // stays that of the date's line.
  page.lines[2].char_p = scores(17, 7, 0.1f, 0.9f);
  (*page.lines[2].char_p)[16] = 0.85f;
  const Fields f = extract(page);
  EXPECT_EQ(f.date.confidence, 0.85f);
  EXPECT_EQ(f.date.quad, page.lines[2].quad);
}

struct AmountCase {
  const char* name;
  std::vector<std::string> texts;
  DocKind kind;
  // Whole hundredths; an empty optional means the field must be absent, with confidence 0.
  std::optional<std::int64_t> base, vat, total;
  float base_confidence, vat_confidence, total_confidence;
  // Names the amount that was worked out from the others, and is empty when none was.
  std::optional<Computed> computed;
};

// Lines score 0.9, and an amount that is unlabelled, read across a space or derived falls to 0.63.
// Where 1,000.00 and 72.00 stand beside a printed total of 1,070.00, the total becomes their sum,
// 1,072.00. Splitting a VAT-included total is done only for the abbreviated kind: 107.00 * 100 /
// 107 gives a base of 100.00 and VAT of 7.00, while a full invoice keeps just the total.
TEST(ExtractFields, AmountsAndTheirDoubts) {
  const std::vector<AmountCase> cases = {
      {"three labelled amounts",
       {"มูลค่าสินค้า 1,000.00", "ภาษีมูลค่าเพิ่ม 7% 70.00", "รวมทั้งสิ้น 1,070.00"},
       DocKind::tax_invoice, 100000, 7000, 107000, 0.9f, 0.9f, 0.9f, std::nullopt},
      {"three unlabelled amounts", {"1,000.00", "70.00", "1,070.00"}, DocKind::tax_invoice, 100000, 7000, 107000,
       0.63f, 0.63f, 0.63f, std::nullopt},
      {"a total read across a space",
       {"มูลค่าสินค้า 1,000.00", "ภาษีมูลค่าเพิ่ม 70.00", "รวมทั้งสิ้น 1 070.00"},
       DocKind::tax_invoice, 100000, 7000, 107000, 0.9f, 0.9f, 0.63f, std::nullopt},
      {"a total derived from base and VAT",
       {"มูลค่าสินค้า 1,000.00", "ภาษีมูลค่าเพิ่ม 72.00", "รวมทั้งสิ้น 1,070.00"},
       DocKind::tax_invoice, 100000, 7200, 107200, 0.9f, 0.9f, 0.63f, Computed::total_from_base_plus_vat},
      {"a base derived from total and VAT", {"ภาษีมูลค่าเพิ่ม 70.00", "รวมทั้งสิ้น 1,070.00"}, DocKind::tax_invoice,
       100000, 7000, 107000, 0.63f, 0.9f, 0.9f, Computed::base_from_total_minus_vat},
      {"a VAT-included total on an abbreviated invoice", {"รวมเงิน 107.00"}, DocKind::abbr_tax_invoice, 10000, 700,
       10700, 0.63f, 0.63f, 0.9f, Computed::base_from_vat_included_total},
      {"the same total on a full invoice", {"รวมเงิน 107.00"}, DocKind::tax_invoice, std::nullopt, std::nullopt,
       10700, 0.0f, 0.0f, 0.9f, std::nullopt},
  };
  for (const auto& c : cases) {
    const Page page = stacked(c.texts, 0.9);
    const Fields f = extract(page, c.kind);
    EXPECT_EQ(f.base.value, c.base) << c.name;
    EXPECT_EQ(f.vat.value, c.vat) << c.name;
    EXPECT_EQ(f.total.value, c.total) << c.name;
    EXPECT_FLOAT_EQ(f.base.confidence, c.base_confidence) << c.name;
    EXPECT_FLOAT_EQ(f.vat.confidence, c.vat_confidence) << c.name;
    EXPECT_FLOAT_EQ(f.total.confidence, c.total_confidence) << c.name;
    EXPECT_EQ(f.computed, c.computed) << c.name;
  }
}

TEST(ExtractFields, AmountsCarryTheQuadOfTheirLines) {
  // The total label's amount stands in a box of its own to the right.
  Page page = stacked({"มูลค่าสินค้า 1,000.00", "ภาษีมูลค่าเพิ่ม 70.00", "รวมทั้งสิ้น"});
  // Its top of 80 is that of the third stacked line, so it shares a row with the total label,
  // whose box ends at x = 600. The amount counts as labelled and keeps its full 0.8, and the quad
  // must be this box and not the label's.
  page.lines.push_back(PageLine{"1,070.00", Quad{650, 80, 760, 80, 760, 100, 650, 100}, 0.8, std::nullopt});
  const Fields f = extract(page);
  EXPECT_EQ(f.base.quad, page.lines[0].quad);
  EXPECT_EQ(f.vat.quad, page.lines[1].quad);
  EXPECT_EQ(f.total.value, 107000);
  EXPECT_EQ(f.total.quad, page.lines[3].quad);
  EXPECT_EQ(f.total.confidence, 0.8f);
  EXPECT_FALSE(f.computed);
}

}  // namespace
