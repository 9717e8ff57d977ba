// Where the backend's events leave for the page. The window shell and the test server each supply one.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::app {

class EventSink {
 public:
  virtual ~EventSink() = default;

  // Sends the event `name` with its JSON payload to the page; false when it could not be sent. Called
  // from any thread, the OCR workers' included, and with the worker pool's queue lock held: it must
  // neither block nor call back into the pool.
  virtual bool emit(std::string_view name, std::string json) noexcept = 0;
};

}  // namespace tolvane::app
