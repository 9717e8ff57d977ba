/*
 * Reads and changes rows of the files table for a job, and turns those rows and the answer to an
 * addition into JSON. The three database functions work on a connection lent by the caller and
 * pass a DbFailure on as an AppError through db_error. Only the insertion opens a transaction of
 * its own; listing and requeueing run in whatever transaction state the connection is in.
 */
#include "jobs/source_files.hpp"

#include <filesystem>

#include "jobs/database.hpp"
#include "jobs/texts.hpp"

namespace tolvane::jobs {

// "." and ".." name no file.
std::string file_name_of(const std::string& path) {
  // A path that ends in a separator has no last component: "/in/a.pdf" gives "a.pdf", "/in/" gives
  // an empty name.
  const std::filesystem::path name = std::filesystem::path(path).filename();
  if (name == "." || name == "..") return {};
  return name.string();
}

namespace {

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const FileRow& row) {
  json = {{"id", row.id},
          {"file_name", row.file_name},
          {"path", row.path},
          {"status", row.status},
          {"error", text_or_null(row.error)},
          {"pages", row.pages ? nlohmann::ordered_json(*row.pages) : nlohmann::ordered_json(nullptr)}};
}

void to_json(nlohmann::ordered_json& json, const SkippedFile& file) {
  json = {{"path", file.path}, {"reason", file.reason}};
}

void to_json(nlohmann::ordered_json& json, const AddFilesResult& result) {
  json = {{"added", result.added},
          {"duplicates", result.duplicates},
          {"unsupported", result.unsupported},
          {"unreadable", result.unreadable}};
}

std::expected<std::vector<FileRow>, AppError> query_files(Connection& connection, std::int64_t job_id) {
  // The column numbers read below follow this select list, from id at 0 to pages at 4. A job
  // without files gives an empty list, not an error.
  auto statement = connection.prepare("SELECT id, path, status, error, pages FROM files WHERE job_id = ?1 ORDER BY id");
  if (!statement) return std::unexpected(db_error(statement.error()));
  if (auto bound = statement->bind({job_id}); !bound) return std::unexpected(db_error(bound.error()));
  std::vector<FileRow> rows;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(db_error(row.error()));
    if (!*row) return rows;
    std::string path = statement->text(1);
    // Braced initialisers are evaluated from left to right, so file_name is worked out before path
    // is moved from.
    rows.push_back({
        .id = statement->integer(0),
        .file_name = file_name_of(path),
        .path = std::move(path),
        .status = statement->text(2),
        .error = statement->optional_text(3),
        .pages = statement->optional_integer(4),
    });
  }
}

std::expected<std::int64_t, AppError> requeue_file_row(Connection& connection, std::int64_t file_id) {
  std::int64_t job_id = 0;
  {
    // The block ends the SELECT before the UPDATE starts: dropping the statement resets it, so its
    // read is not left open.
    auto statement = connection.prepare("SELECT job_id FROM files WHERE id = ?1");
    if (!statement) return std::unexpected(db_error(statement.error()));
    if (auto bound = statement->bind({file_id}); !bound) return std::unexpected(db_error(bound.error()));
    auto row = statement->step();
    if (!row) return std::unexpected(db_error(row.error()));
    if (!*row) return std::unexpected(AppError::user(texts::file_row_missing));
    job_id = statement->integer(0);
  }
  // No changed row counts as success too: the status was then none of the three, and the job id is
  // still returned.
  auto updated = connection.execute(
      "UPDATE files SET status = 'queued', error = NULL WHERE id = ?1 AND status IN ('done','error','cancelled')",
      {file_id});
  if (!updated) return std::unexpected(db_error(updated.error()));
  return job_id;
}

std::expected<AddFilesResult, AppError> insert_files(Connection& connection, std::int64_t job_id,
                                                     const CollectedInputs& inputs) {
  AddFilesResult result;
  auto inserted = run_in_transaction(connection, [&]() -> std::expected<void, DbFailure> {
    for (const auto& [path, fingerprint] : inputs.files) {
      // An insertion that OR IGNORE skips changes 0 rows, which is how a duplicate shows. Two
      // files with one fingerprint in the same request give one id and one duplicate.
      auto changed = connection.execute("INSERT OR IGNORE INTO files (job_id, path, sha256) VALUES (?1, ?2, ?3)",
                                        {job_id, path_text(path), fingerprint});
      if (!changed) return std::unexpected(changed.error());
      // The row id is asked for only after a real insertion; after a skipped one it would still be
      // that of an earlier row.
      if (*changed > 0)
        result.added.push_back(connection.last_insert_rowid());
      else
        result.duplicates.push_back(path_text(path));
    }
    return {};
  });
  if (!inserted) return std::unexpected(db_error(inserted.error()));
  for (const auto& path : inputs.unsupported) result.unsupported.push_back(path_text(path));
  for (const auto& [path, reason] : inputs.unreadable) result.unreadable.push_back({path_text(path), reason});
  return result;
}

}  // namespace tolvane::jobs
