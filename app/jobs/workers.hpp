// The pool of OCR worker threads that drains the queue of source files: each worker claims the oldest queued
// file, proves it is still there and unchanged, has document analysis read it with the worker's own OCR
// engine, stores every page as a document and reports each step as a `WorkerEvent`. The commands steer it
// through cancel_job, wake_job and requeue_file.
//
// Locks, always taken in this order when nested: the queue lock (`state`), the database lock, the cancel-set
// lock. No lock is held while a file is fingerprinted or analysed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "doc/pdf.hpp"
#include "doc/records.hpp"
#include "jobs/app_error.hpp"
#include "jobs/database.hpp"
#include "jobs/worker_event.hpp"

namespace tolvane::jobs {

struct WorkerConfig {
  std::filesystem::path model_dir;
  unsigned workers = 1;  // 0 counts as 1
};

// Called on the worker threads; it must not block, since `idle` is sent with the queue lock held. A failure
// to deliver is its own business: the workers ignore anything it throws.
using WorkerEmit = std::function<void(const WorkerEvent&)>;

// The ids of the cancelled jobs, behind their own lock. In memory only: empty at every start.
struct CancelSet {
  std::mutex lock;
  std::set<std::int64_t> jobs;
};

// What the pool's threads and the commands share.
struct WorkerShared {
  std::shared_ptr<Database> db;
  WorkerEmit emit;
  std::mutex state;  // the queue lock: guards `busy`, the mutex of `wake`
  unsigned busy = 0;  // workers holding a claimed file
  CancelSet cancelled;
  std::condition_variable wake;
  std::atomic<bool> stop{false};       // set once, when the pool stops
  std::atomic<bool> idle_sent{false};  // `idle` was sent for the current idle spell
};

// The running pool. Dropping it stops the workers and joins their threads.
struct WorkerPool {
  std::shared_ptr<WorkerShared> shared;
  std::vector<std::thread> threads;  // in start order

  WorkerPool(std::shared_ptr<WorkerShared> shared, std::vector<std::thread> threads);
  WorkerPool(WorkerPool&&) noexcept = default;
  WorkerPool& operator=(WorkerPool&&) = delete;
  ~WorkerPool();
};

// How a worker reads page images: the program builds an OCR engine from the model folder with one inference
// thread; the failure is the engine's error text.
using PageReaderLoader =
    std::function<std::expected<std::unique_ptr<doc::PageOcr>, std::string>(const std::filesystem::path& model_dir)>;

// What the pool takes from outside besides the database: the PDF binding, each worker's page reader and its
// thread. The program uses engine_runtime(); tests put scripted readers and failures in its place.
struct WorkerRuntime {
  std::function<std::expected<std::reference_wrapper<const doc::PdfLibrary>, doc::DocError>()> bind_pdf;
  PageReaderLoader load_reader;
  std::function<std::expected<std::thread, std::error_code>(std::function<void()> body)> start_thread;
};

// bind_pdfium, an OCR engine per worker, and threads of the platform's default stack size.
WorkerRuntime engine_runtime();

// Binds the PDF library, puts back files left `processing`, starts the workers (threads "ocr-0", "ocr-1", ...)
// and waits until every one has loaded its reader. On any failure the threads already started are stopped and
// joined before the error is answered: User "ไม่พบไลบรารีอ่าน PDF: …", Internal "เริ่ม worker ไม่ได้: …",
// User "โหลดโมเดล OCR ไม่ได้: …" (the last failure reported, or "worker หยุดก่อนพร้อม" for a worker that ended
// before it reported), or the database error.
std::expected<WorkerPool, AppError> start_workers(std::shared_ptr<Database> db, const WorkerConfig& config,
                                                  WorkerEmit emit, const WorkerRuntime& runtime = engine_runtime());

// Sets the stop flag, wakes every waiting worker and joins every thread in start order. A worker in the middle
// of a file stops at its next page boundary and puts the file back in the queue. Safe to call again.
void shutdown_workers(WorkerPool& pool);

// Cancels the job: its queued files become `cancelled` at once, a file of it being read stops at its next page
// boundary, and a claimed one not yet begun is set aside. A database failure wakes no one.
std::expected<void, AppError> cancel_job(WorkerPool& pool, std::int64_t job_id);

// Takes the job out of the cancel set and wakes every worker: after files were added to it, or requeued.
void wake_job(WorkerPool& pool, std::int64_t job_id);

// Puts a done, failed or cancelled file back into the queue (User "ไม่พบไฟล์" when there is none) and wakes
// the workers for its job.
std::expected<void, AppError> requeue_file(WorkerPool& pool, std::int64_t file_id);

bool is_job_cancelled(WorkerShared& shared, std::int64_t job_id);

}  // namespace tolvane::jobs
