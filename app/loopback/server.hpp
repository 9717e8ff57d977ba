// The test transport: the page and the backend over HTTP on 127.0.0.1, so that a browser driven by the
// tests can run the web UI against the real dispatcher. Never part of the program itself.
//
//   GET  /events?token=…           the page's events as server-sent events
//   POST /cmd/<name>?token=…       one command, JSON arguments; always 200 with the envelope
//   POST /shell/open_dialog, /shell/save_dialog   the native dialogs, answered as cancelled (null)
//   POST /test/drag                sends the drag event {type, paths}
//   GET  anything else             the embedded web build, under the page's security policy
//
// Every request must name the server as `Host: 127.0.0.1:<port>` (a page of another site that renamed its
// host to this address is refused); every route but the web build also needs the token, and the POST
// routes a JSON body.
#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "app/commands/dispatch.hpp"
#include "loopback/event_stream.hpp"

namespace tolvane::loopback {

// Runs `work` on the default main context soon, from any thread.
void post_to_main(std::function<void()> work);

// A fresh random token: 32 lower-case hex digits.
std::string random_token();

class LoopbackServer {
 public:
  // Both must outlive the server.
  LoopbackServer(app::CommandDispatcher& dispatcher, std::shared_ptr<EventStream> events, std::string token);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Listens on a free port of 127.0.0.1; the error is GLib's text.
  std::expected<void, std::string> listen();

  std::uint16_t port() const { return port_; }
  // The page's address with the token: http://127.0.0.1:<port>/?token=<token>
  std::string page_url() const;

 private:
  static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer self);
  void handle(SoupServerMessage* msg, const std::string& path, GHashTable* query);
  void serve_asset(SoupServerMessage* msg, const std::string& path);
  void run_command(SoupServerMessage* msg, const std::string& name);
  void send_drag(SoupServerMessage* msg);

  app::CommandDispatcher& dispatcher_;
  std::shared_ptr<EventStream> events_;
  std::string token_;
  SoupServer* server_ = nullptr;
  std::uint16_t port_ = 0;
};

}  // namespace tolvane::loopback
