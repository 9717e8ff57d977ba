/*
 * Builds purchase tax report workbooks from small sets of rows, writes them to a test folder and
 * checks what comes back. A workbook passes from the writer to a file, then through a Python
 * reader that prints JSON, and the expectations run on that JSON, so writer and reader share no
 * code. In the JSON, sheet 0 holds the invoice rows, sheet 1 the sums and sheet 2 the hidden
 * metadata, and invoice rows start at row 6. Row building, timestamps and text escaping are also
 * tested directly, without a file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/build_paths.hpp"
#include "doc/export.hpp"
#include "support/test_folder.hpp"

using namespace tolvane::doc;
using namespace std::chrono;
using nlohmann::json;
using tolvane::test::TestFolder;

namespace {

// Reads a workbook back through openpyxl.
json read_back(const std::filesystem::path& path) {
  // The single quotes make the shell pass the workbook path as one argument.
  const std::string command =
      std::string("/usr/bin/python3 ") + tolvane::build_paths::source_dir + "/core/tests/doc/read_workbook.py '" + path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  // The output is read to its end before pclose waits for the script; waiting first could hang
  // once the script had filled the pipe.
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // EXPECT is used because ASSERT returns without a value and so does not compile in a function
  // that returns json. If the script failed, its output goes into the message; output that is no
  // JSON then makes parse throw, which fails the test as well.
  EXPECT_EQ(::pclose(pipe), 0) << out;
  return json::parse(out);
}

// Amounts are whole hundredths: a base of 123456 reads back as 1234.56. The three figures are
// taken as given and need not add up, which lets the overflow cases put an extreme value in one
// column and 0 in the others.
ExportRow row(std::string invoice_no, std::int64_t base, std::int64_t vat, std::int64_t total) {
  ExportRow r;
  r.invoice_no = std::move(invoice_no);
  r.seller_name = "บริษัท ตัวอย่าง จำกัด";
  r.seller_tax_id = "0105512345671";
  r.seller_branch = "00000";
  r.file_name = "scan 1.pdf";
  r.base = base;
  r.vat = vat;
  r.total = total;
  r.date = 2024y / July / 3d;
  r.confidence = 90;
  return r;
}

// Gives every field the same confidence, so a test that changes one field knows which one decides
// the row's percentage. The amounts agree with each other: 100000 + 7000 = 107000.
Fields full_fields(float confidence) {
  Fields f;
  f.seller_name = {std::string("ผู้ขาย"), confidence, {}};
  f.seller_tax_id = {std::string("0105512345671"), confidence, {}};
  f.seller_branch = {std::string("00000"), confidence, {}};
  f.invoice_no = {std::string("IV-1"), confidence, {}};
  f.date = {2024y / July / 3d, confidence, {}};
  f.base = {100000, confidence, {}};
  f.vat = {7000, confidence, {}};
  f.total = {107000, confidence, {}};
  return f;
}

}  // namespace

// The row takes the lowest confidence among the judged fields, as a percentage rounded to a whole
// number and held within 0 … 100. A missing branch acts as a ceiling of 79, not as a deduction: 90
// drops to 79, but a row already at 50 stays at 50.
TEST(ExportRow, RowConfidence) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { const char* name; Fields fields; int percent; };
  auto no_branch = full_fields(0.9f);
  // Assigning {} clears the value along with the confidence, so the branch counts as missing and
  // not merely as doubtful.
  no_branch.seller_branch = {};
  auto one_low = full_fields(0.9f);
  one_low.vat.confidence = 0.5f;
  auto one_low_no_branch = one_low;
  one_low_no_branch.seller_branch = {};
  auto tie = full_fields(0.9f);
  // 0.125 is exact in binary, so the product is exactly 12.5 and must round up to 13; rounding
  // halves to even would give 12.
  tie.date.confidence = 0.125f;
  auto float_tie = full_fields(0.9f);
  // The nearest float lies slightly below 0.285. Multiplied as a double it gives about 28.4999996
  // and rounds to 28, so doing this step in double would change the result from 29.
  float_tie.total.confidence = 0.285f;  // 28.5 in 32-bit arithmetic
  auto nan_ignored = full_fields(0.8f);
  // The other fields stay at 0.8, so the expected 80 shows that a NaN neither wins the minimum nor
  // spreads into the result.
  nan_ignored.base.confidence = nan;
  auto negative = full_fields(0.9f);
  negative.invoice_no.confidence = -0.5f;
  auto seller_name_ignored = full_fields(0.9f);
  seller_name_ignored.seller_name.confidence = 0.1f;
  const Case cases[] = {
      {"0.9 everywhere", full_fields(0.9f), 90},
      {"no branch", no_branch, 79},
      {"one low field", one_low, 50},
      {"one low field, no branch", one_low_no_branch, 50},
      {"0.125", tie, 13},
      {"0.285f", float_tie, 29},
      {"above 1", full_fields(1.5f), 100},
      {"NaN ignored", nan_ignored, 80},
      {"negative", negative, 0},
      {"seller name not judged", seller_name_ignored, 90},
  };
  for (const auto& c : cases) {
    auto r = export_row_from_document(c.fields, DocKind::tax_invoice, "a.pdf", "");
    // The result may be empty, so it has to be checked before it is dereferenced below.
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->confidence, c.percent) << c.name;
  }
}

// The document kind is decisive even when all fields are present. A missing base refuses the row,
// while a missing seller name only leaves that column's text empty.
TEST(ExportRow, OnlyFullTaxInvoicesWithEveryNeededField) {
  EXPECT_FALSE(export_row_from_document(full_fields(0.9f), DocKind::abbr_tax_invoice, "a.pdf", ""));
  auto no_base = full_fields(0.9f);
  no_base.base = {};
  EXPECT_FALSE(export_row_from_document(no_base, DocKind::tax_invoice, "a.pdf", ""));
  auto no_name = full_fields(0.9f);
  no_name.seller_name = {};
  auto r = export_row_from_document(no_name, DocKind::tax_invoice, "a.pdf", "desc");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->seller_name, "");
  EXPECT_EQ(r->file_name, "a.pdf");
  EXPECT_EQ(r->description, "desc");
  EXPECT_EQ(r->total, 107000);
}

TEST(ExportWorkbook, LayoutReadBackByAnIndependentReader) {
  const TestFolder folder{"tolvane-export"};
  const auto path = folder.path() / "report.xlsx";
  ExportInput input;
  input.client_name = "บริษัท ลูกค้า จำกัด";
  input.producer = "Tolvane 0.2.1";
  input.period = 2024y / July / 1d;
  // IV-2 stands before IV-1, so a writer that sorted by number would fail at C6 and C7. The second
  // row has a negative VAT, which must keep its sign in its cell and lower the VAT sum.
  input.rows = {row("IV-2", 123456, 8642, 132098), row("IV-1", 5, -3, 2)};
  input.rows[1].seller_branch = "00001";
  // The fraction needs more than six digits, so the metadata must show all nine: .123456700.
  const auto created = sys_days{2024y / July / 15d} + 3h + 4min + 5s + 123456700ns;
  ASSERT_TRUE(write_purchase_tax_report(path, input, created));

  const json wb = read_back(path);
  // The sheet count is asserted first because indexing past the end of a const json array is
  // undefined.
  ASSERT_EQ(wb["sheets"].size(), 3u);
  const json& data = wb["sheets"][0];
  const json& summary = wb["sheets"][1];
  const json& meta = wb["sheets"][2];
  EXPECT_EQ(data["name"], "ข้อมูล");
  EXPECT_EQ(summary["name"], "สรุป");
  EXPECT_EQ(meta["name"], "_meta");
  EXPECT_EQ(data["state"], "visible");
  EXPECT_EQ(meta["state"], "hidden");

  const json& c = data["cells"];
  EXPECT_EQ(c["A1"]["value"], "รายงานภาษีซื้อ");
  EXPECT_TRUE(c["A1"]["bold"]);
  EXPECT_EQ(c["A2"]["value"], "บริษัท ลูกค้า จำกัด");
  // The tax month is printed with the Buddhist-era year: 2024 + 543 = 2567.
  EXPECT_EQ(c["A3"]["value"], "เดือนภาษี กรกฎาคม 2567");
  const char* headings[] = {"ลำดับ", "วันที่", "เลขที่ใบกำกับภาษี", "ชื่อผู้ขาย", "เลขประจำตัวผู้เสียภาษี", "สาขา",
                            "มูลค่าสินค้า/บริการ", "ภาษีมูลค่าเพิ่ม", "จำนวนเงินรวม", "รายการ", "ไฟล์ต้นฉบับ", "ความมั่นใจ"};
  // Headings fill A5 to L5; adding i to 'A' gives the column letter, from 0 for A to 11 for L.
  for (int i = 0; i < 12; ++i) {
    const std::string cell = std::string(1, static_cast<char>('A' + i)) + "5";
    EXPECT_EQ(c[cell]["value"], headings[i]) << cell;
    EXPECT_TRUE(c[cell]["bold"]) << cell;
  }
  // Rows keep the given order.
  EXPECT_EQ(c["A6"]["value"], 1);
  EXPECT_EQ(c["C6"]["value"], "IV-2");
  EXPECT_EQ(c["C7"]["value"], "IV-1");
  // A date comes back as an object with a "date" key, which shows that the cell holds a real date
  // and not text that looks like one.
  EXPECT_EQ(c["B6"]["value"]["date"], "2024-07-03");
  EXPECT_EQ(c["B6"]["format"], "dd/mm/yyyy");
  // The tax id has to be a text cell: stored as a number it would lose its leading zero. The same
  // holds for the branch 00000, which would shrink to 0.
  EXPECT_EQ(c["E6"]["value"], "0105512345671");
  EXPECT_EQ(c["E6"]["format"], "@");
  EXPECT_EQ(c["F6"]["value"], "00000");
  EXPECT_EQ(c["F7"]["value"], "00001");
  EXPECT_EQ(c["G6"]["value"], 1234.56);
  EXPECT_EQ(c["G6"]["format"], "#,##0.00");
  EXPECT_EQ(c["G7"]["value"], 0.05);
  EXPECT_EQ(c["H7"]["value"], -0.03);
  EXPECT_EQ(c["I6"]["value"], 1320.98);
  EXPECT_EQ(c["K6"]["value"], "scan 1.pdf");
  EXPECT_EQ(c["L6"]["value"], 90);
  // Absence is tested with contains because operator[] on a const json object must not be given a
  // missing key.
  EXPECT_FALSE(c.contains("J6"));  // an empty description writes no value
  // Five rows of title and headings plus two invoices make 7, so no total row follows the data.
  EXPECT_EQ(data["max_row"], 7);
  EXPECT_EQ(data["widths"]["D"], 40 + 0.7109375);  // the writer stores the character width plus padding
  EXPECT_EQ(data["widths"]["E"], 18 + 0.7109375);

  const json& s = summary["cells"];
  EXPECT_EQ(s["A1"]["value"], "จำนวนใบ");
  EXPECT_EQ(s["B1"]["value"], 2);
  EXPECT_EQ(s["B1"]["format"], "0");
  // The sums are made in hundredths: 123456 + 5 = 123461 for the base, 8642 − 3 = 8639 for the VAT
  // and 132098 + 2 = 132100 for the total.
  EXPECT_EQ(s["B2"]["value"], 1234.61);
  EXPECT_EQ(s["B3"]["value"], 86.39);
  EXPECT_EQ(s["B4"]["value"], 1321.0);
  EXPECT_EQ(s["B4"]["format"], "#,##0.00");
  EXPECT_EQ(s["A4"]["value"], "รวมทั้งสิ้น");

  const json& m = meta["cells"];
  EXPECT_EQ(m["A1"]["value"], "format");
  EXPECT_EQ(m["B1"]["value"], "quillon-vat");
  // The format version is text, unlike the numeric invoice count on the summary sheet.
  EXPECT_EQ(m["B2"]["value"], "1");
  EXPECT_EQ(m["B3"]["value"], "purchase");
  EXPECT_EQ(m["B4"]["value"], "Tolvane 0.2.1");
  EXPECT_EQ(m["A5"]["value"], "created");
  EXPECT_EQ(m["B5"]["value"], "2024-07-15T03:04:05.123456700+00:00");
}

// Covers the last month name and row numbers of two digits: the tenth invoice lands on row 5 + 10
// = 15.
TEST(ExportWorkbook, TenRowsAndDecember) {
  const TestFolder folder{"tolvane-export"};
  const auto path = folder.path() / "ten.xlsx";
  ExportInput input;
  input.client_name = "c";
  input.producer = "Tolvane 0.2.1";
  input.period = 2024y / December / 1d;
  for (int i = 0; i < 10; ++i) input.rows.push_back(row("IV-" + std::to_string(i), 100, 7, 107));
  ASSERT_TRUE(write_purchase_tax_report(path, input));
  const json wb = read_back(path);
  EXPECT_EQ(wb["sheets"][0]["cells"]["A3"]["value"], "เดือนภาษี ธันวาคม 2567");
  EXPECT_EQ(wb["sheets"][0]["max_row"], 15);
  EXPECT_EQ(wb["sheets"][0]["cells"]["A15"]["value"], 10);
  EXPECT_EQ(wb["sheets"][1]["cells"]["B1"]["value"], 10);
}

TEST(ExportWorkbook, Failures) {
  const TestFolder folder{"tolvane-export"};
  const auto& dir = folder.path();
  ExportInput input;
  input.period = 2024y / July / 1d;
  auto none = write_purchase_tax_report(dir / "none.xlsx", input);
  ASSERT_FALSE(none);
  EXPECT_EQ(doc_error_text(none.error()), "ส่งออก Excel ไม่ได้: ไม่มีใบกำกับภาษีที่ส่งออกได้ — ไม่ได้สร้างไฟล์");
  EXPECT_FALSE(std::filesystem::exists(dir / "none.xlsx"));

  input.rows = {row("IV-1", 1, 1, 2)};
  // The writer does not create missing parent folders; it reports an export error with some text.
  auto missing_folder = write_purchase_tax_report(dir / "no-such-folder" / "r.xlsx", input);
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error().kind, DocError::Kind::Export);
  EXPECT_FALSE(missing_folder.error().text.empty());
}

// The fraction takes 0, 3, 6 or 9 digits, the fewest that hold it exactly: 120 ms gives .120 and 7
// ns needs all nine.
TEST(Rfc3339, FractionDigits) {
  const auto t = sys_days{2024y / July / 15d} + 3h + 4min + 5s;
  EXPECT_EQ(rfc3339_utc(t), "2024-07-15T03:04:05+00:00");
  EXPECT_EQ(rfc3339_utc(t + 120ms), "2024-07-15T03:04:05.120+00:00");
  EXPECT_EQ(rfc3339_utc(t + 1us), "2024-07-15T03:04:05.000001+00:00");
  EXPECT_EQ(rfc3339_utc(t + 7ns), "2024-07-15T03:04:05.000000007+00:00");
}

namespace {

// A valid input that tests alter in one respect, so that a refusal can only come from that change.
// Its row has no description.
ExportInput one_row_input() {
  ExportInput input;
  input.client_name = "c";
  input.producer = "Tolvane 0.2.1";
  input.period = 2024y / July / 1d;
  input.rows = {row("IV-1", 100, 7, 107)};
  return input;
}

}  // namespace

// Text that XML cannot carry must not spoil the workbook. Each invalid byte becomes its own
// U+FFFD, so the three bytes of an encoded surrogate give three of them. Text that already looks
// like an _xHHHH_ escape must come back unchanged instead of being decoded, so _x0041_ must not
// turn into A.
TEST(ExportWorkbook, EveryTextIsWrittenSoThatItReadsBackAsValidText) {
  const std::string fffd = "\uFFFD";
  struct Case { const char* what; std::string given; std::string read_back; };
  const Case cases[] = {
      {"Thai text", "บริษัท ตัวอย่าง จำกัด", "บริษัท ตัวอย่าง จำกัด"},
      {"invalid UTF-8 of a file name", "scan\xFF\xFE.pdf", "scan" + fffd + fffd + ".pdf"},
      {"an encoded surrogate", "a\xED\xA0\x80z", "a" + fffd + fffd + fffd + "z"},
      {"U+FFFE and U+FFFF", "a\uFFFEb\uFFFF", "a" + fffd + "b" + fffd},
      {"other noncharacters", "\uFDD0\U0001FFFF\U0010FFFE", fffd + fffd + fffd},
      {"a NUL", std::string("a\0b", 3), "a" + fffd + "b"},
      {"controls XML forbids", "a\x01\x1F\x7F", "a" + fffd + fffd + "\x7F"},
      {"tab and line break", "a\tb\nc", "a\tb\nc"},
      {"the format's escape", "_x0041_", "_x0041_"},
      {"the escape in lower case", "a_x00e9_b", "a_x00e9_b"},
      {"an escape in capitals", "_x00AD_", "_x00AD_"},
      {"not an escape", "_x41_ _x004G_ _x0041", "_x41_ _x004G_ _x0041"},
  };
  const TestFolder folder{"tolvane-export"};
  const auto path = folder.path() / "texts.xlsx";
  ExportInput input = one_row_input();
  // Without this the row from one_row_input would take row 6 and shift every case down by one.
  input.rows.clear();
  for (const Case& c : cases) {
    ExportRow r = row("IV-1", 100, 7, 107);
    // The same text goes into four columns, because both the text-formatted cell C and the general
    // cells D, J and K have to keep it.
    r.seller_name = c.given;
    r.description = c.given;
    r.file_name = c.given;
    r.invoice_no = c.given;
    input.rows.push_back(r);
  }
  // The length is given because the text contains a NUL, where a plain C string would end. Six
  // Thai characters of three bytes each, the NUL and the byte FF make 20.
  input.client_name = std::string("ลูกค้า\0\xFF", 20);
  ASSERT_TRUE(write_purchase_tax_report(path, input));

  const json wb = read_back(path);
  const json& cells = wb["sheets"][0]["cells"];
  EXPECT_EQ(cells["A2"]["value"], "ลูกค้า" + fffd + fffd);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].what);
    // Case 0 stands on row 6, the first row below the headings, and case 11 on row 17.
    const std::string n = std::to_string(k + 6);
    for (const char* column : {"C", "D", "J", "K"}) EXPECT_EQ(cells[column + n]["value"], cases[k].read_back) << column;
  }
}

TEST(WorkbookText, EscapesEveryUnderscoreThatWouldStartAnEscape) {
  // openpyxl drops every "x005F_" it reads, so these are checked on the written text: a reader that
  // replaces each _xHHHH_ from left to right gets the given text back.
  EXPECT_EQ(workbook_text("x_x005F_y"), "x_x005F_x005F_y");
  // The underscore that closes the first escape also opens the second, so both have to be escaped.
  // A scan that jumped past the whole first match would leave _x0041_ to be decoded.
  EXPECT_EQ(workbook_text("_x005F_x0041_"), "_x005F_x005F_x005F_x0041_");
  // Only the second underscore is followed by x, four hex digits and an underscore, so the first
  // one stays as it is.
  EXPECT_EQ(workbook_text("__x0041__"), "__x005F_x0041__");
}

TEST(ExportWorkbook, FormatsCellByCell) {
  const TestFolder folder{"tolvane-export"};
  const auto path = folder.path() / "formats.xlsx";
  ExportInput input = one_row_input();
  // An empty description writes no value, so J6 needs some text for its format to be checked.
  input.rows[0].description = "ค่าบริการ";
  ASSERT_TRUE(write_purchase_tax_report(path, input));
  const json wb = read_back(path);

  struct Cell { int sheet; std::string cell; const char* format; bool bold; };
  const char* general = "General";
  // Each entry names the sheet by index, then the cell, its number format and whether it is bold.
  // Only the title and the headings in row 5 are bold.
  std::vector<Cell> table = {
      {0, "A1", general, true}, {0, "A2", general, false}, {0, "A3", general, false},
      {0, "A6", general, false}, {0, "B6", "dd/mm/yyyy", false}, {0, "C6", "@", false},
      {0, "D6", general, false}, {0, "E6", "@", false}, {0, "F6", "@", false},
      {0, "G6", "#,##0.00", false}, {0, "H6", "#,##0.00", false}, {0, "I6", "#,##0.00", false},
      {0, "J6", general, false}, {0, "K6", general, false}, {0, "L6", general, false},
      {1, "A1", general, false}, {1, "B1", "0", false}, {1, "A2", general, false}, {1, "B2", "#,##0.00", false},
      {1, "A3", general, false}, {1, "B3", "#,##0.00", false}, {1, "A4", general, false},
      {1, "B4", "#,##0.00", false},
  };
  for (char column = 'A'; column <= 'L'; ++column) table.push_back({0, std::string(1, column) + "5", general, true});
  for (int r = 1; r <= 5; ++r)
    for (const char* column : {"A", "B"}) table.push_back({2, column + std::to_string(r), general, false});
  for (const Cell& c : table) {
    SCOPED_TRACE(std::to_string(c.sheet) + " " + c.cell);
    const json& cell = wb["sheets"][c.sheet]["cells"][c.cell];
    ASSERT_FALSE(cell.is_null());
    EXPECT_EQ(cell["format"], c.format);
    EXPECT_EQ(cell["bold"], c.bold);
  }
  // Custom widths on D and E only.
  EXPECT_EQ(wb["sheets"][0]["widths"], (json{{"D", 40 + 0.7109375}, {"E", 18 + 0.7109375}}));
  // The whole widths object is compared, so a custom width on any column of this sheet would fail.
  EXPECT_EQ(wb["sheets"][1]["widths"], json::object());
  EXPECT_EQ(wb["sheets"][2]["widths"], json::object());
}

// Each case makes one change to a valid input and expects the exact error text and no file. Rows
// are counted from 1 in the messages, so a bad date in rows[1] is reported as row 2. In the total
// case, max / 2 + 1 is 2^62, and two of them make 2^63, one more than 64 signed bits hold.
TEST(ExportWorkbook, WhatTheWorkbookCannotHoldTrulyIsRefusedBeforeAnythingIsWritten) {
  const TestFolder folder{"tolvane-export"};
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  struct Case { const char* what; std::function<void(ExportInput&)> change; std::string error; };
  const Case cases[] = {
      {"tax month 0", [](ExportInput& in) { in.period = 2024y / month{0} / 1d; },
       "the tax month 0 is not a month from 1 to 12"},
      {"tax month 13", [](ExportInput& in) { in.period = 2024y / month{13} / 1d; },
       "the tax month 13 is not a month from 1 to 12"},
      {"base sum past 64 bits",
       [&](ExportInput& in) { in.rows = {row("IV-1", max, 0, 0), row("IV-2", 1, 0, 0)}; },
       "รวมมูลค่า: the sum is too large"},
      {"VAT sum below 64 bits",
       [&](ExportInput& in) { in.rows = {row("IV-1", 0, min, 0), row("IV-2", 0, -1, 0)}; },
       "รวมภาษี: the sum is too large"},
      {"total sum past 64 bits",
       [&](ExportInput& in) { in.rows = {row("IV-1", 0, 0, max / 2 + 1), row("IV-2", 0, 0, max / 2 + 1)}; },
       "รวมทั้งสิ้น: the sum is too large"},
      {"a date before 1900",
       [](ExportInput& in) { in.rows.push_back(row("IV-2", 1, 0, 1)); in.rows[1].date = 1899y / December / 31d; },
       "row 2: the date 1899-12-31 lies outside the dates a workbook can hold (1900-01-01 to 9999-12-31)"},
      {"a date after 9999", [](ExportInput& in) { in.rows[0].date = year{10000} / January / 1d; },
       "row 1: the date 10000-01-01 lies outside the dates a workbook can hold (1900-01-01 to 9999-12-31)"},
      {"a day that does not exist", [](ExportInput& in) { in.rows[0].date = 2024y / February / 30d; },
       "row 1: the date 2024-02-30 lies outside the dates a workbook can hold (1900-01-01 to 9999-12-31)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share this path, so each must leave no file behind; one that did could make the
    // existence check of a later case fail too.
    const auto path = folder.path() / "refused.xlsx";
    ExportInput input = one_row_input();
    c.change(input);
    const auto written = write_purchase_tax_report(path, input);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), DocError::export_(c.error));
    EXPECT_FALSE(std::filesystem::exists(path));
  }

  // The first and last days a workbook holds are written as dates, and the largest sums still add up.
  const auto path = folder.path() / "edges.xlsx";
  ExportInput input = one_row_input();
  // The bases add up to exactly the 64-bit maximum, the largest sum that must still be accepted.
  input.rows = {row("IV-1", max - 1, 0, 0), row("IV-2", 1, 0, 0)};
  input.rows[0].date = 1900y / January / 1d;
  input.rows[1].date = 9999y / December / 31d;
  ASSERT_TRUE(write_purchase_tax_report(path, input));
  // The cells are copied, not bound by reference, because the json returned by read_back is
  // destroyed at the end of this statement.
  const json cells = read_back(path)["sheets"][0]["cells"];
  EXPECT_EQ(cells["B6"]["value"]["date"], "1900-01-01");
  EXPECT_EQ(cells["B7"]["value"]["date"], "9999-12-31");
}
