// The bodies of the commands, apart from their transport: each takes the application state where it
// needs it and the decoded arguments, and answers its value or the AppError of the operation it calls.
// A body that uses the database takes its lock once and lets it go before it takes any other lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "jobs/app_error.hpp"
#include "jobs/clients.hpp"
#include "jobs/field_flags.hpp"
#include "jobs/job_export.hpp"
#include "jobs/jobs.hpp"
#include "jobs/review_views.hpp"
#include "jobs/source_files.hpp"
#include "jobs/workers.hpp"

namespace tolvane::app {

using jobs::AppError;

// Whether the OCR side runs, and why not when it does not.
struct OcrStatus {
  bool ready = false;
  std::optional<std::string> error;
  bool operator==(const OcrStatus&) const = default;
};

// Keys ready, error.
void to_json(nlohmann::ordered_json& json, const OcrStatus& status);

// The worker pool, or User "โปรแกรมอ่านเอกสาร (OCR) ใช้งานไม่ได้: " and why it did not start.
std::expected<std::reference_wrapper<jobs::WorkerPool>, AppError> ocr_workers(AppState& s);

// "data:image/png;base64," and the bytes in standard Base64, padded, without line breaks.
std::string png_data_url(std::span<const std::uint8_t> png);

// The widest page image the viewer is given.
inline constexpr std::uint32_t max_page_width = 4000;

std::expected<std::vector<jobs::ClientRow>, AppError> list_clients(AppState& s);
std::expected<std::int64_t, AppError> upsert_client(AppState& s, std::string_view name, std::string_view tax_id,
                                                    std::string_view branch);
std::expected<std::vector<jobs::JobRow>, AppError> list_jobs(AppState& s);
std::expected<std::int64_t, AppError> create_job(AppState& s, std::int64_t client_id, std::string_view month);
// Cancels the job's reading when the OCR side runs (a failure deletes nothing), then deletes the job with
// its files and documents. An id of no job deletes nothing and succeeds.
std::expected<void, AppError> delete_job(AppState& s, std::int64_t job_id);
// Collects the paths without a lock, adds the files, and wakes the workers for the job when they run.
std::expected<jobs::AddFilesResult, AppError> add_files(AppState& s, std::int64_t job_id,
                                                        const std::vector<std::filesystem::path>& paths);
std::expected<std::vector<jobs::FileRow>, AppError> list_files(AppState& s, std::int64_t job_id);
std::expected<void, AppError> cancel_job(AppState& s, std::int64_t job_id);
std::expected<void, AppError> requeue_file(AppState& s, std::int64_t file_id);
std::expected<std::vector<jobs::DocumentRow>, AppError> list_documents(AppState& s, std::int64_t job_id);
std::expected<jobs::DocumentDetail, AppError> get_document(AppState& s, std::int64_t id);

// The review operations answer the document as it now is, read under the same hold of the database lock.
std::expected<jobs::DocumentDetail, AppError> set_edit(AppState& s, std::int64_t id, std::string_view field,
                                                       const std::optional<std::string>& value);
std::expected<jobs::DocumentDetail, AppError> confirm_flag(AppState& s, std::int64_t id, std::string_view code);
std::expected<jobs::DocumentDetail, AppError> unconfirm_flag(AppState& s, std::int64_t id, std::string_view code);
std::expected<jobs::DocumentDetail, AppError> set_reviewed(AppState& s, std::int64_t id, bool on);

// The document's page as a PNG data URL, max_width pixels wide at most (0 counts as 1, and never more than
// max_page_width).
std::expected<std::string, AppError> page_image(AppState& s, std::int64_t id, std::uint32_t max_width);
// The crop around the field as it was read (the user's edits aside), or nothing when it has no position.
// The document is read first, so an unknown document answers before an unknown field (User "ไม่มีช่องนี้").
std::expected<std::optional<std::string>, AppError> field_crop(AppState& s, std::int64_t id, std::string_view field);

std::expected<jobs::ExportSummary, AppError> export_job(AppState& s, std::int64_t job_id, std::string_view path);
std::expected<std::string, AppError> suggested_export_name(AppState& s, std::int64_t job_id);

// Opens the folder in the file manager: the path itself when it is a folder, else its parent. User
// "ไม่พบโฟลเดอร์" when that is no folder, User "เปิดโฟลเดอร์ไม่ได้: …" when the file manager cannot start.
std::expected<void, AppError> open_folder(const std::filesystem::path& path);

OcrStatus ocr_status(const AppState& s);

}  // namespace tolvane::app
