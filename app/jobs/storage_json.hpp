// The JSON texts of a stored document: the page and the fields as analysis gave them, and the user's edits,
// confirmations and reviewed mark. Written compact with keys in a fixed order; read back strictly, each
// reader giving the whole value or nothing, so that a text another program mangled never counts in part.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/records.hpp"

namespace tolvane::jobs {

// A red flag the user confirmed. With `values` it is bound: it counts only while the values of the flag's
// fields still give that text. Without, it is a bare code and counts whatever the values.
struct Confirmation {
  std::string code;
  std::optional<std::string> values;
  bool operator==(const Confirmation&) const = default;
};

// Field name → the trimmed text the user typed; kept in ascending byte order.
using EditMap = std::map<std::string, std::string>;

// ---- writers ----

// `page_json`: width, height, lines, source, page_no. A line's per-character scores are left out when it
// has none; a score or coordinate that is not finite is written as null.
std::string page_json(const doc::Page& page);

// `fields_json`: the ten fields, computed, seller_is_client. A confidence that is not finite is written as 0
// and a position with a coordinate that is not finite is left out, so the text always reads back.
std::string fields_json(const doc::Fields& fields);

// `edits_json`: an object of texts in ascending byte order of the field names.
std::string edits_json(const EditMap& edits);

// `confirmed_json`: bare codes as texts, bound ones as {"code":…,"values":…}, in the list's order.
std::string confirmed_json(const std::vector<Confirmation>& confirmations);

// `reviewed`: an array of flag codes.
std::string reviewed_json(const std::vector<std::string>& codes);

// The `value` member of a field as `fields_json` writes it: a JSON text, an ISO date text, an integer in
// satang, or null.
std::string field_value_json(const doc::Field<std::string>& field);
std::string field_value_json(const doc::Field<std::chrono::year_month_day>& field);
std::string field_value_json(const doc::Field<std::int64_t>& field);

// ---- readers: nullopt when the text cannot be read whole ----

// Every one of the ten fields must be there; computed and seller_is_client may be missing; other keys are
// ignored. A key named twice, an amount with a fraction or exponent or beyond 64 bits, a date the calendar
// does not have, or a null confidence or coordinate makes the whole text unreadable.
std::optional<doc::Fields> read_fields_json(std::string_view text);

// An object of texts; a name given twice keeps its last text.
std::optional<EditMap> read_edits_json(std::string_view text);

// An array of texts and {"code","values"} objects (other keys ignored, none named twice); one other element
// spoils the list.
std::optional<std::vector<Confirmation>> read_confirmed_json(std::string_view text);

// An array of texts.
std::optional<std::vector<std::string>> read_reviewed_json(std::string_view text);

}  // namespace tolvane::jobs
