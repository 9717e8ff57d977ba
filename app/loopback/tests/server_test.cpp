// The test transport over real HTTP on 127.0.0.1: the server runs on this thread's main loop while a
// client on another thread speaks plain HTTP/1.1 to it, so that every header (Host above all) is the test's.
#include "loopback/server.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "app/shell_config.hpp"
#include "jobs/database.hpp"
#include "support/test_folder.hpp"

namespace tolvane::loopback {
namespace {

using Json = nlohmann::json;
// Long: it only tells a hang from a slow, shared machine.
constexpr auto patience = std::chrono::seconds(60);

// Runs `work` on a thread of its own while this thread turns the main loop; gives its result.
template <class T>
T off_main(std::function<T()> work) {
  std::promise<T> result;
  std::future<T> done = result.get_future();
  // The server answers only while the main context turns, so a blocking client has to sit on
  // another thread. The loop below may sleep inside an iteration. GLib keeps a wakeup that comes
  // between the check of the future and the iteration, so that iteration returns at once instead
  // of waiting for a value that is already there.
  std::thread thread([&] {
    result.set_value(work());
    g_main_context_wakeup(nullptr);  // after the value is there, so the loop below sees it when it wakes
  });
  while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) g_main_context_iteration(nullptr, TRUE);
  // The future turns ready before the thread has ended, as the wakeup is still to come. Without
  // the join the thread object would be destroyed while joinable, which ends the process, and the
  // captured locals would go with this frame.
  thread.join();
  return done.get();
}

// Turns the main loop until `done` holds; false when it did not within the patience.
bool turn_until(const std::function<bool()>& done) {
  // The steady clock keeps the limit right when the system time is changed during a run.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // `done` is asked before the deadline is, so a condition that already holds gives true without a
  // turn of the loop. It is called again after each pass, and some tests use that to emit an event
  // per pass.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Must not block: the flags the tests wait for are set by other threads without a wakeup, so a
    // blocking turn could sleep on past the deadline. The short sleep keeps the polling from
    // taking a whole core.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A client connection of GIO's, blocking; used on the client thread only.
class Connection {
 public:
  explicit Connection(std::uint16_t port) {
    GSocketClient* client = g_socket_client_new();
    // A failed connection leaves the pointer null, which the methods below test. The test then
    // sees a failed send or an empty answer instead of a crash.
    connection_ = g_socket_client_connect_to_host(client, "127.0.0.1", port, nullptr, nullptr);
    g_object_unref(client);
  }
  // The object owns one reference to the connection; a copy would drop it twice, hence the deleted
  // copy operations.
  ~Connection() {
    if (connection_ != nullptr) g_object_unref(connection_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool send(const std::string& bytes) {
    if (connection_ == nullptr) return false;
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection_));
    // Writes until every byte is out or an error occurs, so a long request needs no loop here.
    return g_output_stream_write_all(out, bytes.data(), bytes.size(), nullptr, nullptr, nullptr);
  }
  // What arrives next; empty at the end of the stream or on an error.
  std::string receive() {
    if (connection_ == nullptr) return {};
    char buffer[4096];
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection_));
    // Blocks until at least one byte is there and gives at most 4096, so an answer may come in
    // several parts, cut anywhere, even inside a UTF-8 character. Callers join the parts before
    // they look at them.
    const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  // Ends the connection but keeps the reference, which the destructor still drops.
  void close() {
    if (connection_ != nullptr) g_io_stream_close(G_IO_STREAM(connection_), nullptr, nullptr);
  }

 private:
  GSocketConnection* connection_ = nullptr;
};

// Status 0 stands for no usable answer: a failed connection, or a reply without a complete head.
// It equals no status a test expects, so such a case fails there.
struct Answer {
  unsigned status = 0;
  std::string head;
  std::string body;
};

// Splits at the first blank line. In "HTTP/1.1 200 OK" the version and its space take characters 0
// to 8, so the status is the three characters from 9, and fewer than 12 bytes cannot hold one. The
// body is taken as it came, with no decoding of a transfer encoding.
Answer parse_answer(const std::string& raw) {
  Answer a;
  const auto end_of_head = raw.find("\r\n\r\n");
  if (raw.size() < 12 || end_of_head == std::string::npos) return a;
  a.status = static_cast<unsigned>(std::stoul(raw.substr(9, 3)));
  a.head = raw.substr(0, end_of_head);
  a.body = raw.substr(end_of_head + 4);
  return a;
}

// The name goes into the pattern as it is, so it must hold no regex characters; a hyphen is fine
// here. The leading line break skips the status line. An absent header and an empty one both give
// an empty string.
std::string header_value(const Answer& a, const std::string& name) {
  const std::regex line("\r\n" + name + ": ([^\r]*)", std::regex::icase);
  std::smatch m;
  return std::regex_search(a.head, m, line) ? m[1].str() : std::string();
}

// The defaults make a JSON command with the right Host, so a test states just what differs.
// Designated initializers must follow the order of the members here.
struct Request {
  std::string method = "POST";
  std::string target;
  std::optional<std::string> host = std::nullopt;  // default: the server's own
  std::optional<std::string> content_type = "application/json";
  std::string body = "{}";
};

class LoopbackServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto connection = jobs::open_database(folder_.path() / "tolvane.db");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a null
    // server.
    ASSERT_TRUE(connection.has_value());
    // The text given here is what `ocr_status` must report as its error, with `ready` false; the
    // envelope test compares it byte for byte.
    state_ = std::make_unique<app::AppState>(std::make_shared<jobs::Database>(std::move(*connection)), std::nullopt,
                                             "ไม่มีโมเดล");
    // Work handed to `post_to_main` runs on the default main context, the same one that `off_main`
    // and `turn_until` turn. A test that stopped turning it would leave such work waiting.
    dispatcher_ = std::make_unique<app::CommandDispatcher>(state_.get(), post_to_main);
    server_ = std::make_unique<LoopbackServer>(*dispatcher_, events_, token_);
    // The port is 0 until this succeeds, and `own_host` builds the expected Host from it.
    ASSERT_TRUE(server_->listen().has_value());
  }

  std::string own_host() const { return "127.0.0.1:" + std::to_string(server_->port()); }
  std::string with_token(const std::string& path) const { return path + "?token=" + token_; }

  // Sends one request on a connection of its own and returns once the server has closed it.
  // "Connection: close" is what ends the read loop: on a connection kept alive, `receive` would go
  // on waiting after the answer.
  Answer exchange(const Request& r) {
    std::string raw = r.method + " " + r.target + " HTTP/1.1\r\nHost: " + r.host.value_or(own_host()) +
                      "\r\nConnection: close\r\n";
    if (r.content_type) raw += "Content-Type: " + *r.content_type + "\r\n";
    // The size counts bytes, not characters, as Content-Length requires; the Thai file name in a
    // drag body depends on that.
    raw += "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
    // Read here and captured by value, so the client thread does not touch the fixture.
    const std::uint16_t port = server_->port();
    return parse_answer(off_main<std::string>([raw, port] {
      Connection c(port);
      if (!c.send(raw)) return std::string();
      std::string all;
      for (std::string part = c.receive(); !part.empty(); part = c.receive()) all += part;
      return all;
    }));
  }

  // The name goes into the target unescaped, so one with a slash reaches the server with the
  // slash. Text that is not JSON gives a discarded value instead of an exception, and the caller's
  // own checks then fail.
  Json envelope(const std::string& command, const std::string& body) {
    const Answer a = exchange({.target = with_token("/cmd/" + command), .body = body});
    EXPECT_EQ(a.status, 200u) << command;
    EXPECT_EQ(header_value(a, "Content-Type"), "application/json") << command;
    return Json::parse(a.body, nullptr, false);
  }

  // Members are destroyed in reverse order: the server goes before the dispatcher it refers to,
  // the dispatcher before the state it points to, and the folder after the database in it. Keep
  // this order when adding members.
  test::TestFolder folder_{"loopback"};
  std::string token_ = random_token();
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<app::CommandDispatcher> dispatcher_;
  std::shared_ptr<EventStream> events_ = std::make_shared<EventStream>();
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(LoopbackServerTest, RefusesRequestsFromElsewhereWithoutTokenOrJson) {
  const std::string cmd = "/cmd/ocr_status";
  struct Case {
    const char* what;
    Request request;
    unsigned status;
  };
  const std::string port = std::to_string(server_->port());
  // Each case spoils one aspect of a request that would otherwise be accepted, so the status can
  // be put down to that aspect. The command itself exists, as the next test shows.
  const std::vector<Case> cases = {
      {"no content type", {.target = with_token(cmd), .content_type = std::nullopt}, 415},
      {"a text body", {.target = with_token(cmd), .content_type = "text/plain"}, 415},
      {"a form", {.target = with_token(cmd), .content_type = "application/x-www-form-urlencoded"}, 415},
      {"localhost by name", {.target = with_token(cmd), .host = "localhost:" + port}, 403},
      {"another host", {.target = with_token(cmd), .host = "attacker.example"}, 403},
      {"the address without port", {.target = with_token(cmd), .host = "127.0.0.1"}, 403},
      {"no token", {.target = cmd}, 403},
      {"a wrong token", {.target = cmd + "?token=" + std::string(token_.size(), '0')}, 403},
      {"a token cut short", {.target = cmd + "?token=" + token_.substr(1)}, 403},
      {"events without token", {.method = "GET", .target = "/events", .content_type = std::nullopt, .body = ""}, 403},
      {"a dialog without token", {.target = "/shell/open_dialog"}, 403},
      {"a drag without token", {.target = "/test/drag", .body = R"({"type":"enter","paths":[]})"}, 403},
      {"the page from another host",
       {.method = "GET", .target = "/", .host = "attacker.example", .content_type = std::nullopt, .body = ""},
       403},
      {"a command by GET", {.method = "GET", .target = with_token(cmd), .content_type = std::nullopt, .body = ""}, 405},
  };
  for (const auto& c : cases) EXPECT_EQ(exchange(c.request).status, c.status) << c.what;
}

