// The monthly jobs: one client and one tax month each.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/app_error.hpp"
#include "jobs/sql.hpp"

namespace tolvane::jobs {

// One job as the job list shows it.
struct JobRow {
  std::int64_t id = 0;
  std::int64_t client_id = 0;
  std::string client_name;
  std::string client_tax_id;
  std::string month;              // "YYYY-MM"
  std::int64_t files = 0;         // rows of files of the job
  std::int64_t documents = 0;     // rows of documents of the job
  std::int64_t needs_review = 0;  // documents whose status is review or red
  std::int64_t exportable = 0;    // documents that would become report rows
  std::optional<std::string> exported_at;
  bool operator==(const JobRow&) const = default;
};

// Keys in the order of the members; exported_at is null before the first export.
void to_json(nlohmann::ordered_json& json, const JobRow& row);

// Adds the job of a client for a tax month written "YYYY-MM" (month 01 to 12). A second job of the
// same client and month is refused.
std::expected<std::int64_t, AppError> insert_job(Connection& connection, std::int64_t client_id,
                                                 std::string_view month);

// Deletes the job; the schema deletes its files and documents with it. An id of no job deletes nothing
// and succeeds.
std::expected<void, AppError> delete_job(Connection& connection, std::int64_t job_id);

// Every job, newest month first, then by client name, with the counts of its evaluated documents; the
// first job whose counts fail fails the list. A job whose stored month is no tax month counts nothing.
std::expected<std::vector<JobRow>, AppError> query_jobs(Connection& connection);

}  // namespace tolvane::jobs
