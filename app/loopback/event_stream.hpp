// The page's events over server-sent events: every open `GET /events` stream gets each event as one frame
// `data: {"name":…,"payload":…}`. Test transport only.
#pragma once

#include <libsoup/soup.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/event_sink.hpp"

namespace tolvane::loopback {

// Owned through a shared_ptr: an event on its way to the main thread keeps the stream alive.
class EventStream final : public app::EventSink, public std::enable_shared_from_this<EventStream> {
 public:
  EventStream() = default;
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;
  ~EventStream() override;

  // Any thread: the frame is queued for the main context, where it goes to every open stream. Never blocks.
  bool emit(std::string_view name, std::string json) noexcept override;

  // Main thread: answers `msg` as an open event stream and keeps it until its client goes.
  void open(SoupServerMessage* msg);

  // Main thread: the streams still open.
  std::size_t client_count() const { return clients_.size(); }

 private:
  struct Client {
    SoupServerMessage* msg;
    gulong finished_handler;
  };
  static void on_finished(SoupServerMessage* msg, gpointer self);
  void broadcast(const std::string& frame);

  std::vector<Client> clients_;
};

// One frame of the stream: `data: ` and the event object on one line, then a blank line.
std::string event_frame(std::string_view name, std::string_view payload_json);

}  // namespace tolvane::loopback
