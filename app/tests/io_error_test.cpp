#include "jobs/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "support/app_errors.hpp"

namespace tolvane::jobs {
namespace {

TEST(IoErrorMessage, TextByKindWithTheSystemDescription) {
  struct Case {
    std::error_code error;
    const char* message;
  };
  const Case cases[] = {
      {{ENOENT, std::system_category()},
       "ไม่พบไฟล์หรือโฟลเดอร์ — อาจถูกย้ายหรือลบ (No such file or directory (os error 2))"},
      {std::make_error_code(std::errc::no_such_file_or_directory),
       "ไม่พบไฟล์หรือโฟลเดอร์ — อาจถูกย้ายหรือลบ (No such file or directory (os error 2))"},
      {{EACCES, std::system_category()}, "ไม่มีสิทธิ์อ่าน / เขียนไฟล์นี้ (Permission denied (os error 13))"},
      {{EPERM, std::system_category()}, "ไม่มีสิทธิ์อ่าน / เขียนไฟล์นี้ (Operation not permitted (os error 1))"},
      // On Linux 32 and 33 are a broken pipe and a domain error, not a file held by another program.
      {{EPIPE, std::system_category()}, "อ่าน / เขียนไฟล์ไม่สำเร็จ (Broken pipe (os error 32))"},
      {{EDOM, std::system_category()},
       "อ่าน / เขียนไฟล์ไม่สำเร็จ (Numerical argument out of domain (os error 33))"},
      {{EIO, std::system_category()}, "อ่าน / เขียนไฟล์ไม่สำเร็จ (Input/output error (os error 5))"},
      // An error of no operating system keeps its own description.
      {std::make_error_code(std::future_errc::no_state),
       "อ่าน / เขียนไฟล์ไม่สำเร็จ (No associated state)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    EXPECT_EQ(io_error_message(c.error), AppError::user(c.message));
  }
}

}  // namespace
}  // namespace tolvane::jobs