TEST_F(LoopbackServerTest, AnswersEveryOutcomeInTheEnvelopeWithStatus200) {
  // Success: the value as the command gives it, its keys in the command's order.
  const Answer status = exchange({.target = with_token("/cmd/ocr_status"), .body = "{}"});
  EXPECT_EQ(status.status, 200u);
  // Compared as raw text because parsing would hide the order: nlohmann's default object sorts its
  // keys, so "ready" before "error" can be seen in the bytes alone.
  EXPECT_EQ(status.body, R"({"ok":true,"value":{"ready":false,"error":"ไม่มีโมเดล"}})");

  // An AppError: its object, here the refusal of a command that needs the OCR workers.
  const Json refused = envelope("cancel_job", R"({"jobId":1})");
  // These checks are fatal because indexing a const Json with a missing key is undefined in
  // nlohmann; the shape must hold before the lines below look inside.
  ASSERT_TRUE(refused.is_object());
  EXPECT_EQ(refused["ok"], false);
  ASSERT_TRUE(refused["error"].is_object());
  ASSERT_EQ(refused["error"].size(), 1u);
  EXPECT_TRUE(refused["error"].contains("User"));
  EXPECT_TRUE(refused["error"]["User"].is_string());

  // A name that is no command: the transport's own text.
  for (const std::string name : {"no_such_command", "OCR_STATUS", "ocr_status/again"}) {
    // Names are matched with their case, and a further path segment belongs to the name:
    // "ocr_status/again" must be refused as a whole, not run as `ocr_status`.
    const Json unknown = envelope(name, "{}");
    EXPECT_EQ(unknown["ok"], false) << name;
    EXPECT_EQ(unknown["error"], Json::parse(app::unknown_command_text(name))) << name;
  }

  // The dialogs answer as cancelled.
  for (const std::string service : {"/shell/open_dialog", "/shell/save_dialog"}) {
    const Answer a = exchange({.target = with_token(service), .body = R"({"defaultPath":null,"filters":[]})"});
    EXPECT_EQ(a.status, 200u) << service;
    EXPECT_EQ(Json::parse(a.body, nullptr, false), Json::parse(R"({"ok":true,"value":null})")) << service;
  }
}

