// The page's one way into the backend: the 25 named commands, each called with a JSON object of arguments
// and answered with a JSON value or an error. The transports (the window's message handler, the loopback
// test server) hand every request to dispatch_command and deliver its answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_state.hpp"

namespace tolvane::app {

// Answers one request: `ok`, and the JSON text of the value (ok) or of the error (an AppError object such as
// {"User":"…"} or a JSON string). Called on the main thread, exactly once per dispatched request.
using CommandReply = std::function<void(bool ok, std::string json)>;

// Runs `work` on the main thread soon, queued behind work posted before it; callable from any thread (GLib: an
// idle source on the default context; tests: a queue the test drains).
using PostToMain = std::function<void(std::function<void()> work)>;

class TaskPool;

class CommandDispatcher {
 public:
  // `state` may be null (the shell holds no state): commands that take it are then refused with a text.
  // Starts the task pool: one thread per logical processor, at least 1.
  CommandDispatcher(AppState* state, PostToMain post_to_main);
  ~CommandDispatcher();  // runs the tasks still queued, then joins the pool
  CommandDispatcher(const CommandDispatcher&) = delete;
  CommandDispatcher& operator=(const CommandDispatcher&) = delete;

  // Main thread, for every request of the page. False when `name` is not one of the 25 commands; `reply` is
  // then never called and the transport answers with unknown_command_text(name) itself. The six quick
  // commands are answered before this returns; the others run as tasks and are answered through
  // post_to_main.
  bool dispatch_command(std::string_view name, std::string_view args_json, CommandReply reply);

 private:
  AppState* state_;
  PostToMain post_to_main_;
  std::unique_ptr<TaskPool> pool_;  // last: joined while the members above still live
};

// The envelope both transports send to the page: {"ok":true,"value":<json>} or {"ok":false,"error":<json>}.
std::string command_envelope(bool ok, std::string_view json);

// The JSON string (quoted, escaped) answered when `name` is not a command.
std::string unknown_command_text(std::string_view name);

}  // namespace tolvane::app
