/*
 * Opens the database file anew for each call through SQLite's C interface and closes it before
 * returning, so no connection stays open between calls.
 */
#include "support/raw_sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tolvane::test {

namespace {

struct RawConnection {
  explicit RawConnection(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK) << file;
  }
  // SQLite hands out a handle even when opening fails, so it is closed in either case; closing
  // null does nothing.
  ~RawConnection() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

}  // namespace

void run_sql(const std::filesystem::path& file, const std::string& sql) {
  RawConnection connection(file);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(connection.db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message != nullptr ? message : "") << "\n" << sql;
  sqlite3_free(message);
}

std::string query_value(const std::filesystem::path& file, const std::string& sql) {
  RawConnection connection(file);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(connection.db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
      << sqlite3_errmsg(connection.db) << "\n" << sql;
  std::string value;
  // The statement stays null when preparing failed, and the value is then empty.
  if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(statement, 0);
    value = text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
  }
  // The text belongs to the statement, so it was copied first; the statement must end before its
  // connection closes.
  sqlite3_finalize(statement);
  return value;
}

}  // namespace tolvane::test
