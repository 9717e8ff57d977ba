/*
 * Checks sha256_file on files written into a test folder against known digests, and checks that a
 * path it cannot read gives a user error instead of a digest.
 */
#include "jobs/fingerprint.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/app_errors.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

class FingerprintTest : public testing::Test {
 protected:
  test::TestFolder folder{"tolvane-fingerprint"};

  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = folder.path() / name;
    // Binary mode keeps the bytes as given. The unnamed stream is closed at the end of this
    // statement, so the content is on file before the caller hashes it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

// Contents below, at and across the 64 KiB read block; the digests are SHA-256's own test values or
// were computed by an independent implementation.
TEST_F(FingerprintTest, DigestOfTheWholeContentInLowerCaseHex) {
  struct Case {
    // The longest content is 2 * 65536 + 1 = 131073 bytes: two full blocks and a single byte,
    // which a reader that drops the short last block would miss.
    std::string bytes;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(2 * 65536 + 1, 'a'), "7e009ea4ef882e385b3c0bcbbfa8d009bb0a633bdd764415c09182ee0e75da73"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(sha256_file(write("scan.pdf", c.bytes)), c.digest);
  }
}

TEST_F(FingerprintTest, FileThatCannotBeReadGivesTheFileErrorText) {
  struct Case {
    // A missing file and a directory fail with different system errors, 2 and 21, and the message
    // must carry the system's own text and number.
    std::filesystem::path path;
    const char* message;
  };
  const Case cases[] = {
      {folder.path() / "missing.pdf", "ไม่พบไฟล์หรือโฟลเดอร์ — อาจถูกย้ายหรือลบ (No such file or directory (os error 2))"},
      {folder.path(), "อ่าน / เขียนไฟล์ไม่สำเร็จ (Is a directory (os error 21))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(sha256_file(c.path), std::unexpected(AppError::user(c.message)));
  }
}

}  // namespace
}  // namespace tolvane::jobs
