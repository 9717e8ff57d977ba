/*
 * Stands in for the OCR engine and lets a test follow the worker threads. blank_pdf codes the
 * file's tag and the page number into the page size, and ScriptedReader works them back out of the
 * rendered image to ask the test's script for an answer. Checkpoint and EventLog pass signals
 * between the workers and the test, each under its own mutex and condition variable.
 */
#include "support/worker_fixtures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>

namespace tolvane::test {

namespace {

constexpr auto patience = std::chrono::minutes(1);

// Points of a rendered length of pixels (pages are rendered at 200/72 pixels per point).
int points_of(std::size_t pixels) { return static_cast<int>(std::lround(static_cast<double>(pixels) * 72.0 / 200.0)); }

class ScriptedReader final : public doc::PageOcr {
 public:
  ScriptedReader(ReadScript script, std::shared_ptr<std::atomic<int>> readers)
      : script_(std::move(script)), readers_(std::move(readers)) {
    // Counted up here and down in the destructor, so the count returns to its start once the
    // readers are gone.
    if (readers_) ++*readers_;
  }
  ~ScriptedReader() override {
    if (readers_) --*readers_;
  }
  std::expected<ocr::OcrOutput, ocr::EngineError> ocr_page(const ocr::Raster& image) override {
    // Tag 5, page 2 is 41 by 38 points, about 114 by 106 pixels; these round back to 41 and 38,
    // and less 36 give 5 and 2. A pixel is 0.36 points, so rounding hides a pixel cut or added.
    auto answer = script_(points_of(image.cols) - 36, points_of(image.rows) - 36);
    if (answer) {
      answer->width = static_cast<std::uint32_t>(image.cols);
      answer->height = static_cast<std::uint32_t>(image.rows);
    }
    return answer;
  }

 private:
  ReadScript script_;
  std::shared_ptr<std::atomic<int>> readers_;
};

}  // namespace

std::string blank_pdf(int tag, int pages) {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  // Objects 1 and 2 are the catalog and the page tree, so page k is object k + 2.
  for (int k = 1; k <= pages; ++k) kids += fmt::format("{} 0 R ", k + 2);
  objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  for (int k = 1; k <= pages; ++k)
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] >>", 36 + tag, 36 + k));
  std::string pdf = fmt::format("%PDF-1.4\n% file {}\n", tag);
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The cross-reference table needs the byte offset of each object, taken just before it is
    // appended.
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = pdf.size();
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  // An entry must be exactly 20 bytes long, which is why a space stands before the newline.
  for (std::size_t offset : offsets) pdf += fmt::format("{:010} 00000 n \n", offset);
  pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return pdf;
}

std::expected<ocr::OcrOutput, ocr::EngineError> empty_reading(int, int) { return ocr::OcrOutput{}; }

jobs::WorkerRuntime scripted_runtime(ReadScript script, std::shared_ptr<std::atomic<int>> readers) {
  jobs::WorkerRuntime runtime = jobs::engine_runtime();
  // Each reader gets its own copy of the script, so state shared between readers must sit behind a
  // reference or pointer.
  runtime.load_reader = [script = std::move(script), readers = std::move(readers)](const std::filesystem::path&)
      -> std::expected<std::unique_ptr<doc::PageOcr>, std::string> {
    return std::make_unique<ScriptedReader>(script, readers);
  };
  return runtime;
}

void Checkpoint::reach() {
  std::unique_lock hold(mutex_);
  reached_ = true;
  changed_.notify_all();
  // There is no time limit here: the reader stays until release. Once released, later calls pass
  // straight through.
  changed_.wait(hold, [&] { return released_; });
}

bool Checkpoint::wait_reached() {
  std::unique_lock hold(mutex_);
  return changed_.wait_for(hold, patience, [&] { return reached_; });
}

void Checkpoint::release() {
  std::lock_guard hold(mutex_);
  released_ = true;
  changed_.notify_all();
}

jobs::WorkerEmit EventLog::emit() {
  // The callback holds a pointer to this log, which must outlive whatever sends the events.
  return [this](const jobs::WorkerEvent& event) {
    std::lock_guard hold(mutex_);
    events_.push_back(event);
    added_.notify_all();
  };
}

bool EventLog::wait_until(const std::function<bool(const std::vector<jobs::WorkerEvent>&)>& done) {
  std::unique_lock hold(mutex_);
  // The condition runs with the mutex held, so it must use the list it is given and not call
  // events().
  return added_.wait_for(hold, patience, [&] { return done(events_); });
}

std::vector<jobs::WorkerEvent> EventLog::events() {
  std::lock_guard hold(mutex_);
  return events_;
}

std::vector<jobs::WorkerEvent> EventLog::of_file(std::int64_t file_id) {
  std::vector<jobs::WorkerEvent> found;
  for (const auto& event : events()) {
    const bool of_it = std::visit(
        [&](const auto& e) {
          // Event types without a file_id member count as belonging to no file.
          if constexpr (requires { e.file_id; })
            return e.file_id == file_id;
          else
            return false;
        },
        event);
    if (of_it) found.push_back(event);
  }
  return found;
}

std::size_t idle_count(const std::vector<jobs::WorkerEvent>& events) {
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(), [](const auto& e) { return std::holds_alternative<jobs::Idle>(e); }));
}

}  // namespace tolvane::test

namespace tolvane::jobs {
void PrintTo(const WorkerEvent& event, std::ostream* os) {
  nlohmann::ordered_json json;
  to_json(json, event);
  *os << json.dump();
}
}  // namespace tolvane::jobs
