// What the review screen changes on a document: its edits, its confirmed red flags and its reviewed mark.
// Each runs on the one connection while the caller holds the database lock, statement by statement; a
// failure stops where it happens and what was written before stays written.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/app_error.hpp"
#include "jobs/sql.hpp"
#include "jobs/storage_json.hpp"

namespace tolvane::jobs {

// Sets the edit of one field to the trimmed text, or removes it (null). Every accepted edit clears the
// reviewed mark, and confirmations whose code is no longer a flag of the document are dropped.
std::expected<void, AppError> store_edit(Connection& connection, std::int64_t document_id, std::string_view field,
                                         const std::optional<std::string>& value);

// Confirms a red flag the document has now, bound to the current values of its fields.
std::expected<void, AppError> store_confirmation(Connection& connection, std::int64_t document_id,
                                                 std::string_view code);

// Withdraws every confirmation of the code; the list is written back even when none was there.
std::expected<void, AppError> remove_confirmation(Connection& connection, std::int64_t document_id,
                                                  std::string_view code);

// Marks an exportable document whose only open flags are yellow as reviewed, or removes the mark.
std::expected<void, AppError> store_reviewed(Connection& connection, std::int64_t document_id, bool on);

// The stored confirmations; an unreadable text reads as none.
std::expected<std::vector<Confirmation>, AppError> read_confirmations(Connection& connection,
                                                                      std::int64_t document_id);

std::expected<void, AppError> write_confirmations(Connection& connection, std::int64_t document_id,
                                                  const std::vector<Confirmation>& confirmations);

}  // namespace tolvane::jobs
