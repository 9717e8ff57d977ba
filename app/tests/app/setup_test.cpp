// Start-up on real database files under a temporary data folder. The inference runtime loads once per
// process and remembers a failure, so every test runs in a process of its own (ctest runs each
// discovered test separately).
#include "app/setup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/build_paths.hpp"
#include "jobs/clients.hpp"
#include "jobs/input_paths.hpp"
#include "jobs/jobs.hpp"
#include "jobs/schema.hpp"
#include "jobs/source_files.hpp"
#include "platform/platform.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/raw_sqlite.hpp"
#include "support/staged.hpp"
#include "support/test_folder.hpp"

namespace tolvane::app {
namespace {

namespace fs = std::filesystem;

// Answers a copy, since the pointer from getenv may no longer hold once the test calls setenv
// again. An unset variable gives nullopt and an empty one gives "", a difference the last test
// depends on.
std::optional<std::string> variable(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Drops every event.
class NullSink : public EventSink {
 public:
  bool emit(std::string_view, std::string) noexcept override { return true; }
};

// Keeps every event as name and payload, and lets the test wait for one.
class RecordingSink : public EventSink {
 public:
  using Event = std::pair<std::string, std::string>;

  // Worker threads may call this while the test thread waits or reads, so the list is touched only
  // under the mutex. The append comes before the notification, so a woken waiter counts the new
  // event.
  bool emit(std::string_view name, std::string json) noexcept override {
    const std::lock_guard lock(mutex_);
    events_.emplace_back(name, std::move(json));
    changed_.notify_all();
    return true;
  }

  // Waits until `count` events have come (at most a minute, so that a fault fails instead of hanging) and
  // answers all that came.
  std::vector<Event> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The condition is checked before the first sleep, so events that came earlier are answered
    // without waiting. The result of the wait is not looked at: after a timeout the list is simply
    // shorter than `count`, and the caller's comparison fails.
    changed_.wait_for(lock, std::chrono::minutes(1), [&] { return events_.size() >= count; });
    // The copy is made while the lock is held, so later events cannot disturb it. It may hold more
    // than `count` events.
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// The names of this process's threads that are OCR workers.
std::vector<std::string> ocr_threads() {
  std::vector<std::string> names;
  // Linux keeps one folder per thread here, with the thread's name in `comm`. If a thread ends
  // between the listing and the read, the file does not open, the name stays empty and the thread
  // is not counted.
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.starts_with("ocr-")) names.push_back(name);
  }
  return names;
}

// A client and its job, and the given files queued in it; the job's id.
std::int64_t queue_files(jobs::Database& database, const std::vector<fs::path>& files) {
  // Held until the function returns, so the client, the job and the files go in under one lock.
  // The checks below are EXPECT because ASSERT needs a function that returns void; after a failed
  // step the next one goes on with id 0.
  auto db = database.lock();
  const auto client = jobs::save_client(*db, "บริษัท ทอลเวน เทรดดิ้ง จำกัด", "0105561098763", "00000");
  EXPECT_TRUE(client.has_value());
  const auto job = jobs::insert_job(*db, client.value_or(0), "2024-03");
  EXPECT_TRUE(job.has_value());
  const auto added = jobs::insert_files(*db, job.value_or(0), jobs::collect_input_paths(files));
  EXPECT_TRUE(added.has_value());
  // Catches a path that was dropped on the way into the queue, which would otherwise leave the
  // test waiting for events of a file that is not there.
  EXPECT_EQ(added ? added->added.size() : 0, files.size());
  return job.value_or(0);
}

class Setup : public testing::Test {
 protected:
  void SetUp() override {
    // Values inherited from the shell would change which libraries and models are found. The last
    // test also needs TOLVANE_PDFIUM to be unset at its start.
    for (const char* name : {"TOLVANE_MODEL_DIR", "TOLVANE_PDFIUM", "TOLVANE_ORT_DYLIB"}) unsetenv(name);
    setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
  }

  // The OCR side cannot start: the inference runtime is not where the variable points.
  static void without_runtime() { setenv("TOLVANE_ORT_DYLIB", missing_runtime, 1); }

  // The staged runtime, PDF library and (through the build-time folder) models, as a sanitizer build,
  // whose program folder holds none of them, finds them too.
  static void with_staged_libraries() {
    setenv("TOLVANE_ORT_DYLIB", test::staged_runtime.c_str(), 1);
    setenv("TOLVANE_PDFIUM", test::staged_pdf_library.c_str(), 1);
  }

  // A folder or database that cannot be used comes back as the error text. A failing OCR side does
  // not: the start succeeds, `workers` is empty and `ocr_error` holds the reason.
  static std::expected<std::unique_ptr<AppState>, std::string> setup(
      std::shared_ptr<EventSink> sink = std::make_shared<NullSink>()) {
    return setup_app(std::move(sink));
  }

  static constexpr char missing_runtime[] = "/no/such/libonnxruntime.so.1";

