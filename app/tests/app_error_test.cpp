#include "jobs/app_error.hpp"

#include <gtest/gtest.h>

namespace tolvane::jobs {
namespace {

// The answer of a failed command is an object with the kind's name as its one key; Thai stays as it is.
TEST(AppErrorForms, JsonFormNamesTheKind) {
  struct Case {
    AppError error;
    const char* json;
  };
  const Case cases[] = {
      {AppError::user("ไม่พบไฟล์"), R"({"User":"ไม่พบไฟล์"})"},
      {AppError::internal("ฐานข้อมูลผิดพลาด: \"x\"\n"), R"({"Internal":"ฐานข้อมูลผิดพลาด: \"x\"\n"})"},
      {AppError::user(""), R"({"User":""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(app_error_to_ui(c.error).dump(), c.json);
  }
}

}  // namespace
}  // namespace tolvane::jobs
