// The page's requests: messages posted to window.webkit.messageHandlers.tolvane as {kind, name, args},
// each answered with the envelope {ok:true, value} or {ok:false, error}.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "app/commands/dispatch.hpp"

namespace tolvane::app {

// The name of the message handler the page posts to.
inline constexpr std::string_view channel_name = "tolvane";

// Registers the handler on `content` and answers its messages: kind "cmd" goes to `dispatcher`, a name it
// does not know is answered with unknown_command_text. Every answer is the envelope as a value (never a
// rejected promise), so an AppError reaches the page as an object. The dispatcher must outlive `content`'s
// handler; disconnect_command_channel ends it.
void connect_command_channel(WebKitUserContentManager* content, CommandDispatcher* dispatcher);

// Stops answering: later messages are refused by WebKit.
void disconnect_command_channel(WebKitUserContentManager* content, CommandDispatcher* dispatcher);

}  // namespace tolvane::app
