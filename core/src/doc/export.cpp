/*
 * Turns the fields read from a document into report rows and writes such rows as an xlsx workbook
 * through libxlsxwriter. The writer lives for one call: it checks the period, the dates and the
 * sums, creates the cell formats, fills a data, a summary and a metadata sheet in that order, and
 * saves on closing. The check has to come first, because the month lookup relies on it and the
 * summary prints the sums it gathers. Text that comes from the caller is cleaned on its way to a
 * cell, and the first error ends the work.
 */
#include "doc/export.hpp"

#include <fmt/format.h>
#include <xlsxwriter.h>

#include <array>
#include <cmath>
#include <memory>

#include "doc/texts.hpp"
#include "common/unicode.hpp"

namespace tolvane::doc {

namespace {

// Indexed by month number minus one, so the order from January to December matters.
constexpr std::array<const char*, 12> thai_month_names = {
    "มกราคม", "กุมภาพันธ์", "มีนาคม", "เมษายน", "พฤษภาคม", "มิถุนายน",
    "กรกฎาคม", "สิงหาคม", "กันยายน", "ตุลาคม", "พฤศจิกายน", "ธันวาคม"};

// The order matches columns 0 to 11 as write_row fills them; a heading moved here needs its value
// moved there, and the widths set for columns 3 and 4 follow the same numbering.
constexpr std::array<const char*, 12> column_headings = {
    "ลำดับ", "วันที่", "เลขที่ใบกำกับภาษี", "ชื่อผู้ขาย", "เลขประจำตัวผู้เสียภาษี", "สาขา",
    "มูลค่าสินค้า/บริการ", "ภาษีมูลค่าเพิ่ม", "จำนวนเงินรวม", "รายการ", "ไฟล์ต้นฉบับ", "ความมั่นใจ"};

// The labels of the summary's three sums: base, VAT, total.
constexpr std::array<const char*, 3> sum_labels = {"รวมมูลค่า", "รวมภาษี", "รวมทั้งสิ้น"};

// The smallest confidence of the fields a row is judged by, as a rounded percentage.
std::uint8_t row_confidence(const Fields& f) {
  // Starting at 1 caps the result at 100 percent; a NaN confidence takes no part in the minimum.
  float c = 1.0f;
  for (float v : {f.seller_tax_id.confidence, f.invoice_no.confidence, f.date.confidence, f.base.confidence,
                  f.vat.confidence, f.total.confidence}) {
    if (!std::isnan(v) && v < c) c = v;
  }
  // A negative value would wrap in the unsigned result: -5 would come out as 251.
  if (c < 0.0f) c = 0.0f;
  int percent = static_cast<int>(std::round(c * 100.0f));  // halves away from zero
  // Without a seller branch the row is held to 79 at most: a weakest field of 0.93 gives 79, one
  // of 0.62 still gives 62.
  if (!f.seller_branch.value && percent > 79) percent = 79;
  return static_cast<std::uint8_t>(percent);
}

// A code point that XML 1.0 does not allow in a document, or a noncharacter (U+FDD0 to U+FDEF and the
// last two of every plane), which readers refuse in shared strings.
bool is_unfit_for_workbook(char32_t c) {
  if (c < 0x20) return c != 0x09 && c != 0x0A && c != 0x0D;
  if (c >= 0xFDD0 && c <= 0xFDEF) return true;
  // The mask drops the plane number and the lowest bit, so U+FFFE, U+FFFF and U+1FFFE all match.
  return (c & 0xFFFE) == 0xFFFE;
}

bool is_hex_digit(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// True when an escape _xHHHH_ starts at `i`.
bool starts_escape(std::u32string_view s, std::size_t i) {
  // An escape is seven characters long, so the length test must stay in front of the indexing it
  // guards.
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
  return is_hex_digit(s[i + 2]) && is_hex_digit(s[i + 3]) && is_hex_digit(s[i + 4]) && is_hex_digit(s[i + 5]);
}

// The earliest date a workbook can hold as a date, and the latest.
constexpr std::chrono::year_month_day first_workbook_date{std::chrono::year{1900}, std::chrono::January,
                                                          std::chrono::day{1}};
constexpr std::chrono::year_month_day last_workbook_date{std::chrono::year{9999}, std::chrono::December,
                                                         std::chrono::day{31}};

// Prints the three parts without checking them, since it serves the message about refused dates:
// 30 February 2024 gives 2024-02-30.
std::string date_text(std::chrono::year_month_day d) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

// Frees a workbook without saving it, as happens when write() returns early. On the way to a close
// the pointer is released first, so the workbook is not freed twice.
struct WorkbookFree {
  void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

// The writer stops at its first refusal: the error carries the writer's own text.
class ReportWriter {
 public:
  // A failed creation leaves workbook_ null, which write() reports, as the constructor has no
  // result to return.
  ReportWriter(const std::filesystem::path& target, const ExportInput& input,
               std::chrono::system_clock::time_point created)
      : input_(input), created_(created) {
    lxw_workbook_options options{};
    // With constant memory on, the library would flush a row as soon as a later one begins; with
    // it off, cells stay in memory until the close and can be written in any order.
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_FALSE;
    workbook_.reset(workbook_new_opt(target.c_str(), &options));
  }

  // Good for one call per writer: sums_ is added to without a reset, and the close gives the
  // workbook away. Input errors are reported ahead of a failed creation.
  std::expected<void, DocError> write() {
    if (auto r = check_input(); !r) return r;
    if (!workbook_) return fail(texts::workbook_not_created);
    add_formats();
    if (auto r = write_data_sheet(); !r) return r;
    if (auto r = write_summary_sheet(); !r) return r;
    if (auto r = write_meta_sheet(); !r) return r;
    // Closing saves and frees the workbook whatever the outcome.
    const lxw_error saved = workbook_close(workbook_.release());
    if (saved != LXW_NO_ERROR) return fail(lxw_strerror(saved));
    return {};
  }

 private:
  static std::expected<void, DocError> fail(const std::string& text) {
    return std::unexpected(DocError::export_(text));
  }
  // Brings the library's error codes into the result type of the sheet methods, so that they can
  // return at the first failure.
  static std::expected<void, DocError> check(lxw_error e) {
    if (e != LXW_NO_ERROR) return fail(lxw_strerror(e));
    return {};
  }

  // What the workbook cannot show truly is refused before anything is written.
  std::expected<void, DocError> check_input() {
    // Only the month is tested because the day of the period is not used. Month 0 would wrap to a
    // huge index in write_data_sheet and make at() throw.
    if (!input_.period.month().ok())
      return fail(fmt::format(texts::tax_month_invalid, static_cast<unsigned>(input_.period.month())));
    for (std::size_t k = 0; k < input_.rows.size(); ++k) {
      const auto date = input_.rows[k].date;
      // The comparisons look at year, month and day in turn and would let 2024-02-30 through,
      // hence ok() first. The message counts from 1, like the sequence number in the sheet's first
      // column.
      if (!date.ok() || date < first_workbook_date || date > last_workbook_date)
        return fail(fmt::format(texts::row_date_out_of_range, k + 1, date_text(date)));
    }
    // The sums of base, VAT and total in satang; a sum beyond 64 bits cannot be written truly.
    for (const auto& r : input_.rows) {
      // Base, VAT, total: the same order as sums_ and sum_labels, so that index i also picks the
      // right label for the message.
      const std::int64_t amounts[] = {r.base, r.vat, r.total};
      for (std::size_t i = 0; i < sums_.size(); ++i)
        if (__builtin_add_overflow(sums_[i], amounts[i], &sums_[i]))
          return fail(fmt::format(texts::sum_too_large, sum_labels[i]));
    }
    return {};
  }

  // Must run before the sheets are written, since their cells refer to these formats. The workbook
  // owns them, which is why the members are plain pointers that nothing here frees.
  void add_formats() {
    integer_ = workbook_add_format(workbook_.get());
    format_set_num_format(integer_, "0");
    heading_ = workbook_add_format(workbook_.get());
    format_set_bold(heading_);
    text_ = workbook_add_format(workbook_.get());
    // "@" is the text format: it keeps the leading zeros of an identifier when someone edits the
    // cell later.
    format_set_num_format(text_, "@");
    money_ = workbook_add_format(workbook_.get());
    format_set_num_format(money_, "#,##0.00");
    date_ = workbook_add_format(workbook_.get());
    format_set_num_format(date_, "dd/mm/yyyy");
  }

  // The sheet belongs to the workbook, so callers must not free it. The library returns null for a
  // name it rejects, such as a duplicate.
  std::expected<lxw_worksheet*, DocError> add_sheet(const char* name) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_.get(), name);
    if (sheet == nullptr) return std::unexpected(DocError::export_(fmt::format(texts::sheet_not_added, name)));
    return sheet;
  }

  std::expected<void, DocError> write_data_sheet() {
    auto sheet = add_sheet("ข้อมูล");
    if (!sheet) return std::unexpected(sheet.error());
    lxw_worksheet* ws = *sheet;
    const unsigned month = static_cast<unsigned>(input_.period.month());
    // The Buddhist year runs 543 ahead: a period in 2025 is printed as 2568.
    const int buddhist_year = static_cast<int>(input_.period.year()) + 543;
    const std::string month_line = fmt::format("เดือนภาษี {} {}", thai_month_names.at(month - 1), buddhist_year);
    const std::string client_name = workbook_text(input_.client_name);
    // All three writes run, in order, before the loop looks at the first result.
    for (auto e : {worksheet_write_string(ws, 0, 0, "รายงานภาษีซื้อ", heading_),
                   worksheet_write_string(ws, 1, 0, client_name.c_str(), nullptr),
                   worksheet_write_string(ws, 2, 0, month_line.c_str(), nullptr)})
      if (auto r = check(e); !r) return r;
    for (lxw_col_t col = 0; col < column_headings.size(); ++col)
      if (auto r = check(worksheet_write_string(ws, 4, col, column_headings[col], heading_)); !r) return r;
    // Rows count from zero: the headings are in row 4 after a blank row 3, and record k goes to
    // row k + 5 with the sequence number k + 1.
    for (std::size_t k = 0; k < input_.rows.size(); ++k)
      if (auto r = write_row(ws, static_cast<lxw_row_t>(k + 5), k + 1, input_.rows[k]); !r) return r;
    // Widths are in characters: 40 for the seller's name and 18 for the tax id.
    if (auto r = check(worksheet_set_column(ws, 3, 3, 40, nullptr)); !r) return r;
    return check(worksheet_set_column(ws, 4, 4, 18, nullptr));
  }

  std::expected<void, DocError> write_row(lxw_worksheet* ws, lxw_row_t row, std::size_t number, const ExportRow& r) {
    lxw_datetime date{};
    date.year = static_cast<int>(r.date.year());
    date.month = static_cast<int>(static_cast<unsigned>(r.date.month()));
    date.day = static_cast<int>(static_cast<unsigned>(r.date.day()));
    // Cleaning comes before c_str(), where a NUL inside a text would otherwise cut it short.
    const std::string invoice_no = workbook_text(r.invoice_no), seller_name = workbook_text(r.seller_name),
                      seller_tax_id = workbook_text(r.seller_tax_id), seller_branch = workbook_text(r.seller_branch),
                      description = workbook_text(r.description), file_name = workbook_text(r.file_name);
    // Satang are divided by 100 only here, on the way into the cell: 1070050 is shown as
    // 10,700.50.
    const lxw_error results[] = {
        worksheet_write_number(ws, row, 0, static_cast<double>(number), nullptr),
        worksheet_write_datetime(ws, row, 1, &date, date_),
        worksheet_write_string(ws, row, 2, invoice_no.c_str(), text_),
        worksheet_write_string(ws, row, 3, seller_name.c_str(), nullptr),
        worksheet_write_string(ws, row, 4, seller_tax_id.c_str(), text_),
        worksheet_write_string(ws, row, 5, seller_branch.c_str(), text_),
        worksheet_write_number(ws, row, 6, static_cast<double>(r.base) / 100.0, money_),
        worksheet_write_number(ws, row, 7, static_cast<double>(r.vat) / 100.0, money_),
        worksheet_write_number(ws, row, 8, static_cast<double>(r.total) / 100.0, money_),
        worksheet_write_string(ws, row, 9, description.c_str(), nullptr),
        worksheet_write_string(ws, row, 10, file_name.c_str(), nullptr),
        worksheet_write_number(ws, row, 11, static_cast<double>(r.confidence), nullptr),
    };
    // A text longer than the 32,767 characters a cell can hold is among the library's errors, and
    // it ends the whole report.
    for (lxw_error e : results)
      if (auto c = check(e); !c) return c;
    return {};
  }

  std::expected<void, DocError> write_summary_sheet() {
    auto sheet = add_sheet("สรุป");
    if (!sheet) return std::unexpected(sheet.error());
    lxw_worksheet* ws = *sheet;
    // The totals were added up as integers and are divided once, so no rounding builds up over the
    // rows.
    const lxw_error results[] = {
        worksheet_write_string(ws, 0, 0, "จำนวนใบ", nullptr),
        worksheet_write_number(ws, 0, 1, static_cast<double>(input_.rows.size()), integer_),
        worksheet_write_string(ws, 1, 0, sum_labels[0], nullptr),
        worksheet_write_number(ws, 1, 1, static_cast<double>(sums_[0]) / 100.0, money_),
        worksheet_write_string(ws, 2, 0, sum_labels[1], nullptr),
        worksheet_write_number(ws, 2, 1, static_cast<double>(sums_[1]) / 100.0, money_),
        worksheet_write_string(ws, 3, 0, sum_labels[2], nullptr),
        worksheet_write_number(ws, 3, 1, static_cast<double>(sums_[2]) / 100.0, money_),
    };
    for (lxw_error e : results)
      if (auto c = check(e); !c) return c;
    return {};
  }

  std::expected<void, DocError> write_meta_sheet() {
    auto sheet = add_sheet("_meta");
    if (!sheet) return std::unexpected(sheet.error());
    lxw_worksheet* ws = *sheet;
    // Both strings need names of their own: the table below stores bare pointers into them, which
    // must stay valid until the loop ends.
    const std::string created = rfc3339_utc(created_);
    const std::string producer = workbook_text(input_.producer);
    const std::array<std::array<const char*, 2>, 5> rows = {{{"format", "quillon-vat"},
                                                              {"version", "1"},
                                                              {"side", "purchase"},
                                                              {"producer", producer.c_str()},
                                                              {"created", created.c_str()}}};
    for (lxw_row_t r = 0; r < rows.size(); ++r) {
      if (auto c = check(worksheet_write_string(ws, r, 0, rows[r][0], nullptr)); !c) return c;
      if (auto c = check(worksheet_write_string(ws, r, 1, rows[r][1], nullptr)); !c) return c;
    }
    // Excel cannot open on a hidden sheet; this one is added last, and the first sheet stays the
    // active one.
    worksheet_hide(ws);
    return {};
  }

  // Held by reference, so the input must outlive the writer.
  const ExportInput& input_;
  std::chrono::system_clock::time_point created_;
  std::unique_ptr<lxw_workbook, WorkbookFree> workbook_;
  lxw_format* integer_ = nullptr;
  lxw_format* heading_ = nullptr;
  lxw_format* text_ = nullptr;
  lxw_format* money_ = nullptr;
  lxw_format* date_ = nullptr;
  std::array<std::int64_t, 3> sums_{};  // base, VAT, total
};

}  // namespace

std::optional<ExportRow> export_row_from_document(const Fields& fields, DocKind kind, const std::string& file_name,
                                                  const std::string& description) {
  if (kind != DocKind::tax_invoice) return std::nullopt;
  // These six values are required, and the test makes the dereferences below valid. A missing
  // seller name or branch becomes an empty text instead; the missing branch also limits the
  // confidence.
  if (!fields.date.value || !fields.invoice_no.value || !fields.seller_tax_id.value || !fields.base.value ||
      !fields.vat.value || !fields.total.value)
    return std::nullopt;
  ExportRow row;
  row.invoice_no = *fields.invoice_no.value;
  row.seller_name = fields.seller_name.value.value_or("");
  row.seller_tax_id = *fields.seller_tax_id.value;
  row.seller_branch = fields.seller_branch.value.value_or("");
  row.description = description;
  row.file_name = file_name;
  row.base = *fields.base.value;
  row.vat = *fields.vat.value;
  row.total = *fields.total.value;
  row.date = *fields.date.value;
  row.confidence = row_confidence(fields);
  return row;
}

std::expected<void, DocError> write_purchase_tax_report(const std::filesystem::path& target,
                                                        const ExportInput& input,
                                                        std::chrono::system_clock::time_point created) {
  // Refused before a writer exists, so no workbook is created for an empty report.
  if (input.rows.empty()) return std::unexpected(DocError::export_(texts::no_exportable_rows));
  return ReportWriter(target, input, created).write();
}

std::string workbook_text(std::string_view text) {
  const std::u32string chars = common::decode_utf8_lossy(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // A text that looks like the format's own escape is escaped itself (its underscore as _x005F_), so
    // that it reads back as written.
    if (starts_escape(chars, i)) out += "_x005F";
    // Replacement is one for one. After the escape's lead-in, the underscore itself is added here
    // and closes it: _x0041_ becomes _x005F_x0041_.
    common::append_utf8(out, is_unfit_for_workbook(chars[i]) ? U'\uFFFD' : chars[i]);
  }
  return out;
}

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(time.time_since_epoch());
  // Rounding down, not towards zero, keeps the time of day non-negative before 1970: one second
  // before the epoch is 23:59:59 of the previous day.
  auto days_part = floor<days>(ns);
  const year_month_day date{sys_days{days_part}};
  auto in_day = ns - days_part;
  const auto h = duration_cast<hours>(in_day);
  in_day -= h;
  const auto m = duration_cast<minutes>(in_day);
  in_day -= m;
  const auto s = duration_cast<seconds>(in_day);
  const long long fraction = (in_day - s).count();  // nanoseconds, 0..999999999
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), h.count(),
                                 m.count(), s.count());
  if (fraction != 0) {
    // Takes the fewest groups of three digits that lose nothing: 500,000,000 gives .500, 250,000
    // gives .000250 and 1,500 gives .000001500.
    if (fraction % 1'000'000 == 0)
      text += fmt::format(".{:03}", fraction / 1'000'000);
    else if (fraction % 1'000 == 0)
      text += fmt::format(".{:06}", fraction / 1'000);
    else
      text += fmt::format(".{:09}", fraction);
  }
  return text + "+00:00";
}

}  // namespace tolvane::doc
