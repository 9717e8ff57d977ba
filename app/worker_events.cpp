#include "app/worker_events.hpp"

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

namespace tolvane::app {

jobs::WorkerEmit worker_event_callback(std::shared_ptr<EventSink> sink) {
  return [sink = std::move(sink)](const jobs::WorkerEvent& event) {
    try {
      const nlohmann::ordered_json payload = event;
      // A message that quotes a path may hold bytes that are not UTF-8: replaced, never a throw.
      (void)sink->emit(worker_event_name,
                       payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } catch (const std::exception&) {
      // Only memory can run out here; the event is dropped as one that could not be sent.
    }
  };
}

}  // namespace tolvane::app
