// The SQLite connection and its prepared statements, through the C interface with bound parameters only.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace tolvane::jobs {

// A failure reported by the database: its result code and its own message.
struct DbFailure {
  int code = 0;  // extended result code
  std::string message;

  // A constraint of the schema was violated (unique, check, not null, foreign key).
  bool is_constraint() const;
  bool operator==(const DbFailure&) const = default;
};

// A value bound to a statement parameter: null, an integer, a real or a text. Texts are copied when
// bound, so the value may refer to a temporary.
class SqlValue {
 public:
  SqlValue(std::nullptr_t) {}
  template <std::integral T>
    requires(std::signed_integral<T> || sizeof(T) < sizeof(std::int64_t))
  SqlValue(T value) : type_(Type::Integer), integer_(static_cast<std::int64_t>(value)) {}
  SqlValue(double value) : type_(Type::Real), real_(value) {}
  SqlValue(std::string_view value) : type_(Type::Text), text_(value) {}
  SqlValue(const std::string& value) : SqlValue(std::string_view(value)) {}
  SqlValue(const char* value) : SqlValue(std::string_view(value)) {}
  template <typename T>
  SqlValue(const std::optional<T>& value) {
    if (value) *this = SqlValue(*value);
  }

 private:
  friend class Statement;
  enum class Type { Null, Integer, Real, Text };
  Type type_ = Type::Null;
  std::int64_t integer_ = 0;
  double real_ = 0;
  std::string_view text_;
};

struct ConnectionState;

// A prepared statement of a connection. When dropped it is reset and goes back to the connection's
// cache; it must not outlive the connection.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  // Binds ?1, ?2, ... in order.
  std::expected<void, DbFailure> bind(std::initializer_list<SqlValue> values);

  // Moves to the next row: true when there is one, false when the statement has finished.
  std::expected<bool, DbFailure> step();

  // Columns of the current row, counted from 0. The plain readers give 0 or "" for NULL.
  bool is_null(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::optional<std::int64_t> optional_integer(int column) const;
  std::optional<std::string> optional_text(int column) const;

 private:
  friend class Connection;
  Statement(ConnectionState* owner, std::string sql, sqlite3_stmt* statement)
      : owner_(owner), sql_(std::move(sql)), statement_(statement) {}
  ConnectionState* owner_ = nullptr;
  std::string sql_;
  sqlite3_stmt* statement_ = nullptr;
};

// An open SQLite connection. It is not serialised by SQLite: only one thread may use it at a time
// (the database handle's mutex sees to that).
class Connection {
 public:
  // Opens the file read-write, creating it when missing, with URI file names and without SQLite's
  // own mutex; waits up to 5,000 ms for a busy file.
  static std::expected<Connection, DbFailure> open(const std::filesystem::path& path);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // The statement for one SQL text, taken from the cache of the 16 last used or prepared anew.
  std::expected<Statement, DbFailure> prepare(std::string_view sql);

  // Runs one statement with its parameters to its end (rows it gives are passed over); the number of
  // rows that an INSERT, UPDATE or DELETE changed.
  std::expected<std::int64_t, DbFailure> execute(std::string_view sql, std::initializer_list<SqlValue> values = {});

  // Runs statements separated by semicolons, without parameters, as one batch.
  std::expected<void, DbFailure> execute_batch(std::string_view sql);

  std::int64_t last_insert_rowid() const;

  // Inside an explicit transaction (not in autocommit).
  bool in_transaction() const;

 private:
  explicit Connection(std::unique_ptr<ConnectionState> state);
  DbFailure last_failure(int code) const;
  std::unique_ptr<ConnectionState> state_;
};

// Runs `body` in a deferred transaction and commits it. When the body or the commit fails, whatever is
// still open is rolled back (a failing rollback is ignored) and the first failure is returned; when the
// body throws, the transaction is rolled back and the exception goes on to the caller.
std::expected<void, DbFailure> run_in_transaction(Connection& connection,
                                                  const std::function<std::expected<void, DbFailure>()>& body);

}  // namespace tolvane::jobs
