/*
 * Runs worker pools on a database in a temporary folder and checks what they leave behind: the
 * events they send and the rows of files and documents. Most tests replace the OCR engine with a
 * script that is called with a file's tag and a page number, so it can fail, throw or block at a
 * chosen page. The usual path is to queue files, start a pool, wait for an event and only then
 * compare, since the workers run on threads of their own. Cancelling, stopping and deleting are
 * timed with checkpoints or by holding the pool's cancel lock.
 */
#include "jobs/workers.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include <pthread.h>

#include "common/build_paths.hpp"
#include "doc/input.hpp"
#include "jobs/fingerprint.hpp"
#include "jobs/input_paths.hpp"
#include "jobs/source_files.hpp"
#include "jobs/texts.hpp"
#include "ocr/engine.hpp"
#include "ocr/engine_error.hpp"
#include "platform/platform.hpp"
#include "support/app_errors.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/staged.hpp"
#include "support/test_folder.hpp"
#include "support/worker_fixtures.hpp"

namespace tolvane::jobs {
namespace {

namespace fs = std::filesystem;
using test::Checkpoint;
using test::EventLog;
using test::ReadScript;

// Client 1 with the jobs 1 (February 2024) and 2 (March 2024).
constexpr char two_jobs[] = R"(
INSERT INTO clients (id, name, tax_id, branch) VALUES (1, 'บริษัท ลูกค้า จำกัด', '0105551234567', '00000');
INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-02'), (2, 1, '2024-03');
)";

// The pages a file's events must show when it is read to its end: started, every page, done.
std::vector<WorkerEvent> read_to_the_end(std::int64_t file_id, std::int64_t job_id, std::uint32_t pages) {
  // The page count is not known when the file starts; it first appears as the total of a PageDone.
  // Two pages give FileStarted, PageDone 1 of 2, PageDone 2 of 2, FileDone.
  std::vector<WorkerEvent> events{FileStarted{file_id, job_id, std::nullopt}};
  for (std::uint32_t k = 1; k <= pages; ++k) events.push_back(PageDone{file_id, job_id, k, k, pages});
  events.push_back(FileDone{file_id, job_id});
  return events;
}

bool has(const std::vector<WorkerEvent>& events, const WorkerEvent& event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

// Waits (up to a minute) for the event to be sent.
bool arrives(EventLog& log, const WorkerEvent& event) {
  // The predicate gets the events logged so far, so one that was sent before this call counts too.
  return log.wait_until([&](const auto& events) { return has(events, event); });
}

// Gives each test its own folder, database and event log. Members are destroyed in reverse order,
// so the folder outlasts the fixture's hold on the database, and the pools, being locals of the
// tests, end before any of them.
class WorkersTest : public testing::Test {
 protected:
  void SetUp() override {
    // The last argument replaces a value already in the environment, so the staged library is the
    // one named there.
    setenv("TOLVANE_PDFIUM", test::staged_pdf_library.c_str(), 1);
    auto opened = open_database(folder.path() / "tolvane.db");
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
    // Shared because the pools are given this same handle: the tests' own queries and the workers
    // take turns on its lock.
    db = std::make_shared<Database>(std::move(*opened));
    execute(two_jobs);
  }

  // A failed ASSERT in a helper returns only from the helper: the test is marked as failed but
  // runs on.
  void execute(const std::string& sql) {
    auto connection = db->lock();
    const auto done = connection->execute_batch(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }

  // The first column of the first row as text ("NULL" for NULL, "" for no row), through the program's handle.
  std::string value(const std::string& sql) {
    auto connection = db->lock();
    auto statement = connection->prepare(sql);
    // The failure is returned as text, so the comparison in the calling test prints it.
    if (!statement) return "prepare failed: " + statement.error().message;
    const auto row = statement->step();
    // A step that fails gives the same "" as a query without rows.
    if (!row || !*row) return "";
    return statement->is_null(0) ? "NULL" : statement->text(0);
  }

  // The column may be any SQL expression, such as "status || '/' || pages". In SQL, joining with
  // NULL gives NULL, so callers wrap a column that may be NULL in coalesce; otherwise the whole
  // text would come back as "NULL".
  std::string file_column(std::int64_t file_id, const std::string& column) {
    return value(fmt::format("SELECT {} FROM files WHERE id = {}", column, file_id));
  }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder.path() / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Adds files to a job as add_files does; their ids in order.
  std::vector<std::int64_t> add(std::int64_t job_id, const std::vector<fs::path>& paths) {
    CollectedInputs inputs;
    // The fingerprint is taken now and stored with the row; a test that changes the file
    // afterwards makes the two differ. The file must exist, since value() throws on an error.
    for (const fs::path& path : paths) inputs.files.emplace_back(path, sha256_file(path).value());
    auto connection = db->lock();
    auto added = insert_files(*connection, job_id, inputs);
    EXPECT_TRUE(added.has_value());
    // After a failed insert the list is empty, and at(0) in add_pdf then throws, which ends the
    // test.
    return added ? added->added : std::vector<std::int64_t>{};
  }

  // The tag names the file and goes into the PDF, and it is how a script tells the files apart.
  // Using a tag again with another page count overwrites the file, so the row added first no
  // longer matches its fingerprint.
  std::int64_t add_pdf(std::int64_t job_id, int tag, int pages) {
    return add(job_id, {write(fmt::format("file-{}.pdf", tag), test::blank_pdf(tag, pages))}).at(0);
  }

  std::expected<WorkerPool, AppError> start(unsigned workers, ReadScript script) {
    return start_workers(db, {folder.path() / "models", workers}, log.emit(),
                         test::scripted_runtime(std::move(script), readers));
  }

  // Waits (up to a minute) until the file's status is `status`.
  bool reaches_status(std::int64_t file_id, const std::string& status) {
    // Only the sleeps are counted, not the time the queries take, so this looks 12,000 times, 5 ms
    // apart, and may last somewhat over a minute. It polls the row because a claim sends no event
    // of its own.
    for (auto waited = std::chrono::milliseconds(0); waited < std::chrono::minutes(1);
         waited += std::chrono::milliseconds(5)) {
      if (file_column(file_id, "status") == status) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // A file of the job claimed by the idle pool's worker, which is held just after its claim: the test holds
  // the cancel set, which the worker looks at first. The file's id.
  std::int64_t claimed_and_held(WorkerPool& pool, std::unique_lock<std::mutex>& cancel_set, std::int64_t job_id) {
    // Taken before the file is added: otherwise the worker could claim the file and pass the
    // cancel set before the test holds it. The lock goes into the caller's variable, so it is
    // still held after the return, until the caller unlocks it.
    cancel_set = std::unique_lock(pool.shared->cancelled.lock);
    const std::int64_t file_id = add_pdf(job_id, 1, 2);
    // No wake: a waiting worker looks at the queue again within half a second.
    EXPECT_TRUE(reaches_status(file_id, "processing"));
    return file_id;
  }

  test::TestFolder folder{"tolvane-workers"};
  std::shared_ptr<Database> db;
  // Counts the scripted readers that are alive. Back at 0, it shows that no worker holds a reader
  // any more.
  std::shared_ptr<std::atomic<int>> readers = std::make_shared<std::atomic<int>>(0);
  EventLog log;  // outlives every pool of a test
};

// All files are queued before the pool starts, so the queue runs dry once, and the three workers
// together must send a single Idle for it.
TEST_F(WorkersTest, ThreeWorkersReadEveryFileOnceAndGoIdleOnce) {
  std::map<std::int64_t, std::uint32_t> pages;
  // The page counts go round 2, 3, 1: tag 1 has two pages, tag 2 three and tag 3 one.
  for (int tag = 1; tag <= 20; ++tag) pages[add_pdf(1, tag, 1 + tag % 3)] = static_cast<std::uint32_t>(1 + tag % 3);
  std::mutex names_mutex;
  std::set<std::string> names;
  // The script runs on the worker's own thread, so the thread name read here is the worker's;
  // several workers may call it at once, hence the mutex.
  auto pool = start(3, [&](int tag, int page) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    {
      std::lock_guard hold(names_mutex);
      names.insert(name);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the workers overlap
    return test::empty_reading(tag, page);
  });
  ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
  ASSERT_TRUE(log.wait_until([](const auto& events) { return test::idle_count(events) == 1; }));

  for (const auto& [file_id, count] : pages) {
    SCOPED_TRACE(file_id);
    EXPECT_EQ(log.of_file(file_id), read_to_the_end(file_id, 1, count));
    // A file with two pages must read "done/2/-"; the dash stands for no error.
    EXPECT_EQ(file_column(file_id, "status || '/' || pages || '/' || coalesce(error, '-')"),
              fmt::format("done/{}/-", count));
    // The inner query sorts the pages before they are joined, as group_concat itself promises no
    // order. A page stored twice would show up as a repeated number.
    EXPECT_EQ(value(fmt::format("SELECT group_concat(page_no) FROM (SELECT page_no FROM documents WHERE file_id = {} "
                                "AND job_id = 1 AND error IS NULL ORDER BY page_no)",
                                file_id)),
              count == 1 ? "1" : count == 2 ? "1,2" : "1,2,3");
  }
  // No file event may follow the Idle: it is sent after the last file is finished, not when the
  // first worker finds nothing to do.
  EXPECT_TRUE(std::holds_alternative<Idle>(log.events().back()));
  for (const std::string& name : names) EXPECT_TRUE(name == "ocr-0" || name == "ocr-1" || name == "ocr-2") << name;

  // The idle spell goes on through several idle waits without a second idle; new files end it, and the next
  // spell has its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  // The 1200 ms cover at least two of the half-second waits after which a worker looks at the
  // queue again.
  EXPECT_EQ(test::idle_count(log.events()), 1u);
  const std::int64_t later = add_pdf(2, 21, 2);
  wake_job(*pool, 2);
  ASSERT_TRUE(log.wait_until([](const auto& events) { return test::idle_count(events) == 2; }));
  EXPECT_EQ(log.of_file(later), read_to_the_end(later, 2, 2));
  EXPECT_TRUE(std::holds_alternative<Idle>(log.events().back()));
}

// What each kind of file ends as, read one after another by one worker.
TEST_F(WorkersTest, EachFileEndsWithItsOwnOutcome) {
  const fs::path broken = write("broken.pdf", "%PDF-1.4\nnot a document");
  // The ids rise in this order and one worker takes the lowest first, so the file added last shows
  // that the worker survived each failure before it.
  const std::int64_t page_error = add_pdf(1, 1, 3);
  const std::int64_t crash = add_pdf(1, 2, 2);
  const std::int64_t whole_file = add(1, std::vector<fs::path>{broken}).at(0);
  const std::int64_t missing = add_pdf(1, 4, 1);
  const std::int64_t changed = add_pdf(1, 5, 1);
  const std::int64_t folder_now = add_pdf(1, 6, 1);
  const std::int64_t after = add_pdf(1, 7, 1);
  // These changes come after the fingerprints were stored and before the pool starts: file 4 is
  // gone, file 5 has two pages instead of one, and a folder stands in the place of file 6.
  fs::remove(folder.path() / "file-4.pdf");
  write("file-5.pdf", test::blank_pdf(5, 2));
  fs::remove(folder.path() / "file-6.pdf");
  fs::create_directory(folder.path() / "file-6.pdf");

  const ocr::EngineError engine_failure = ocr::EngineError::model("session run failed");
  // The two ways to fail differ in reach: a returned error costs only the page it belongs to,
  // while an exception ends the whole file.
  auto pool = start(1, [&](int tag, int page) -> std::expected<ocr::OcrOutput, ocr::EngineError> {
    if (tag == 1 && page == 2) return std::unexpected(engine_failure);
    if (tag == 2 && page == 2) throw std::runtime_error("model output broke");
    return test::empty_reading(tag, page);
  });
  ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
  ASSERT_TRUE(log.wait_until([](const auto& events) { return test::idle_count(events) == 1; }));

  // The whole-file error is the text analysis gives for that file.
  test::staged_pdf();
  // The analysis needs a reader to be passed in, but this file fails on opening, before a page is
  // read.
  struct NoReader : doc::PageOcr {
    std::expected<ocr::OcrOutput, ocr::EngineError> ocr_page(const ocr::Raster&) override { return {}; }
  } no_reader;
  const doc::JobHeader header{"", "", "", std::chrono::year_month_day{}};
  // The expected text is made by running the same analysis here, so the test does not repeat the
  // PDF library's wording.
  const auto broken_result = doc::process_source_file(broken, no_reader, test::staged_pdf(), header, header.period, {});
  ASSERT_FALSE(broken_result.has_value());
  const std::string broken_text = doc::doc_error_text(broken_result.error());

  const std::string crashed = texts::analysis_crashed;
  // A folder can be opened like a file, but reading from it fails with EISDIR, whose system text
  // ends the message.
  const std::string unreadable =
      std::string(texts::file_io_failed) + " (" + platform::system_error_text(EISDIR) + ")";
  struct Case {
    const char* name;
    std::int64_t file_id;
    std::string row;  // status/pages/error
    std::vector<WorkerEvent> events;
  };
  // The last three failures have no FileStarted: the file is compared with its fingerprint before
  // it is started. The first two are started and then fail, the crash after one of its two pages.
  const Case cases[] = {
      {"a page fails, the others are read", page_error, "done/3/-", read_to_the_end(page_error, 1, 3)},
      {"analysis throws", crash, "error/NULL/" + crashed,
       {FileStarted{crash, 1, std::nullopt}, PageDone{crash, 1, 1, 1, 2}, FileError{crash, 1, crashed}}},
      {"the PDF cannot be opened", whole_file, "error/NULL/" + broken_text,
       {FileStarted{whole_file, 1, std::nullopt}, FileError{whole_file, 1, broken_text}}},
      {"the file is gone", missing, "error/NULL/" + std::string(texts::queued_file_missing),
       {FileError{missing, 1, texts::queued_file_missing}}},
      {"the file changed", changed, "error/NULL/" + std::string(texts::queued_file_changed),
       {FileError{changed, 1, texts::queued_file_changed}}},
      {"a folder took the file's place", folder_now, "error/NULL/" + unreadable,
       {FileError{folder_now, 1, unreadable}}},
      {"the worker goes on", after, "done/1/-", read_to_the_end(after, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pages column stays NULL for a file that failed as a whole, and coalesce turns that into
    // visible text.
    EXPECT_EQ(file_column(c.file_id, "status || '/' || coalesce(pages, 'NULL') || '/' || coalesce(error, '-')"),
              c.row);
    EXPECT_EQ(log.of_file(c.file_id), c.events);
  }
  // The failed page is stored beside the good ones, as a page error of kind unknown.
  EXPECT_EQ(value(fmt::format("SELECT group_concat(page_no || ':' || kind || ':' || coalesce(error, '-'), ' | ') FROM "
                              "(SELECT * FROM documents WHERE file_id = {} ORDER BY page_no)",
                              page_error)),
            fmt::format("1:unknown:- | 2:unknown:{} | 3:unknown:-",
                        doc::doc_error_text(doc::DocError::ocr_engine(engine_failure))));
  // None of the failed files has a stored page, not even the crashed one, whose first page was
  // announced as done.
  EXPECT_EQ(value(fmt::format("SELECT count(*) FROM documents WHERE file_id IN ({}, {}, {}, {}, {})", crash,
                              whole_file, missing, changed, folder_now)),
            "0");
}

// One worker is held inside page 3 of the first file while the job is cancelled, so the cancel
// meets one file being read, one queued in the same job and one queued in another job.
TEST_F(WorkersTest, CancelInTheMiddleOfAPdfKeepsItsPagesAndCancelsTheQueue) {
  const std::int64_t reading = add_pdf(1, 1, 10);
  const std::int64_t queued = add_pdf(1, 2, 1);
  const std::int64_t other_job = add_pdf(2, 3, 1);
  Checkpoint at_page_3;
  std::atomic<bool> first_reading{true};
  auto pool = start(1, [&](int tag, int page) {
    // exchange gives true only once, so the checkpoint holds the first reading and lets the second
    // one, after the requeue, pass page 3.
    if (tag == 1 && page == 3 && first_reading.exchange(false)) at_page_3.reach();
    return test::empty_reading(tag, page);
  });
  ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
  ASSERT_TRUE(at_page_3.wait_reached());

  // Called while the worker is still held in page 3, so the row checks that follow see what
  // cancel_job does by itself, before the worker reacts.
  ASSERT_TRUE(cancel_job(*pool, 1).has_value());
  // The job's queued file at once; the other job's file is left alone.
  EXPECT_EQ(file_column(queued, "status"), "cancelled");
  EXPECT_EQ(file_column(other_job, "status"), "queued");
  // The file being read is left to its worker, which sets its status when it notices the cancel.
  EXPECT_EQ(file_column(reading, "status"), "processing");
  at_page_3.release();
  ASSERT_TRUE(log.wait_until([](const auto& events) { return test::idle_count(events) == 1; }));

  // Page 3 was under way when the cancel came and is still finished; the cancel takes effect
  // before page 4.
  EXPECT_EQ(log.of_file(reading),
            (std::vector<WorkerEvent>{FileStarted{reading, 1, std::nullopt}, PageDone{reading, 1, 1, 1, 10},
                                      PageDone{reading, 1, 2, 2, 10}, PageDone{reading, 1, 3, 3, 10},
                                      FileCancelled{reading, 1}}));
  // The pages column holds the 3 pages that were read, not the 10 the file has.
  EXPECT_EQ(file_column(reading, "status || '/' || pages"), "cancelled/3");
  EXPECT_EQ(value(fmt::format("SELECT group_concat(page_no) FROM documents WHERE file_id = {}", reading)), "1,2,3");
  // The queued file was cancelled in the database without reaching a worker, and no event was sent
  // for it.
  EXPECT_TRUE(log.of_file(queued).empty());
  EXPECT_EQ(log.of_file(other_job), read_to_the_end(other_job, 2, 1));

  // Requeueing takes the job out of the cancel set: the file is read again, to its end this time.
  const auto first_ids = value(fmt::format("SELECT group_concat(id) FROM documents WHERE file_id = {}", reading));
  // The cancelled reading left FileStarted and PageDone events in the log but no FileDone, so
  // waiting for FileDone below can only be met by the second reading.
  ASSERT_TRUE(requeue_file(*pool, reading).has_value());
  ASSERT_TRUE(arrives(log, FileDone{reading, 1}));
  EXPECT_EQ(file_column(reading, "status || '/' || pages"), "done/10");
  // Pages 1 to 3 keep their row ids: a second reading writes over the stored rows instead of
  // deleting them and adding new ones.
  EXPECT_EQ(value(fmt::format("SELECT group_concat(id) FROM (SELECT id FROM documents WHERE file_id = {} AND "
                              "page_no <= 3 ORDER BY page_no)",
                              reading)),
            first_ids);
  // Ten rows for ten pages: the three pages that were read twice are not doubled.
  EXPECT_EQ(value(fmt::format("SELECT count(*) FROM documents WHERE file_id = {}", reading)), "10");
  // The job's other cancelled file stays cancelled until it is requeued itself.
  EXPECT_EQ(file_column(queued, "status"), "cancelled");
  ASSERT_TRUE(requeue_file(*pool, queued).has_value());
  ASSERT_TRUE(arrives(log, FileDone{queued, 1}));

  // An id without a row gives an error the user can read.
  EXPECT_EQ(requeue_file(*pool, 999), std::unexpected(AppError::user(texts::file_row_missing)));
}

// A stop differs from a cancel in what it leaves: the pages read so far are kept in both cases,
// but the file returns to the queue, so the next pool takes it up without a requeue.
TEST_F(WorkersTest, StopInTheMiddleQueuesTheFileAgainForTheNextPool) {
  const std::int64_t reading = add_pdf(1, 1, 10);
  execute(fmt::format("UPDATE files SET pages = 7 WHERE id = {}", reading));  // an earlier reading's count
  Checkpoint at_page_3;
  std::atomic<bool> first_reading{true};
  auto pool = start(1, [&](int tag, int page) {
    if (page == 3 && first_reading.exchange(false)) at_page_3.reach();
    return test::empty_reading(tag, page);
  });
  ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
  ASSERT_TRUE(at_page_3.wait_reached());
  // Run on another thread because the shutdown waits for the worker, and the worker waits at the
  // checkpoint for this thread: called directly, it would never return.
  auto stopped = std::async(std::launch::async, [&] { shutdown_workers(*pool); });
  while (!pool->shared->stop.load()) std::this_thread::yield();
  // Released only once the stop flag is seen to be set; released earlier, the worker could read on
  // past page 3.
  at_page_3.release();
  stopped.get();
  // shutdown_workers has returned, so the worker's thread must have dropped its reader.
  EXPECT_EQ(readers->load(), 0);

  // The stop is reported as FileCancelled although the row says queued: the event ends this
  // reading, not the file's place in the queue.
  EXPECT_EQ(log.of_file(reading).back(), WorkerEvent(FileCancelled{reading, 1}));
  // The count stays 7, not 3: a stopped reading leaves the earlier count alone.
  EXPECT_EQ(file_column(reading, "status || '/' || pages || '/' || coalesce(error, '-')"), "queued/7/-");
  const auto first_ids = value(fmt::format("SELECT group_concat(id) FROM documents WHERE file_id = {}", reading));
  EXPECT_EQ(value(fmt::format("SELECT count(*) FROM documents WHERE file_id = {}", reading)), "3");

  // The second pool has to find the file by itself; it is neither requeued nor woken for it.
  auto next = start(1, test::empty_reading);
  ASSERT_TRUE(next.has_value()) << testing::PrintToString(next.error());
  ASSERT_TRUE(arrives(log, FileDone{reading, 1}));
  EXPECT_EQ(file_column(reading, "status || '/' || pages"), "done/10");
  // As after a cancel, the pages stored before the stop are written over in place and keep their
  // ids.
  EXPECT_EQ(value(fmt::format("SELECT group_concat(id) FROM (SELECT id FROM documents WHERE file_id = {} AND "
                              "page_no <= 3 ORDER BY page_no)",
                              reading)),
            first_ids);
  EXPECT_EQ(value(fmt::format("SELECT count(*) FROM documents WHERE file_id = {}", reading)), "10");
}

// Only the status processing is put back in the queue at a start; a cancelled file stays as it is.
TEST_F(WorkersTest, FilesLeftProcessingAreQueuedAgainAtStart) {
  const std::int64_t left = add_pdf(1, 1, 2);
  const std::int64_t cancelled = add_pdf(1, 2, 1);
  // Sets by hand the state that a program ended in the middle of a reading leaves behind.
  execute(fmt::format("UPDATE files SET status = 'processing' WHERE id = {};"
                      "UPDATE files SET status = 'cancelled' WHERE id = {}",
                      left, cancelled));
  auto pool = start(2, test::empty_reading);
  ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
  ASSERT_TRUE(log.wait_until([](const auto& events) { return test::idle_count(events) == 1; }));
  EXPECT_EQ(log.of_file(left), read_to_the_end(left, 1, 2));
  EXPECT_EQ(file_column(cancelled, "status"), "cancelled");
}

// SQLite gives the next row a deleted row's id: the reading of a file of a deleted job must not land on a
// new file that took the file's id, whether the new file's job took the old job's id or not.
TEST_F(WorkersTest, AFileOfADeletedJobWritesNothingOverTheFileThatTookItsId) {
  for (const bool job_id_reused : {false, true}) {
    SCOPED_TRACE(job_id_reused ? "the new job took the old job's id" : "the new file is in another job");
    // Deleting the jobs removes their files too, so both rounds begin with no files and the same
    // two jobs.
    execute("DELETE FROM jobs; INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-02'), (2, 1, '2024-03')");
    const std::int64_t old_file = add_pdf(2, 1, 2);
    Checkpoint reading;
    std::atomic<bool> first{true};
    // Each round has a log of its own because the ids repeat: an event of the first round could
    // otherwise satisfy a wait in the second. It is declared before the pool, so it outlives it.
    EventLog round_log;
    auto pool = start_workers(db, {folder.path(), 1}, round_log.emit(),
                              test::scripted_runtime([&](int tag, int page) {
                                if (tag == 1 && first.exchange(false)) reading.reach();
                                return test::empty_reading(tag, page);
                              }));
    ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
    ASSERT_TRUE(reading.wait_reached());

    // The worker is still held in page 1 of the old file, so its job and row vanish in the middle
    // of the reading.
    execute("DELETE FROM jobs WHERE id = 2");
    // The insert names no id, so SQLite gives the highest id plus one: with only job 1 left, that
    // is 2 again.
    if (job_id_reused) execute("INSERT INTO jobs (client_id, month) VALUES (1, '2024-04')");
    const std::int64_t new_job = job_id_reused ? 2 : 1;
    const std::int64_t new_file = add_pdf(new_job, 2, 1);
    // The test means something only if the id really was taken over, so this and the next check
    // are preconditions.
    ASSERT_EQ(new_file, old_file);
    ASSERT_EQ(value("SELECT max(id) FROM jobs"), job_id_reused ? "2" : "1");
    // Released only when the new file is in place, so the old reading ends with another file
    // behind its id.
    reading.release();

    ASSERT_TRUE(arrives(round_log, FileDone{new_file, new_job}));
    // Searched for rather than compared as a whole list: when the job's id is reused too, the
    // events of both files carry the same pair of ids.
    EXPECT_TRUE(has(round_log.events(), FileError{old_file, 2, texts::job_not_found}));
    // The old file had two pages and the new one has one, so a count of 2 or a stored page 2 would
    // come from the old reading.
    EXPECT_EQ(file_column(new_file, "status || '/' || pages || '/' || coalesce(error, '-')"), "done/1/-");
    EXPECT_EQ(value(fmt::format("SELECT group_concat(page_no) FROM documents WHERE file_id = {}", new_file)), "1");
  }
}

// Cancelled between its claim and its reading: the file is set aside unread, with no other event.
TEST_F(WorkersTest, AFileClaimedJustBeforeItsJobIsCancelledEndsCancelledUnread) {
  std::atomic<int> pages_read{0};
  auto pool = start(1, [&](int tag, int page) {
    ++pages_read;
    return test::empty_reading(tag, page);
  });
  ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
  // The pool must be idle before claimed_and_held adds its file, so that the worker is waiting
  // when the file appears. This first Idle is also why the wait further down asks for two.
  ASSERT_TRUE(log.wait_until([](const auto& events) { return test::idle_count(events) == 1; }));
  std::unique_lock<std::mutex> cancel_set;
  const std::int64_t file_id = claimed_and_held(*pool, cancel_set, 1);
  pool->shared->cancelled.jobs.insert(1);  // what cancel_job does first, under the lock the test holds
  // Unlocked before cancel_job is called, which needs the same lock and would otherwise wait for
  // this thread for ever. The job is already in the set, so the worker finds it however soon it
  // goes on.
  cancel_set.unlock();
  ASSERT_TRUE(cancel_job(*pool, 1).has_value());

  ASSERT_TRUE(arrives(log, FileCancelled{file_id, 1}));
  ASSERT_TRUE(log.wait_until([](const auto& events) { return test::idle_count(events) == 2; }));
  // No FileStarted: the cancel set is looked at before the file is started.
  EXPECT_EQ(log.of_file(file_id), (std::vector<WorkerEvent>{FileCancelled{file_id, 1}}));
  EXPECT_EQ(file_column(file_id, "status || '/' || coalesce(pages, 'NULL') || '/' || coalesce(error, '-')"),
            "cancelled/NULL/-");
  // The script would have counted a page, so 0 shows that no reading was begun and thrown away.
  EXPECT_EQ(pages_read.load(), 0);
  EXPECT_EQ(value(fmt::format("SELECT count(*) FROM documents WHERE file_id = {}", file_id)), "0");
}

// The job goes after its file was claimed and before the job's header is read, the span in which the file is
// fingerprinted: the file fails on the header, unstarted.
TEST_F(WorkersTest, AJobDeletedWhileItsFileIsFingerprintedFailsTheFileUnstarted) {
  auto pool = start(1, test::empty_reading);
  ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
  ASSERT_TRUE(log.wait_until([](const auto& events) { return test::idle_count(events) == 1; }));
  std::unique_lock<std::mutex> cancel_set;
  const std::int64_t file_id = claimed_and_held(*pool, cancel_set, 1);
  // Added before job 1 is deleted: the held file's row would otherwise be gone already, and this
  // file would take its id.
  const std::int64_t next = add_pdf(2, 2, 1);
  // The worker has claimed the file but waits at the cancel set, so it meets the missing job only
  // after the unlock below.
  execute("DELETE FROM jobs WHERE id = 1");
  cancel_set.unlock();

  ASSERT_TRUE(arrives(log, FileError{file_id, 1, texts::job_not_found}));
  EXPECT_EQ(log.of_file(file_id), (std::vector<WorkerEvent>{FileError{file_id, 1, texts::job_not_found}}));
  // The worker goes on with the queue.
  ASSERT_TRUE(arrives(log, FileDone{next, 2}));
  EXPECT_EQ(log.of_file(next), read_to_the_end(next, 2, 1));
}

// A store that fails in the middle: the file fails with the database's text; the pages before it stay.
TEST_F(WorkersTest, APageStoreFailingPartWayFailsTheFileAndKeepsThePagesBefore) {
  // ABORT undoes the insert of page 2 and hands its text to the caller as the database's error
  // message.
  execute("CREATE TRIGGER page_2_refused BEFORE INSERT ON documents WHEN NEW.page_no = 2 "
          "BEGIN SELECT RAISE(ABORT, 'page 2 cannot be stored'); END");
  const std::int64_t file_id = add_pdf(1, 1, 3);
  auto pool = start(1, test::empty_reading);
  ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
  ASSERT_TRUE(log.wait_until([](const auto& events) { return test::idle_count(events) == 1; }));

  const std::string message = "ฐานข้อมูลผิดพลาด: page 2 cannot be stored";
  // All three PageDone events are expected although page 2 cannot be stored: the pages are
  // reported as they are read and stored afterwards, so only the last event differs from a good
  // reading.
  std::vector<WorkerEvent> events = read_to_the_end(file_id, 1, 3);
  events.back() = FileError{file_id, 1, message};
  EXPECT_EQ(log.of_file(file_id), events);
  EXPECT_EQ(file_column(file_id, "status || '/' || coalesce(pages, 'NULL') || '/' || coalesce(error, '-')"),
            "error/NULL/" + message);
  // Page 1 was stored before the failure and stays; page 3 is not stored after it.
  EXPECT_EQ(value(fmt::format("SELECT group_concat(page_no) FROM documents WHERE file_id = {}", file_id)), "1");
}

// Whatever order the rows were written in, and whatever their jobs, the lowest queued id is claimed first.
TEST_F(WorkersTest, TheLowestQueuedIdIsReadFirst) {
  std::string rows;
  // The numbers are chosen so that other orders give other results: of the files left in the
  // queue, the order of writing would give 30, 40, 20, and going job by job 20, 40, 30.
  for (const auto& [id, job_id] : std::vector<std::pair<int, int>>{{30, 2}, {10, 2}, {40, 1}, {20, 1}}) {
    const fs::path path = write(fmt::format("file-{}.pdf", id), test::blank_pdf(id, 1));
    rows += fmt::format("INSERT INTO files (id, job_id, path, sha256) VALUES ({}, {}, '{}', '{}');", id, job_id,
                        path.string(), sha256_file(path).value());
  }
  // File 10 has the lowest id but is done, so it must be passed over. This runs before the pool
  // starts, so the worker sees the whole queue at once.
  execute(rows + "UPDATE files SET status = 'done' WHERE id = 10;");
  auto pool = start(1, test::empty_reading);
  ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
  ASSERT_TRUE(log.wait_until([](const auto& events) { return test::idle_count(events) == 1; }));
  // With a single worker, the order of the FileStarted events is the order of the claims.
  std::vector<std::int64_t> started;
  for (const WorkerEvent& event : log.events())
    if (const auto* s = std::get_if<FileStarted>(&event)) started.push_back(s->file_id);
  EXPECT_EQ(started, (std::vector<std::int64_t>{20, 30, 40}));
}

// Breaks the start at four points and checks each time that the error is the right one, that no
// reader is left alive and that no file stays claimed by a worker that is gone.
TEST_F(WorkersTest, AFailedStartJoinsEveryWorkerItStarted) {
  const std::int64_t left = add_pdf(1, 1, 1);
  execute(fmt::format("UPDATE files SET status = 'processing' WHERE id = {}", left));
  // Atomic because the readers are loaded on the worker threads.
  std::atomic<int> loads{0}, threads{0};
  const auto failing_load = [&](int failing, bool throws) {
    // The returned function keeps copies of failing and throws, which end with this call, and
    // refers to the counters, which the test owns. Calls are counted from 0, so failing = 2 breaks
    // the third load and lets the others give working readers.
    return [&, failing, throws](const fs::path&) -> std::expected<std::unique_ptr<doc::PageOcr>, std::string> {
      const int n = loads++;
      if (n == failing && throws) throw std::runtime_error("reader broke");
      if (n == failing) return std::unexpected("model: rec.onnx is broken");
      return test::scripted_runtime(test::empty_reading, readers).load_reader(fs::path());
    };
  };
  const auto failing_thread = [&](int failing) {
    return [&, failing](std::function<void()> body) -> std::expected<std::thread, std::error_code> {
      // EAGAIN is what the system reports when it has no room for another thread.
      if (threads++ == failing) return std::unexpected(std::error_code(EAGAIN, std::system_category()));
      return std::thread(std::move(body));
    };
  };
  struct Case {
    const char* name;
    std::function<void(WorkerRuntime&)> breaks;
    AppError error;
    bool requeued;  // the files left processing were queued again before the start failed
  };
  const Case cases[] = {
      {"the PDF library cannot be bound",
       [](WorkerRuntime& r) {
         // Binding comes before the files are queued again, so in this case the row must still say
         // processing at the end.
         r.bind_pdf = [] { return std::unexpected(doc::DocError::pdf("ไม่พบไลบรารี pdfium")); };
       },
       AppError::user("ไม่พบไลบรารีอ่าน PDF: PDF: ไม่พบไลบรารี pdfium"), false},
      {"the third thread does not start", [&](WorkerRuntime& r) { r.start_thread = failing_thread(2); },
       AppError::internal("เริ่ม worker ไม่ได้: " + platform::system_error_text(EAGAIN)), true},
      {"the third reader does not load", [&](WorkerRuntime& r) { r.load_reader = failing_load(2, false); },
       AppError::user("โหลดโมเดล OCR ไม่ได้: model: rec.onnx is broken"), true},
      {"a worker ends before it reports", [&](WorkerRuntime& r) { r.load_reader = failing_load(0, true); },
       AppError::user("โหลดโมเดล OCR ไม่ได้: worker หยุดก่อนพร้อม"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A worker of the case before may have read the file, so the row is set back each time.
    execute(fmt::format("UPDATE files SET status = 'processing' WHERE id = {}", left));
    // The failing call is found by its number, so both counters must start from 0 in each case.
    loads = 0;
    threads = 0;
    WorkerRuntime runtime = test::scripted_runtime(test::empty_reading, readers);
    c.breaks(runtime);
    // With four workers asked for, a failure at the third leaves two already started, which the
    // start has to end and join before it returns its error.
    auto pool = start_workers(db, {folder.path(), 4}, log.emit(), runtime);
    ASSERT_FALSE(pool.has_value());
    EXPECT_EQ(pool.error(), c.error);
    EXPECT_EQ(readers->load(), 0);  // every reader that loaded was dropped: its thread ended
    // A worker that loaded may have begun on the queue before the start failed; whatever it began, it settled.
    if (c.requeued)
      EXPECT_NE(file_column(left, "status"), "processing");
    else
      EXPECT_EQ(file_column(left, "status"), "processing");
  }
}

TEST_F(WorkersTest, AnEngineThatDoesNotLoadFailsTheStart) {
  // The runtime library has to load first, so that the failure below comes from the empty model
  // folder and not from the library.
  ASSERT_EQ(ocr::runtime_load_error(test::staged_runtime), std::nullopt);
  const fs::path empty = folder.path() / "no-models";
  fs::create_directory(empty);
  // Building an engine directly on the same folder gives the error whose text the failed start
  // must carry.
  const auto engine = ocr::engine_new(empty, 1);
  ASSERT_FALSE(engine.has_value());
  auto pool = start_workers(db, {empty, 2}, log.emit());
  ASSERT_FALSE(pool.has_value());
  EXPECT_EQ(pool.error(), AppError::user("โหลดโมเดล OCR ไม่ได้: " + ocr::engine_error_text(engine.error())));
  // A start that fails on its engines sends no event, not even Idle.
  EXPECT_TRUE(log.events().empty());
}

// The program's own runtime: engines built from the staged models in the worker threads read a scan and a PDF.
TEST_F(WorkersTest, WorkersWithRealEnginesReadFilesToTheEnd) {
  ASSERT_EQ(ocr::runtime_load_error(test::staged_runtime), std::nullopt);
  const fs::path fixtures = fs::path(build_paths::source_dir) / "core/tests/doc/fixtures";
  // The ids come back in the order of the paths: ids[0] is the scan and ids[1] the invoice.
  const auto ids = add(1, {fixtures / "images/scan.png", fixtures / "invoices/invoice-a.pdf"});
  ASSERT_EQ(ids.size(), 2u);
  auto pool = start_workers(db, {test::staged_models, 2}, log.emit());
  ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
  ASSERT_TRUE(log.wait_until([](const auto& events) { return test::idle_count(events) == 1; }));
  for (const std::int64_t id : ids) {
    // Only the last event is compared; what the real engines find on the pages is checked just by
    // the two columns below.
    EXPECT_EQ(log.of_file(id).back(), WorkerEvent(FileDone{id, 1}));
    EXPECT_EQ(file_column(id, "status || '/' || pages"), "done/1");
  }
  // The invoice is recognised from its content by a real reading, while the blank pages of the
  // scripted tests are stored as unknown.
  EXPECT_EQ(value(fmt::format("SELECT kind FROM documents WHERE file_id = {}", ids[1])), "tax_invoice");
  // The stored page names the engine build that read it.
  EXPECT_EQ(value(fmt::format("SELECT engine FROM documents WHERE file_id = {}", ids[0])), ocr::engine_build_tag());
}

}  // namespace
}  // namespace tolvane::jobs
