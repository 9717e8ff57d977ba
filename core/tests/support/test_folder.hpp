// A folder of a test's own under the system's temporary folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace tolvane::test {

// Made fresh and empty, named after `prefix`; removed with everything in it when this goes.
class TestFolder {
 public:
  explicit TestFolder(std::string_view prefix);
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tolvane::test
