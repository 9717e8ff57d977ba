/*
 * Checks that read_file_bytes returns a file's bytes unchanged, and on failure the system's
 * message with its error number.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ocr/util.hpp"
#include "support/test_folder.hpp"

using namespace tolvane::ocr;

TEST(ReadFile, ContentsAndSystemErrors) {
  const tolvane::test::TestFolder test_folder{"tolvane-util"};
  const auto& dir = test_folder.path();
  { std::ofstream(dir / "a.txt", std::ios::binary) << "x\r\ny"; }
  // The stream above was a temporary, so the file is already flushed and closed.
  EXPECT_EQ(*read_file_bytes(dir / "a.txt"), "x\r\ny");
  auto missing = read_file_bytes(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  auto folder = read_file_bytes(dir);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}