TEST_F(LoopbackServerTest, ServesTheWebBuildUnderThePagesPolicy) {
  for (const std::string path : {"/", "/index.html", "/no/such/page"}) {
    // Sent without a token, which these paths do not need. The unknown path must give the page
    // itself with 200, not a 404.
    const Answer a = exchange({.method = "GET", .target = path, .content_type = std::nullopt, .body = ""});
    EXPECT_EQ(a.status, 200u) << path;
    EXPECT_EQ(header_value(a, "Content-Security-Policy"), app::content_security_policy) << path;
    EXPECT_EQ(header_value(a, "X-Content-Type-Options"), "nosniff") << path;
    // Searched instead of compared, so a charset parameter after the type does not matter.
    EXPECT_NE(header_value(a, "Content-Type").find("text/html"), std::string::npos) << path;
    EXPECT_NE(a.body.find("<div id=\"root\">"), std::string::npos) << path;
  }
}

// An open event stream on the client thread: it tells when the server has taken it in, then collects the
// data frames until one equals `last` or the stream ends.
class StreamReader {
 public:
  // Runs on the client thread until `last` is the newest frame, the stream ends, or, with
  // `hang_up_when_open`, the opening mark arrives. A test must send nothing after `last` until
  // `done()` holds, since a later frame in the same read would hide it.
  void run(std::uint16_t port, const std::string& request, const std::string& last, bool hang_up_when_open) {
    Connection c(port);
    if (c.send(request)) {
      std::string seen;
      // The line break at the end is required, so a frame that has arrived in part is not taken
      // yet. In "data: a\n\ndata: b\n\n" the first match takes "data: a\n" and the second starts
      // at the blank line's break, which gives a and b.
      static const std::regex data_line("(?:^|\n)data: ([^\r\n]*)\r?\n");
      for (std::string part = c.receive(); !part.empty(); part = c.receive()) {
        // The whole text so far is searched again after each read, so a mark or frame split over
        // two reads is still found.
        seen += part;
        // In server-sent events a line that starts with a colon is a comment, which a browser
        // skips. Here it tells the test that the server has taken the stream in.
        if (seen.find(": open") != std::string::npos) {
          open_ = true;
          if (hang_up_when_open) break;
        }
        std::vector<std::string> found;
        for (std::sregex_iterator it(seen.begin(), seen.end(), data_line), end; it != end; ++it)
          found.push_back((*it)[1].str());
        // The list is built before the lock is taken, so the lock covers just the swap and the
        // comparison.
        std::lock_guard hold(lock_);
        frames_ = std::move(found);
        if (!frames_.empty() && frames_.back() == last) break;
      }
      c.close();
    }
    // Set last, on a failed connection too, so a test that waits for `open() || done()` does not
    // sit out the patience. Once it is true, the frames are final and the socket is closed.
    done_ = true;
  }
  bool open() const { return open_; }
  bool done() const { return done_; }
  // Gives a copy, as the client thread may replace the list while a test reads it.
  std::vector<std::string> frames() {
    std::lock_guard hold(lock_);
    return frames_;
  }

