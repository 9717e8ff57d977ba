// The source files of a job: its list, its additions and putting a file back into the queue.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/app_error.hpp"
#include "jobs/input_paths.hpp"
#include "jobs/sql.hpp"

namespace tolvane::jobs {

// The last component of a stored path; empty when it has none.
std::string file_name_of(const std::string& path);

// One file of a job as the job screen shows it.
struct FileRow {
  std::int64_t id = 0;
  std::string file_name;  // the last component of path; empty when it has none
  std::string path;
  std::string status;
  std::optional<std::string> error;
  std::optional<std::int64_t> pages;
  bool operator==(const FileRow&) const = default;
};

// A path left out of an addition, and why.
struct SkippedFile {
  std::string path;
  std::string reason;
  bool operator==(const SkippedFile&) const = default;
};

// The answer to adding paths to a job.
struct AddFilesResult {
  std::vector<std::int64_t> added;  // ids of the new rows, in insertion order
  std::vector<std::string> duplicates;
  std::vector<std::string> unsupported;
  std::vector<SkippedFile> unreadable;
  bool operator==(const AddFilesResult&) const = default;
};

// Keys in the order of the members; absent values are null.
void to_json(nlohmann::ordered_json& json, const FileRow& row);
void to_json(nlohmann::ordered_json& json, const SkippedFile& file);
void to_json(nlohmann::ordered_json& json, const AddFilesResult& result);

// The files of a job in queue order.
std::expected<std::vector<FileRow>, AppError> query_files(Connection& connection, std::int64_t job_id);

// Puts a done, failed or cancelled file back into the queue with its error cleared; a queued or
// processing file stays as it is. The answer is the file's job.
std::expected<std::int64_t, AppError> requeue_file_row(Connection& connection, std::int64_t file_id);

// Queues the collected files in one transaction: a fingerprint the job already holds is a duplicate.
// A database failure leaves nothing of the request.
std::expected<AddFilesResult, AppError> insert_files(Connection& connection, std::int64_t job_id,
                                                     const CollectedInputs& inputs);

}  // namespace tolvane::jobs
