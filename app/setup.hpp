// Start-up without the window: the environment the run-time libraries read, and the application state.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "app/event_sink.hpp"
#include "jobs/workers.hpp"

namespace tolvane::app {

// Points TOLVANE_PDFIUM at the PDF library beside the program when the variable is not set at all. Setting
// the environment races with every read of it on other threads, and the window toolkit starts threads of
// its own early: `main` calls this first, before any other thread exists, and the setup hook later finds
// the variable set and leaves it. Without a known program folder nothing changes (the setup hook then
// reports it).
void prepare_pdf_library_variable();

// The number of OCR workers for n logical processors: one fewer, at most 6; 1 when there is only one or
// the count is unknown.
unsigned worker_count(std::optional<unsigned> logical_processors);

// Builds the application state: the data folder and its database (a failure here fails the start with
// its text), then the OCR side, whose failure is kept as `ocr_error` while the program runs on without
// it. Progress of the OCR workers leaves through `events` as the event "worker". Blocks until every
// worker has loaded its engine or the start of the pool has failed. Runs before any command is served; the
// window runs it on a thread of its own while it shows the page. The program's workers read pages with OCR
// engines; the test server may give them another `runtime`.
std::expected<std::unique_ptr<AppState>, std::string> setup_app(
    std::shared_ptr<EventSink> events, const jobs::WorkerRuntime& runtime = jobs::engine_runtime());

}  // namespace tolvane::app
