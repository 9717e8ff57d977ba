/*
 * Pins how typed text becomes invoice field values: first the parsers and the formatter on their
 * own, then parse_field_edit and validate_field_edit on one field, then apply_edits on a map of
 * stored edits. The edit tests mostly start from extracted() and compare the whole Fields, so a
 * change to a field the edit did not name fails as well. Expected results are a second extracted()
 * altered through edited(). A refused single edit returns a user error and leaves the fields as
 * they were, while apply_edits returns fields in every case and empties one whose stored text
 * cannot be read.
 */
#include "jobs/field_edits.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "jobs/texts.hpp"
#include "support/app_errors.hpp"

namespace tolvane::jobs {
namespace {

using namespace std::chrono;
using doc::Computed;
using doc::Fields;

// The messages are spelled out in full because the refusal tests compare whole errors: a change of
// wording in the parser has to be made here too.
constexpr char amount_text[] = "จำนวนเงินไม่ถูกต้อง — ใส่ตัวเลข เช่น 1,234.56";
constexpr char date_text[] = "วันที่ไม่ถูกต้อง — ใส่ในรูป วว/ดด/ปปปป (พ.ศ. หรือ ค.ศ.)";
constexpr char branch_text[] = "สาขาไม่ถูกต้อง — ใส่เลข 1–5 หลัก หรือ \"สำนักงานใหญ่\"";
constexpr char tax_id_text[] = "เลขประจำตัวผู้เสียภาษีต้องเป็นตัวเลข 13 หลัก";
constexpr char not_editable_text[] = "ช่องนี้แก้ไม่ได้";

// Corners run from top left through top right and bottom right to bottom left, so line_quad(40)
// spans x 10 to 200 and y 40 to 60. Different tops let a comparison notice a position taken from
// another line.
ocr::Quad line_quad(float top) { return {10, top, 200, top, 200, top + 20, 10, top + 20}; }

// A tax invoice's fields as extraction found them: every field with a value, a middling confidence and
// the line it came from; the base derived from the total.
Fields extracted() {
  // No confidence here is 1.0 or 0.0, the two values an edit can leave behind, so an edit that
  // forgets to set the confidence is noticed.
  Fields f;
  f.seller_name = {"บริษัท ผู้ขาย จำกัด", 0.75f, line_quad(10)};
  f.seller_tax_id = {"0105512345678", 0.5f, line_quad(40)};
  f.seller_branch = {"00000", 0.5f, line_quad(40)};
  f.buyer_tax_id = {"0105551234567", 0.5f, line_quad(70)};
  f.buyer_branch = {"00001", 0.5f, line_quad(70)};
  f.invoice_no = {"IV6701-0042", 0.625f, line_quad(100)};
  f.date = {2024y / March / 5d, 0.625f, line_quad(100)};
  // Amounts are in satang: 107000 - 7000 = 100000, which is 1,000.00 baht and agrees with the
  // computed marker below.
  f.base = {100000, 0.25f, line_quad(130)};
  f.vat = {7000, 0.5f, line_quad(160)};
  f.total = {107000, 0.5f, line_quad(190)};
  f.computed = Computed::base_from_total_minus_vat;
  f.seller_is_client = false;
  return f;
}

// Alters an expected Fields the way an accepted edit should. T is deduced from both parameters, so
// callers wrap the value in an optional of the exact type, and name T themselves when they pass
// nullopt, which gives nothing to deduce from.
template <class T>
void edited(doc::Field<T>& field, std::optional<T> value) {
  field.value = std::move(value);
  // Full confidence applies to a cleared field too: blank text is a definite answer that there is
  // no value.
  field.confidence = 1.0f;
}

TEST(ParseAmount, AcceptedAndRefusedForms) {
  const struct {
    const char* text;
    // Hundredths of a baht, or nullopt for a refusal. One decimal counts as tenths, so "1234.5" is
    // 123450. A digit must come before the point but none need follow it, and the 13-digit limit
    // counts digits rather than size, which is why fourteen zeros are refused.
    std::optional<std::int64_t> satang;
  } cases[] = {
      {"1,234.56", 123456},
      {"1234.5", 123450},
      {"1234.", 123400},
      {"0", 0},
      {"0.05", 5},
      {"1 000", 100000},
      {"1\u00A0000\u3000", 100000},  // no-break and ideographic spaces are white space too
      {"  42\t", 4200},
      {"12,34", 123400},  // commas are dropped wherever they stand
      {",1,,2,.3,", 1230},
      {"9,999,999,999,999.99", 999'999'999'999'999},  // 13 digits of baht
      {"0000000000000", 0},
      {"99999999999999", std::nullopt},  // 14 digits
      {"00000000000000", std::nullopt},
      {".50", std::nullopt},
      {"1.234", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1..", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"5 บาท", std::nullopt},
      {"๕๐", std::nullopt},
      {"\uFF15", std::nullopt},  // a full-width digit
      {"1e3", std::nullopt},
      {"", std::nullopt},
      {" , ", std::nullopt},
      {".", std::nullopt},
      {"12\xFF", std::nullopt},  // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(parse_amount(c.text), c.satang) << c.text;
}

TEST(FormatSatang, GroupsBahtAndWritesTwoSatangDigits) {
  const struct {
    // The negative rows guard two traps. -5 / 100 is 0, so the sign would be lost if it came from
    // the baht part, and the smallest int64 has no positive counterpart, so simply negating it
    // would overflow.
    std::int64_t amount;
    const char* shown;
  } cases[] = {
      {0, "0.00"},
      {5, "0.05"},
      {7, "0.07"},
      {10, "0.10"},
      {100, "1.00"},
      {99999, "999.99"},
      {100000, "1,000.00"},
      {123456, "1,234.56"},
      {100000000, "1,000,000.00"},
      {123456789, "1,234,567.89"},
      {999'999'999'999'999, "9,999,999,999,999.99"},
      {std::numeric_limits<std::int64_t>::max(), "92,233,720,368,547,758.07"},
      {-5, "-0.05"},
      {-100000, "-1,000.00"},
      {-123456, "-1,234.56"},
      {std::numeric_limits<std::int64_t>::min(), "-92,233,720,368,547,758.08"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_satang(c.amount), c.shown) << c.amount;
}

TEST(FormatSatang, ReadsBackThroughParseAmount) {
  // Only amounts that parse_amount can take are tried: it refuses a sign and a fourteenth baht
  // digit. The LL suffixes give the braced list a single element type.
  for (const std::int64_t amount : {0LL, 1LL, 123456LL, 100000000LL, 999'999'999'999'999LL})
    EXPECT_EQ(parse_amount(format_satang(amount)), amount);
}

TEST(ParseBranch, DigitsArePaddedAndWordsGoThroughTheBranchReader) {
  const struct {
    const char* text;
    // Always five digits when there is one, with head office as "00000". After the word for
    // branch, Thai digits are read as well, so that form gives "00012" for ๑๒.
    std::optional<std::string> code;
  } cases[] = {
      {"7", "00007"},
      {"1", "00001"},
      {" 00012 ", "00012"},
      {"12345", "12345"},
      {"สำนักงานใหญ่", "00000"},
      {"head office", "00000"},
      {"สาขาที่ 3", "00003"},
      {"สาขา ๑๒", "00012"},
      {"123456", std::nullopt},
      {"๗", std::nullopt},  // a lone Thai digit names no branch
      {"สาขา", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {" \t", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_branch(c.text), c.code) << c.text;
}

TEST(ParseFieldEdit, AcceptedEditsSetTheValueWithFullConfidenceAndKeepThePosition) {
  const struct {
    const char* name;
    const char* text;
    // Turns a fresh extracted() into the expected result. In the date rows the day comes first and
    // a Buddhist-era year is 543 ahead: 67 is read as 2567, and 2567 - 543 = 2024.
    void (*expect)(Fields&);
  } cases[] = {
      {"seller_name", " \u3000ร้าน ใหม่ดี \n", [](Fields& f) { edited(f.seller_name, std::optional<std::string>("ร้าน ใหม่ดี")); }},
      {"seller_name", " \t ", [](Fields& f) { edited<std::string>(f.seller_name, std::nullopt); }},
      {"invoice_no", "  IV-001 ", [](Fields& f) { edited(f.invoice_no, std::optional<std::string>("IV-001")); }},
      {"seller_tax_id", "0-1055-12345-67-8",
       [](Fields& f) { edited(f.seller_tax_id, std::optional<std::string>("0105512345678")); }},
      {"seller_tax_id", "0 1055 12345 67 0",  // a wrong check digit is the validator's business
       [](Fields& f) { edited(f.seller_tax_id, std::optional<std::string>("0105512345670")); }},
      {"buyer_tax_id", "\t0105551234560\u00A0",
       [](Fields& f) { edited(f.buyer_tax_id, std::optional<std::string>("0105551234560")); }},
      {"buyer_tax_id", "", [](Fields& f) { edited<std::string>(f.buyer_tax_id, std::nullopt); }},
      {"seller_branch", "7", [](Fields& f) { edited(f.seller_branch, std::optional<std::string>("00007")); }},
      {"seller_branch", "สำนักงานใหญ่", [](Fields& f) { edited(f.seller_branch, std::optional<std::string>("00000")); }},
      {"seller_branch", " ", [](Fields& f) { edited<std::string>(f.seller_branch, std::nullopt); }},
      // A two-digit year takes its primary (Buddhist-era) reading, never 2067.
      {"date", "12/03/67", [](Fields& f) { edited(f.date, std::optional(2024y / March / 12d)); }},
      {"date", "05/03/2567", [](Fields& f) { edited(f.date, std::optional(2024y / March / 5d)); }},
      {"date", "5 มี.ค. 2024", [](Fields& f) { edited(f.date, std::optional(2024y / March / 5d)); }},
      {"date", "", [](Fields& f) { edited<year_month_day>(f.date, std::nullopt); }},
      {"base", "1,234.56",
       [](Fields& f) {
         edited(f.base, std::optional<std::int64_t>(123456));
         // A typed base is no longer derived from the total, so the marker has to go.
         f.computed.reset();
       }},
      {"base", " \u2003 ",
       [](Fields& f) {
         // The em space counts as white space, so this text is blank and clears the field;
         // clearing drops the marker just as typing an amount does.
         edited<std::int64_t>(f.base, std::nullopt);
         f.computed.reset();
       }},
      {"vat", "70",
       [](Fields& f) {
         // 7000 is what the fixture already holds: the marker goes because the field was edited,
         // not because its amount changed.
         edited(f.vat, std::optional<std::int64_t>(7000));
         f.computed.reset();
       }},
      // The fixture's base was derived from the total: typing the total keeps that marker.
      {"total", "1,070.00", [](Fields& f) { edited(f.total, std::optional<std::int64_t>(107000)); }},
  };
  for (const auto& c : cases) {
    // Both copies are built anew for each row, so no edit carries over into the next one.
    Fields fields = extracted();
    Fields expected = extracted();
    c.expect(expected);
    const auto done = parse_field_edit(fields, c.name, c.text);
    // The message is evaluated only on failure, so error() is not called on a result that holds a
    // value. A failure here ends the test and the later rows do not run.
    ASSERT_TRUE(done.has_value()) << c.name << " " << c.text << ": " << testing::PrintToString(done.error());
    EXPECT_EQ(fields, expected) << c.name << " " << c.text;
    // The validator gets no fields, only the name and the text, and must accept what the parser
    // accepts.
    EXPECT_TRUE(validate_field_edit(c.name, c.text).has_value()) << c.name << " " << c.text;
  }
}

TEST(ParseFieldEdit, RefusedEditsChangeNothing) {
  const struct {
    // Names must match exactly, including case and spaces. An uneditable name is refused whatever
    // the text: "00001" is a readable branch and "" would clear an editable field. In tax ids
    // dashes and spaces are dropped but slashes are not, and dropping them must leave 13 digits,
    // so "---" is refused.
    const char* name;
    const char* text;
    const char* message;
  } cases[] = {
      {"seller_tax_id", "010551234567", tax_id_text},    // 12 digits
      {"seller_tax_id", "01055123456789", tax_id_text},  // 14 digits
      {"seller_tax_id", "01055123456x8", tax_id_text},
      {"seller_tax_id", "---", tax_id_text},
      {"seller_tax_id", "0/1055/12345/67/8", tax_id_text},
      {"buyer_tax_id", "๐๑๐๕๕๑๒๓๔๕๖๗๘", tax_id_text},
      {"seller_branch", "123456", branch_text},
      {"seller_branch", "สาขา", branch_text},
      {"seller_branch", "main", branch_text},
      {"date", "ไม่มีวันที่", date_text},
      {"date", "31/02/2024", date_text},  // no such day
      {"base", "-5", amount_text},
      {"base", "1.2.3", amount_text},
      {"vat", "5 บาท", amount_text},
      {"total", ".50", amount_text},
      {"total", "99999999999999", amount_text},
      {"buyer_branch", "00001", not_editable_text},
      {"computed", "", not_editable_text},
      {"seller_is_client", "true", not_editable_text},
      {"Seller_name", "x", not_editable_text},
      {"seller_name ", "x", not_editable_text},
      {"", "x", not_editable_text},
  };
  for (const auto& c : cases) {
    Fields fields = extracted();
    const AppError expected = AppError::user(c.message);
    EXPECT_EQ(parse_field_edit(fields, c.name, c.text), std::unexpected(expected)) << c.name << " " << c.text;
    // Catches a parser that writes part of the edit, such as the confidence or the marker, before
    // it finds the text unreadable.
    EXPECT_EQ(fields, extracted()) << c.name << " " << c.text;
    EXPECT_EQ(validate_field_edit(c.name, c.text), std::unexpected(expected)) << c.name << " " << c.text;
  }
}

TEST(ParseFieldEdit, AFieldExtractionDidNotFindHasNoPositionOnceFilled) {
  Fields fields;
  ASSERT_TRUE(parse_field_edit(fields, "invoice_no", "A-17").has_value());
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(fields.invoice_no, (doc::Field<std::string>{"A-17", 1.0f, std::nullopt}));
}

TEST(ApplyEdits, ComputedMarkerIsJudgedAfterBaseAndVat) {
  const struct {
    // Any edit of base or vat clears the marker, whichever derivation it names. An edit of the
    // total alone clears it only when the total was the computed amount; otherwise the marker
    // stays. With base and total edited together, the base decides.
    std::optional<Computed> marker;
    EditMap edits;
    std::optional<Computed> after;
  } cases[] = {
      {Computed::base_from_total_minus_vat, {{"base", "1,000"}}, std::nullopt},
      {Computed::total_from_base_plus_vat, {{"vat", "70"}}, std::nullopt},
      {Computed::base_from_vat_included_total, {{"vat", ""}}, std::nullopt},
      {Computed::total_from_base_plus_vat, {{"total", "1,070"}}, std::nullopt},
      {Computed::base_from_total_minus_vat, {{"total", "1,070"}}, Computed::base_from_total_minus_vat},
      {Computed::base_from_vat_included_total, {{"total", "1,070"}}, Computed::base_from_vat_included_total},
      {Computed::base_from_total_minus_vat, {{"base", "1,000"}, {"total", "1,070"}}, std::nullopt},
      {Computed::base_from_total_minus_vat, {{"seller_name", "x"}, {"date", "1/1/2024"}},
       Computed::base_from_total_minus_vat},
      // A stored amount that no longer reads still counts as an edit of its field.
      {Computed::base_from_total_minus_vat, {{"vat", "abc"}}, std::nullopt},
      {Computed::total_from_base_plus_vat, {{"total", "abc"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    Fields fields = extracted();
    fields.computed = c.marker;
    EXPECT_EQ(apply_edits(fields, c.edits).computed, c.after) << testing::PrintToString(c.edits);
  }
}

TEST(ApplyEdits, LaysEveryEditableFieldOverTheExtractedOnes) {
  // Values are the texts as typed, so they go through the same reading as single edits: "3"
  // becomes "00003" and "14" becomes 1400 satang. Each differs from the fixture's value once read,
  // so a skipped entry shows.
  const EditMap edits = {
      {"seller_name", "ร้าน ใหม่ดี"}, {"seller_tax_id", "0-1055-12345-67-0"}, {"seller_branch", "3"},
      {"invoice_no", "B-2"},          {"date", "12/03/67"},                   {"base", "200"},
      {"vat", "14"},                  {"total", "214"},                       {"buyer_tax_id", "0105551234560"},
  };
  Fields expected = extracted();
  edited(expected.seller_name, std::optional<std::string>("ร้าน ใหม่ดี"));
  edited(expected.seller_tax_id, std::optional<std::string>("0105512345670"));
  edited(expected.seller_branch, std::optional<std::string>("00003"));
  edited(expected.invoice_no, std::optional<std::string>("B-2"));
  edited(expected.date, std::optional(2024y / March / 12d));
  edited(expected.base, std::optional<std::int64_t>(20000));
  edited(expected.vat, std::optional<std::int64_t>(1400));
  edited(expected.total, std::optional<std::int64_t>(21400));
  edited(expected.buyer_tax_id, std::optional<std::string>("0105551234560"));
  // The total alone would have kept this marker; the base and vat edits remove it.
  expected.computed.reset();
  EXPECT_EQ(apply_edits(extracted(), edits), expected);
}

TEST(ApplyEdits, StoredEditThatNoLongerReadsEmptiesItsFieldWithNoConfidence) {
  Fields expected = extracted();
  // Zero confidence tells this apart from a field cleared on purpose, which has 1.0. The extracted
  // 7000 does not come back, and the position stays.
  expected.vat = {std::nullopt, 0.0f, line_quad(160)};
  expected.seller_tax_id = {std::nullopt, 0.0f, line_quad(40)};
  expected.computed.reset();
  EXPECT_EQ(apply_edits(extracted(), {{"vat", "เจ็ดสิบ"}, {"seller_tax_id", "12"}}), expected);
}

TEST(ApplyEdits, EntriesThatNameNoEditableFieldChangeNothing) {
  // These names are skipped without an error, even where the text would be readable, as with
  // "Total" and "1".
  const EditMap edits = {
      {"buyer_branch", "00009"}, {"computed", ""}, {"seller_is_client", "true"}, {"Total", "1"}, {"note", "x"}};
  EXPECT_EQ(apply_edits(extracted(), edits), extracted());
  // With no edits at all, the marker and every confidence must also come through unchanged.
  EXPECT_EQ(apply_edits(extracted(), {}), extracted());
}

}  // namespace
}  // namespace tolvane::jobs
