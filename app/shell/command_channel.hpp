// The page's requests: messages posted to window.webkit.messageHandlers.tolvane as {kind, name, args},
// each answered with the envelope {ok:true, value} or {ok:false, error}.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>
#include <vector>

#include "app/commands/dispatch.hpp"

namespace tolvane::app {

// The name of the message handler the page posts to.
inline constexpr std::string_view channel_name = "tolvane";

// Serves one request of kind "shell" (a dialog): false when `name` is not a service, and `reply` is then
// never called.
using ShellServices = std::function<bool(std::string_view name, std::string_view args_json, CommandReply reply)>;

// Who answers the page's requests: kind "cmd" goes to the dispatcher, kind "shell" to the services. Until
// start_answering gives them, requests wait in `waiting`.
struct ChannelTargets {
  CommandDispatcher* dispatcher = nullptr;
  ShellServices services;
  std::vector<std::function<void()>> waiting;  // the requests that came before, in order
};

// Registers the handler on `content` and answers its messages: kind "cmd" goes to the dispatcher, a name it
// does not know is answered with unknown_command_text; kind "shell" goes to the services, a name they do not
// know is refused with a text. Every answer is the envelope as a value (never a rejected promise), so an
// AppError reaches the page as an object. Messages that come before start_answering wait for it, neither
// refused nor lost. The targets must outlive `content`'s handler; disconnect_command_channel ends it.
void connect_command_channel(WebKitUserContentManager* content, ChannelTargets* targets);

// Main thread, once: from now on the requests go to `dispatcher` and `services`; those that waited are
// handled first, in the order they came.
void start_answering(ChannelTargets* targets, CommandDispatcher* dispatcher, ShellServices services);

// Stops answering: later messages are refused by WebKit.
void disconnect_command_channel(WebKitUserContentManager* content, ChannelTargets* targets);

}  // namespace tolvane::app
