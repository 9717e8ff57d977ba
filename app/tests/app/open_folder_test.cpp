// Opening a folder in the file manager, with a recording stand-in for xdg-open found through PATH. Each test
// changes this process's PATH (and one its working folder); ctest runs every test in a process of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/commands.hpp"
#include "app/commands/dispatch.hpp"
#include "support/app_errors.hpp"
#include "support/test_folder.hpp"

namespace tolvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class OpenFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin);
    {
      std::ofstream script(bin / "xdg-open");
      // Shell built-ins only: the stand-in finds nothing else on its PATH.
      script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    setenv("PATH", bin.c_str(), 1);
  }

  // The calls of the stand-in as "argument count|first argument", once `count` have come (at most a minute).
  std::vector<std::string> calls(std::size_t count) {
    std::vector<std::string> lines;
    for (auto waited = 0ms; waited < 60s; waited += 10ms) {
      lines.clear();
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(10ms);
    }
    return lines;
  }

  test::TestFolder folder{"tolvane-open-folder"};
  const fs::path bin = folder.path() / "bin";
  const fs::path log = folder.path() / "calls.log";
};

TEST_F(OpenFolderTest, OpensTheFolderOrTheFolderAroundThePath) {
  const fs::path reports = folder.path() / "รายงาน ภาษีซื้อ";
  fs::create_directories(reports);
  std::ofstream(reports / "report.xlsx") << "x";
  fs::create_directories(folder.path() / "-n");
  ASSERT_EQ(chdir(folder.path().c_str()), 0);

  struct Case {
    fs::path path;
    std::optional<fs::path> opened;  // none: "ไม่พบโฟลเดอร์"
  };
  const Case cases[] = {
      {reports, reports},
      {reports / "report.xlsx", reports},
      {reports / "not-yet.xlsx", reports},
      {reports / "gone" / "not-yet.xlsx", std::nullopt},
      {reports / "report.xlsx" / "inside", std::nullopt},
      {"", std::nullopt},
      {"no-such-name", std::nullopt},  // no parent, and no folder itself
      {"-n", folder.path() / "-n"},    // relative: given absolute, so it cannot read as an option
      {"-n/report.xlsx", folder.path() / "-n"},
      // Separators at the end belong to no name: the folder around a missing path is its parent's.
      {reports.string() + "/not-yet/", reports},
      {reports.string() + "/not-yet//", reports},
      {reports.string() + "//not-yet///", reports},
      {reports.string() + "/", reports.string() + "/"},  // a folder is taken as it was given
      {reports.string() + "/report.xlsx/", reports},
      {reports.string() + "/gone/not-yet/", std::nullopt},
      {"no-such-name/", std::nullopt},
      {"-n/not-yet/", folder.path() / "-n"},
  };
  std::size_t opened = 0;
  for (const Case& c : cases) {
    const auto answer = open_folder(c.path);
    if (!c.opened) {
      EXPECT_EQ(answer, std::unexpected(jobs::AppError::user("ไม่พบโฟลเดอร์"))) << c.path;
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << c.path << " " << testing::PrintToString(answer.error());
    const std::vector<std::string> seen = calls(++opened);
    ASSERT_EQ(seen.size(), opened) << c.path;
    EXPECT_EQ(seen.back(), "1|" + c.opened->string()) << c.path;
  }

  // Through the dispatch: answered at once, null.
  CommandDispatcher dispatcher(nullptr, [](std::function<void()>) { ADD_FAILURE() << "posted"; });
  std::optional<std::pair<bool, std::string>> reply;
  ASSERT_TRUE(dispatcher.dispatch_command("open_folder", R"({"path":"-n"})",
                                          [&](bool ok, std::string json) { reply.emplace(ok, std::move(json)); }));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, std::make_pair(true, std::string("null")));
  EXPECT_EQ(calls(opened + 1).size(), opened + 1);
  ASSERT_TRUE(dispatcher.dispatch_command("open_folder", R"({"path":"no-such-name"})",
                                          [&](bool ok, std::string json) { reply.emplace(ok, std::move(json)); }));
  EXPECT_EQ(*reply, std::make_pair(false, std::string(R"({"User":"ไม่พบโฟลเดอร์"})")));
}

TEST_F(OpenFolderTest, WithoutAFileManagerTheSystemsErrorIsTold) {
  fs::remove(bin / "xdg-open");
  EXPECT_EQ(open_folder(folder.path()),
            std::unexpected(jobs::AppError::user("เปิดโฟลเดอร์ไม่ได้: No such file or directory (os error 2)")));
}

}  // namespace
}  // namespace tolvane::app
