// What the worker-pool tests steer the pool with: blank PDFs whose page sizes name the file and the page, a
// scripted page reader in place of the OCR engine, a checkpoint that holds a reading until the test lets it
// go, and the log of the events the pool sent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "doc/records.hpp"
#include "jobs/worker_event.hpp"
#include "jobs/workers.hpp"

namespace tolvane::test {

// A PDF of `pages` blank pages without a text layer, so every page is rendered and read by the reader. Page k
// is (36 + tag) × (36 + k) points: a reader tells the file by the image's width and the page by its height.
// Files of different tags differ in content.
std::string blank_pdf(int tag, int pages);

// The answer of the scripted reader for one page, told by the file's tag and the page number.
using ReadScript = std::function<std::expected<ocr::OcrOutput, ocr::EngineError>(int tag, int page)>;

// An empty reading of the page, at the size of the image read: what the script gives unless told otherwise.
std::expected<ocr::OcrOutput, ocr::EngineError> empty_reading(int tag, int page);

// The pool's runtime with a scripted reader in every worker (the real PDF binding and threads). `readers`
// counts the readers alive, so a test sees that every worker ended.
jobs::WorkerRuntime scripted_runtime(ReadScript script, std::shared_ptr<std::atomic<int>> readers = nullptr);

// Holds a reading at one point until the test lets it go.
class Checkpoint {
 public:
  // Called by the reader: tells the test it is here, then waits to be let go.
  void reach();
  // Called by the test: waits (up to a minute) for the reader to arrive; false when it never does.
  bool wait_reached();
  void release();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

// The events the pool sent, in order, as its event callback records them.
class EventLog {
 public:
  jobs::WorkerEmit emit();
  // Waits (up to a minute) until `done` holds for the events so far; false when it never does.
  bool wait_until(const std::function<bool(const std::vector<jobs::WorkerEvent>&)>& done);
  std::vector<jobs::WorkerEvent> events();
  // The events naming this file, in order.
  std::vector<jobs::WorkerEvent> of_file(std::int64_t file_id);

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<jobs::WorkerEvent> events_;
};

std::size_t idle_count(const std::vector<jobs::WorkerEvent>& events);

}  // namespace tolvane::test

namespace tolvane::jobs {
void PrintTo(const WorkerEvent& event, std::ostream* os);
}  // namespace tolvane::jobs
