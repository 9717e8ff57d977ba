#include "doc/validate.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "doc/extract/docno.hpp"
#include "doc/extract/taxid.hpp"
#include "doc/texts.hpp"

namespace tolvane::doc {

namespace {

using std::chrono::days;
using std::chrono::months;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// An amount in satang as baht with two decimals and no thousands separator; a negative amount keeps its
// sign ('-0.06', not '0.-6').
std::string baht_text(std::int64_t satang) {
  // The magnitude as unsigned, so even the most negative amount has one.
  const std::uint64_t magnitude =
      satang < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(satang) : static_cast<std::uint64_t>(satang);
  return fmt::format("{}{}.{:02}", satang < 0 ? "-" : "", magnitude / 100, magnitude % 100);
}

// The dates an invoice of the tax month starting on `period` may carry: from six calendar months before the
// period to the day before one calendar month after it. An end that cannot be formed (a day the month does
// not have, a year out of range) falls back to the period.
struct DateWindow {
  year_month_day first;
  year_month_day last;
};

DateWindow date_window(year_month_day period) {
  DateWindow window{period, period};
  if (const year_month_day first = period - months{6}; first.ok()) window.first = first;
  if (const year_month_day next = period + months{1}; next.ok()) {
    const year_month_day last{sys_days{next} - days{1}};
    if (last.ok()) window.last = last;
  }
  return window;
}

// One row of the low-confidence rule: whose confidence, the label shown, the flag, the red flags that already
// say more about the field (unused places empty), and the threshold.
struct LowConfidenceRow {
  float (*confidence)(const Fields&);
  const char* label;
  std::string_view code;
  std::array<std::string_view, 4> suppressed_by;
  float threshold;
};

constexpr LowConfidenceRow low_confidence_rows[] = {
    {[](const Fields& f) { return f.seller_tax_id.confidence; }, texts::label_seller_tax_id,
     "seller_tax_id_low_confidence", {"seller_tax_id_missing", "seller_tax_id_checksum", "seller_is_client"}, 0.6f},
    {[](const Fields& f) { return f.invoice_no.confidence; }, texts::label_invoice_no, "invoice_no_low_confidence",
     {"invoice_no_missing"}, 0.65f},
    {[](const Fields& f) { return f.date.confidence; }, texts::label_date, "date_low_confidence",
     {"date_missing", "date_out_of_range"}, 0.65f},
    {[](const Fields& f) { return f.base.confidence; }, texts::label_base, "base_low_confidence",
     {"amounts_missing", "vat_rate", "sum_mismatch"}, 0.65f},
    {[](const Fields& f) { return f.vat.confidence; }, texts::label_vat, "vat_low_confidence",
     {"amounts_missing", "vat_rate", "sum_mismatch"}, 0.65f},
    {[](const Fields& f) { return f.total.confidence; }, texts::label_total, "total_low_confidence",
     {"total_missing", "amounts_missing", "vat_rate", "sum_mismatch"}, 0.65f},
};

bool has_red(const std::vector<Flag>& flags, const std::array<std::string_view, 4>& codes) {
  return std::ranges::any_of(flags, [&](const Flag& f) {
    return f.severity == Severity::red && std::ranges::find(codes, f.code) != codes.end();
  });
}

bool has_code(const std::vector<Flag>& flags, std::string_view code) {
  return std::ranges::any_of(flags, [&](const Flag& f) { return f.code == code; });
}

// A doubtful reading: some confidence was given and it is below the threshold. Zero means nothing was read;
// NaN compares false both ways and so never counts.
bool is_low(float confidence, float threshold) { return confidence > 0.0f && confidence < threshold; }

}  // namespace

std::vector<Flag> validate_tax_invoice(const Fields& fields, DocKind kind, const JobHeader& header,
                                       year_month_day period) {
  std::vector<Flag> flags;
  const auto add = [&flags](std::string_view code, Severity severity, std::string message) {
    flags.push_back(Flag{std::string(code), std::move(message), severity});
  };

  if (fields.seller_is_client)
    add("seller_is_client", Severity::red, fmt::format(texts::flag_seller_is_client, header.client_name));
  if (!fields.seller_tax_id.value) add("seller_tax_id_missing", Severity::red, texts::flag_seller_tax_id_missing);
  if (!fields.invoice_no.value) add("invoice_no_missing", Severity::red, texts::flag_invoice_no_missing);
  if (!fields.date.value) add("date_missing", Severity::red, texts::flag_date_missing);
  if (!fields.total.value) add("total_missing", Severity::red, texts::flag_total_missing);
  if (!fields.base.value || !fields.vat.value) add("amounts_missing", Severity::red, texts::flag_amounts_missing);
  if (fields.seller_tax_id.value && !tax_id_is_valid(*fields.seller_tax_id.value))
    add("seller_tax_id_checksum", Severity::red, texts::flag_seller_tax_id_checksum);

  if (fields.base.value && fields.vat.value) {
    // 7 % of the base, rounded to the nearest satang; more than one baht off is wrong.
    const std::int64_t expected = (7 * *fields.base.value + 50) / 100;
    const std::int64_t off = *fields.vat.value - expected;
    if (off > 100 || off < -100)
      add("vat_rate", Severity::red, fmt::format(texts::flag_vat_rate, baht_text(expected)));
  }
  if (fields.base.value && fields.vat.value && fields.total.value) {
    const std::int64_t off = *fields.base.value + *fields.vat.value - *fields.total.value;
    if (off > 1 || off < -1) add("sum_mismatch", Severity::red, texts::flag_sum_mismatch);
  }

  if (kind == DocKind::tax_invoice) {
    if (!fields.buyer_tax_id.value)
      add("buyer_not_client", Severity::red, fmt::format(texts::flag_buyer_tax_id_missing, header.client_name));
    else if (*fields.buyer_tax_id.value != header.client_tax_id)
      add("buyer_not_client", Severity::red, fmt::format(texts::flag_buyer_not_client, header.client_name));
    if (fields.buyer_branch.value && !header.client_branch.empty() &&
        *fields.buyer_branch.value != header.client_branch)
      add("buyer_branch_mismatch", Severity::red,
          fmt::format(texts::flag_buyer_branch_mismatch, *fields.buyer_branch.value, header.client_branch));
  }

  if (fields.date.value) {
    const year_month_day date = *fields.date.value;
    const DateWindow window = date_window(period);
    if (date < window.first || date > window.last)
      add("date_out_of_range", Severity::red,
          fmt::format(texts::flag_date_out_of_range, static_cast<unsigned>(date.day()),
                      static_cast<unsigned>(date.month()), static_cast<int>(date.year()) + 543));
  }

  for (const LowConfidenceRow& row : low_confidence_rows)
    if (is_low(row.confidence(fields), row.threshold) && !has_red(flags, row.suppressed_by))
      add(row.code, Severity::yellow, fmt::format(texts::flag_low_confidence, row.label));

  if (fields.invoice_no.value && invoice_no_is_ambiguous(*fields.invoice_no.value) &&
      !has_code(flags, "invoice_no_low_confidence"))
    add("invoice_no_ambiguous", Severity::yellow,
        fmt::format(texts::flag_invoice_no_ambiguous, *fields.invoice_no.value));

  if (fields.computed) {
    switch (*fields.computed) {
      case Computed::base_from_total_minus_vat:
        add("base_derived", Severity::yellow, texts::flag_base_from_total_minus_vat);
        break;
      case Computed::base_from_vat_included_total:
        add("base_derived", Severity::yellow, texts::flag_base_from_vat_included_total);
        break;
      case Computed::total_from_base_plus_vat:
        add("total_computed", Severity::yellow, texts::flag_total_from_base_plus_vat);
        break;
    }
  }

  if (fields.seller_tax_id.value && !fields.seller_branch.value && !fields.seller_is_client)
    add("seller_branch_missing", Severity::yellow, texts::flag_seller_branch_missing);

  if (kind == DocKind::abbr_tax_invoice)
    add("abbr_not_creditable", Severity::info, texts::flag_abbr_not_creditable);

  return flags;
}

}  // namespace tolvane::doc
