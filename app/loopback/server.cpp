/*
 * Serves the web build, the commands and the event stream over HTTP on 127.0.0.1. After listen()
 * has obtained a port, requests enter through on_request and are routed by handle: the Host check
 * covers all of them, assets need no token, and API paths do. A command's message is paused and
 * held by a PendingCommand until the dispatcher's callback replies, while a drag request becomes
 * an event on the shared EventStream. post_to_main brings work from other threads to the main
 * loop, where messages are handled.
 */
#include "loopback/server.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "app/assets/assets.hpp"
#include "app/shell_config.hpp"

namespace tolvane::loopback {

namespace {

// Success without a value: the answer to an accepted drag, and to both dialog requests, for which
// no dialog is opened.
constexpr std::string_view null_answer = R"({"ok":true,"value":null})";

// The body is copied, so callers may pass a view of a local string. The content type goes through
// a std::string because a view need not end in a NUL. Refusals and assets are marked no-store as
// well.
void answer(SoupServerMessage* msg, unsigned status, std::string_view content_type, std::string_view body) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control", "no-store");
  soup_server_message_set_response(msg, std::string(content_type).c_str(), SOUP_MEMORY_COPY, body.data(),
                                   body.size());
}

void refuse(SoupServerMessage* msg, unsigned status) {
  answer(msg, status, "text/plain; charset=utf-8", soup_status_get_phrase(status));
}

void answer_envelope(SoupServerMessage* msg, std::string_view envelope) {
  answer(msg, SOUP_STATUS_OK, "application/json", envelope);
}

std::string request_body(SoupServerMessage* msg) {
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  // Flattening gives a new reference, released below once the bytes are copied. For an empty body
  // the data pointer may be null, hence the "" in its place.
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

// Parameters are left out of the returned type, so "application/json; charset=utf-8" passes; a
// missing header does not.
bool is_json_request(SoupServerMessage* msg) {
  const char* type = soup_message_headers_get_content_type(soup_server_message_get_request_headers(msg), nullptr);
  return type != nullptr && g_ascii_strcasecmp(type, "application/json") == 0;
}

// A request still waiting for its command's answer. It holds the message, so an answer that comes after the
// client went never touches a freed message.
struct PendingCommand {
  SoupServerMessage* msg;
  gulong finished_handler = 0;
  bool finished = false;

  // The signal handler keeps a raw `this`, so the object must not be copied or moved, and the
  // destructor disconnects the handler before giving up its reference to the message.
  explicit PendingCommand(SoupServerMessage* m) : msg(SOUP_SERVER_MESSAGE(g_object_ref(m))) {
    finished_handler = g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer self) {
                                          static_cast<PendingCommand*>(self)->finished = true;
                                        }),
                                        this);
  }
  ~PendingCommand() {
    g_signal_handler_disconnect(msg, finished_handler);
    g_object_unref(msg);
  }
  PendingCommand(const PendingCommand&) = delete;
  PendingCommand& operator=(const PendingCommand&) = delete;

  // Once the client is gone the answer is dropped. Otherwise the message has to be unpaused, since
  // run_command paused it and nothing would be sent.
  void reply(std::string_view envelope) {
    if (finished) return;
    answer_envelope(msg, envelope);
    soup_server_message_unpause(msg);
  }
};

}  // namespace

// The C callback carries a single pointer, so the work lives on the heap; the destroy function
// frees it after its one run. If the calling thread already owns the default main context, the
// work runs before this function returns; otherwise it is queued.
void post_to_main(std::function<void()> work) {
  auto* task = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string random_token() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // No randomness: fall back to GLib's generator rather than run without a token.
    for (auto& b : bytes) b = static_cast<unsigned char>(g_random_int_range(0, 256));
  }
  // Two digits per byte, with a leading zero (10 gives "0a"), so 16 bytes always make 32
  // characters, none of which needs escaping in the page's URL.
  std::string token;
  for (const unsigned char b : bytes) token += fmt::format("{:02x}", b);
  return token;
}

LoopbackServer::LoopbackServer(app::CommandDispatcher& dispatcher, std::shared_ptr<EventStream> events,
                               std::string token)
    : dispatcher_(dispatcher), events_(std::move(events)), token_(std::move(token)) {}

LoopbackServer::~LoopbackServer() {
  // Null when listen() was never called.
  if (server_ != nullptr) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
}

std::expected<void, std::string> LoopbackServer::listen() {
  server_ = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr));
  // A null path registers the handler for every path; the routing is left to handle.
  soup_server_add_handler(server_, nullptr, &LoopbackServer::on_request, this, nullptr);
  GError* error = nullptr;
  // Port 0 lets the system choose a free port, which is why it is read back from the server's URIs
  // below.
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(std::move(text));
  }
  GSList* uris = soup_server_get_uris(server_);
  if (uris != nullptr) port_ = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  // The caller owns both the list and its URIs, so they are freed together, after the port has
  // been read.
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (port_ == 0) return std::unexpected("the server has no port");
  return {};
}

std::string LoopbackServer::page_url() const { return fmt::format("http://127.0.0.1:{}/?token={}", port_, token_); }

void LoopbackServer::on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                                gpointer self) {
  // An exception must not unwind through libsoup's C code, so it ends here as a 500 answer.
  try {
    static_cast<LoopbackServer*>(self)->handle(msg, path, query);
  } catch (const std::exception&) {
    refuse(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR);
  }
}

