/*
 * Drives the SQLite wrapper against a small table: binding and reading values, refusing bad
 * statements, reusing prepared ones, and keeping transactions and threads apart. Tests go through
 * Connection, which hands out statements and runs run_in_transaction's work; the last one moves it
 * into a Database, whose lock guard is then the way to reach it. Where it matters what was really
 * committed, query_value reads the file separately.
 */
#include "jobs/sql.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jobs/database.hpp"
#include "support/app_errors.hpp"
#include "support/raw_sqlite.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

// Opens the bare Connection and makes its own table t, so these tests do not depend on the
// application's schema. The UNIQUE on column s is what later tests use to provoke a constraint
// failure.
class SqlTest : public testing::Test {
 protected:
  // If opening or creating the table fails, the ASSERT ends SetUp and the test body is not run, so
  // connection holds a value in each test.
  void SetUp() override {
    auto opened = Connection::open(file);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    connection.emplace(std::move(*opened));
    ASSERT_TRUE(connection->execute_batch("CREATE TABLE t (id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT UNIQUE)")
                    .has_value());
  }

  // Must stay before file, which is initialised from it, and before connection, which is then
  // destroyed while the folder object still exists.
  test::TestFolder folder{"tolvane-sql"};
  std::filesystem::path file = folder.path() / "test.db";
  std::optional<Connection> connection;
};

