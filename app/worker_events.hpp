// The OCR workers' progress on its way to the page.
#pragma once

#include <memory>
#include <string_view>

#include "app/event_sink.hpp"
#include "jobs/workers.hpp"

namespace tolvane::app {

// The one event the backend sends the page.
inline constexpr std::string_view worker_event_name = "worker";

// The callback handed to the worker pool: each WorkerEvent leaves through the sink as the event "worker"
// with the event's JSON as payload (keys in the event's own order). A failure to send is ignored; nothing
// is thrown back into the worker.
jobs::WorkerEmit worker_event_callback(std::shared_ptr<EventSink> sink);

}  // namespace tolvane::app
