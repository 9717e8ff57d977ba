// A job's documents evaluated afresh: every tax invoice validated again on its edited fields, the duplicates
// of the job found, the user's confirmations applied, and each document given a status, an exportability
// verdict and a reviewed mark. Nothing of this is stored. Every operation runs on the caller's hold of the
// database lock and evaluates the whole job, since one document's values can flag another.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <unordered_set>
#include <vector>

#include "doc/records.hpp"
#include "jobs/app_error.hpp"
#include "jobs/job_documents.hpp"
#include "jobs/sql.hpp"
#include "jobs/storage_json.hpp"

namespace tolvane::jobs {

// One flag of a document as the views show it.
struct FlagView {
  std::string code;
  std::string message;
  std::string severity;    // "red", "yellow" or "info"
  bool confirmed = false;  // a red flag that one of the document's confirmations covers
  bool operator==(const FlagView&) const = default;
};

struct EvaluatedDocument {
  StoredDocument doc;
  std::vector<FlagView> flags;  // the validator's, then duplicate_in_job
  // The first of "error" (the last reading failed), "unsupported" (not a tax invoice), "not_exported" (an
  // abbreviated tax invoice), "red" (an open red flag), "review" (not exportable, or yellow flags not all
  // marked as reviewed), "ready".
  std::string status;
  bool exportable = false;  // the document becomes a row of the report
  bool reviewed = false;    // "ready" with yellow flags, every one of them marked as reviewed
  bool operator==(const EvaluatedDocument&) const = default;
};

// The documents of a job that need the user, and those that the report would take.
struct JobCounts {
  std::int64_t needs_review = 0;  // status "review" or "red"
  std::int64_t exportable = 0;
  bool operator==(const JobCounts&) const = default;
};

// The flags with their severities as text. A red flag is confirmed by a bare confirmation of its code, or by
// a bound one whose values are flag_values of the code on these fields, byte for byte.
std::vector<FlagView> flag_views(const std::vector<doc::Flag>& flags, const doc::Fields& fields,
                                 const std::vector<Confirmation>& confirmations);

// One document among its job's: `duplicates` is duplicate_index of the job's documents.
EvaluatedDocument evaluate_document(const StoredDocument& document, const doc::JobHeader& header,
                                    const std::unordered_set<std::int64_t>& duplicates);

// Every document of the job, in load order. User "ไม่พบงานนี้" when there is no such job.
std::expected<std::vector<EvaluatedDocument>, AppError> evaluate_job_documents(Connection& connection,
                                                                               std::int64_t job_id);

// One document, evaluated with its whole job. User "ไม่พบเอกสาร" when there is no such document.
std::expected<EvaluatedDocument, AppError> evaluated_document(Connection& connection, std::int64_t document_id);

// The job list's counters of one job.
std::expected<JobCounts, AppError> job_counts(Connection& connection, std::int64_t job_id);

}  // namespace tolvane::jobs
