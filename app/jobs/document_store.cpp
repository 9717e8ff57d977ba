/*
 * Writes page results into `documents` through two upserts keyed on file and page number, and
 * reads back single rows for other operations. Both writers finish by looking up the row's id,
 * because the same statement may have inserted a row or updated an old one. Each read follows one
 * pattern: prepare, bind, step once, then tell a database failure (db_error) from a missing row (a
 * user error). Values that come out of the database are checked or clamped before they enter typed
 * structs.
 */
#include "jobs/document_store.hpp"

#include <algorithm>
#include <limits>

#include "jobs/database.hpp"
#include "jobs/iso_date.hpp"
#include "jobs/storage_json.hpp"
#include "jobs/texts.hpp"
#include "ocr/ocr_output.hpp"

namespace tolvane::jobs {

namespace {

// The conflict branch leaves job_id out of its SET list, so the job passed for a page already
// stored has no effect. Clearing error matters to evaluation, which stops at a stored error before
// it looks at kind or flags.
constexpr char insert_page[] =
    "INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, engine)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
    "         ON CONFLICT(file_id, page_no) DO UPDATE SET\n"
    "           kind = excluded.kind, page_json = excluded.page_json, fields_json = excluded.fields_json,\n"
    "           engine = excluded.engine, error = NULL, reviewed = NULL";

// 'null' is the JSON text, not SQL NULL. The placeholders are numbered differently from
// insert_page: here ?4 is the fields, ?5 the engine and ?6 the error, so the argument lists of the
// two writers cannot be swapped.
constexpr char insert_page_error[] =
    "INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, engine, error)\n"
    "         VALUES (?1, ?2, ?3, 'unknown', 'null', ?4, ?5, ?6)\n"
    "         ON CONFLICT(file_id, page_no) DO UPDATE SET error = excluded.error, engine = excluded.engine";

// The id of a file's page, which a stored page always has.
std::expected<std::int64_t, AppError> page_document_id(Connection& connection, std::int64_t file_id,
                                                       std::uint32_t page_no) {
  // The id is selected by key instead of taken from SQLite's last insert rowid, which does not
  // change when the upsert takes its update branch.
  auto statement = connection.prepare("SELECT id FROM documents WHERE file_id = ?1 AND page_no = ?2");
  if (!statement) return std::unexpected(db_error(statement.error()));
  if (auto bound = statement->bind({file_id, page_no}); !bound) return std::unexpected(db_error(bound.error()));
  // The step result has two layers: the outer one is a database failure, the inner bool says
  // whether there is a row. Columns may be read only after both checks.
  const auto row = statement->step();
  if (!row) return std::unexpected(db_error(row.error()));
  if (!*row) return std::unexpected(AppError::user(texts::document_not_found));
  return statement->integer(0);
}

}  // namespace

std::expected<std::int64_t, AppError> store_page(Connection& connection, std::int64_t job_id, std::int64_t file_id,
                                                 std::uint32_t page_no, const doc::AnalysedPage& page) {
  const auto written =
      connection.execute(insert_page, {job_id, file_id, page_no, doc::doc_kind_code(page.kind), page_json(page.page),
                                       fields_json(page.fields), ocr::engine_build_tag()});
  if (!written) return std::unexpected(db_error(written.error()));
  return page_document_id(connection, file_id, page_no);
}

// After a failed second reading the row still holds the fields of the earlier one, but the error
// now set makes evaluation report "error" and produce no flags until store_page clears it.
std::expected<std::int64_t, AppError> store_page_error(Connection& connection, std::int64_t job_id,
                                                       std::int64_t file_id, std::uint32_t page_no,
                                                       std::string_view error) {
  const auto written = connection.execute(
      insert_page_error, {job_id, file_id, page_no, fields_json(doc::Fields{}), ocr::engine_build_tag(), error});
  if (!written) return std::unexpected(db_error(written.error()));
  return page_document_id(connection, file_id, page_no);
}

std::expected<PageSourceRow, AppError> page_source(Connection& connection, std::int64_t document_id) {
  // The inner join means that a document whose file row is gone is reported as not found too.
  auto statement = connection.prepare(
      "SELECT f.path, d.page_no, f.sha256, d.fields_json FROM documents d JOIN files f ON f.id = d.file_id "
      "WHERE d.id = ?1");
  if (!statement) return std::unexpected(db_error(statement.error()));
  if (auto bound = statement->bind({document_id}); !bound) return std::unexpected(db_error(bound.error()));
  const auto row = statement->step();
  if (!row) return std::unexpected(db_error(row.error()));
  if (!*row) return std::unexpected(AppError::user(texts::document_not_found));
  // Clamped while still 64 bits wide: a stored 0 or -3 gives 1, and 4294967296 gives 4294967295,
  // where a bare cast would wrap it to 0.
  const std::int64_t stored_page = statement->integer(1);
  return PageSourceRow{
      .path = statement->text(0),
      .page_no = static_cast<std::uint32_t>(
          std::clamp<std::int64_t>(stored_page, 1, std::numeric_limits<std::uint32_t>::max())),
      .sha256 = statement->text(2),
      .fields = read_fields_json(statement->text(3)).value_or(doc::Fields{}),
  };
}

std::expected<doc::JobHeader, AppError> job_header(Connection& connection, std::int64_t job_id) {
  auto statement = connection.prepare(
      "SELECT c.name, c.tax_id, c.branch, j.month FROM jobs j JOIN clients c ON c.id = j.client_id WHERE j.id = ?1");
  if (!statement) return std::unexpected(db_error(statement.error()));
  if (auto bound = statement->bind({job_id}); !bound) return std::unexpected(db_error(bound.error()));
  const auto row = statement->step();
  if (!row) return std::unexpected(db_error(row.error()));
  if (!*row) return std::unexpected(AppError::user(texts::job_not_found));
  // The stored month has no day, so "2024-02" is read as "2024-02-01". This also rejects a month
  // such as "2024-13".
  const auto period = read_iso_date(statement->text(3) + "-01");
  // The date reader's own text is English and technical; the user is told what a month must be.
  if (!period) return std::unexpected(AppError::internal(texts::job_month_invalid));
  // Initialised by position: client name, tax id, branch, period. A change in the member order of
  // JobHeader could swap the three strings without a compile error.
  return doc::JobHeader{statement->text(0), statement->text(1), statement->text(2), *period};
}

std::expected<std::int64_t, AppError> document_job_id(Connection& connection, std::int64_t document_id) {
  auto statement = connection.prepare("SELECT job_id FROM documents WHERE id = ?1");
  if (!statement) return std::unexpected(db_error(statement.error()));
  if (auto bound = statement->bind({document_id}); !bound) return std::unexpected(db_error(bound.error()));
  const auto row = statement->step();
  if (!row) return std::unexpected(db_error(row.error()));
  if (!*row) return std::unexpected(AppError::user(texts::document_not_found));
  return statement->integer(0);
}

}  // namespace tolvane::jobs
