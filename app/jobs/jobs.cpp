#include "jobs/jobs.hpp"

#include "jobs/database.hpp"
#include "jobs/evaluation.hpp"
#include "jobs/texts.hpp"

namespace tolvane::jobs {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Four digits, a hyphen and two digits that make 1 to 12, every byte checked on its own.
bool is_tax_month(std::string_view month) {
  if (month.size() != 7 || month[4] != '-') return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6})
    if (!is_ascii_digit(month[i])) return false;
  const int number = (month[5] - '0') * 10 + (month[6] - '0');
  return number >= 1 && number <= 12;
}

constexpr char jobs_sql[] =
    "SELECT j.id, j.client_id, c.name, c.tax_id, j.month, "
    "(SELECT count(*) FROM files f WHERE f.job_id = j.id), "
    "(SELECT count(*) FROM documents d WHERE d.job_id = j.id), j.exported_at "
    "FROM jobs j JOIN clients c ON c.id = j.client_id ORDER BY j.month DESC, c.name";

std::expected<std::vector<JobRow>, AppError> job_rows(Connection& connection) {
  auto statement = connection.prepare(jobs_sql);
  if (!statement) return std::unexpected(db_error(statement.error()));
  std::vector<JobRow> rows;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(db_error(row.error()));
    if (!*row) return rows;
    rows.push_back({
        .id = statement->integer(0),
        .client_id = statement->integer(1),
        .client_name = statement->text(2),
        .client_tax_id = statement->text(3),
        .month = statement->text(4),
        .files = statement->integer(5),
        .documents = statement->integer(6),
        .exported_at = statement->optional_text(7),
    });
  }
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const JobRow& row) {
  json = {{"id", row.id},
          {"client_id", row.client_id},
          {"client_name", row.client_name},
          {"client_tax_id", row.client_tax_id},
          {"month", row.month},
          {"files", row.files},
          {"documents", row.documents},
          {"needs_review", row.needs_review},
          {"exportable", row.exportable},
          {"exported_at", row.exported_at ? nlohmann::ordered_json(*row.exported_at) : nullptr}};
}

std::expected<std::int64_t, AppError> insert_job(Connection& connection, std::int64_t client_id,
                                                 std::string_view month) {
  if (!is_tax_month(month)) return std::unexpected(AppError::user(texts::job_month_invalid));
  auto inserted = connection.execute("INSERT INTO jobs (client_id, month) VALUES (?1, ?2)", {client_id, month});
  if (!inserted) {
    if (inserted.error().is_constraint()) return std::unexpected(AppError::user(texts::job_exists));
    return std::unexpected(db_error(inserted.error()));
  }
  return connection.last_insert_rowid();
}

std::expected<void, AppError> delete_job(Connection& connection, std::int64_t job_id) {
  if (auto deleted = connection.execute("DELETE FROM jobs WHERE id = ?1", {job_id}); !deleted)
    return std::unexpected(db_error(deleted.error()));
  return {};
}

std::expected<std::vector<JobRow>, AppError> query_jobs(Connection& connection) {
  auto rows = job_rows(connection);
  if (!rows) return rows;
  for (JobRow& row : *rows) {
    // A month that no calendar has (the schema lets 2024-13 through) cannot be evaluated: like any stored
    // value that cannot be read it fails nothing, and the job stays listed as stored with nothing counted,
    // so the other jobs stay usable and this one can still be opened and deleted.
    if (!is_tax_month(row.month)) continue;
    const auto counts = job_counts(connection, row.id);
    if (!counts) return std::unexpected(counts.error());
    row.needs_review = counts->needs_review;
    row.exportable = counts->exportable;
  }
  return rows;
}

}  // namespace tolvane::jobs