 private:
  std::atomic<bool> open_{false};
  std::atomic<bool> done_{false};
  std::mutex lock_;
  std::vector<std::string> frames_;
};

TEST_F(LoopbackServerTest, SendsEventsInOrderAsServerSentEvents) {
  const std::string request = "GET " + with_token("/events") + " HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n";
  const std::string last = R"({"name":"drag","payload":{"type":"over","paths":[]}})";
  StreamReader reader;
  const std::uint16_t port = server_->port();
  std::thread client([&] { reader.run(port, request, last, false); });
  // Waiting for the opening mark makes sure that the stream is registered before the first event
  // is sent.
  ASSERT_TRUE(turn_until([&] { return reader.open() || reader.done(); }));
  EXPECT_EQ(events_->client_count(), 1u);

  // From a worker thread, as the OCR workers send them.
  std::thread worker([&] {
    for (int i = 0; i < 4; ++i) events_->emit("worker", R"({"event":"page_done","n":)" + std::to_string(i) + "}");
  });
  // Joined before the drags are sent, which fixes the expected order: the four worker events come
  // first.
  worker.join();
  const Answer drop = exchange({.target = with_token("/test/drag"),
                                .body = R"({"type":"drop","paths":["/tmp/ใบกำกับ 1.pdf","/tmp/b.png"]})"});
  EXPECT_EQ(Json::parse(drop.body, nullptr, false), Json::parse(R"({"ok":true,"value":null})"));
  // Paths travel only with a drop.
  exchange({.target = with_token("/test/drag"), .body = R"({"type":"over","paths":["/tmp/b.png"]})"});
  // Ends when the "over" frame arrives. Its paths must be empty although the request named
  // /tmp/b.png, because `last` is compared as exact text.
  EXPECT_TRUE(turn_until([&] { return reader.done(); }));
  client.join();

  const std::vector<std::string> frames = reader.frames();
  // Four worker events, the drop and the over. Fatal, because the lines below index the list.
  ASSERT_EQ(frames.size(), 6u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Json::parse(frames[i]),
              Json::parse(R"({"name":"worker","payload":{"event":"page_done","n":)" + std::to_string(i) + "}}"));
  EXPECT_EQ(frames[4], R"({"name":"drag","payload":{"type":"drop","paths":["/tmp/ใบกำกับ 1.pdf","/tmp/b.png"]}})");
  EXPECT_EQ(frames[5], last);
}

