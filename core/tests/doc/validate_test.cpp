/*
 * Pins down which flags validate_tax_invoice raises, in which order and with which exact message.
 * Most cases take an invoice that raises nothing, change the fields one rule looks at and list the
 * expected flags in a table that check runs. Whole flag lists are compared, so a missing, extra or
 * misplaced flag fails the case. Amounts are integers in satang, 100 to the baht, while messages
 * show baht with two decimals.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "doc/records.hpp"
#include "doc/validate.hpp"

namespace tolvane::doc {
// GoogleTest finds this function through the namespace of Flag, so it must stay in that namespace.
// It makes a failed comparison show codes and messages instead of raw bytes.
void PrintTo(const Flag& f, std::ostream* os) {
  // The severity's numeric value is the index, so these names must stand in the order of the
  // enum's values. A new severity needs an entry here too.
  static constexpr const char* severities[] = {"red", "yellow", "info"};
  *os << "{" << f.code << ", " << severities[static_cast<int>(f.severity)] << ", \"" << f.message << "\"}";
}
}  // namespace tolvane::doc

using namespace tolvane::doc;
using namespace std::chrono;

namespace {

// The expected messages below repeat this name literally, so a change here has to be made in them
// as well.
constexpr char client_name[] = "บริษัท สยามรุ่งเรือง จำกัด";
constexpr char client_tax_id[] = "0994000165510";

// Builds a new header on each call, so a test can change its copy without affecting others. The
// period is a full date, and the date window is counted from that day.
JobHeader header() { return {client_name, client_tax_id, "00000", 2024y / July / 1d}; }

// The expected flags, each message written out in full for the header above.
namespace expect {

// The name in the message is the client's from the job header, not the seller name read from the
// invoice.
const Flag seller_is_client{"seller_is_client",
                            "เลขผู้เสียภาษีของ บริษัท สยามรุ่งเรือง จำกัด อยู่ที่หัวใบ (ตำแหน่งผู้ขาย) — "
                            "น่าจะเป็นใบที่บริษัทนี้ออกเอง ไม่ใช่ใบซื้อ",
                            Severity::red};
const Flag seller_tax_id_missing{"seller_tax_id_missing", "ไม่พบเลขประจำตัวผู้เสียภาษีของผู้ขาย", Severity::red};
const Flag invoice_no_missing{"invoice_no_missing", "ไม่พบเลขที่ใบกำกับภาษี", Severity::red};
const Flag date_missing{"date_missing", "ไม่พบวันที่ใบกำกับภาษี", Severity::red};
const Flag total_missing{"total_missing", "ไม่พบยอดรวม", Severity::red};
// One flag stands for both amounts: it is raised once whether the base, the VAT or both are
// missing.
const Flag amounts_missing{"amounts_missing", "ไม่พบมูลค่า / ภาษีมูลค่าเพิ่ม", Severity::red};
const Flag seller_tax_id_checksum{"seller_tax_id_checksum",
                                  "เลขผู้เสียภาษีของผู้ขายไม่ถูกต้อง (หลักตรวจสอบไม่ผ่าน) — เทียบกับเอกสาร",
                                  Severity::red};
// The argument is the VAT that the base calls for, not the VAT read from the invoice. It is given
// as finished text, so its rounding, sign and lack of a thousands separator are checked too.
Flag vat_rate(const std::string& baht) {
  return {"vat_rate", "ภาษีไม่ใช่ 7% ของมูลค่า (ควรเป็น " + baht + ")", Severity::red};
}
const Flag sum_mismatch{"sum_mismatch", "มูลค่า + ภาษี ไม่เท่ายอดรวม", Severity::red};
// Has the same code as buyer_not_client below. Only the message tells a missing tax id from a
// different one, so code that looks at the flag code alone can't separate the two.
const Flag buyer_tax_id_missing{"buyer_not_client",
                                "ไม่พบเลขผู้เสียภาษีของผู้ซื้อ — ใบกำกับต้องออกในนาม บริษัท สยามรุ่งเรือง จำกัด",
                                Severity::red};
const Flag buyer_not_client{"buyer_not_client",
                            "ใบกำกับไม่ได้ออกในนาม บริษัท สยามรุ่งเรือง จำกัด — ใช้ภาษีซื้อไม่ได้", Severity::red};
// The order matters: the branch read from the invoice comes first, then the client's branch from
// the header.
Flag buyer_branch_mismatch(const std::string& invoice, const std::string& client) {
  return {"buyer_branch_mismatch",
          "สาขาผู้ซื้อบนใบ (" + invoice + ") ไม่ตรงกับสาขาของบริษัทในงาน (" + client +
              ") — ตรวจกับเอกสาร ถ้าถูกต้องกดยืนยัน",
          Severity::red};
}
// The date is day/month/year without leading zeros, with the year in the Buddhist era, which is
// 543 ahead: 1 August 2024 becomes 1/8/2567.
Flag date_out_of_range(const std::string& thai_date) {
  return {"date_out_of_range", "วันที่ " + thai_date + " อยู่นอกช่วงที่ใช้ภาษีซื้อในเดือนนี้ได้", Severity::red};
}
const Flag seller_tax_id_low{"seller_tax_id_low_confidence", "เลขผู้เสียภาษีผู้ขาย: อ่านไม่ชัด — เทียบกับเอกสาร",
                             Severity::yellow};
const Flag invoice_no_low{"invoice_no_low_confidence", "เลขที่: อ่านไม่ชัด — เทียบกับเอกสาร", Severity::yellow};
const Flag date_low{"date_low_confidence", "วันที่: อ่านไม่ชัด — เทียบกับเอกสาร", Severity::yellow};
const Flag base_low{"base_low_confidence", "มูลค่า: อ่านไม่ชัด — เทียบกับเอกสาร", Severity::yellow};
const Flag vat_low{"vat_low_confidence", "ภาษี: อ่านไม่ชัด — เทียบกับเอกสาร", Severity::yellow};
const Flag total_low{"total_low_confidence", "ยอดรวม: อ่านไม่ชัด — เทียบกับเอกสาร", Severity::yellow};
// The invoice number is quoted exactly as it was read, inner blanks and repeated hyphens included.
Flag invoice_no_ambiguous(const std::string& number) {
  return {"invoice_no_ambiguous",
          "เลขที่ " + number + " มีตัวที่ OCR สับสนง่าย (I/1, O/0, #/H หรือช่องว่าง) — เทียบกับเอกสาร", Severity::yellow};
}
// U+2212 before ภาษี, U+00D7 before 100/107.
const Flag base_from_total_minus_vat{"base_derived", "ไม่พบมูลค่าบนใบ (หรืออ่านไม่ตรง) — คิดจากยอดรวม \u2212 ภาษี",
                                     Severity::yellow};
const Flag base_from_vat_included_total{"base_derived", "ใบไม่ได้พิมพ์มูลค่า / ภาษี — คิดจากยอดรวม \u00d7 100/107",
                                        Severity::yellow};
const Flag total_computed{"total_computed", "ไม่พบยอดรวมบนใบ (หรืออ่านไม่ตรง) — คิดจากมูลค่า + ภาษี",
                          Severity::yellow};
const Flag seller_branch_missing{"seller_branch_missing",
                                 "ไม่พบสาขาของผู้ขาย (สำนักงานใหญ่ / สาขาที่) — ตรวจกับเอกสาร", Severity::yellow};
// The only expected flag of severity info. It closes the list in the cases that raise it.
const Flag abbr_not_creditable{"abbr_not_creditable",
                               "ใบกำกับภาษีอย่างย่อ — ใช้เป็นภาษีซื้อไม่ได้ (ไม่ส่งออกในรายงานภาษีซื้อ)", Severity::info};

}  // namespace expect

// The default confidence of 0.95 lies above both thresholds used below, 0.6 and 0.65, so a field
// built without one raises no low-confidence flag.
template <class T>
Field<T> field(T value, float confidence = 0.95f) {
  return {std::move(value), confidence, std::nullopt};
}

// A tax invoice to the client in July 2024 on which nothing is wrong.
Fields clean() {
  // The values depend on each other. The VAT of 7000 is 7 % of 100000, the total is their sum, the
  // seller's tax id passes the check digit, the buyer matches the header, and 15 July lies in the
  // window of the July period. Changing one of them alone can add flags to cases in many tests.
  Fields f;
  f.seller_name = field<std::string>("บริษัท ผู้ขาย จำกัด");
  f.seller_tax_id = field<std::string>("0105512345671");
  f.seller_branch = field<std::string>("00000");
  f.buyer_tax_id = field<std::string>(client_tax_id);
  f.buyer_branch = field<std::string>("00000");
  f.invoice_no = field<std::string>("INV-2024-001");
  f.date = field(2024y / July / 15d);
  f.base = field<std::int64_t>(100000);
  f.vat = field<std::int64_t>(7000);
  f.total = field<std::int64_t>(107000);
  return f;
}

// The change is applied to a new clean invoice, so cases can't influence each other.
Fields clean_with(const std::function<void(Fields&)>& change) {
  Fields f = clean();
  change(f);
  return f;
}

// Replaces the three values only. Their confidence stays at 0.95, so the flags that follow come
// from the arithmetic. Arguments are in satang.
Fields amounts(std::int64_t base, std::int64_t vat, std::int64_t total) {
  return clean_with([&](Fields& f) {
    f.base.value = base;
    f.vat.value = vat;
    f.total.value = total;
  });
}

Fields dated(year_month_day date) {
  return clean_with([&](Fields& f) { f.date.value = date; });
}

// A row of a table. The flags are listed in the order the validator must return them. The period
// stands last and has a default, so only rows about the date window need to give one.
struct Case {
  const char* name;
  Fields fields;
  DocKind kind;
  std::vector<Flag> flags;
  year_month_day period = 2024y / July / 1d;
};

// Runs each row with a header of its own. The trace adds the row's name to a failure, since all
// rows fail at the same line.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The validator takes the period both inside the header and as a separate argument. Both are
    // set to the same day here so that they can't disagree.
    JobHeader h = header();
    h.period = c.period;
    EXPECT_EQ(validate_tax_invoice(c.fields, c.kind, h, c.period), c.flags);
  }
}

constexpr DocKind tax = DocKind::tax_invoice;
constexpr DocKind abbr = DocKind::abbr_tax_invoice;

TEST(ValidateTaxInvoice, MissingFieldsAndKinds) {
  using namespace expect;
  // The empty invoices have confidence 0 everywhere, yet get no low-confidence flags on top of the
  // missing ones. They also get no seller-branch flag, because there is no seller tax id. The
  // abbreviated kind drops the buyer flag and gains its own at the end.
  check({
      {"empty tax invoice", Fields{}, tax,
       {seller_tax_id_missing, invoice_no_missing, date_missing, total_missing, amounts_missing,
        buyer_tax_id_missing}},
      {"empty abbreviated invoice", Fields{}, abbr,
       {seller_tax_id_missing, invoice_no_missing, date_missing, total_missing, amounts_missing,
        abbr_not_creditable}},
      {"clean tax invoice", clean(), tax, {}},
      {"clean abbreviated invoice", clean(), abbr, {abbr_not_creditable}},
      {"other kinds skip the buyer rules", clean_with([](Fields& f) { f.buyer_tax_id.value.reset(); }),
       DocKind::invoice, {}},
      {"base alone missing", clean_with([](Fields& f) { f.base.value.reset(); }), tax, {amounts_missing}},
      {"vat alone missing", clean_with([](Fields& f) { f.vat.value.reset(); }), tax, {amounts_missing}},
      {"values cleared by the user keep confidence 1 and raise no low-confidence flag",
       clean_with([](Fields& f) {
         f.invoice_no = {std::nullopt, 1.0f, std::nullopt};
         f.total = {std::nullopt, 1.0f, std::nullopt};
       }),
       tax, {invoice_no_missing, total_missing}},
  });
}

TEST(ValidateTaxInvoice, SellerChecks) {
  using namespace expect;
  check({
      {"seller is the client: no seller-branch flag",
       clean_with([](Fields& f) {
         // The flag follows from this boolean alone: the seller's tax id here still differs from
         // the client's.
         f.seller_is_client = true;
         f.seller_branch.value.reset();
       }),
       tax, {seller_is_client}},
      {"wrong check digit", clean_with([](Fields& f) { f.seller_tax_id.value = "0105512345670"; }), tax,
       {seller_tax_id_checksum}},
      {"a tax id of five digits fails the check digit", clean_with([](Fields& f) { f.seller_tax_id.value = "12345"; }),
       tax, {seller_tax_id_checksum}},
      {"seller branch missing", clean_with([](Fields& f) { f.seller_branch.value.reset(); }), tax,
       {seller_branch_missing}},
      {"no seller branch wanted without a seller tax id",
       clean_with([](Fields& f) {
         // With both missing, only the tax id is reported. The branch is asked for once there is a
         // tax id to go with it.
         f.seller_tax_id.value.reset();
         f.seller_branch.value.reset();
       }),
       tax, {seller_tax_id_missing}},
  });
}

TEST(ValidateTaxInvoice, VatRateAndSum) {
  using namespace expect;
  // VAT may differ from the expected amount by up to 100 satang inclusive: 7100 against 7000
  // passes, 7101 does not. In the VAT rows the total moves along with the VAT so that the sum rule
  // stays silent. The negative figures agree with adding 50 before a division by 100 that
  // truncates towards zero: -700000 + 50 = -699950 gives -6999, shown as -69.99. The sum rule
  // allows one satang either way.
  check({
      {"VAT one baht over", amounts(100000, 7100, 107100), tax, {}},
      {"VAT one baht and a satang over", amounts(100000, 7101, 107101), tax, {vat_rate("70.00")}},
      {"VAT one baht under", amounts(100000, 6900, 106900), tax, {}},
      {"VAT one baht and a satang under", amounts(100000, 6899, 106899), tax, {vat_rate("70.00")}},
      {"VAT of five satang rounds to nothing", amounts(5, 0, 5), tax, {}},
      {"expected VAT without thousands separator", amounts(10000000, 0, 10000000), tax, {vat_rate("7000.00")}},
      // 7 % of 1.50 baht is 0.105, rounded up to 0.11: a VAT of 1.11 is within one baht of it, 1.12 is not.
      {"expected VAT rounded half up, within", amounts(150, 111, 261), tax, {}},
      {"expected VAT rounded half up, beyond", amounts(150, 112, 262), tax, {vat_rate("0.11")}},
      {"negative amounts of a credit", amounts(-100000, -7000, -107000), tax, {}},
      {"a negative expected VAT keeps its sign", amounts(-100000, 0, -100000), tax, {vat_rate("-69.99")}},
      {"a negative expected VAT below one baht", amounts(-100, 200, 100), tax, {vat_rate("-0.06")}},
      {"total one satang above the sum", amounts(100000, 7000, 107001), tax, {}},
      {"total two satang above the sum", amounts(100000, 7000, 107002), tax, {sum_mismatch}},
      {"total one satang below the sum", amounts(100000, 7000, 106999), tax, {}},
      {"total two satang below the sum", amounts(100000, 7000, 106998), tax, {sum_mismatch}},
      {"no sum without a total", clean_with([](Fields& f) {
         // 7090 is within one baht of 7000, so the VAT rule is silent. Against the clean total of
         // 107000 the sum of 107090 would be a mismatch, but without a total there is nothing to
         // compare.
         f.vat.value = 7090;
         f.total.value.reset();
       }),
       tax, {total_missing}},
  });
}

TEST(ValidateTaxInvoice, Buyer) {
  using namespace expect;
  // A null argument leaves the field without a value, which is a different case from a field
  // holding some other text.
  const auto buyer = [](const char* tax_id, const char* branch) {
    return clean_with([&](Fields& f) {
      if (tax_id) f.buyer_tax_id.value = tax_id;
      else f.buyer_tax_id.value.reset();
      if (branch) f.buyer_branch.value = branch;
      else f.buyer_branch.value.reset();
    });
  };
  // Tax ids are compared as text, so the same digits with hyphens don't match. The branch is
  // compared on its own, and one invoice can therefore raise both buyer flags, the tax id first.
  check({
      {"another company's tax id", buyer("0105512345671", "00000"), tax, {buyer_not_client}},
      {"the client's tax id written otherwise is another text", buyer("0-9940-00165-51-0", "00000"), tax,
       {buyer_not_client}},
      {"another branch", buyer(client_tax_id, "00001"), tax, {buyer_branch_mismatch("00001", "00000")}},
      {"no buyer branch", buyer(client_tax_id, nullptr), tax, {}},
      {"branch checked also when the tax id is missing", buyer(nullptr, "00001"), tax,
       {buyer_tax_id_missing, buyer_branch_mismatch("00001", "00000")}},
      {"abbreviated invoices have no buyer checks", buyer("0105512345671", "00001"), abbr, {abbr_not_creditable}},
  });

  // check builds the header itself for each row, so a case that needs another client branch has to
  // call the validator directly.
  JobHeader no_branch = header();
  no_branch.client_branch = "";
  EXPECT_EQ(validate_tax_invoice(buyer(client_tax_id, "00001"), tax, no_branch, no_branch.period),
            std::vector<Flag>{});
}

TEST(ValidateTaxInvoice, DateWindow) {
  using namespace expect;
  // The window runs from six months before the period to the day before one month after it, both
  // ends included. A period of 1 July 2024 gives 1 January to 31 July, and one of 1 January 2024
  // reaches back to 1 July 2023. A date at the end of a row is the period for that row.
  check({
      {"first day of the window", dated(2024y / January / 1d), tax, {}},
      {"last day of the window", dated(2024y / July / 31d), tax, {}},
      {"day before the window", dated(2023y / December / 31d), tax, {date_out_of_range("31/12/2566")}},
      {"day after the window", dated(2024y / August / 1d), tax, {date_out_of_range("1/8/2567")}},
      {"no leading zeros", dated(2024y / January / 5d), tax, {date_out_of_range("5/1/2567")},
       2024y / August / 1d},
      {"window across a year: first day", dated(2023y / July / 1d), tax, {}, 2024y / January / 1d},
      {"window across a year: day before", dated(2023y / June / 30d), tax, {date_out_of_range("30/6/2566")},
       2024y / January / 1d},
      {"window across a year: last day", dated(2024y / January / 31d), tax, {}, 2024y / January / 1d},
      {"a leap February ends the window", dated(2024y / February / 29d), tax, {}, 2024y / February / 1d},
      {"the day after a leap February", dated(2024y / March / 1d), tax, {date_out_of_range("1/3/2567")},
       2024y / February / 1d},
      // A period inside its month: from 2023-09-15 to 2024-04-14.
      {"mid-month period: first day", dated(2023y / September / 15d), tax, {}, 2024y / March / 15d},
      {"mid-month period: day before", dated(2023y / September / 14d), tax, {date_out_of_range("14/9/2566")},
       2024y / March / 15d},
      {"mid-month period: last day", dated(2024y / April / 14d), tax, {}, 2024y / March / 15d},
      {"mid-month period: day after", dated(2024y / April / 15d), tax, {date_out_of_range("15/4/2567")},
       2024y / March / 15d},
      // 2024-02-31 and 2024-09-31 cannot be formed: both ends fall back to the period itself.
      {"ends that cannot be formed: the period", dated(2024y / August / 31d), tax, {}, 2024y / August / 31d},
      {"ends that cannot be formed: a day before", dated(2024y / August / 30d), tax,
       {date_out_of_range("30/8/2567")}, 2024y / August / 31d},
      {"ends that cannot be formed: a day after", dated(2024y / September / 1d), tax,
       {date_out_of_range("1/9/2567")}, 2024y / August / 31d},
      {"the window applies to abbreviated invoices", dated(2024y / August / 1d), abbr,
       {date_out_of_range("1/8/2567"), abbr_not_creditable}},
  });
}

TEST(ValidateTaxInvoice, LowConfidence) {
  using namespace expect;
  // Sets the same confidence on the six fields that have a low-confidence flag and keeps their
  // clean values, so that no red flag gets in the way.
  const auto confident = [](float c) {
    return clean_with([c](Fields& f) {
      for (auto* text : {&f.seller_tax_id, &f.invoice_no}) text->confidence = c;
      f.date.confidence = c;
      for (auto* amount : {&f.base, &f.vat, &f.total}) amount->confidence = c;
    });
  };
  // Each ordered comparison with NaN is false, so a test for "below the threshold" raises nothing.
  // Turning it round into "not at least the threshold" would flag all six fields.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The seller's tax id has a threshold of 0.6 and the other five have 0.65. Only a lower value is
  // doubtful, so the threshold itself passes.
  check({
      {"all six in order", confident(0.5f), tax,
       {seller_tax_id_low, invoice_no_low, date_low, base_low, vat_low, total_low}},
      {"exactly at the thresholds", clean_with([](Fields& f) {
         f.seller_tax_id.confidence = 0.6f;
         // The comparison has to be made in float: 0.65f is about 0.64999998, so it would count as
         // below a threshold held as the double 0.65.
         f.invoice_no.confidence = f.date.confidence = 0.65f;
         f.base.confidence = f.vat.confidence = f.total.confidence = 0.65f;
       }),
       tax, {}},
      {"just below the thresholds", clean_with([](Fields& f) {
         // The nearest float below the threshold, so even the smallest possible step down has to
         // raise the flag.
         f.seller_tax_id.confidence = std::nextafter(0.6f, 0.0f);
         f.invoice_no.confidence = f.date.confidence = std::nextafter(0.65f, 0.0f);
         f.base.confidence = f.vat.confidence = f.total.confidence = std::nextafter(0.65f, 0.0f);
       }),
       tax, {seller_tax_id_low, invoice_no_low, date_low, base_low, vat_low, total_low}},
      {"0.6 is doubtful for amounts but not for the seller tax id", confident(0.6f), tax,
       {invoice_no_low, date_low, base_low, vat_low, total_low}},
      {"not a number never holds", confident(nan), tax, {}},
      {"fields outside the table are never doubtful", clean_with([](Fields& f) {
         f.seller_name.confidence = f.seller_branch.confidence = 0.3f;
         f.buyer_tax_id.confidence = f.buyer_branch.confidence = 0.3f;
       }),
       tax, {}},
  });
}

TEST(ValidateTaxInvoice, LowConfidenceGivesWayToRedFlags) {
  using namespace expect;
  // A red flag on a field silences the low-confidence flag of that field, so the same value isn't
  // reported twice. For amounts, one red flag can silence several fields.
  check({
      {"checksum suppresses the seller tax id",
       clean_with([](Fields& f) { f.seller_tax_id = field<std::string>("0105512345670", 0.5f); }), tax,
       {seller_tax_id_checksum}},
      {"a valid seller tax id read doubtfully",
       clean_with([](Fields& f) { f.seller_tax_id.confidence = 0.5f; }), tax, {seller_tax_id_low}},
      {"seller is client suppresses the seller tax id", clean_with([](Fields& f) {
         f.seller_is_client = true;
         f.seller_tax_id.confidence = 0.5f;
       }),
       tax, {seller_is_client}},
      {"vat rate suppresses the total", clean_with([](Fields& f) {
         // The VAT is 1000 satang away from the expected 7000, while 108000 is still the correct
         // sum. The total's doubt is silenced by the rate flag although the total itself adds up.
         f.vat.value = 8000;
         f.total.value = 108000;
         f.total.confidence = 0.5f;
       }),
       tax, {vat_rate("70.00")}},
      {"sum mismatch suppresses the amounts", clean_with([](Fields& f) {
         // The sum is 500 satang off and any of the three amounts could be the misread one, so the
         // doubt about all three is silenced.
         f.total.value = 107500;
         f.base.confidence = f.vat.confidence = f.total.confidence = 0.5f;
       }),
       tax, {sum_mismatch}},
      {"a missing base suppresses the VAT", clean_with([](Fields& f) {
         // The VAT has a value and is doubtful, but the flag for missing amounts covers it
         // together with the base.
         f.base = {std::nullopt, 0.5f, std::nullopt};
         f.vat.confidence = 0.5f;
       }),
       tax, {amounts_missing}},
      {"date out of range suppresses the date", clean_with([](Fields& f) {
         f.date = field(2024y / August / 1d, 0.5f);
       }),
       tax, {date_out_of_range("1/8/2567")}},
      {"a red flag of another field suppresses nothing", clean_with([](Fields& f) {
         // The buyer's flag concerns another field, so the doubt about the date is still reported,
         // after the red flag.
         f.buyer_tax_id.value = "0105512345671";
         f.date.confidence = 0.5f;
       }),
       tax, {buyer_not_client, date_low}},
  });
}

TEST(ValidateTaxInvoice, AmbiguousInvoiceNumber) {
  using namespace expect;
  const auto number = [](const char* text, float confidence) {
    return clean_with([&](Fields& f) { f.invoice_no = field<std::string>(text, confidence); });
  };
  // At most one of the two flags is raised for a number: low confidence wins, and the ambiguity
  // check counts only from 0.65 upwards. Digits beside letters are not enough by themselves, since
  // INV-2024-001 holds I, 0 and 1 and passes.
  check({
      {"doubtful and ambiguous: the low-confidence flag only", number("IV-0O12", 0.6f), tax, {invoice_no_low}},
      {"ambiguous, read clearly", number("IV-0O12", 0.9f), tax, {invoice_no_ambiguous("IV-0O12")}},
      {"ambiguous with a space", number("INV 12", 0.9f), tax, {invoice_no_ambiguous("INV 12")}},
      {"ambiguous at the threshold", number("AB--12", 0.65f), tax, {invoice_no_ambiguous("AB--12")}},
      {"plain number", number("INV-2024-001", 0.9f), tax, {}},
  });
}

TEST(ValidateTaxInvoice, DerivedAmounts) {
  using namespace expect;
  // Only the marker is set and the amounts stay those of the clean invoice. The flag therefore
  // reports what the marker says and is not worked out from the amounts.
  const auto computed = [](Computed c) { return clean_with([c](Fields& f) { f.computed = c; }); };
  check({
      {"base from total minus VAT", computed(Computed::base_from_total_minus_vat), tax, {base_from_total_minus_vat}},
      {"base from a VAT-included total", computed(Computed::base_from_vat_included_total), tax,
       {base_from_vat_included_total}},
      {"total from base plus VAT", computed(Computed::total_from_base_plus_vat), tax, {total_computed}},
  });
}

TEST(ValidateTaxInvoice, EveryRuleInItsPlace) {
  using namespace expect;
  // Starts from empty fields and breaks nearly every rule at once to fix the order across rules:
  // red flags first, then yellow, then info.
  Fields f;
  f.seller_is_client = true;
  f.seller_tax_id = field<std::string>("0105512345670", 0.5f);  // suppressed by seller_is_client and checksum
  f.invoice_no = field<std::string>("IV-0O12", 0.5f);
  f.date = field(2024y / August / 1d, 0.5f);
  f.base = field<std::int64_t>(100000, 0.5f);
  // 3000 satang above the expected 7000, so the rate flag is raised and silences the doubt about
  // the base and the VAT. No sum flag appears because the total has no value.
  f.vat = field<std::int64_t>(10000, 0.5f);
  f.total = {std::nullopt, 0.5f, std::nullopt};
  f.buyer_tax_id = field<std::string>("0105512345671");
  f.buyer_branch = field<std::string>("00002");
  f.computed = Computed::base_from_total_minus_vat;
  EXPECT_EQ(validate_tax_invoice(f, tax, header(), header().period),
            (std::vector<Flag>{seller_is_client, total_missing, seller_tax_id_checksum, vat_rate("70.00"),
                               buyer_not_client, buyer_branch_mismatch("00002", "00000"),
                               date_out_of_range("1/8/2567"), invoice_no_low, base_from_total_minus_vat}));

  // The same fields now go through the other branches. The missing seller branch is reported
  // because the seller is no longer the client, even though the tax id fails its check digit. The
  // clearer invoice number turns its flag into the ambiguous one, and the abbreviated kind drops
  // both buyer flags.
  f.seller_is_client = false;
  f.invoice_no.confidence = 0.9f;
  EXPECT_EQ(validate_tax_invoice(f, abbr, header(), header().period),
            (std::vector<Flag>{total_missing, seller_tax_id_checksum, vat_rate("70.00"),
                               date_out_of_range("1/8/2567"), invoice_no_ambiguous("IV-0O12"),
                               base_from_total_minus_vat, seller_branch_missing, abbr_not_creditable}));
}

}  // namespace