// Values reach the database only as parameters: quotes and SQL in a text are kept as text.
TEST_F(SqlTest, BoundValuesReadBackUnchanged) {
  // Pasted into the statement, this text would end the string literal and drop the table.
  const std::string hostile = "x'); DROP TABLE t; --";
  const std::optional<std::string> absent;
  const std::optional<std::int64_t> present = 7;
  // execute answers the number of rows changed. The smallest and largest 64-bit integers are used
  // because a detour through double or a 32-bit integer would change them.
  ASSERT_EQ(connection->execute("INSERT INTO t (i, r, s) VALUES (?1, ?2, ?3)",
                                {std::numeric_limits<std::int64_t>::min(), 0.5, hostile}),
            1);
  // Three ways to pass an optional value: a filled optional binds its value, while nullptr and an
  // empty optional both bind NULL.
  ASSERT_EQ(connection->execute("INSERT INTO t (i, r, s) VALUES (?1, ?2, ?3)", {present, nullptr, absent}), 1);
  ASSERT_EQ(connection->execute("INSERT INTO t (i, s) VALUES (?1, ?2)",
                                {std::numeric_limits<std::int64_t>::max(), "ใบกำกับภาษี"}),
            1);

  auto rows = connection->prepare("SELECT i, r, s FROM t ORDER BY id");
  ASSERT_TRUE(rows.has_value());
  // step answers true while there is a row to read and false after the last one. Columns are
  // counted from 0, unlike the parameters, which start at ?1.
  ASSERT_EQ(rows->step(), true);
  EXPECT_EQ(rows->integer(0), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(rows->real(1), 0.5);
  EXPECT_EQ(rows->optional_text(2), hostile);
  ASSERT_EQ(rows->step(), true);
  EXPECT_EQ(rows->optional_integer(0), 7);
  EXPECT_TRUE(rows->is_null(1));
  EXPECT_EQ(rows->optional_text(2), std::nullopt);
  // text gives an empty string for NULL, so a caller who must tell NULL from empty text needs
  // optional_text, as above.
  EXPECT_EQ(rows->text(2), "");
  ASSERT_EQ(rows->step(), true);
  EXPECT_EQ(rows->integer(0), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(rows->optional_integer(1), std::nullopt);
  EXPECT_EQ(rows->text(2), "ใบกำกับภาษี");
  EXPECT_EQ(rows->step(), false);
}

TEST_F(SqlTest, ChangesTellWhetherAnInsertOrIgnoreInserted) {
  EXPECT_EQ(connection->execute("INSERT OR IGNORE INTO t (s) VALUES (?1)", {"a"}), 1);
  const std::int64_t first = connection->last_insert_rowid();
  // The unique text "a" is already there, so the insert is skipped without an error; the count of
  // 0 is the sign of it.
  EXPECT_EQ(connection->execute("INSERT OR IGNORE INTO t (s) VALUES (?1)", {"a"}), 0);
  EXPECT_EQ(connection->execute("INSERT OR IGNORE INTO t (s) VALUES (?1)", {"b"}), 1);
  // The skipped insert used up no id: "a" has the first one and "b" the next.
  EXPECT_EQ(connection->last_insert_rowid(), first + 1);
}

TEST_F(SqlTest, StatementsThatCannotRunAreRefused) {
  struct Case {
    const char* sql;
    const char* message;
  };
  // The first two messages are SQLite's own. The last two come from the rule of one statement per
  // call: SQLite itself would compile the first of two statements and leave the rest unread, and
  // would make no statement of an empty text.
  const Case cases[] = {
      {"SELEC 1", "near \"SELEC\": syntax error"},
      {"SELECT * FROM missing", "no such table: missing"},
      {"SELECT 1; SELECT 2", "one SQL statement expected"},
      {"", "one SQL statement expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const auto refused = connection->execute(c.sql);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, c.message);
    // Callers can tell a broken rule of the data from a statement that is wrong in itself.
    EXPECT_FALSE(refused.error().is_constraint());
  }
  // Two values for one parameter: binding the second one fails, so a surplus value is not silently
  // dropped.
  const auto extra = connection->execute("SELECT ?1", {1, 2});
  ASSERT_FALSE(extra.has_value());
  EXPECT_EQ(extra.error().message, "column index out of range");
}

// A statement in use is not handed out again; statements dropped from the cache are prepared anew.
TEST_F(SqlTest, CachedStatementsAreReusedOnlyWhenIdle) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(connection->execute("INSERT INTO t (i) VALUES (?1)", {i}), 1);
  const char* select = "SELECT i FROM t ORDER BY i";
  // Stays on its first row while the same text is prepared again below, so the cached statement is
  // in use at that moment.
  auto outer = connection->prepare(select);
  ASSERT_TRUE(outer.has_value());
  ASSERT_EQ(outer->step(), true);
  {
    auto inner = connection->prepare(select);
    ASSERT_TRUE(inner.has_value());
    // The inner statement must begin at row 0. Were it the same statement as outer, it would go on
    // from row 1 and give 1, 2.
    std::vector<std::int64_t> all;
    while (inner->step() == true) all.push_back(inner->integer(0));
    EXPECT_EQ(all, (std::vector<std::int64_t>{0, 1, 2}));
  }
  // Running the inner statement to its end and giving it back has not moved or reset the outer
  // one, which goes on to its second row.
  ASSERT_EQ(outer->step(), true);
  EXPECT_EQ(outer->integer(0), 1);

  // Forty different texts put pressure on the cache, and the second round asks for each of them
  // again. The bound value differs between rounds, so one left over from before would show: for n
  // = 5 the results are 5, then 6.
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < 40; ++n) {
      auto value = connection->prepare("SELECT " + std::to_string(n) + " + ?1");
      ASSERT_TRUE(value.has_value());
      ASSERT_TRUE(value->bind({round}).has_value());
      ASSERT_EQ(value->step(), true);
      EXPECT_EQ(value->integer(0), n + round);
    }
  }
}

