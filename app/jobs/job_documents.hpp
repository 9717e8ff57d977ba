// A job's documents read back from their rows, with the user's edits laid over what was extracted.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "doc/records.hpp"
#include "jobs/app_error.hpp"
#include "jobs/sql.hpp"
#include "jobs/storage_json.hpp"

namespace tolvane::jobs {

// One `documents` row with its file's path. Stored texts that cannot be read count as empty: no fields, no
// edits, no confirmations, not reviewed; a kind code no kind has reads as unknown.
struct StoredDocument {
  std::int64_t id = 0;
  std::string path;          // the source file's absolute path
  std::int64_t page_no = 1;  // the page's number in its file, from 1
  doc::DocKind kind = doc::DocKind::unknown;
  doc::Fields fields;        // the extracted fields with the stored edits laid over them
  std::vector<std::string> edited;          // the names of the edited fields, in ascending byte order
  std::vector<Confirmation> confirmations;  // in stored order
  std::optional<std::string> error;         // the error of the page's last reading
  std::optional<std::vector<std::string>> reviewed;  // the yellow flag codes marked as reviewed
  bool operator==(const StoredDocument&) const = default;
};

// The job's documents by file id, then page number. Runs on the caller's hold of the database lock.
std::expected<std::vector<StoredDocument>, AppError> load_job_documents(Connection& connection, std::int64_t job_id);

}  // namespace tolvane::jobs
