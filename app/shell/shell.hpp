// The window shell: the one window with its web view, showing the embedded web UI and answering its
// requests with the application state and the native dialogs, and taking files dropped on it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/app_state.hpp"
#include "app/commands/dispatch.hpp"
#include "app/event_sink.hpp"
#include "app/shell/app_context.hpp"
#include "app/shell/command_channel.hpp"
#include "app/shell/dialog_folders.hpp"
#include "app/shell/page_events.hpp"

namespace tolvane::app {

// Builds the application state; answers its text when the start fails.
using SetupHook = std::function<std::expected<std::unique_ptr<AppState>, std::string>()>;

class Shell {
 public:
  // Main thread, after the toolkit is initialised: creates the window from the configuration, with its
  // locked-down web view on a context of its own (nothing kept on disk, the asset scheme registered), shows
  // it and loads the start page. The page's requests wait until the shell serves a state.
  explicit Shell(const AppContext& context);
  // Waits for a set-up still running, stops answering the page, destroys the window, then releases the
  // dispatcher and the state.
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return view_; }

  // Where events for the page go; usable from any thread, also once the window is gone.
  std::shared_ptr<EventSink> events() const { return events_; }

  // Runs `setup` once on a thread of its own, so that the window paints the page meanwhile; then, from the
  // main loop, serves its state or tells `failed` its text (also when the thread cannot be made).
  void set_up(SetupHook setup, std::function<void(std::string)> failed);

  // Keeps the state for the rest of the shell's life and starts answering the page's requests, those that
  // waited for it first, so that no request meets a missing state. Once only.
  void serve(std::unique_ptr<AppState> state);

  // Whether the page's requests are answered yet.
  bool serving() const { return dispatcher_ != nullptr; }

 private:
  void load_start_page();

  AppContext context_;
  GtkWidget* window_ = nullptr;  // null once destroyed
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;  // a reference of our own
  std::shared_ptr<PageEvents> events_;
  std::shared_ptr<DialogFolders> dialog_folders_;  // shared with the dialogs still open
  std::unique_ptr<AppState> state_;
  std::unique_ptr<CommandDispatcher> dispatcher_;  // released before the state it points at
  ChannelTargets channel_{};  // what the page's requests go to, once served
  std::thread setup_thread_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // the set-up's outcome finds the shell by it
};

}  // namespace tolvane::app