TEST_F(SqlTest, TransactionCommitsOrRollsBackWhole) {
  // Drops the row count, since the bodies given to run_in_transaction here answer success or a
  // DbFailure.
  auto insert = [&](const char* s) -> std::expected<void, DbFailure> {
    auto inserted = connection->execute("INSERT INTO t (s) VALUES (?1)", {s});
    if (!inserted) return std::unexpected(inserted.error());
    return {};
  };
  EXPECT_TRUE(run_in_transaction(*connection, [&] { return insert("kept"); }).has_value());

  const auto failed = run_in_transaction(*connection, [&] {
    auto first = insert("dropped");
    // The second insert breaks the UNIQUE rule. SQLite then undoes just that statement, so
    // "dropped" goes away only if the returned error makes run_in_transaction roll back.
    return first ? insert("kept") : first;  // a unique text already there
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().is_constraint());
  EXPECT_FALSE(connection->in_transaction());

  // A deferred foreign key fails the commit itself, with the transaction still open.
  ASSERT_TRUE(connection
                  ->execute_batch("PRAGMA foreign_keys=ON; CREATE TABLE child (t_id INTEGER REFERENCES t(id) "
                                  "DEFERRABLE INITIALLY DEFERRED)")
                  .has_value());
  // The body succeeds, since no row 99 in t is missed until the commit. SQLite keeps the
  // transaction open after such a failed commit, so run_in_transaction has to roll back there as
  // well.
  const auto commit = run_in_transaction(*connection, [&]() -> std::expected<void, DbFailure> {
    if (auto dropped = insert("dropped too"); !dropped) return dropped;
    auto orphan = connection->execute("INSERT INTO child VALUES (99)");
    if (!orphan) return std::unexpected(orphan.error());
    return {};
  });
  ASSERT_FALSE(commit.has_value());
  EXPECT_EQ(commit.error().message, "FOREIGN KEY constraint failed");
  EXPECT_FALSE(connection->in_transaction());

  // One text from three transactions and no child row: what the two failed ones wrote is gone.
  EXPECT_EQ(test::query_value(file, "SELECT group_concat(s) || ' ' || (SELECT count(*) FROM child) FROM t"), "kept 0");
}

// A body that throws leaves nothing open behind it: what it wrote is gone, and later writes are committed
// on their own, also those of a later transaction.
TEST_F(SqlTest, ABodyThatThrowsIsRolledBackAndTheConnectionGoesOn) {
  EXPECT_THROW((void)run_in_transaction(*connection,
                                        [&]() -> std::expected<void, DbFailure> {
                                          (void)connection->execute("INSERT INTO t (s) VALUES ('dropped')");
                                          // The exception must reach the caller with its type
                                          // unchanged, after the rollback.
                                          throw std::bad_alloc();
                                        }),
               std::bad_alloc);
  EXPECT_FALSE(connection->in_transaction());

  // With the old transaction still open, this row would join it and stay uncommitted, and the
  // BEGIN of the next transaction would fail.
  ASSERT_EQ(connection->execute("INSERT INTO t (s) VALUES ('alone')"), 1);
  const auto later = run_in_transaction(*connection, [&]() -> std::expected<void, DbFailure> {
    auto inserted = connection->execute("INSERT INTO t (s) VALUES ('in a transaction')");
    if (!inserted) return std::unexpected(inserted.error());
    return {};
  });
  // GoogleTest evaluates the streamed message just when the check fails, so error() is not called
  // on a successful result.
  EXPECT_TRUE(later.has_value()) << later.error().message;
  // Read through a connection of its own, which sees only what was committed.
  EXPECT_EQ(test::query_value(file, "SELECT group_concat(s, ', ') FROM t"), "alone, in a transaction");
}

// The connection is not serialised by SQLite; the handle's mutex keeps its users apart.
TEST_F(SqlTest, HandleLetsOneThreadAtATimeUseTheConnection) {
  ASSERT_EQ(connection->execute("INSERT INTO t (id, i) VALUES (1, 0)"), 1);
  // The connection is moved away; from here on the test must use database and not the fixture's
  // member.
  Database database(std::move(*connection));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int n = 0; n < 50; ++n) {
        // The guard covers both the read and the update; released in between, two threads could
        // read the same number and lose an increment. The statement is declared after the guard
        // and so is given back before the lock is released.
        auto guard = database.lock();
        auto value = guard->prepare("SELECT i FROM t WHERE id = 1");
        // A thread that meets an error gives up quietly; the total at the end then falls short.
        if (!value || value->step() != true) return;
        const std::int64_t next = value->integer(0) + 1;
        (void)guard->execute("UPDATE t SET i = ?1 WHERE id = 1", {next});
      }
    });
  for (auto& thread : threads) thread.join();
  auto guard = database.lock();
  auto total = guard->prepare("SELECT i FROM t WHERE id = 1");
  ASSERT_TRUE(total.has_value());
  ASSERT_EQ(total->step(), true);
  // Four threads add 1 fifty times each, so 200 means that no update was lost.
  EXPECT_EQ(total->integer(0), 200);
}

}  // namespace
}  // namespace tolvane::jobs
