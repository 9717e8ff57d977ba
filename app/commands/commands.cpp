/*
 * Carries out the commands on the application state, mostly by taking the database lock and
 * passing the call to the jobs code. The guard is a local variable, so the lock lasts until the
 * command returns, unless a narrower scope ends it. Review changes go through `detail_after`,
 * which makes the change and reads the resulting document in one transaction. Commands that need
 * OCR workers get them from `ocr_workers`, which answers with an error when the OCR side did not
 * start.
 */
#include "app/commands/commands.hpp"

#include <functional>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/commands/texts.hpp"
#include "app/shell_config.hpp"
#include "jobs/database.hpp"
#include "jobs/export_file_name.hpp"
#include "jobs/input_paths.hpp"
#include "jobs/review_operations.hpp"
#include "jobs/sql.hpp"

namespace tolvane::app {

namespace {

using ReviewOperation = std::function<std::expected<void, AppError>()>;

// The operation's failure, or the document as the whole job's evaluation shows it after the operation.
std::expected<jobs::DocumentDetail, AppError> operation_then_detail(jobs::Connection& connection, std::int64_t id,
                                                                    const ReviewOperation& operation) {
  // The detail is read only after the operation succeeded, on the same connection, so it shows the
  // change before it is committed.
  if (auto done = operation(); !done) return std::unexpected(std::move(done.error()));
  return jobs::document_detail(connection, id);
}

// A review operation and the detail it answers with, under the caller's one hold of the lock and in one
// transaction: when either fails, nothing of the operation stays, so a failed answer never stands for a
// change that was made.
std::expected<jobs::DocumentDetail, AppError> detail_after(jobs::Connection& connection, std::int64_t id,
                                                           const ReviewOperation& operation) {
  // Stays empty until the transaction's body has run, which tells a transaction that failed before
  // the body from one whose body gave an answer.
  std::optional<std::expected<jobs::DocumentDetail, AppError>> answer;
  const auto committed = jobs::run_in_transaction(connection, [&]() -> std::expected<void, jobs::DbFailure> {
    answer = operation_then_detail(connection, id, operation);
    // This failure is a placeholder that only makes the transaction fail; the real error is kept
    // in `answer`.
    if (!*answer) return std::unexpected(jobs::DbFailure{});  // rolls the operation back
    return {};
  });
  // Checked before `committed`, because after a failed operation both hold errors and the one in
  // `committed` is the empty placeholder.
  if (answer && !*answer) return std::move(*answer);
  // The body may have produced a detail and the commit still have failed. The detail is dropped
  // then, as it shows a change that was not kept.
  if (!committed) return std::unexpected(jobs::db_error(committed.error()));
  return std::move(*answer);
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const OcrStatus& status) {
  // `error` is written as null when there is none, so both keys are present in either case.
  json = {{"ready", status.ready}, {"error", status.error ? nlohmann::ordered_json(*status.error) : nullptr}};
}

// The reference points at the pool inside the state and is valid only as long as the state is.
// Without a pool the user gets the recorded reason, or a general text if none was recorded.
std::expected<std::reference_wrapper<jobs::WorkerPool>, AppError> ocr_workers(AppState& s) {
  if (s.workers) return std::ref(*s.workers);
  return std::unexpected(
      AppError::user(fmt::format(texts::ocr_unavailable, s.ocr_error.value_or(texts::ocr_reason_unknown))));
}

std::expected<std::vector<jobs::ClientRow>, AppError> list_clients(AppState& s) {
  auto db = s.db->lock();
  return jobs::query_clients(*db);
}

std::expected<std::int64_t, AppError> upsert_client(AppState& s, std::string_view name, std::string_view tax_id,
                                                    std::string_view branch) {
  auto db = s.db->lock();
  return jobs::save_client(*db, name, tax_id, branch);
}

std::expected<std::vector<jobs::JobRow>, AppError> list_jobs(AppState& s) {
  auto db = s.db->lock();
  return jobs::query_jobs(*db);
}

std::expected<std::int64_t, AppError> create_job(AppState& s, std::int64_t client_id, std::string_view month) {
  auto db = s.db->lock();
  return jobs::insert_job(*db, client_id, month);
}

std::expected<void, AppError> delete_job(AppState& s, std::int64_t job_id) {
  // The cancelling comes first and without the database lock held by this thread. If it fails, the
  // command ends with the job still stored; without a pool there is nothing to cancel and the job
  // is deleted directly.
  if (s.workers) {
    if (auto cancelled = jobs::cancel_job(*s.workers, job_id); !cancelled) return cancelled;
  }
  auto db = s.db->lock();
  return jobs::delete_job(*db, job_id);
}

std::expected<jobs::AddFilesResult, AppError> add_files(AppState& s, std::int64_t job_id,
                                                        const std::vector<std::filesystem::path>& paths) {
  // The paths are collected before the lock is taken, so other commands can use the database
  // meanwhile.
  const jobs::CollectedInputs inputs = jobs::collect_input_paths(paths);
  // The lambda is called on the spot and only bounds the guard's life: the lock is released before
  // the workers are woken below.
  auto added = [&] {
    auto db = s.db->lock();
    return jobs::insert_files(*db, job_id, inputs);
  }();
  // Workers are woken only when the insertion succeeded. Without a pool the files are stored all
  // the same and the result is returned unchanged.
  if (added && s.workers) jobs::wake_job(*s.workers, job_id);
  return added;
}

std::expected<std::vector<jobs::FileRow>, AppError> list_files(AppState& s, std::int64_t job_id) {
  auto db = s.db->lock();
  return jobs::query_files(*db, job_id);
}

// Unlike deleting a job, this is refused when there are no workers. The command takes no database
// lock itself.
std::expected<void, AppError> cancel_job(AppState& s, std::int64_t job_id) {
  auto pool = ocr_workers(s);
  if (!pool) return std::unexpected(std::move(pool.error()));
  return jobs::cancel_job(*pool, job_id);
}

std::expected<void, AppError> requeue_file(AppState& s, std::int64_t file_id) {
  auto pool = ocr_workers(s);
  if (!pool) return std::unexpected(std::move(pool.error()));
  return jobs::requeue_file(*pool, file_id);
}

std::expected<std::vector<jobs::DocumentRow>, AppError> list_documents(AppState& s, std::int64_t job_id) {
  auto db = s.db->lock();
  return jobs::document_rows(*db, job_id);
}

std::expected<jobs::DocumentDetail, AppError> get_document(AppState& s, std::int64_t id) {
  auto db = s.db->lock();
  return jobs::document_detail(*db, id);
}

std::expected<jobs::DocumentDetail, AppError> set_edit(AppState& s, std::int64_t id, std::string_view field,
                                                       const std::optional<std::string>& value) {
  auto db = s.db->lock();
  // The lambda captures by reference, which is sound because `detail_after` runs it before
  // returning and does not keep it. The lock taken above covers both the edit and the reading of
  // the detail.
  return detail_after(*db, id, [&] { return jobs::store_edit(*db, id, field, value); });
}

std::expected<jobs::DocumentDetail, AppError> confirm_flag(AppState& s, std::int64_t id, std::string_view code) {
  auto db = s.db->lock();
  return detail_after(*db, id, [&] { return jobs::store_confirmation(*db, id, code); });
}

std::expected<jobs::DocumentDetail, AppError> unconfirm_flag(AppState& s, std::int64_t id, std::string_view code) {
  auto db = s.db->lock();
  return detail_after(*db, id, [&] { return jobs::remove_confirmation(*db, id, code); });
}

std::expected<jobs::DocumentDetail, AppError> set_reviewed(AppState& s, std::int64_t id, bool on) {
  auto db = s.db->lock();
  return detail_after(*db, id, [&] { return jobs::store_reviewed(*db, id, on); });
}

std::expected<jobs::ExportSummary, AppError> export_job(AppState& s, std::int64_t job_id, std::string_view path) {
  const std::string producer = fmt::format("{} {}", product_name, app_version);
  // Held for the whole export, the workbook's writing included.
  auto db = s.db->lock();
  return jobs::export_job_to_file(*db, job_id, path, producer);
}

std::expected<std::string, AppError> suggested_export_name(AppState& s, std::int64_t job_id) {
  auto db = s.db->lock();
  return jobs::export_file_name(*db, job_id);
}

// Takes no lock: both fields are fixed once start-up is over, and the error text is copied into
// the result.
OcrStatus ocr_status(const AppState& s) { return {s.workers.has_value(), s.ocr_error}; }

}  // namespace tolvane::app
