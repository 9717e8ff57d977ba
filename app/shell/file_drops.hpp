// Files dropped on the window: the web view's own drop target is replaced by one on the box around it, which
// takes text/uri-list and tells the page through the event `drag` ({type, paths}): "enter" for the first
// motion after a leave, "over" for later motions, "leave", and "drop" with the dropped files' paths.
// The web view's own target would win otherwise and give the page neither paths nor files; the price is
// that the page gets no HTML5 drops from other programs, which it does not use.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/event_sink.hpp"

namespace tolvane::app {

// The local paths of dropped URIs, as UTF-8 texts (path_text); URIs that are not files of this machine are
// skipped.
std::vector<std::string> dropped_paths(const char* const* uris);

// The payload of the event `drag`.
std::string drag_payload(std::string_view type, std::span<const std::string> paths);

// Main thread: `box` (a GtkEventBox holding `view`) becomes the drop target in place of `view`.
void accept_file_drops(GtkWidget* box, WebKitWebView* view, std::shared_ptr<EventSink> events);

}  // namespace tolvane::app
