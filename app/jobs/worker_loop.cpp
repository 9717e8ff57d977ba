#include "jobs/worker_loop.hpp"

#include <fmt/format.h>

#include <chrono>
#include <system_error>
#include <utility>

#include "doc/input.hpp"
#include "jobs/document_store.hpp"
#include "jobs/fingerprint.hpp"
#include "jobs/texts.hpp"
#include "platform/platform.hpp"

namespace tolvane::jobs {

namespace fs = std::filesystem;

namespace {

constexpr auto idle_wait = std::chrono::milliseconds(500);

// The event callback belongs to the caller; whatever it throws is a failure to send, which is ignored.
void send(WorkerShared& shared, const WorkerEvent& event) noexcept {
  try {
    shared.emit(event);
  } catch (...) {
  }
}

// A worker's one readiness report: ready or failed when it says so, "worker หยุดก่อนพร้อม" when it ends
// without having said anything.
class ReadinessReport {
 public:
  explicit ReadinessReport(std::shared_ptr<WorkerReadiness> readiness) : readiness_(std::move(readiness)) {}
  ReadinessReport(const ReadinessReport&) = delete;
  ReadinessReport& operator=(const ReadinessReport&) = delete;
  ~ReadinessReport() {
    if (readiness_) readiness_->report(std::string(texts::worker_stopped_before_ready));
  }
  void ready() { std::exchange(readiness_, nullptr)->report(std::nullopt); }
  void failed(std::string text) { std::exchange(readiness_, nullptr)->report(std::move(text)); }

 private:
  std::shared_ptr<WorkerReadiness> readiness_;
};

// Gives the claimed file back to the count of busy workers and wakes the others, however its reading ended.
class BusyRelease {
 public:
  explicit BusyRelease(WorkerShared& shared) : shared_(shared) {}
  BusyRelease(const BusyRelease&) = delete;
  BusyRelease& operator=(const BusyRelease&) = delete;
  ~BusyRelease() {
    std::lock_guard state(shared_.state);
    --shared_.busy;
    shared_.wake.notify_all();
  }

 private:
  WorkerShared& shared_;
};

// The file's metadata can be read: it exists and its path can be followed.
bool source_file_present(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status);
}

// Stores the pages read and settles the file, with the database lock held by the caller; the event to send,
// or the text the file fails with.
std::expected<WorkerEvent, std::string> write_results(Connection& db, const ProgressContext& context,
                                                      const std::vector<doc::PageResult>& results) {
  WorkerShared& shared = context.shared;
  const ClaimedFile& file = context.file;
  const auto present = claimed_row_present(db, file);
  if (!present) return std::unexpected(present.error().message);
  // Its job was deleted while the file was read: nothing of it may be written.
  if (!*present) return std::unexpected(std::string(texts::job_not_found));
  for (std::size_t k = 0; k < results.size(); ++k) {
    const auto page_no = static_cast<std::uint32_t>(k + 1);
    const doc::PageResult& result = results[k];
    const auto stored =
        result ? store_page(db, file.job_id, file.id, page_no, *result)
               : store_page_error(db, file.job_id, file.id, page_no, doc::doc_error_text(result.error()));
    if (!stored) return std::unexpected(stored.error().message);
  }
  const auto pages = static_cast<std::int64_t>(results.size());
  if (!context.interrupted) {
    (void)finish_file(db, file, "done", std::nullopt, pages);
    return FileDone{file.id, file.job_id};
  }
  if (shared.stop.load() && !is_job_cancelled(shared, file.job_id)) {
    // Back to the queue with its old page count: the next claim reads it from its first page.
    (void)finish_file(db, file, "queued", std::nullopt, std::nullopt);
  } else {
    (void)finish_file(db, file, "cancelled", std::nullopt, pages);
  }
  return FileCancelled{file.id, file.job_id};
}

// One claimed file from its checks to its outcome. Called with no lock held.
void read_claimed_file(WorkerShared& shared, doc::PageOcr& reader, const doc::PdfLibrary& pdf,
                       const ClaimedFile& file) {
  if (is_job_cancelled(shared, file.job_id)) {
    {
      auto db = shared.db->lock();
      (void)finish_file(*db, file, "cancelled", std::nullopt, std::nullopt);
    }
    send(shared, FileCancelled{file.id, file.job_id});
    return;
  }
  const fs::path path(file.path);
  if (!source_file_present(path)) return mark_file_error(shared, file, texts::source_file_missing);
  const auto fingerprint = sha256_file(path);
  if (!fingerprint) return mark_file_error(shared, file, fingerprint.error().message);
  if (*fingerprint != file.sha256) return mark_file_error(shared, file, texts::source_file_changed);
  auto header = [&] {
    auto db = shared.db->lock();
    return job_header(*db, file.job_id);
  }();
  if (!header) return mark_file_error(shared, file, header.error().message);
  send(shared, FileStarted{file.id, file.job_id, std::nullopt});

  ProgressContext context{shared, file};
  const auto results = run_engine_on_file(file, reader, pdf, *header, context);
  if (!results) return mark_file_error(shared, file, results.error());
  const auto written = [&] {
    auto db = shared.db->lock();
    return write_results(*db, context, *results);
  }();
  if (!written) return mark_file_error(shared, file, written.error());
  send(shared, *written);
}

// Whatever goes wrong in the worker's own handling of a file (memory, a callback that throws) fails that file
// and the worker goes on with the queue.
void handle_claimed_file(WorkerShared& shared, doc::PageOcr& reader, const doc::PdfLibrary& pdf,
                         const ClaimedFile& file) noexcept {
  try {
    read_claimed_file(shared, reader, pdf, file);
  } catch (...) {
    try {
      mark_file_error(shared, file, texts::analysis_crashed);
    } catch (...) {
    }
  }
}

}  // namespace