  // Must stay the first member: the paths below are built from it in order of declaration. Being
  // part of the fixture, it also outlives the state each test body holds.
  const test::TestFolder folder_{"tolvane-setup"};
  // Two levels that do not exist yet.
  const fs::path data_home_ = folder_.path() / "home" / "share";
  const fs::path data_dir_ = data_home_ / "com.marvek.tolvane";
  const fs::path database_ = data_dir_ / "tolvane.db";
};

// The count is the processors less one, kept between 1 and 6: 4 gives 3, while 16 gives 15 and is
// cut to 6. Zero needs care because 0 - 1 wraps round in unsigned arithmetic and would come out as
// 6 instead of 1.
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
    // Declared after `state`, so it is released first when the block ends; only then does the
    // state go, before the second start opens the same file.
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
  // The number has to stay above the count of schema scripts, or this database would no longer be
  // a newer one.
  test::run_sql(database_, "PRAGMA user_version = 3");
  auto state = setup();
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error(), "ฐานข้อมูลมาจากโปรแกรมรุ่นใหม่กว่า — อัปเดต Tolvane");
  EXPECT_EQ(test::query_value(database_, "PRAGMA user_version"), "3");
}

TEST_F(Setup, WithoutTheRuntimeFilesAreStillQueued) {
  without_runtime();
  auto state = setup();
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_FALSE((*state)->workers.has_value());
  EXPECT_EQ((*state)->ocr_error,
            "model: ไม่พบไฟล์ onnxruntime ที่ " + std::string(missing_runtime) + " — ติดตั้งโปรแกรมใหม่");
  queue_files(*(*state)->db, {test::pdf_fixture("letter.pdf")});
  // group_concat joins the rows with commas, so this also proves there is exactly one file: two
  // would read "queued,queued".
  EXPECT_EQ(test::query_value(database_, "SELECT group_concat(status) FROM files"), "queued");
}

TEST_F(Setup, ModelsThatDoNotLoadLeaveNoWorkerBehind) {
  with_staged_libraries();
  const fs::path empty = folder_.path() / "no-models";
  fs::create_directories(empty);
  setenv("TOLVANE_MODEL_DIR", empty.c_str(), 1);
  auto state = setup();
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_FALSE((*state)->workers.has_value());
  ASSERT_TRUE((*state)->ocr_error.has_value());
  // Only the beginning is compared, as the rest carries the cause of the failed load.
  EXPECT_TRUE((*state)->ocr_error->starts_with("โหลดโมเดล OCR ไม่ได้: ")) << *(*state)->ocr_error;
  EXPECT_EQ(ocr_threads(), std::vector<std::string>{});
}

TEST_F(Setup, StagedStartReadsAnAddedInvoiceAndReleaseJoinsTheWorkers) {
  with_staged_libraries();
  auto sink = std::make_shared<RecordingSink>();
  auto state = setup(sink);
  ASSERT_TRUE(state.has_value()) << state.error();
  ASSERT_TRUE((*state)->workers.has_value()) << (*state)->ocr_error.value_or("");
  EXPECT_EQ((*state)->ocr_error, std::nullopt);
  EXPECT_EQ(ocr_threads().size(), worker_count(platform::logical_processors()));

  // The empty queue is reported once before anything is added.
  ASSERT_EQ(sink->wait_for(1).size(), 1u);
  const fs::path invoice = fs::path(build_paths::source_dir) / "core/tests/doc/fixtures/invoices/invoice-a.pdf";
  // Queued only after the first idle event has been seen, which fixes the order of the events
  // expected below. The wake-up follows once the rows are in and the lock of queue_files is gone.
  const std::int64_t job = queue_files(*(*state)->db, {invoice});
  jobs::wake_job(*(*state)->workers, job);

  // The ids are all 1 because the database is new and holds one client, one job and one file.
  const std::vector<RecordingSink::Event> expected = {
      {"worker", R"({"type":"idle"})"},
      {"worker", R"({"type":"file_started","file_id":1,"job_id":1,"pages":null})"},
      {"worker", R"({"type":"page_done","file_id":1,"job_id":1,"page_no":1,"done":1,"total":1})"},
      {"worker", R"({"type":"file_done","file_id":1,"job_id":1})"},
      {"worker", R"({"type":"idle"})"},
  };
  // The closing idle comes after file_done, so by then the results queried below are written.
  EXPECT_EQ(sink->wait_for(expected.size()), expected);
  EXPECT_EQ(test::query_value(database_, "SELECT status || ' ' || pages FROM files"), "done 1");
  // In SQL, joining with NULL gives NULL, so one missing field fails the whole comparison.
  EXPECT_EQ(test::query_value(database_, "SELECT json_extract(page_json, '$.source') || ' ' || kind || ' ' || "
                                         "json_extract(fields_json, '$.invoice_no.value') FROM documents"),
            "PdfText tax_invoice IV6703-0125");

  // Destroys the AppState itself; the workers must have ended when this returns, as the threads
  // are listed straight after.
  state->reset();
  EXPECT_EQ(ocr_threads(), std::vector<std::string>{});
}

TEST_F(Setup, PdfLibraryVariablePointsBesideTheProgramOnlyWhenUnset) {
  const fs::path program = *platform::executable_dir();
  prepare_pdf_library_variable();
  EXPECT_EQ(variable("TOLVANE_PDFIUM"), (program / "libpdfium.so").string());
  // An empty value counts as set and is kept too.
  for (const char* value : {"/elsewhere/libpdfium.so", ""}) {
    setenv("TOLVANE_PDFIUM", value, 1);
    prepare_pdf_library_variable();
    EXPECT_EQ(variable("TOLVANE_PDFIUM"), value);
  }
}

}  // namespace
}  // namespace tolvane::app
