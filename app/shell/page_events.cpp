/*
 * Wraps each event in a script and queues it for the main thread, where the web view evaluates it.
 */
#include "app/shell/page_events.hpp"

#include <exception>
#include <utility>

#include "app/shell/main_thread.hpp"
#include "jobs/json_writer.hpp"

namespace tolvane::app {

// The name is quoted and escaped here, but the payload must already be valid JSON, or the whole
// script fails to parse.
std::string page_event_script(std::string_view name, std::string_view payload_json) {
  std::string script = "window.dispatchEvent(new CustomEvent('tolvane-event',{detail:{\"name\":";
  script += jobs::json_string(name);
  script += ",\"payload\":";
  script += payload_json;
  script += "}}))";
  return script;
}

PageEvents::PageEvents(WebKitWebView* view) { g_weak_ref_init(&view_, view); }

PageEvents::~PageEvents() { g_weak_ref_clear(&view_); }

bool PageEvents::emit(std::string_view name, std::string json) noexcept {
  try {
    // This is a strong reference: it keeps the view alive while the script is queued, and is given
    // up on the main thread after use.
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&view_));
    if (view == nullptr) return false;
    post_to_main_thread([view, script = page_event_script(name, json)] {
      webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
      g_object_unref(view);
    });
    return true;
  } catch (const std::exception&) {
    return false;  // out of memory: the event is not sent
  }
}

}  // namespace tolvane::app
