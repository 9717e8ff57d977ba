/*
 * Opens database files in various states (new, current, one version behind, too new, damaged) and
 * checks the schema version, the tables and the error text that result. The state is kept in
 * SQLite's user_version, which counts the schema scripts applied: 0 for none, 2 for a current
 * file. Tests prepare a file with raw SQL by its path, then call open_database on it and read the
 * outcome back by path. The last tests check the rules that the finished schema enforces on rows.
 */
#include "jobs/database.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "jobs/schema.hpp"
#include "support/app_errors.hpp"
#include "support/raw_sqlite.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

using test::query_value;
using test::run_sql;

// One client with one job, one file and one document of that file.
constexpr char one_document[] = R"(
INSERT INTO clients (id, name, tax_id) VALUES (1, 'บริษัท ทดสอบ จำกัด', '0105551234567');
INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-01');
INSERT INTO files (id, job_id, path, sha256) VALUES (1, 1, '/scans/a.pdf', 'aa');
INSERT INTO documents (id, job_id, file_id, page_no, kind, page_json, fields_json, engine)
  VALUES (1, 1, 1, 1, 'tax_invoice', '{}', '{}', 'test');
)";

// Lists indexes as well as tables, which is why documents_job appears in the results. SQLite's own
// objects, such as the automatic indexes of UNIQUE constraints, are filtered out by their prefix,
// and the sorted subquery gives group_concat a steady order.
constexpr char table_names[] =
    "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
    "ORDER BY name)";

class DatabaseTest : public testing::Test {
 protected:
  test::TestFolder folder{"tolvane-database"};
  std::filesystem::path file = folder.path() / "tolvane.db";

  // Called by the tests themselves and not from SetUp, so that a test can first put its own
  // content into the file.
  Connection open() {
    auto connection = open_database(file);
    EXPECT_TRUE(connection.has_value()) << testing::PrintToString(connection.error());
    return std::move(*connection);
  }

  std::string version() { return query_value(file, "PRAGMA user_version"); }
};

TEST_F(DatabaseTest, NewFileGetsBothScriptsWithWalAndForeignKeys) {
  Connection connection = open();
  EXPECT_EQ(version(), "2");
  // WAL mode is recorded in the file, so reading it by path shows what open_database set.
  EXPECT_EQ(query_value(file, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_value(file, table_names), "clients documents documents_job files jobs");
  EXPECT_EQ(query_value(file, "SELECT tbl_name FROM sqlite_master WHERE name = 'documents_job'"), "documents");
  // The column comes from the second script. It must be nullable and have no default, so that NULL
  // can stand for "not reviewed"; ifnull is needed because joining a NULL with || would make the
  // whole text NULL.
  EXPECT_EQ(query_value(file, "SELECT type || ' ' || \"notnull\" || ' ' || ifnull(dflt_value, 'none') "
                              "FROM pragma_table_info('documents') WHERE name = 'reviewed'"),
            "TEXT 0 none");

  auto foreign_keys = connection.prepare("PRAGMA foreign_keys");
  ASSERT_TRUE(foreign_keys.has_value());
  ASSERT_EQ(foreign_keys->step(), true);
  EXPECT_EQ(foreign_keys->integer(0), 1);
}

TEST_F(DatabaseTest, CurrentFileIsOpenedAgainWithItsContent) {
  { Connection connection = open(); }
  // Written between two openings. If the second one ran the scripts again, it would fail on tables
  // that already exist.
  run_sql(file, one_document);
  { Connection connection = open(); }
  EXPECT_EQ(version(), "2");
  EXPECT_EQ(query_value(file, "SELECT count(*) FROM documents"), "1");
}

TEST_F(DatabaseTest, VersionOneFileGetsOnlyTheSecondScript) {
  // The first script sets user_version to 1 itself, as the check below confirms, so running it by
  // hand gives a genuine version 1 file with a document in it.
  run_sql(file, std::string(schema_scripts()[0]) + one_document);
  ASSERT_EQ(version(), "1");
  Connection connection = open();
  EXPECT_EQ(version(), "2");
  // The old row survives the upgrade, and its new column is NULL.
  EXPECT_EQ(query_value(file, "SELECT count(*) || ' ' || ifnull(reviewed, 'NULL') FROM documents"), "1 NULL");
}

TEST_F(DatabaseTest, FileOfANewerReleaseIsRefusedAndLeftAsItIs) {
  for (const char* newer : {"3", "40"}) {
    SCOPED_TRACE(newer);
    // Each case needs a fresh file. On the first pass there is none yet, and remove then just
    // returns false.
    std::filesystem::remove(file);
    run_sql(file, std::string("CREATE TABLE kept (x); PRAGMA user_version = ") + newer);
    const auto refused = open_database(file);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), AppError::user("ฐานข้อมูลมาจากโปรแกรมรุ่นใหม่กว่า — อัปเดต Tolvane"));
    // The refusal must come before anything is written: the version stays, and no table is added
    // beside "kept".
    EXPECT_EQ(version(), newer);
    EXPECT_EQ(query_value(file, table_names), "kept");
  }
}