void WorkerReadiness::report(std::optional<std::string> failure) noexcept {
  {
    std::lock_guard hold(mutex_);
    ++reports_;
    if (failure) failure_ = std::move(failure);
  }
  reported_.notify_all();
}

std::optional<std::string> WorkerReadiness::wait(unsigned count) {
  std::unique_lock hold(mutex_);
  reported_.wait(hold, [&] { return reports_ >= count; });
  return failure_;
}

void ocr_worker_main(WorkerStart start) noexcept {
  ReadinessReport report(std::move(start.readiness));
  try {
    platform::set_current_thread_name(fmt::format("ocr-{}", start.index));
    auto reader = start.load_reader(start.model_dir);
    if (!reader) return report.failed(std::move(reader.error()));
    report.ready();
    worker_loop(*start.shared, **reader, *start.pdf);
  } catch (...) {
    // Before the report, the report's guard tells start_workers; after it, every claimed file has been
    // settled by its own guard and the thread simply ends.
  }
}

void worker_loop(WorkerShared& shared, doc::PageOcr& reader, const doc::PdfLibrary& pdf) {
  std::unique_lock state(shared.state);
  while (!shared.stop.load()) {
    std::optional<ClaimedFile> claimed;
    {
      auto db = shared.db->lock();
      // A failed claim counts as nothing claimed; the queue is looked at again after the wait.
      claimed = claim_next_file(*db).value_or(std::nullopt);
    }
    if (!claimed) {
      if (shared.busy == 0 && !shared.idle_sent.exchange(true)) {
        send(shared, Idle{});
        shared.wake.notify_all();
      }
      shared.wake.wait_for(state, idle_wait);
      continue;
    }
    ++shared.busy;
    shared.idle_sent.store(false);
    state.unlock();
    {
      BusyRelease release(shared);
      handle_claimed_file(shared, reader, pdf, *claimed);
    }
    state.lock();
  }
}

void mark_file_error(WorkerShared& shared, const ClaimedFile& file, std::string_view message) {
  {
    auto db = shared.db->lock();
    (void)finish_file(*db, file, "error", message, std::nullopt);
  }
  send(shared, FileError{file.id, file.job_id, std::string(message)});
}

bool page_progress(ProgressContext& context, std::uint32_t done, std::uint32_t total) {
  send(context.shared, PageDone{context.file.id, context.file.job_id, done, done, total});
  if (context.shared.stop.load() || is_job_cancelled(context.shared, context.file.job_id)) {
    if (done < total) context.interrupted = true;
    return false;
  }
  return true;
}

std::expected<std::vector<doc::PageResult>, std::string> run_engine_on_file(const ClaimedFile& file,
                                                                            doc::PageOcr& reader,
                                                                            const doc::PdfLibrary& pdf,
                                                                            const doc::JobHeader& header,
                                                                            ProgressContext& context) {
  context.interrupted = false;
  const doc::PageProgress progress = [&context](std::uint32_t done, std::uint32_t total) {
    return page_progress(context, done, total);
  };
  try {
    auto results = doc::process_source_file(fs::path(file.path), reader, pdf, header, header.period, progress);
    if (!results) return std::unexpected(doc::doc_error_text(results.error()));
    return std::move(*results);
  } catch (...) {
    return std::unexpected(std::string(texts::analysis_crashed));
  }
}

}  // namespace tolvane::jobs
