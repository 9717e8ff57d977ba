/*
 * Follows files from a folder on disk to rows of the files table: collect_input_paths gathers the
 * input, insert_files stores it under a job, requeue_file_row puts finished rows back in the queue
 * and query_files lists a job's rows. The code under test works through the fixture's Connection,
 * while run_sql and query_value are given the path of the same database file, so the tests can
 * prepare and inspect stored rows apart from what the functions answer. The last test looks at the
 * JSON form of the results alone.
 */
#include "jobs/source_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "jobs/database.hpp"
#include "support/app_errors.hpp"
#include "support/raw_sqlite.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

using Path = std::filesystem::path;
using test::query_value;
using test::run_sql;

// Gives a test its own folder with a database that holds client 1 and jobs 1 and 2, and the path
// of a scans folder that comes into being with the first write. Job ids from 3 up are free to
// stand for jobs that do not exist.
class SourceFilesTest : public testing::Test {
 protected:
  // A failed ASSERT ends SetUp and GoogleTest then skips the test body, which is why the tests
  // dereference connection without checking it. The rows go in after open_database because they
  // need its tables.
  void SetUp() override {
    auto opened = open_database(file);
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
    connection.emplace(std::move(*opened));
    run_sql(file,
            "INSERT INTO clients (id, name, tax_id) VALUES (1, 'บริษัท ก', '0105551234567');"
            "INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-01'), (2, 1, '2024-02');");
  }

