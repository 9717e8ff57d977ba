// The life of one OCR worker thread: building its page reader, the queue loop, and the reading and storing of
// one claimed file. start_workers starts these; nothing here is called by the commands.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/pdf.hpp"
#include "doc/records.hpp"
#include "jobs/file_queue.hpp"
#include "jobs/workers.hpp"

namespace tolvane::jobs {

// The workers' reports to start_workers, one per worker: ready, or a failure text.
class WorkerReadiness {
 public:
  void report(std::optional<std::string> failure) noexcept;
  // Waits for `count` reports; the last failure received, or nothing when every worker is ready.
  std::optional<std::string> wait(unsigned count);

 private:
  std::mutex mutex_;
  std::condition_variable reported_;
  unsigned reports_ = 0;
  std::optional<std::string> failure_;
};

// What one worker thread is given.
struct WorkerStart {
  unsigned index = 0;  // names the thread "ocr-" and the index
  std::filesystem::path model_dir;
  std::shared_ptr<WorkerReadiness> readiness;
  std::shared_ptr<WorkerShared> shared;
  const doc::PdfLibrary* pdf = nullptr;
  PageReaderLoader load_reader;
};

// The body of a worker thread: loads its reader, reports, runs the queue loop until the pool stops. Exactly
// one report is sent whatever happens; nothing escapes.
void ocr_worker_main(WorkerStart start) noexcept;

// Claims and reads files until `stop` is set; waits at most 500 ms at a time when there is nothing to claim.
void worker_loop(WorkerShared& shared, doc::PageOcr& reader, const doc::PdfLibrary& pdf);

// What analysis is lent for one file: it reports pages and tells analysis when to stop.
struct ProgressContext {
  WorkerShared& shared;
  const ClaimedFile& file;
  bool interrupted = false;  // analysis was told to stop with pages left
};

// Fails the file: `error` with the message (the page count stays), then `file_error`. Takes the database
// lock itself, so it is never called with it held.
void mark_file_error(WorkerShared& shared, const ClaimedFile& file, std::string_view message);

// After each page: sends `page_done`; answers false (and marks the file interrupted when pages are left) when
// the pool is stopping or the file's job has been cancelled.
bool page_progress(ProgressContext& context, std::uint32_t done, std::uint32_t total);

// Analysis of the file with this worker's reader. The failure is the text the file fails with: the document
// error's, or "อ่านไฟล์นี้ไม่ได้ (โปรแกรมอ่านภาพหยุดทำงาน)" for anything thrown out of analysis.
std::expected<std::vector<doc::PageResult>, std::string> run_engine_on_file(const ClaimedFile& file,
                                                                            doc::PageOcr& reader,
                                                                            const doc::PdfLibrary& pdf,
                                                                            const doc::JobHeader& header,
                                                                            ProgressContext& context);

}  // namespace tolvane::jobs
