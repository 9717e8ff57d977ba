// The database file: opening it at the current schema, the one connection behind its mutex, and the
// conversion of database failures into command errors.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>

#include "jobs/app_error.hpp"
#include "jobs/sql.hpp"

namespace tolvane::jobs {

// The command error of a database failure: Internal, "ฐานข้อมูลผิดพลาด: " and the database's text.
AppError db_error(const DbFailure& failure);

// Opens or creates the file and brings its schema to the current version, each numbered script in a
// transaction of its own. A file made by a newer release is refused and left as it is.
std::expected<Connection, AppError> open_database(const std::filesystem::path& path);

class DatabaseGuard;

// The database handle: the process's one connection, reachable only through a guard of its mutex.
// Functions that work on the database take the guard's Connection&, so one that holds it has no way
// to lock again.
class Database {
 public:
  explicit Database(Connection connection) : connection_(std::move(connection)) {}
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Waits for the mutex; the connection is this thread's until the guard goes.
  DatabaseGuard lock();

 private:
  std::mutex mutex_;
  Connection connection_;
};

class DatabaseGuard {
 public:
  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_; }

 private:
  friend class Database;
  DatabaseGuard(std::mutex& mutex, Connection& connection) : lock_(mutex), connection_(&connection) {}
  std::unique_lock<std::mutex> lock_;
  Connection* connection_;
};

inline DatabaseGuard Database::lock() { return DatabaseGuard(mutex_, connection_); }

}  // namespace tolvane::jobs
