// The window shell: the one window with its web view, showing the embedded web UI and answering its
// requests with the application state and the native dialogs, and taking files dropped on it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "app/app_state.hpp"
#include "app/commands/dispatch.hpp"
#include "app/event_sink.hpp"
#include "app/shell/app_context.hpp"
#include "app/shell/command_channel.hpp"
#include "app/shell/page_events.hpp"

namespace tolvane::app {

class Shell {
 public:
  // Main thread, after the toolkit is initialised: creates the window from the configuration, with its
  // locked-down web view on a context of its own (nothing kept on disk, the asset scheme registered), and
  // shows it. The page is not loaded yet.
  explicit Shell(const AppContext& context);
  // Stops answering the page, destroys the window, then releases the dispatcher and the state.
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return view_; }

  // Where events for the page go; usable from any thread, also once the window is gone.
  std::shared_ptr<EventSink> events() const { return events_; }

  // Keeps the state for the rest of the shell's life, starts answering the page's requests and loads the
  // start page, so that no request meets a missing state. Once only.
  void serve(std::unique_ptr<AppState> state);

 private:
  void load_start_page();

  AppContext context_;
  GtkWidget* window_ = nullptr;  // null once destroyed
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;  // a reference of our own
  std::shared_ptr<PageEvents> events_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<CommandDispatcher> dispatcher_;  // released before the state it points at
  ChannelTargets channel_{};  // what the page's requests go to, once served
};

}  // namespace tolvane::app
