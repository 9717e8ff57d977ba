// The purchase-tax report workbook that the accounting program imports.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/records.hpp"

namespace tolvane::doc {

struct ExportRow {
  std::string invoice_no;
  std::string seller_name;
  std::string seller_tax_id;
  std::string seller_branch;
  std::string description;
  std::string file_name;
  std::int64_t base = 0;  // satang
  std::int64_t vat = 0;
  std::int64_t total = 0;
  std::chrono::year_month_day date;
  std::uint8_t confidence = 0;  // percent
  bool operator==(const ExportRow&) const = default;
};

struct ExportInput {
  std::string client_name;
  std::string producer;  // "Tolvane 0.2.1"
  std::vector<ExportRow> rows;  // in report order
  std::chrono::year_month_day period;  // a day in the tax month
};

// The report row of a full tax invoice that has every field a row needs; nothing otherwise.
std::optional<ExportRow> export_row_from_document(const Fields& fields, DocKind kind, const std::string& file_name,
                                                  const std::string& description);

// Writes the workbook to `target`. Callers hand a temporary path and move the file over the real target only
// on success: a failed write may leave a partial file behind. `created` is the time written into "_meta".
std::expected<void, DocError> write_purchase_tax_report(
    const std::filesystem::path& target, const ExportInput& input,
    std::chrono::system_clock::time_point created = std::chrono::system_clock::now());

// A text as the workbook can hold it: invalid UTF-8, noncharacters and the characters XML 1.0 forbids
// (controls other than tab, LF and CR, NUL included) become U+FFFD, and a literal _xHHHH_ is escaped so
// that it reads back unchanged.
std::string workbook_text(std::string_view text);

// RFC 3339 UTC text: seconds, a fraction of 3, 6 or 9 digits only when not zero, then "+00:00".
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace tolvane::doc