void LoopbackServer::handle(SoupServerMessage* msg, const std::string& path, GHashTable* query) {
  const char* host = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Host");
  if (host == nullptr || std::string_view(host) != fmt::format("127.0.0.1:{}", port_)) {
    refuse(msg, SOUP_STATUS_FORBIDDEN);
    return;
  }
  const std::string_view method = soup_server_message_get_method(msg);
  // The trailing slashes count: "/cmd" alone is looked up as an asset, not treated as a command.
  const bool is_api = path == "/events" || path.starts_with("/cmd/") || path.starts_with("/shell/") ||
                      path.starts_with("/test/");
  if (!is_api) {
    if (method == "GET" || method == "HEAD")
      serve_asset(msg, path);
    else
      refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
    return;
  }
  const char* token = query != nullptr ? static_cast<const char*>(g_hash_table_lookup(query, "token")) : nullptr;
  // The lengths are compared first because CRYPTO_memcmp reads token_.size() bytes from both
  // sides. Its running time does not depend on where the two differ.
  if (token == nullptr || std::string_view(token).size() != token_.size() ||
      CRYPTO_memcmp(token, token_.data(), token_.size()) != 0) {
    refuse(msg, SOUP_STATUS_FORBIDDEN);
    return;
  }
  // Comes before the POST and JSON checks, since a stream is opened with a GET that has no body.
  if (path == "/events") {
    if (method == "GET")
      events_->open(msg);
    else
      refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
    return;
  }
  if (method != "POST") {
    refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
    return;
  }
  if (!is_json_request(msg)) {
    refuse(msg, SOUP_STATUS_UNSUPPORTED_MEDIA_TYPE);
    return;
  }
  // Five characters are cut off: "/cmd/list" runs "list". An empty name goes to the dispatcher
  // like any other.
  if (path.starts_with("/cmd/"))
    run_command(msg, path.substr(5));
  else if (path == "/shell/open_dialog" || path == "/shell/save_dialog")
    answer_envelope(msg, null_answer);
  else if (path == "/test/drag")
    send_drag(msg);
  else
    refuse(msg, SOUP_STATUS_NOT_FOUND);
}

void LoopbackServer::serve_asset(SoupServerMessage* msg, const std::string& path) {
  const app::EmbeddedAsset* asset = app::find_asset(app::embedded_assets(), path);
  if (asset == nullptr) {
    refuse(msg, SOUP_STATUS_NOT_FOUND);
    return;
  }
  // Unpacked anew for each request; a failure gives 500, unlike the 404 for an unknown path.
  auto bytes = app::decompress_asset(*asset);
  if (!bytes) {
    refuse(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR);
    return;
  }
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Content-Security-Policy", std::string(app::content_security_policy).c_str());
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  answer(msg, SOUP_STATUS_OK, asset->content_type, *bytes);
}

void LoopbackServer::run_command(SoupServerMessage* msg, const std::string& name) {
  // The message waits, paused, for the answer; the answer may come at once or later from the main loop.
  soup_server_message_pause(msg);
  // Shared with the callback, which keeps the message alive until the dispatcher lets go of it,
  // however late the answer comes.
  auto pending = std::make_shared<PendingCommand>(msg);
  const bool known = dispatcher_.dispatch_command(name, request_body(msg), [pending](bool ok, std::string json) {
    pending->reply(app::command_envelope(ok, json));
  });
  // An unknown name is still answered with status 200; the failure is told by the envelope alone.
  if (!known) pending->reply(app::command_envelope(false, app::unknown_command_text(name)));
}

void LoopbackServer::send_drag(SoupServerMessage* msg) {
  // {type: "enter"|"over"|"leave"|"drop", paths: [text…]}; paths travel only with a drop.
  const auto body = nlohmann::json::parse(request_body(msg), nullptr, false);
  // The order matters: each key is known to exist before it is indexed, because indexing a const
  // object with a missing key is undefined.
  const bool shaped = body.is_object() && body.contains("type") && body["type"].is_string() &&
                      body.contains("paths") && body["paths"].is_array();
  static constexpr std::array<std::string_view, 4> types{"enter", "over", "leave", "drop"};
  if (!shaped || std::ranges::find(types, body["type"].get<std::string>()) == types.end()) {
    answer_envelope(msg, app::command_envelope(false, R"("drag: expected {type, paths}")"));
    return;
  }
  nlohmann::ordered_json payload;
  payload["type"] = body["type"].get<std::string>();
  payload["paths"] = nlohmann::ordered_json::array();
  // Nothing is emitted until every path has been checked, so one that is not a text rejects the
  // whole drop. For the other types `paths` stays empty, even if the request listed some.
  if (body["type"] == "drop") {
    for (const auto& p : body["paths"]) {
      if (!p.is_string()) {
        answer_envelope(msg, app::command_envelope(false, R"("drag: every path is a text")"));
        return;
      }
      payload["paths"].push_back(p.get<std::string>());
    }
  }
  // Indent -1 keeps the JSON on one line, as an event frame requires.
  events_->emit("drag", payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  answer_envelope(msg, null_answer);
}

}  // namespace tolvane::loopback