  // Creates missing parent folders first, since an ofstream does not make them. The stream is a
  // temporary, so the file is closed and its bytes are written out before the path is returned.
  Path write(const std::string& relative, const std::string& bytes) {
    const Path path = scans / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The absolute form in which results and rows carry a path, built from the same scans folder
  // that is handed to the collector.
  std::string text(const std::string& relative) const { return (scans / relative).string(); }

  // The count comes back as text, so callers compare it with "6", not 6.
  std::string count(const std::string& table) { return query_value(file, "SELECT count(*) FROM " + table); }

  // Declared first because file and scans are initialised from it. Members are destroyed in
  // reverse order, so the connection goes before the folder its database lies in.
  test::TestFolder folder{"tolvane-source-files"};
  std::filesystem::path file = folder.path() / "tolvane.db";
  Path scans = folder.path() / "scans";
  std::optional<Connection> connection;
};

constexpr char not_found[] = "ไม่พบไฟล์หรือโฟลเดอร์ — อาจถูกย้ายหรือลบ (No such file or directory (os error 2))";
constexpr char not_regular[] = "อ่าน / เขียนไฟล์ไม่สำเร็จ (Invalid argument (os error 22))";

// A tree four folders deep: files at every level, a copy of one content under another name, files of
// other kinds, a FIFO named like a PDF; then a path that does not exist and an empty one.
TEST_F(SourceFilesTest, AddingATreeGivesAddedDuplicatesUnsupportedAndUnreadableInCollectionOrder) {
  // The names mix upper and lower case to fix two things: b.PDF counts as a supported type, and
  // Z.png comes before a.jpg because names are ordered by byte, not by alphabet.
  write("b.PDF", "b");
  write("a.jpg", "a");
  write("Z.png", "z");
  write("notes.txt", "notes");
  write("noext", "noext");
  write("sub/c.jpeg", "c");
  // Holds the same content as a.jpg. The files directly in scans come first, so a.jpg is queued
  // and this copy is the duplicate.
  write("sub/deeper/copy.pdf", "a");
  write("sub/deeper/d.pdf", "d");
  write("sub/deeper/deepest/e.pdf", "e");
  write("sub2/empty.png", "");
  // The name has a supported ending but a FIFO is no regular file. It must be reported as
  // unreadable; opening it for reading could block, as nothing ever writes to it.
  ASSERT_EQ(::mkfifo((scans / "x.pdf").c_str(), 0600), 0);

  const auto result = insert_files(*connection, 1, collect_input_paths({scans, scans / "gone.pdf", ""}));
  ASSERT_TRUE(result.has_value()) << testing::PrintToString(result.error());
  // Ids 1 to 6 follow the collection order shown by the query below. deepest/e.pdf appears in no
  // list: it lies three folders below scans, one deeper than the walk goes. The empty path counts
  // as unsupported, while gone.pdf has a supported ending and so gets as far as the missing-file
  // error.
  EXPECT_EQ(*result,
            (AddFilesResult{
                .added = {1, 2, 3, 4, 5, 6},
                .duplicates = {text("sub/deeper/copy.pdf")},
                .unsupported = {text("noext"), text("notes.txt"), ""},
                .unreadable = {{text("x.pdf"), not_regular}, {text("gone.pdf"), not_found}},
            }));
  // substr counts from 1, so the folder's length plus 2 skips the folder and the slash after it.
  // With "/t/scans", 8 long, the relative part starts at position 10.
  EXPECT_EQ(query_value(file, "SELECT group_concat(substr(path, " + std::to_string(scans.string().size() + 2) +
                                  ") || ':' || status, ' ') FROM (SELECT * FROM files ORDER BY id)"),
            "Z.png:queued a.jpg:queued b.PDF:queued sub/c.jpeg:queued sub/deeper/d.pdf:queued sub2/empty.png:queued");
  // File 6 is sub2/empty.png: a file without content is hashed and queued like the others.
  EXPECT_EQ(query_value(file, "SELECT sha256 FROM files WHERE id = 6"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(query_value(file, "SELECT count(*) FROM files WHERE error IS NULL AND pages IS NULL"), "6");

  // The same request again adds nothing: every supported file is now a duplicate.
  const auto again = insert_files(*connection, 1, collect_input_paths({scans}));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->added, std::vector<std::int64_t>{});
  // Seven paths for six rows, because copy.pdf is again a duplicate of a.jpg.
  EXPECT_EQ(again->duplicates, (std::vector<std::string>{text("Z.png"), text("a.jpg"), text("b.PDF"), text("sub/c.jpeg"),
                                                         text("sub/deeper/copy.pdf"), text("sub/deeper/d.pdf"),
                                                         text("sub2/empty.png")}));
  EXPECT_EQ(count("files"), "6");

  // Another job takes the same contents; given directly, sub's deepest folder is within reach.
  const auto other_job = insert_files(*connection, 2, collect_input_paths({scans / "a.jpg", scans / "sub"}));
  ASSERT_TRUE(other_job.has_value());
  // Duplicates are judged within one job, so contents that job 1 holds are added again here: a.jpg
  // is 7, sub/c.jpeg 8, sub/deeper/d.pdf 9 and e.pdf 10. Starting from sub, the deepest folder is
  // two levels down.
  EXPECT_EQ(other_job->added, (std::vector<std::int64_t>{7, 8, 9, 10}));
  EXPECT_EQ(query_value(file, "SELECT path FROM files WHERE id = 10"), text("sub/deeper/deepest/e.pdf"));
  EXPECT_EQ(other_job->duplicates, (std::vector<std::string>{text("sub/deeper/copy.pdf")}));
}

TEST_F(SourceFilesTest, FailedRequestLeavesNothingOfIt) {
  write("a.pdf", "a");
  write("b.pdf", "b");
  const CollectedInputs inputs = collect_input_paths({scans});

  // A job that does not exist.
  const auto missing_job = insert_files(*connection, 99, inputs);
  // The foreign key on the job refuses the row, which shows that the connection enforces foreign
  // keys; SQLite leaves them off unless told otherwise.
  EXPECT_EQ(missing_job, std::unexpected(AppError::internal("ฐานข้อมูลผิดพลาด: FOREIGN KEY constraint failed")));
  EXPECT_EQ(count("files"), "0");

  // A failure after the first file was inserted takes that file back out.
  run_sql(file,
          "CREATE TRIGGER refuse_b BEFORE INSERT ON files WHEN NEW.path LIKE '%b.pdf' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // RAISE(ABORT) undoes just the refused statement. The row of a.pdf, inserted before it,
  // disappears because insert_files rolls back its whole transaction.
  EXPECT_EQ(insert_files(*connection, 1, inputs), std::unexpected(AppError::internal("ฐานข้อมูลผิดพลาด: refused")));
  EXPECT_EQ(count("files"), "0");
  EXPECT_FALSE(connection->in_transaction());
}

TEST_F(SourceFilesTest, RequeueMovesFinishedFilesBackAndLeavesTheRestAlone) {
  run_sql(file, R"(
    INSERT INTO files (id, job_id, path, sha256, status, error, pages) VALUES
      (1, 2, '/s/1.pdf', '1', 'queued', NULL, NULL),
      (2, 2, '/s/2.pdf', '2', 'processing', NULL, 3),
      (3, 2, '/s/3.pdf', '3', 'done', NULL, 2),
      (4, 2, '/s/4.pdf', '4', 'error', 'อ่านไม่ได้', 1),
      (5, 2, '/s/5.pdf', '5', 'cancelled', NULL, NULL);
    INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, engine)
      VALUES (2, 3, 1, 'tax_invoice', '{}', '{}', 't'), (2, 3, 2, 'tax_invoice', '{}', '{}', 't');
  )");
  struct Case {
    std::int64_t id;
    const char* after;  // status|error|pages
  };
  // Done, failed and cancelled files become queued and lose their error text, but keep their page
  // count: row 4 goes from error with 1 page to "queued|NULL|1". Rows 1 and 2 are already waiting
  // or being worked on and stay as they are.
  const Case cases[] = {
      {1, "queued|NULL|NULL"}, {2, "processing|NULL|3"}, {3, "queued|NULL|2"},
      {4, "queued|NULL|1"},    {5, "queued|NULL|NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The answer is the job of the file, 2, also for the rows that were not changed.
    EXPECT_EQ(requeue_file_row(*connection, c.id), 2);
    EXPECT_EQ(query_value(file, "SELECT status || '|' || coalesce(error, 'NULL') || '|' || coalesce(pages, 'NULL') "
                                "FROM files WHERE id = " + std::to_string(c.id)),
              c.after);
  }
  // Requeuing does not delete the documents read from file 3 earlier.
  EXPECT_EQ(count("documents"), "2");
  EXPECT_EQ(requeue_file_row(*connection, 6), std::unexpected(AppError::user("ไม่พบไฟล์")));
}

TEST_F(SourceFilesTest, FileListInQueueOrderWithTheLastPathComponentAsName) {
  run_sql(file, R"(
    INSERT INTO files (id, job_id, path, sha256, status, error, pages) VALUES
      (5, 1, '/s/ใบกำกับ 1.pdf', '5', 'error', 'อ่านไม่ได้', NULL),
      (3, 1, '/s/sub/a.PNG', '3', 'done', NULL, 1),
      (4, 2, '/s/other.pdf', '4', 'queued', NULL, NULL),
      (6, 1, '/', '6', 'queued', NULL, NULL);
  )");
  // Rows were inserted as 5, 3, 4, 6 but are listed by id, without file 4 of the other job. The
  // path "/" has no last component, so its name is empty.
  EXPECT_EQ(query_files(*connection, 1),
            (std::vector<FileRow>{{3, "a.PNG", "/s/sub/a.PNG", "done", std::nullopt, 1},
                                  {5, "ใบกำกับ 1.pdf", "/s/ใบกำกับ 1.pdf", "error", "อ่านไม่ได้", std::nullopt},
                                  {6, "", "/", "queued", std::nullopt, std::nullopt}}));
  // A job without files, even one that does not exist, gives an empty list and no error.
  EXPECT_EQ(query_files(*connection, 3), std::vector<FileRow>{});
}

// A path whose bytes are not text, should one come to be stored (collecting reports such a path unreadable),
// is stored and answered with replacement characters.
TEST_F(SourceFilesTest, PathBytesThatAreNotTextAreReplaced) {
  // The byte 0xff cannot occur in UTF-8, while a Linux file name may contain it.
  const Path odd = write("scan\xff.pdf", "odd");
  CollectedInputs inputs;
  // The input is put together by hand because collect_input_paths would not let this path through
  // to insert_files.
  inputs.files.emplace_back(odd, "0dd");
  const auto result = insert_files(*connection, 1, inputs);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->added, std::vector<std::int64_t>{1});
  const std::string stored = text("scan\uFFFD.pdf");
  EXPECT_EQ(query_value(file, "SELECT path FROM files"), stored);
  const auto files = query_files(*connection, 1);
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ(files->front().file_name, "scan\uFFFD.pdf");
}

// Compares whole texts, so a renamed, moved or dropped key fails. ordered_json keeps keys in the
// order they were added, where plain nlohmann::json would sort them; absent values are written as
// null, not left out.
TEST_F(SourceFilesTest, ResultJsonKeepsItsKeyOrder) {
  const FileRow row{3, "a.pdf", "/s/a.pdf", "error", "อ่านไม่ได้", std::nullopt};
  EXPECT_EQ(nlohmann::ordered_json(row).dump(),
            R"({"id":3,"file_name":"a.pdf","path":"/s/a.pdf","status":"error","error":"อ่านไม่ได้","pages":null})");
  const FileRow done{4, "b.pdf", "/s/b.pdf", "done", std::nullopt, 2};
  EXPECT_EQ(nlohmann::ordered_json(done).dump(),
            R"({"id":4,"file_name":"b.pdf","path":"/s/b.pdf","status":"done","error":null,"pages":2})");
  const AddFilesResult result{{1, 2}, {"/s/c.pdf"}, {"/s/d.txt"}, {{"/s/e.pdf", "หาย"}}};
  EXPECT_EQ(nlohmann::ordered_json(result).dump(),
            R"({"added":[1,2],"duplicates":["/s/c.pdf"],"unsupported":["/s/d.txt"],)"
            R"("unreadable":[{"path":"/s/e.pdf","reason":"หาย"}]})");
}

}  // namespace
}  // namespace tolvane::jobs
