/*
 * Carries requests from the page to the command dispatcher or the shell services and returns each
 * result in an envelope. A message is read into a plain request and paired with a shared reply
 * object, which the answer callbacks keep alive until they are done. Before the targets are set,
 * requests are stored as closures and run later in order. Errors become answers too, so the page
 * gets a text and not silence.
 */
#include "app/shell/command_channel.hpp"

#include <exception>
#include <optional>
#include <memory>
#include <string>
#include <utility>

#include "app/shell/shell_texts.hpp"
#include "jobs/json_writer.hpp"

namespace tolvane::app {

namespace {

// One message's reply, answered at most once; dropped unanswered, WebKit rejects the page's promise.
class PendingReply {
 public:
  // Takes references of its own, because the answer may come long after the message handler has
  // returned.
  PendingReply(JSCContext* context, WebKitScriptMessageReply* reply)
      : context_(JSC_CONTEXT(g_object_ref(context))), reply_(webkit_script_message_reply_ref(reply)) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);  // a boxed type: not g_object_unref
    g_object_unref(context_);
  }
  // A copy would release the same two references a second time.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Only the first answer counts, so an exception thrown after a command has answered cannot send
  // a second one. `json` must be JSON text, not a plain message.
  void answer(bool ok, std::string_view json) {
    if (answered_) return;
    answered_ = true;
    const std::string envelope = command_envelope(ok, json);
    JSCValue* value = jsc_value_new_from_json(context_, envelope.c_str());
    // No value means the envelope was not valid JSON. The parse leaves an exception on the page's
    // context, which is cleared before the promise is rejected with a fixed text.
    if (value == nullptr) {
      jsc_context_clear_exception(context_);
      webkit_script_message_reply_return_error_message(reply_, std::string(shell_texts::request_failed).c_str());
      return;
    }
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  JSCContext* context_;
  WebKitScriptMessageReply* reply_;
  bool answered_ = false;
};

struct Request {
  std::string kind;
  std::string name;
  std::string args_json;  // "null" when the message has no args
};

// Gives nothing for a missing property as well as for one that is not a string, because a missing
// one reads as undefined.
std::optional<std::string> string_property(JSCValue* object, const char* key) {
  JSCValue* value = jsc_value_object_get_property(object, key);
  std::optional<std::string> text;
  if (jsc_value_is_string(value)) {
    gchar* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
  }
  g_object_unref(value);
  return text;
}

std::string args_property(JSCValue* object) {
  JSCValue* args = jsc_value_object_get_property(object, "args");
  // Undefined has no JSON form and is sorted out first. An explicit null becomes the text "null",
  // the same as no args.
  gchar* json = jsc_value_is_undefined(args) ? nullptr : jsc_value_to_json(args, 0);
  g_object_unref(args);
  // A value JSON cannot hold (a cycle, a function) is passed as no arguments, which the command refuses.
  if (json == nullptr) {
    jsc_context_clear_exception(jsc_value_get_context(object));
    return "null";
  }
  std::string text = json;
  g_free(json);
  return text;
}

// Only `kind` and `name` are required; unusable args do not refuse the message.
std::optional<Request> read_request(JSCValue* message) {
  if (!jsc_value_is_object(message)) return std::nullopt;
  auto kind = string_property(message, "kind");
  auto name = string_property(message, "name");
  if (!kind || !name) return std::nullopt;
  return Request{std::move(*kind), std::move(*name), args_property(message)};
}

void handle(ChannelTargets& targets, const Request& request, const std::shared_ptr<PendingReply>& reply) {
  // The callback holds the reply by shared pointer, so a command may answer later. If every copy
  // is dropped unused, the promise is rejected.
  auto answer = [reply](bool ok, std::string json) { reply->answer(ok, json); };
  if (request.kind == "cmd") {
    if (!targets.dispatcher->dispatch_command(request.name, request.args_json, answer))
      reply->answer(false, unknown_command_text(request.name));
    return;
  }
  if (request.kind == "shell") {
    // An empty std::function would throw when called, so missing services are treated like an
    // unknown name.
    if (!targets.services || !targets.services(request.name, request.args_json, answer))
      reply->answer(false, jobs::json_string(std::string(shell_texts::unknown_service) + request.name));
    return;
  }
  reply->answer(false, jobs::json_string(std::string(shell_texts::unknown_kind) + request.kind));
}

// As handle; a failure while handling is answered with a text.
void handle_guarded(ChannelTargets& targets, const Request& request, const std::shared_ptr<PendingReply>& reply) {
  try {
    handle(targets, request, reply);
  } catch (const std::exception&) {
    reply->answer(false, jobs::json_string(shell_texts::request_failed));
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  // Made before the try block, so the catch below can still answer.
  auto pending = std::make_shared<PendingReply>(jsc_value_get_context(message), reply);
  auto& targets = *static_cast<ChannelTargets*>(data);
  try {
    std::optional<Request> request = read_request(message);
    if (!request) {
      pending->answer(false, jobs::json_string(shell_texts::not_a_request));
    } else if (targets.dispatcher == nullptr) {
      // The closure refers to `targets` but owns the request and the reply, since the message is
      // gone by the time it runs. The dispatcher is read only then, when start_answering has set
      // it.
      targets.waiting.push_back([&targets, request = std::move(*request), pending] {
        handle_guarded(targets, request, pending);
      });
    } else {
      handle_guarded(targets, *request, pending);
    }
  } catch (const std::exception&) {
    pending->answer(false, jobs::json_string(shell_texts::request_failed));
  }
  // TRUE tells WebKit that the reply is taken care of, now or later.
  return TRUE;
}

}  // namespace

void connect_command_channel(WebKitUserContentManager* content, ChannelTargets* targets) {
  const std::string name(channel_name);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, name.c_str(), nullptr);
  // The signal detail after "::" must equal the registered name, or no message arrives here.
  g_signal_connect(content, ("script-message-with-reply-received::" + name).c_str(), G_CALLBACK(on_message),
                   targets);
}

void start_answering(ChannelTargets* targets, CommandDispatcher* dispatcher, ShellServices services) {
  targets->dispatcher = dispatcher;
  targets->services = std::move(services);
  // The dispatcher is set before this loop, or the stored requests would run without one. The
  // exchange empties the list first, so the loop walks a vector that nothing else can change.
  for (const std::function<void()>& request : std::exchange(targets->waiting, {})) request();
}

void disconnect_command_channel(WebKitUserContentManager* content, ChannelTargets* targets) {
  // Finds the handler by its data pointer, so `targets` must be the one given when connecting.
  g_signal_handlers_disconnect_by_data(content, targets);
  webkit_user_content_manager_unregister_script_message_handler(content, std::string(channel_name).c_str());
}

}  // namespace tolvane::app
