// Events to the page: each becomes window.dispatchEvent(new CustomEvent('tolvane-event', {detail: {name,
// payload}})) in the web view. The page's security policy does not apply to script the shell runs.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "app/event_sink.hpp"

namespace tolvane::app {

// The script that delivers one event; `payload_json` is inserted as it stands.
std::string page_event_script(std::string_view name, std::string_view payload_json);

class PageEvents final : public EventSink {
 public:
  // Main thread. Holds the view weakly: events sent after it is gone are dropped as unsent.
  explicit PageEvents(WebKitWebView* view);
  ~PageEvents() override;
  PageEvents(const PageEvents&) = delete;
  PageEvents& operator=(const PageEvents&) = delete;

  // Any thread; never blocks. The event runs in the page soon, after those sent before it from the same
  // thread. Events sent before the page listens are lost.
  bool emit(std::string_view name, std::string json) noexcept override;

 private:
  GWeakRef view_;
};

}  // namespace tolvane::app
