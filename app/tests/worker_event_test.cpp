/*
 * Checks the exact JSON text of the worker events: each case goes through to_json and is compared
 * as a string, so key order counts as well as values.
 */
#include "jobs/worker_event.hpp"

#include <gtest/gtest.h>

namespace tolvane::jobs {
namespace {

TEST(WorkerEvent, TypeComesFirstThenTheKeysInTheirOrder) {
  struct Case {
    WorkerEvent event;
    const char* json;
  };
  const Case cases[] = {
      {FileStarted{7, 2, std::nullopt}, R"({"type":"file_started","file_id":7,"job_id":2,"pages":null})"},
      {PageDone{7, 2, 3, 3, 10}, R"({"type":"page_done","file_id":7,"job_id":2,"page_no":3,"done":3,"total":10})"},
      {FileDone{7, 2}, R"({"type":"file_done","file_id":7,"job_id":2})"},
      {FileCancelled{7, 2}, R"({"type":"file_cancelled","file_id":7,"job_id":2})"},
      {FileError{7, 2, "ไม่พบไฟล์ — อาจถูกย้ายหรือลบ"},
       R"({"type":"file_error","file_id":7,"job_id":2,"message":"ไม่พบไฟล์ — อาจถูกย้ายหรือลบ"})"},
      {Idle{}, R"({"type":"idle"})"},
  };
  for (const Case& c : cases) {
    // ordered_json keeps keys in insertion order; the plain json type sorts them by name, which
    // would put "file_id" before "type".
    nlohmann::ordered_json json;
    to_json(json, c.event);
    // dump leaves UTF-8 text unescaped, so the Thai message is compared as written.
    EXPECT_EQ(json.dump(), c.json);
  }
}

}  // namespace
}  // namespace tolvane::jobs
