// The user's corrections of extracted fields: each stored as the text typed and read again every time a
// document is read, laid over the extracted fields, which are never changed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "doc/records.hpp"
#include "jobs/app_error.hpp"
#include "jobs/storage_json.hpp"

namespace tolvane::jobs {

// Lays one edit text (trimmed of white space) over the named field: the value it reads, none for an empty
// text, confidence 1.0 and the extracted position kept. An edit of base or vat drops the `computed` marker;
// an edit of total drops it only when the total was the derived amount. Field names are compared byte for
// byte; a field that cannot be edited, or a text that does not read, is a User error and changes nothing.
std::expected<void, AppError> parse_field_edit(doc::Fields& fields, std::string_view name, std::string_view text);

// The check made before an edit is stored: parse_field_edit on empty fields.
std::expected<void, AppError> validate_field_edit(std::string_view name, std::string_view text);

// The extracted fields with the stored edits laid over them in a fixed field order. A stored edit that no
// longer reads leaves its field without value and with confidence 0; entries that name no editable field
// change nothing.
doc::Fields apply_edits(const doc::Fields& extracted, const EditMap& edits);

// An amount typed by the user, in satang: white space and ',' dropped anywhere, then 1 to 13 ASCII digits
// of baht and optionally '.' with up to two digits of satang. No sign, no other script's digits.
std::optional<std::int64_t> parse_amount(std::string_view text);

// A branch typed by the user as its five-digit code: 1 to 5 ASCII digits padded with '0' on the left, else
// what the branch reader of documents makes of the text ("00000" for a head-office wording).
std::optional<std::string> parse_branch(std::string_view text);

// The display text of an amount in satang: baht grouped by ',' in threes, '.', two digits of satang
// (123456 shows as 1,234.56); a negative amount shows '-' before the text of its magnitude.
std::string format_satang(std::int64_t amount);

}  // namespace tolvane::jobs
