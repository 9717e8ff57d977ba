// The command interface between the page and the backend: one dispatch per request of the page, and the
// envelope in which both transports (the window and the test server) hand the answer back.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/app_state.hpp"

namespace tolvane::app {

// Answers one request: `ok`, and the JSON text of the value (ok) or of the error (an AppError object such as
// {"User":"…"} or a JSON string). Called on the main thread, exactly once per dispatched request.
using CommandReply = std::function<void(bool ok, std::string json)>;

// Runs `work` on the main thread soon; callable from any thread.
using PostToMain = std::function<void(std::function<void()> work)>;

class CommandDispatcher {
 public:
  // `state` may be null (the shell holds no state): commands that take it are then refused with a text.
  CommandDispatcher(AppState* state, PostToMain post_to_main);
  ~CommandDispatcher();
  CommandDispatcher(const CommandDispatcher&) = delete;
  CommandDispatcher& operator=(const CommandDispatcher&) = delete;

  // Main thread, for every request of the page. False when `name` is not a command; `reply` is then never
  // called and the transport answers with unknown_command_text(name) itself.
  bool dispatch_command(std::string_view name, std::string_view args_json, CommandReply reply);

 private:
  AppState* state_;
  PostToMain post_to_main_;
};

// The envelope both transports send to the page: {"ok":true,"value":<json>} or {"ok":false,"error":<json>}.
std::string command_envelope(bool ok, std::string_view json);

// The JSON string (quoted, escaped) answered when `name` is not a command.
std::string unknown_command_text(std::string_view name);

}  // namespace tolvane::app
