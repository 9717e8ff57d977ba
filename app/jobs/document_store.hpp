// One stored page per row of `documents`: how an OCR worker writes a page's reading or its error, and the
// small reads around the table that several operations share. Each runs on the one connection while the
// caller holds the database lock, statement by statement without a transaction of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "doc/records.hpp"
#include "jobs/app_error.hpp"
#include "jobs/sql.hpp"

namespace tolvane::jobs {

// What the page-image code needs of one document.
struct PageSourceRow {
  std::string path;           // the source file's absolute path
  std::uint32_t page_no = 1;  // the stored number, at least 1
  std::string sha256;         // the file's fingerprint when it was added
  doc::Fields fields;         // as extracted, without the user's edits; empty when the stored text is unreadable
  bool operator==(const PageSourceRow&) const = default;
};

// Writes a page that was read. A page read again keeps its row (id, job, edits and confirmations); its kind,
// page, fields and engine tag are replaced and its error and reviewed mark cleared. The flags are not stored.
// Gives the document's id.
std::expected<std::int64_t, AppError> store_page(Connection& connection, std::int64_t job_id, std::int64_t file_id,
                                                 std::uint32_t page_no, const doc::AnalysedPage& page);

// Writes a page that could not be read. A new row gets kind unknown, the page "null" and empty fields; a row
// already there keeps all it had and only gains the error and the engine tag. Gives the document's id.
std::expected<std::int64_t, AppError> store_page_error(Connection& connection, std::int64_t job_id,
                                                       std::int64_t file_id, std::uint32_t page_no,
                                                       std::string_view error);

// User "ไม่พบเอกสาร" when there is no such document.
std::expected<PageSourceRow, AppError> page_source(Connection& connection, std::int64_t document_id);

// The job's client and the first day of its tax month. User "ไม่พบงานนี้" when there is no such job;
// Internal with the month text when the stored month is no calendar month.
std::expected<doc::JobHeader, AppError> job_header(Connection& connection, std::int64_t job_id);

// The job of a document: the check that it exists. User "ไม่พบเอกสาร" when it does not.
std::expected<std::int64_t, AppError> document_job_id(Connection& connection, std::int64_t document_id);

}  // namespace tolvane::jobs
