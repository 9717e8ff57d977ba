// Start-up on real database files under a temporary data folder. The inference runtime loads once per
// process and remembers a failure, so every test runs in a process of its own (ctest runs each
// discovered test separately).
#include "app/setup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "jobs/schema.hpp"
#include "platform/platform.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/raw_sqlite.hpp"
#include "support/staged.hpp"
#include "support/test_folder.hpp"

namespace tolvane::app {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> variable(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Drops every event.
class NullSink : public EventSink {
 public:
  bool emit(std::string_view, std::string) noexcept override { return true; }
};

class Setup : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TOLVANE_MODEL_DIR", "TOLVANE_PDFIUM", "TOLVANE_ORT_DYLIB"}) unsetenv(name);
    setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
  }

  // The OCR side cannot start: these tests are about the data folder and the database.
  static void without_runtime() { setenv("TOLVANE_ORT_DYLIB", "/no/such/libonnxruntime.so.1", 1); }

  static std::expected<std::unique_ptr<AppState>, std::string> setup() {
    return setup_app(std::make_shared<NullSink>());
  }

  const test::TestFolder folder_{"tolvane-setup"};
  // Two levels that do not exist yet.
  const fs::path data_home_ = folder_.path() / "home" / "share";
  const fs::path data_dir_ = data_home_ / "com.marvek.tolvane";
  const fs::path database_ = data_dir_ / "tolvane.db";
};

TEST(WorkerCount, OneFewerThanTheProcessorsAtMostSix) {
  const struct {
    std::optional<unsigned> processors;
    unsigned workers;
  } cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 3}, {7, 6}, {8, 6}, {16, 6}, {0, 1}, {std::nullopt, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(worker_count(c.processors), c.workers) << (c.processors ? std::to_string(*c.processors) : "unknown");
}

TEST_F(Setup, MissingDataFolderIsCreatedAndReusedByTheNextStart) {
  without_runtime();
  {
    auto state = setup();
    ASSERT_TRUE(state.has_value()) << state.error();
    EXPECT_TRUE(fs::is_directory(data_dir_));
    EXPECT_EQ(test::query_value(database_, "PRAGMA user_version"), std::to_string(jobs::schema_scripts().size()));
    auto db = (*state)->db->lock();
    ASSERT_TRUE(db->execute("INSERT INTO clients (id, name, tax_id) VALUES (1, 'บริษัท ทดสอบ จำกัด', '0105551234567')"));
    ASSERT_TRUE(db->execute("INSERT INTO jobs (client_id, month) VALUES (1, '2024-01')"));
  }
  auto again = setup();
  ASSERT_TRUE(again.has_value()) << again.error();
  auto db = (*again)->db->lock();
  auto month = db->prepare("SELECT month FROM jobs");
  ASSERT_TRUE(month.has_value());
  ASSERT_EQ(month->step(), true);
  EXPECT_EQ(month->text(0), "2024-01");
}

TEST_F(Setup, DataFolderBelowARegularFileFailsWithTheSystemText) {
  without_runtime();
  fs::create_directories(folder_.path() / "home");
  std::ofstream(folder_.path() / "home" / "share") << "not a folder";
  auto state = setup();
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error(), platform::system_error_text(ENOTDIR));
}

TEST_F(Setup, DatabaseOfANewerReleaseIsRefusedAndLeftAsItIs) {
  without_runtime();
  fs::create_directories(data_dir_);
  test::run_sql(database_, "PRAGMA user_version = 3");
  auto state = setup();
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error(), "ฐานข้อมูลมาจากโปรแกรมรุ่นใหม่กว่า — อัปเดต Tolvane");
  EXPECT_EQ(test::query_value(database_, "PRAGMA user_version"), "3");
}

TEST_F(Setup, PdfLibraryVariablePointsBesideTheProgramOnlyWhenUnset) {
  const fs::path program = *platform::executable_dir();
  prepare_pdf_library_variable();
  EXPECT_EQ(variable("TOLVANE_PDFIUM"), (program / "libpdfium.so").string());
  for (const char* value : {"/elsewhere/libpdfium.so", ""}) {
    setenv("TOLVANE_PDFIUM", value, 1);
    prepare_pdf_library_variable();
    EXPECT_EQ(variable("TOLVANE_PDFIUM"), value);
  }
}

}  // namespace
}  // namespace tolvane::app
