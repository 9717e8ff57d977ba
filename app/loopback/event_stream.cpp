#include "loopback/event_stream.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace tolvane::loopback {

namespace {

struct PendingFrame {
  std::shared_ptr<EventStream> stream;
  std::string frame;
};

// A comment line: the client sees the stream open before any event is sent.
constexpr std::string_view opening_comment = ": open\n\n";

void append_and_send(SoupServerMessage* msg, std::string_view bytes) {
  soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, bytes.data(),
                           bytes.size());
  soup_server_message_unpause(msg);
}

}  // namespace

std::string event_frame(std::string_view name, std::string_view payload_json) {
  // The name is one of the backend's own event names; the payload is JSON text of one line.
  std::string frame = "data: {\"name\":\"";
  frame += name;
  frame += "\",\"payload\":";
  frame += payload_json;
  frame += "}\n\n";
  return frame;
}

EventStream::~EventStream() {
  for (const Client& client : clients_) {
    g_signal_handler_disconnect(client.msg, client.finished_handler);
    g_object_unref(client.msg);
  }
}

bool EventStream::emit(std::string_view name, std::string json) noexcept {
  try {
    auto* pending = new PendingFrame{shared_from_this(), event_frame(name, json)};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<PendingFrame*>(data);
          p->stream->broadcast(p->frame);
          return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<PendingFrame*>(data); });
    return true;
  } catch (const std::exception&) {
    return false;  // out of memory (or the stream is no longer owned): the event is lost
  }
}

void EventStream::open(SoupServerMessage* msg) {
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_set_content_type(headers, "text/event-stream", nullptr);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  soup_message_body_set_accumulate(soup_server_message_get_response_body(msg), FALSE);
  const gulong handler = g_signal_connect(msg, "finished", G_CALLBACK(on_finished), this);
  clients_.push_back({SOUP_SERVER_MESSAGE(g_object_ref(msg)), handler});
  append_and_send(msg, opening_comment);
}

void EventStream::on_finished(SoupServerMessage* msg, gpointer self) {
  auto& clients = static_cast<EventStream*>(self)->clients_;
  const auto it = std::ranges::find(clients, msg, &Client::msg);
  if (it == clients.end()) return;
  const Client gone = *it;
  clients.erase(it);
  g_signal_handler_disconnect(gone.msg, gone.finished_handler);
  g_object_unref(gone.msg);
}

void EventStream::broadcast(const std::string& frame) {
  // A client that goes while its frame is written leaves the list from inside the loop: walk a copy.
  const std::vector<Client> now = clients_;
  for (const Client& client : now) {
    if (std::ranges::find(clients_, client.msg, &Client::msg) != clients_.end()) append_and_send(client.msg, frame);
  }
}

}  // namespace tolvane::loopback
