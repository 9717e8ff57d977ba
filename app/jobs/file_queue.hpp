// The queue of source files as the OCR workers see it in the `files` table: claiming the oldest queued file,
// setting a claimed file's outcome, and putting back files that an earlier run left half read. Each runs on
// the one connection while the caller holds the database lock.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "jobs/app_error.hpp"
#include "jobs/sql.hpp"

namespace tolvane::jobs {

// A file a worker has claimed, as its row said at the claim.
struct ClaimedFile {
  std::int64_t id = 0;
  std::int64_t job_id = 0;
  std::string path;    // as stored
  std::string sha256;  // the fingerprint taken when the file was added
  bool operator==(const ClaimedFile&) const = default;
};

// Moves the queued file with the lowest id to `processing` and answers it; nothing when none is queued. Only a
// row still queued is taken, so two workers never claim the same file.
std::expected<std::optional<ClaimedFile>, AppError> claim_next_file(Connection& connection);

// Sets the claimed file's status and error; a page count of nothing leaves `pages` as it was. SQLite gives a
// deleted row's id (a job's as well as a file's) to the next row inserted, so the row is written only while it
// still holds the job and the fingerprint of the claim: a file of a deleted job never writes over a newer file
// that took its id.
std::expected<void, AppError> finish_file(Connection& connection, const ClaimedFile& file, std::string_view status,
                                          std::optional<std::string_view> error, std::optional<std::int64_t> pages);

// Whether the claimed file's row is still there under its job (see finish_file): the check before its pages
// are stored.
std::expected<bool, AppError> claimed_row_present(Connection& connection, const ClaimedFile& file);

// Every file left `processing` (by a run that ended while reading it) goes back to `queued`.
std::expected<void, AppError> requeue_interrupted(Connection& connection);

}  // namespace tolvane::jobs