TEST_F(LoopbackServerTest, RefusesAMisshapenDragInTheEnvelope) {
  // In order: an unknown type, missing paths, a path that is no text, a list in place of the
  // object, and text that is not JSON.
  for (const std::string body : {R"({"type":"fling","paths":[]})", R"({"type":"drop"})",
                                 R"({"type":"drop","paths":[1]})", R"([])", "not json"}) {
    const Answer a = exchange({.target = with_token("/test/drag"), .body = body});
    EXPECT_EQ(a.status, 200u) << body;
    const Json answer = Json::parse(a.body, nullptr, false);
    EXPECT_EQ(answer["ok"], false) << body;
    // A plain text here, unlike the object that a command's AppError gives.
    EXPECT_TRUE(answer["error"].is_string()) << body;
  }
}

TEST_F(LoopbackServerTest, DropsAClientThatWentAway) {
  const std::string request = "GET " + with_token("/events") + " HTTP/1.1\r\nHost: " + own_host() + "\r\n\r\n";
  const std::string last = R"({"name":"worker","payload":{"event":"last"}})";
  const std::uint16_t port = server_->port();
  StreamReader gone;
  std::thread client([&] { gone.run(port, request, last, true); });
  // `gone` closes its socket before it reports done, so from here on the server holds a stream
  // with nobody at the other end.
  ASSERT_TRUE(turn_until([&] { return gone.done(); }));
  client.join();
  StreamReader staying;
  std::thread other([&] { staying.run(port, request, last, false); });
  ASSERT_TRUE(turn_until([&] { return staying.open() || staying.done(); }));

  // The server learns of the hang-up at the latest when it next writes to it.
  EXPECT_TRUE(turn_until([&] {
    // Emitting inside the condition gives the server a fresh write on each pass, as one write to a
    // closed peer may still succeed. The count has to fall from two to one, which shows that the
    // living stream is kept.
    events_->emit("worker", R"({"event":"idle"})");
    return events_->client_count() == 1;
  }));
  // The other stream goes on receiving.
  events_->emit("worker", R"({"event":"last"})");
  EXPECT_TRUE(turn_until([&] { return staying.done(); }));
  other.join();
  const std::vector<std::string> frames = staying.frames();
  ASSERT_FALSE(frames.empty());
  // How many idle frames came before depends on timing, so just the last one is checked.
  EXPECT_EQ(frames.back(), last);
  EXPECT_TRUE(turn_until([&] {
    events_->emit("worker", R"({"event":"idle"})");
    return events_->client_count() == 0;
  })) << "the second client hung up too";
}

}  // namespace
}  // namespace tolvane::loopback