// A script that fails is rolled back whole; the scripts before it stay committed.
TEST_F(DatabaseTest, FailingScriptLeavesTheVersionBeforeIt) {
  struct Case {
    std::string setup;
    const char* error;
    const char* version;
    const char* tables;
  };
  // In the second case anything the first script made before it reached documents is undone, so
  // only the table from the setup is left. In the third the first script is already in, the second
  // fails on its column, and the version stays 1 instead of falling to 0.
  const Case cases[] = {
      {"CREATE TABLE clients (x)", "ฐานข้อมูลผิดพลาด: table clients already exists", "0", "clients"},
      {"CREATE TABLE documents (x)", "ฐานข้อมูลผิดพลาด: table documents already exists", "0", "documents"},
      {std::string(schema_scripts()[0]) + "ALTER TABLE documents ADD COLUMN reviewed TEXT;",
       "ฐานข้อมูลผิดพลาด: duplicate column name: reviewed", "1", "clients documents documents_job files jobs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    std::filesystem::remove(file);
    run_sql(file, c.setup);
    const auto failed = open_database(file);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), AppError::internal(c.error));
    EXPECT_EQ(version(), c.version);
    EXPECT_EQ(query_value(file, table_names), c.tables);
  }
}

TEST_F(DatabaseTest, FilesThatAreNoDatabaseGiveTheDatabaseErrorText) {
  {
    std::ofstream garbage(file, std::ios::binary);
    // The file needs content that is not a SQLite header: an empty file would be accepted as a new
    // database.
    garbage << std::string(4096, '\x5a');
  }
  const auto garbage = open_database(file);
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error(), AppError::internal("ฐานข้อมูลผิดพลาด: file is not a database"));

  // SQLite can create a missing file but not a missing folder, and open_database does not create
  // one either.
  const auto unreachable = open_database(folder.path() / "missing" / "tolvane.db");
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_EQ(unreachable.error(), AppError::internal("ฐานข้อมูลผิดพลาด: unable to open database file"));
}

TEST_F(DatabaseTest, DeletionsCascadeAndAClientWithJobsStays) {
  Connection connection = open();
  ASSERT_TRUE(connection.execute_batch(one_document).has_value());
  ASSERT_TRUE(connection
                  .execute_batch("INSERT INTO files (id, job_id, path, sha256) VALUES (2, 1, '/scans/b.pdf', 'bb');"
                                 "INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, "
                                 "engine) VALUES (1, 2, 1, 'unknown', '{}', '{}', 'test')")
                  .has_value());

  // Job 1 still refers to the client, so the delete is refused instead of cascading down to the
  // jobs, files and documents.
  const auto client = connection.execute("DELETE FROM clients WHERE id = ?1", {1});
  ASSERT_FALSE(client.has_value());
  EXPECT_TRUE(client.error().is_constraint());
  EXPECT_EQ(db_error(client.error()), AppError::internal("ฐานข้อมูลผิดพลาด: FOREIGN KEY constraint failed"));

  // The 1 counts only the files row; the document removed with it by the cascade is not included.
  // Document 1 belongs to file 1 and stays.
  EXPECT_EQ(connection.execute("DELETE FROM files WHERE id = ?1", {2}), 1);
  EXPECT_EQ(query_value(file, "SELECT group_concat(file_id) FROM documents"), "1");

  EXPECT_EQ(connection.execute("DELETE FROM jobs WHERE id = ?1", {1}), 1);
  EXPECT_EQ(query_value(file, "SELECT (SELECT count(*) FROM files) + (SELECT count(*) FROM documents)"), "0");
}

TEST_F(DatabaseTest, SchemaRefusesRowsThatBreakItsConstraints) {
  Connection connection = open();
  ASSERT_TRUE(connection.execute_batch(one_document).has_value());
  struct Case {
    const char* insert;
    const char* error;
  };
  // Each row breaks one rule. A file is a duplicate by its hash within the job, whatever its path.
  // The client without a branch collides with client 1, which was inserted without one too, so
  // both got the same default; two NULLs would not have collided.
  const Case cases[] = {
      {"INSERT INTO files (job_id, path, sha256) VALUES (1, '/other/name.pdf', 'aa')",
       "UNIQUE constraint failed: files.job_id, files.sha256"},
      {"INSERT INTO jobs (client_id, month) VALUES (1, '2024-01')", "UNIQUE constraint failed: jobs.client_id, jobs.month"},
      {"INSERT INTO jobs (client_id, month) VALUES (1, '2024-1')", "CHECK constraint failed: month GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]'"},
      {"INSERT INTO jobs (client_id, month) VALUES (9, '2024-02')", "FOREIGN KEY constraint failed"},
      {"INSERT INTO clients (name, tax_id) VALUES ('x', '0105551234567')",
       "UNIQUE constraint failed: clients.tax_id, clients.branch"},
      {"INSERT INTO clients (name, tax_id) VALUES ('x', '010555123456')", "CHECK constraint failed: length(tax_id) = 13"},
      {"INSERT INTO clients (name, tax_id, branch) VALUES ('x', '0105551234568', '0001')",
       "CHECK constraint failed: length(branch) = 5"},
      {"INSERT INTO files (job_id, path, sha256, status) VALUES (1, '/b.pdf', 'bb', 'lost')",
       "CHECK constraint failed: status IN ('queued','processing','done','error','cancelled')"},
      {"INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, engine) "
       "VALUES (1, 1, 1, 'unknown', '{}', '{}', 'test')",
       "UNIQUE constraint failed: documents.file_id, documents.page_no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.insert);
    const auto refused = connection.execute(c.insert);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is_constraint());
    EXPECT_EQ(refused.error().message, c.error);
  }
  // Two counts side by side, one job and one file, not eleven: no refused insert left a row.
  EXPECT_EQ(query_value(file, "SELECT (SELECT count(*) FROM jobs) || (SELECT count(*) FROM files)"), "11");
}

}  // namespace
}  // namespace tolvane::jobs
