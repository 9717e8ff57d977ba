/*
 * Builds the window around the web view, loads the page at once and connects it to the application
 * state when that is ready. The constructor wires up the signals and the command channel before
 * loading; set_up then runs the hook on a thread of its own and posts the outcome to the main
 * thread, where serve starts answering requests. window_ becomes null when the window is
 * destroyed, and later uses of the window or view check it first.
 */
#include "app/shell/shell.hpp"

#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "app/shell/asset_scheme.hpp"
#include "app/shell/command_channel.hpp"
#include "app/shell/file_dialogs.hpp"
#include "app/shell/file_drops.hpp"
#include "app/shell/lock_down.hpp"
#include "app/shell/main_thread.hpp"

namespace tolvane::app {

namespace {

// The asset scheme is registered before the view exists, and the navigation rules are in place
// before anything is loaded. The view holds its own reference to the context, so the local one is
// dropped.
WebKitWebView* new_web_view(const AppContext& context, WebKitUserContentManager* content) {
  // The page keeps nothing between runs: no cookies, no storage, no cache on disk.
  WebKitWebContext* web = webkit_web_context_new_ephemeral();
  register_asset_scheme(web, context.assets, context.content_security_policy);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content, nullptr));
  g_object_unref(web);
  lock_down(view);
  return view;
}

GtkWidget* new_window(const WindowConfig& config) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_role(GTK_WINDOW(window), std::string(config.label).c_str());
  gtk_window_set_title(GTK_WINDOW(window), std::string(config.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  return window;
}

}  // namespace

// The load comes last, so the page's first scripts already find the command channel connected.
Shell::Shell(const AppContext& context)
    : context_(context),
      window_(new_window(context.window)),
      content_(webkit_user_content_manager_new()),
      dialog_folders_(std::make_shared<DialogFolders>(g_get_home_dir())) {
  view_ = new_web_view(context_, content_);
  // Dropped files land on the box around the view.
  GtkWidget* drop_box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(drop_box), GTK_WIDGET(view_));
  gtk_container_add(GTK_CONTAINER(window_), drop_box);
  events_ = std::make_shared<PageEvents>(view_);
  accept_file_drops(drop_box, view_, events_);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer shell) {
                     static_cast<Shell*>(shell)->window_ = nullptr;
                   }),
                   this);
  // A web process that dies takes the page with it; a fresh one loads it again.
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer shell) {
                     static_cast<Shell*>(shell)->load_start_page();
                   }),
                   this);
  connect_command_channel(content_, &channel_);
  gtk_widget_show_all(window_);
  load_start_page();
}

// The order matters: joining first means the setup thread can post nothing more, and resetting
// alive_ then turns an outcome still in the queue into a no-op. The view goes with its window, so
// it is touched only while window_ is set, and the handlers are disconnected so that destroying
// the window does not call back into this object.
Shell::~Shell() {
  if (setup_thread_.joinable()) setup_thread_.join();
  alive_.reset();
  disconnect_command_channel(content_, &channel_);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  g_object_unref(content_);
}

// Call it once: assigning to a std::thread that is still joinable ends the process. An error
// returned by the hook, an exception from it and a thread that cannot start all take the same path
// through `finish`, so `failed` runs from the event loop and never inside this call.
void Shell::set_up(SetupHook setup, std::function<void(std::string)> failed) {
  using Outcome = std::expected<std::unique_ptr<AppState>, std::string>;
  // The outcome is shared because std::function needs copyable work and a unique_ptr cannot be
  // copied.
  auto finish = [this, alive = std::weak_ptr<bool>(alive_), failed](std::shared_ptr<Outcome> outcome) {
    post_to_main_thread([this, alive, failed, outcome] {
      if (alive.expired()) return;
      if (*outcome) serve(std::move(**outcome));
      else failed(std::move(outcome->error()));
    });
  };
  try {
    setup_thread_ = std::thread([setup = std::move(setup), finish] {
      try {
        finish(std::make_shared<Outcome>(setup()));
      } catch (const std::exception& error) {
        finish(std::make_shared<Outcome>(std::unexpected(std::string(error.what()))));
      }
    });
  } catch (const std::system_error& error) {
    finish(std::make_shared<Outcome>(std::unexpected(std::string(error.what()))));
  }
}

// The state is stored before the dispatcher is built on a raw pointer to it, and answering starts
// only once both exist. With the window gone, the shell handler returns false and leaves the reply
// uncalled.
void Shell::serve(std::unique_ptr<AppState> state) {
  state_ = std::move(state);
  dispatcher_ = std::make_unique<CommandDispatcher>(state_.get(), post_to_main_thread);
  start_answering(&channel_, dispatcher_.get(),
                  [this](std::string_view name, std::string_view args_json, CommandReply reply) {
                    return window_ != nullptr && serve_shell_request(GTK_WINDOW(window_), dialog_folders_, name,
                                                                     args_json, std::move(reply));
                  });
}

// Also runs after the web process has died, possibly with the window already closed; the view must
// not be used then.
void Shell::load_start_page() {
  if (window_ == nullptr) return;
  const std::string uri = std::string(page_prefix) + std::string(context_.window.start_page);
  webkit_web_view_load_uri(view_, uri.c_str());
}

}  // namespace tolvane::app
