// The page's requests: messages posted to window.webkit.messageHandlers.tolvane as {kind, name, args},
// each answered with the envelope {ok:true, value} or {ok:false, error}.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "app/commands/dispatch.hpp"

namespace tolvane::app {

// The name of the message handler the page posts to.
inline constexpr std::string_view channel_name = "tolvane";

// Serves one request of kind "shell" (a dialog): false when `name` is not a service, and `reply` is then
// never called.
using ShellServices = std::function<bool(std::string_view name, std::string_view args_json, CommandReply reply)>;

// Who answers the page's requests: kind "cmd" goes to the dispatcher, kind "shell" to the services.
struct ChannelTargets {
  CommandDispatcher* dispatcher;
  ShellServices services;
};

// Registers the handler on `content` and answers its messages: kind "cmd" goes to the dispatcher, a name it
// does not know is answered with unknown_command_text; kind "shell" goes to the services, a name they do not
// know is refused with a text. Every answer is the envelope as a value (never a rejected promise), so an
// AppError reaches the page as an object. The targets must outlive `content`'s handler;
// disconnect_command_channel ends it.
void connect_command_channel(WebKitUserContentManager* content, ChannelTargets* targets);

// Stops answering: later messages are refused by WebKit.
void disconnect_command_channel(WebKitUserContentManager* content, ChannelTargets* targets);

}  // namespace tolvane::app
