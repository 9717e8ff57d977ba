// The export of a job as its purchase-tax report: every exportable tax invoice becomes one row, ordered by
// date and invoice number, and the workbook replaces whatever is at the chosen path.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

#include "jobs/app_error.hpp"
#include "jobs/sql.hpp"

namespace tolvane::jobs {

// What became of the job's documents; each is counted in exactly one member.
struct ExportSummary {
  std::int64_t rows = 0;          // written as rows
  std::int64_t skipped_red = 0;   // tax invoices held back: an open red flag or a field a row needs missing
  std::int64_t not_exported = 0;  // readable documents of every other kind
  std::int64_t errors = 0;        // pages whose reading failed
  bool operator==(const ExportSummary&) const = default;
};

// Keys in the order of the members.
void to_json(nlohmann::ordered_json& json, const ExportSummary& summary);

// Writes the job's report at `path` (".xlsx" appended unless its name ends so) and records the time of the
// export on the job. Runs on the caller's hold of the database lock, the writing included. Fails, leaving the
// file and the job as they were, when the job does not exist, when no document makes a row (User), when the
// workbook cannot be written (Internal) or moved into place (User); a failure to record the time comes after
// the report is in place.
std::expected<ExportSummary, AppError> export_job_to_file(Connection& connection, std::int64_t job_id,
                                                          std::string_view path, std::string_view producer);

}  // namespace tolvane::jobs
