// Which flag codes concern which field: the review screen shows a flag beside its fields, and a bound
// confirmation records the values of exactly those fields.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "doc/records.hpp"

namespace tolvane::jobs {

// Field name → the flag codes that concern it, ordered by field name (ascending bytes).
using FieldFlags = std::map<std::string, std::vector<std::string>>;

// The nine fields that can carry a flag (seller_name has none), each with its codes in a fixed order;
// duplicate_in_job comes last for seller_tax_id and invoice_no.
FieldFlags field_flags();

// The text a bound confirmation of `code` records: for each field that the code concerns, in field-name
// order, "name=" and the field's value exactly as the stored fields write it, joined by "|"
// ("invoice_no=\"A-1\"|seller_tax_id=null"). Empty for a code that concerns no field.
std::string flag_values(std::string_view code, const doc::Fields& fields);

}  // namespace tolvane::jobs
