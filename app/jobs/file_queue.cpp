/*
 * The `status` column carries a file through the queue: a claim moves it from `queued` to
 * `processing`, and finish_file writes the outcome the caller names. The ClaimedFile returned by
 * the claim is the key to the later calls, which match its id, job and fingerprint against the
 * row. requeue_interrupted returns claims without an outcome to the start.
 */
#include "jobs/file_queue.hpp"

#include "jobs/database.hpp"

namespace tolvane::jobs {

std::expected<std::optional<ClaimedFile>, AppError> claim_next_file(Connection& connection) {
  while (true) {
    ClaimedFile file;
    {
      // This inner scope destroys the SELECT statement before the UPDATE runs; `file` keeps its
      // own strings of the row.
      auto statement =
          connection.prepare("SELECT id, job_id, path, sha256 FROM files WHERE status = 'queued' ORDER BY id LIMIT 1");
      if (!statement) return std::unexpected(db_error(statement.error()));
      const auto row = statement->step();
      if (!row) return std::unexpected(db_error(row.error()));
      if (!*row) return std::nullopt;
      file = {statement->integer(0), statement->integer(1), statement->text(2), statement->text(3)};
    }
    const auto changed =
        connection.execute("UPDATE files SET status = 'processing' WHERE id = ?1 AND status = 'queued'", {file.id});
    if (!changed) return std::unexpected(db_error(changed.error()));
    // No changed row means the file was no longer queued, so the loop selects again.
    if (*changed == 1) return file;
  }
}

std::expected<void, AppError> finish_file(Connection& connection, const ClaimedFile& file, std::string_view status,
                                          std::optional<std::string_view> error, std::optional<std::int64_t> pages) {
  // A null error clears the stored one, while null pages keep the old count through coalesce. When
  // no row matches, nothing is written and the call still succeeds.
  const auto changed = connection.execute(
      "UPDATE files SET status = ?2, error = ?3, pages = coalesce(?4, pages)\n"
      "         WHERE id = ?1 AND job_id = ?5 AND sha256 = ?6",
      {file.id, status, error, pages, file.job_id, file.sha256});
  if (!changed) return std::unexpected(db_error(changed.error()));
  return {};
}

std::expected<bool, AppError> claimed_row_present(Connection& connection, const ClaimedFile& file) {
  auto statement = connection.prepare("SELECT 1 FROM files WHERE id = ?1 AND job_id = ?2 AND sha256 = ?3");
  if (!statement) return std::unexpected(db_error(statement.error()));
  if (auto bound = statement->bind({file.id, file.job_id, file.sha256}); !bound)
    return std::unexpected(db_error(bound.error()));
  const auto row = statement->step();
  if (!row) return std::unexpected(db_error(row.error()));
  return *row;
}

// The update cannot tell an abandoned claim from a live one, so it has to run before workers claim
// files; later it would queue a file that is still being read.
std::expected<void, AppError> requeue_interrupted(Connection& connection) {
  const auto changed = connection.execute("UPDATE files SET status = 'queued' WHERE status = 'processing'");
  if (!changed) return std::unexpected(db_error(changed.error()));
  return {};
}

}  // namespace tolvane::jobs
