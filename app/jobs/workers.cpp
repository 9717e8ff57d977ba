/*
 * Starts the OCR worker threads, stops them, and lets callers cancel or requeue work while they
 * run. Pool and workers share one WorkerShared: the stop flag, the set of cancelled jobs, the
 * database and the condition variable idle workers sleep on. Where the state lock and the database
 * lock are both needed, state is taken first, as in worker_loop; the lock of the cancelled set is
 * held only for a single lookup or change.
 */
#include "jobs/workers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "jobs/file_queue.hpp"
#include "jobs/source_files.hpp"
#include "jobs/texts.hpp"
#include "jobs/worker_loop.hpp"
#include "ocr/engine.hpp"
#include "ocr/engine_error.hpp"
#include "platform/platform.hpp"

namespace tolvane::jobs {

namespace {

// A worker's engine, lent to analysis as its page reader.
class EngineReader final : public doc::PageOcr {
 public:
  explicit EngineReader(ocr::Engine engine) : engine_(std::move(engine)) {}
  std::expected<ocr::OcrOutput, ocr::EngineError> ocr_page(const ocr::Raster& image) override {
    return ocr::ocr_page(engine_, image);
  }

 private:
  ocr::Engine engine_;
};

std::expected<std::unique_ptr<doc::PageOcr>, std::string> load_engine_reader(const std::filesystem::path& model_dir) {
  auto engine = ocr::engine_new(model_dir, 1);
  if (!engine) return std::unexpected(ocr::engine_error_text(engine.error()));
  return std::make_unique<EngineReader>(std::move(*engine));
}

// std::thread reports a failed start by throwing; it is turned into an error code here so that
// start_workers can shut down the threads already running and return a text.
std::expected<std::thread, std::error_code> start_std_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& error) {
    return std::unexpected(error.code());
  }
}

// A worker holds the state lock from its look at the stop flag and the queue until it sleeps.
// Taking the lock here keeps the notice from falling between the two and being missed.
void wake_all(WorkerShared& shared) {
  std::lock_guard state(shared.state);
  shared.wake.notify_all();
}

}  // namespace

WorkerPool::WorkerPool(std::shared_ptr<WorkerShared> shared, std::vector<std::thread> threads)
    : shared(std::move(shared)), threads(std::move(threads)) {}

// Destroying a std::thread that is still joinable ends the program, so the threads are joined
// before the members go.
WorkerPool::~WorkerPool() { shutdown_workers(*this); }

WorkerRuntime engine_runtime() { return {doc::bind_pdfium, load_engine_reader, start_std_thread}; }

std::expected<WorkerPool, AppError> start_workers(std::shared_ptr<Database> db, const WorkerConfig& config,
                                                  WorkerEmit emit, const WorkerRuntime& runtime) {
  const auto pdf = runtime.bind_pdf();
  if (!pdf)
    return std::unexpected(
        AppError::user(fmt::format(texts::worker_pdf_library_missing, doc::doc_error_text(pdf.error()))));
  {
    auto connection = db->lock();
    // Runs before any thread exists, so it cannot touch a file claimed by this pool. The block
    // gives the database lock back before the workers need it.
    if (auto requeued = requeue_interrupted(*connection); !requeued) return std::unexpected(requeued.error());
  }
  auto shared = std::make_shared<WorkerShared>();
  shared->db = std::move(db);
  shared->emit = std::move(emit);
  const auto readiness = std::make_shared<WorkerReadiness>();
  // A configured 0 still gives one worker.
  const unsigned count = std::max(config.workers, 1u);

  // The pool owns each thread as soon as it has started, so every early return below joins them.
  WorkerPool pool(shared, {});
  pool.threads.reserve(count);  // a started thread must always find its place
  for (unsigned i = 0; i < count; ++i) {
    WorkerStart start{i, config.model_dir, readiness, shared, &pdf->get(), runtime.load_reader};
    auto thread = runtime.start_thread([start = std::move(start)]() mutable { ocr_worker_main(std::move(start)); });
    if (!thread) {
      shutdown_workers(pool);
      const std::string cause = platform::system_error_text(thread.error().value());
      return std::unexpected(AppError::internal(fmt::format(texts::worker_thread_failed, cause)));
    }
    pool.threads.push_back(std::move(*thread));
  }
  // Blocks until all workers have reported, even if the first one failed: with three workers it
  // takes three reports. This cannot hang on a worker that ends early, since its guard then
  // reports for it.
  if (const auto failure = readiness->wait(count)) {
    shutdown_workers(pool);
    return std::unexpected(AppError::user(fmt::format(texts::worker_model_failed, *failure)));
  }
  return pool;
}

void shutdown_workers(WorkerPool& pool) {
  // A pool whose contents were moved out has no shared state and nothing to join.
  if (!pool.shared) return;
  // The flag must be set before the wake, or a woken worker would find it clear and sleep again. A
  // worker in the middle of a file stops after its current page and still needs the database to
  // settle it, so the caller must not hold that lock during the join. A second call finds no
  // joinable thread.
  pool.shared->stop.exchange(true);
  wake_all(*pool.shared);
  for (std::thread& thread : pool.threads)
    if (thread.joinable()) thread.join();
}

std::expected<void, AppError> cancel_job(WorkerPool& pool, std::int64_t job_id) {
  WorkerShared& shared = *pool.shared;
  {
    std::lock_guard cancel(shared.cancelled.lock);
    // Marked before the queued rows are changed, so a file already being read is stopped by
    // page_progress after its current page; its row is settled by its worker, not by the update
    // below.
    shared.cancelled.jobs.insert(job_id);
  }
  // Claims are made under this lock, so no worker can take a file of the job while its queued rows
  // are being cancelled.
  std::lock_guard state(shared.state);
  auto db = shared.db->lock();
  const auto changed =
      db->execute("UPDATE files SET status = 'cancelled' WHERE job_id = ?1 AND status = 'queued'", {job_id});
  if (!changed) return std::unexpected(db_error(changed.error()));
  shared.wake.notify_all();
  return {};
}

void wake_job(WorkerPool& pool, std::int64_t job_id) {
  {
    std::lock_guard cancel(pool.shared->cancelled.lock);
    // The mark has to go before the workers are woken, otherwise a file claimed at once would be
    // cancelled again.
    pool.shared->cancelled.jobs.erase(job_id);
  }
  wake_all(*pool.shared);
}

std::expected<void, AppError> requeue_file(WorkerPool& pool, std::int64_t file_id) {
  // The lambda releases the database lock before wake_job takes the state lock; holding both in
  // that order could deadlock with a worker that is claiming.
  const auto job_id = [&] {
    auto db = pool.shared->db->lock();
    return requeue_file_row(*db, file_id);
  }();
  if (!job_id) return std::unexpected(job_id.error());
  wake_job(pool, *job_id);
  return {};
}

// write_results calls this with the database lock held, so code that holds the cancelled lock must
// not wait for the database.
bool is_job_cancelled(WorkerShared& shared, std::int64_t job_id) {
  std::lock_guard cancel(shared.cancelled.lock);
  return shared.cancelled.jobs.contains(job_id);
}

}  // namespace tolvane::jobs
