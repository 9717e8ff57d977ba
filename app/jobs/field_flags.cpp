/*
 * One constant table ties each field name to its flag codes and to a function that writes its
 * stored value. field_flags turns the table into a map sorted by field name, and flag_values
 * searches that map for the fields of one code, then returns to the table for the function that
 * writes each value. Both answers thus follow from the same rows, so a code added to a row reaches
 * the map and the confirmation text together.
 */
#include "jobs/field_flags.hpp"

#include <algorithm>
#include <array>

#include "jobs/duplicates.hpp"
#include "jobs/storage_json.hpp"

namespace tolvane::jobs {

namespace {

struct FlagFieldRow {
  std::string_view field;
  // The "total" row fills all six places, so a seventh code there needs a larger array. Places a
  // row leaves out are empty views, which field_flags skips.
  std::array<std::string_view, 6> codes;  // unused places empty
  bool duplicate;                         // duplicate_in_job concerns the field too
  // The field's `value` member as the stored fields write it.
  std::string (*value_json)(const doc::Fields&);
};

// Row order has no effect on the results, since the map sorts by name; the order of codes within a
// row is kept in its list.
constexpr std::array<FlagFieldRow, 9> flag_field_rows{{
    {"seller_tax_id",
     {"seller_tax_id_missing", "seller_tax_id_checksum", "seller_tax_id_low_confidence", "seller_is_client"},
     true,
     [](const doc::Fields& f) { return field_value_json(f.seller_tax_id); }},
    {"seller_branch", {"seller_branch_missing", "seller_is_client"}, false,
     [](const doc::Fields& f) { return field_value_json(f.seller_branch); }},
    {"invoice_no", {"invoice_no_missing", "invoice_no_low_confidence", "invoice_no_ambiguous"}, true,
     [](const doc::Fields& f) { return field_value_json(f.invoice_no); }},
    {"date", {"date_missing", "date_out_of_range", "date_low_confidence"}, false,
     [](const doc::Fields& f) { return field_value_json(f.date); }},
    {"base", {"amounts_missing", "vat_rate", "sum_mismatch", "base_low_confidence", "base_derived"}, false,
     [](const doc::Fields& f) { return field_value_json(f.base); }},
    {"vat", {"amounts_missing", "vat_rate", "sum_mismatch", "vat_low_confidence", "base_derived"}, false,
     [](const doc::Fields& f) { return field_value_json(f.vat); }},
    {"total",
     {"total_missing", "amounts_missing", "vat_rate", "sum_mismatch", "total_low_confidence", "total_computed"},
     false,
     [](const doc::Fields& f) { return field_value_json(f.total); }},
    {"buyer_tax_id", {"buyer_not_client"}, false,
     [](const doc::Fields& f) { return field_value_json(f.buyer_tax_id); }},
    {"buyer_branch", {"buyer_branch_mismatch"}, false,
     [](const doc::Fields& f) { return field_value_json(f.buyer_branch); }},
}};

}  // namespace

FieldFlags field_flags() {
  FieldFlags table;
  for (const FlagFieldRow& row : flag_field_rows) {
    std::vector<std::string>& codes = table[std::string(row.field)];
    for (const std::string_view code : row.codes)
      if (!code.empty()) codes.emplace_back(code);
    if (row.duplicate) codes.emplace_back(duplicate_in_job_code);
  }
  return table;
}

std::string flag_values(std::string_view code, const doc::Fields& fields) {
  std::string values;
  for (const auto& [field, codes] : field_flags()) {
    if (std::ranges::find(codes, code) == codes.end()) continue;
    // The map's names come from these rows, so the search finds a row and its result is used
    // without a check.
    const auto row = std::ranges::find(flag_field_rows, field, &FlagFieldRow::field);
    // For "vat_rate" the text runs base=…|total=…|vat=…, in map order.
    if (!values.empty()) values += '|';
    values += field;
    values += '=';
    values += row->value_json(fields);
  }
  return values;
}

}  // namespace tolvane::jobs
