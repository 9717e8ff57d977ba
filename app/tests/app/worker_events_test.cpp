// The worker pool's callback as the page receives its events.
#include "app/worker_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tolvane::app {
namespace {

// Keeps what it is given.
class RecordingSink : public EventSink {
 public:
  bool emit(std::string_view name, std::string json) noexcept override {
    sent.emplace_back(name, std::move(json));
    return true;
  }
  std::vector<std::pair<std::string, std::string>> sent;
};

TEST(WorkerEvents, PayloadKeepsTheEventsKeyOrderAndTheMessagesText) {
  const struct {
    jobs::WorkerEvent event;
    const char* payload;
  } cases[] = {
      {jobs::FileStarted{4, 2, std::nullopt}, R"({"type":"file_started","file_id":4,"job_id":2,"pages":null})"},
      {jobs::PageDone{4, 2, 3, 3, 10}, R"({"type":"page_done","file_id":4,"job_id":2,"page_no":3,"done":3,"total":10})"},
      {jobs::FileCancelled{4, 2}, R"({"type":"file_cancelled","file_id":4,"job_id":2})"},
      // Thai text travels as it is, with quotes escaped.
      {jobs::FileError{4, 2, "ไม่พบไฟล์ \"a.pdf\""}, R"({"type":"file_error","file_id":4,"job_id":2,"message":"ไม่พบไฟล์ \"a.pdf\""})"},
      // A message quoting a path that is not UTF-8 still goes out, the stray byte replaced.
      {jobs::FileError{4, 2, "bad \xff name"}, "{\"type\":\"file_error\",\"file_id\":4,\"job_id\":2,\"message\":\"bad \uFFFD name\"}"},
      {jobs::Idle{}, R"({"type":"idle"})"},
  };
  for (const auto& c : cases) {
    auto sink = std::make_shared<RecordingSink>();
    worker_event_callback(sink)(c.event);
    ASSERT_EQ(sink->sent.size(), 1u) << c.payload;
    EXPECT_EQ(sink->sent[0].first, "worker");
    EXPECT_EQ(sink->sent[0].second, c.payload);
  }
}

}  // namespace
}  // namespace tolvane::app
