/*
 * Wraps SQLite's C handles in owning types. A Connection owns a ConnectionState, which holds the
 * database handle and the idle statements; prepare takes a statement out of that cache or compiles
 * one, and the Statement's destructor puts it back. Statements point at the state and not at the
 * Connection, so the Connection may move while they live. Failures come back as DbFailure values,
 * and run_in_transaction builds on the same calls to frame a body with BEGIN and COMMIT or
 * ROLLBACK.
 */
#include "jobs/sql.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tolvane::jobs {

namespace {

// Counts idle statements only; those in use are outside the cache.
constexpr std::size_t statement_cache_size = 16;
constexpr int busy_timeout_ms = 5000;

}  // namespace

// The connection's state, at a fixed place so that statements can find their cache after the
// connection itself has moved.
struct ConnectionState {
  sqlite3* db = nullptr;
  // Idle prepared statements by their SQL text, the least recently used first.
  std::vector<std::pair<std::string, sqlite3_stmt*>> cache;

  // Statements are finalized first, because sqlite3_close_v2 puts off the real closing while any
  // remain. Both calls accept a null handle, so a state whose opening failed can be destroyed too.
  ~ConnectionState() {
    for (auto& entry : cache) sqlite3_finalize(entry.second);
    sqlite3_close_v2(db);
  }

  // Removes the entry it finds, so one compiled statement never serves two users: preparing the
  // same SQL while the first Statement is alive compiles a second one.
  sqlite3_stmt* take(std::string_view sql) {
    const auto it = std::ranges::find(cache, sql, &std::pair<std::string, sqlite3_stmt*>::first);
    if (it == cache.end()) return nullptr;
    sqlite3_stmt* statement = it->second;
    cache.erase(it);
    return statement;
  }

  // Appending at the back keeps the front the least recently used. The result of the reset is
  // ignored, since it only repeats a failure that the last step has already reported.
  void give_back(std::string sql, sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    // A reset keeps the bound values; without this call a parameter left unbound by the next user
    // would carry the old one.
    sqlite3_clear_bindings(statement);
    cache.emplace_back(std::move(sql), statement);
    // The 17th idle statement pushes out the one at the front.
    if (cache.size() > statement_cache_size) {
      sqlite3_finalize(cache.front().second);
      cache.erase(cache.begin());
    }
  }
};

// The low byte of an extended code is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, or
// 0x813, and its low byte 0x13 is 19, SQLITE_CONSTRAINT.
bool DbFailure::is_constraint() const { return (code & 0xff) == SQLITE_CONSTRAINT; }

// ---- Statement

Statement::Statement(Statement&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      sql_(std::move(other.sql_)),
      statement_(std::exchange(other.statement_, nullptr)) {}

// A moved-from Statement holds null and gives nothing back, so each handle returns to the cache
// once.
Statement::~Statement() {
  if (statement_ != nullptr) owner_->give_back(std::move(sql_), statement_);
}

std::expected<void, DbFailure> Statement::bind(std::initializer_list<SqlValue> values) {
  int index = 1;
  for (const SqlValue& value : values) {
    int rc = SQLITE_OK;
    switch (value.type_) {
      case SqlValue::Type::Null: rc = sqlite3_bind_null(statement_, index); break;
      case SqlValue::Type::Integer: rc = sqlite3_bind_int64(statement_, index, value.integer_); break;
      case SqlValue::Type::Real: rc = sqlite3_bind_double(statement_, index, value.real_); break;
      case SqlValue::Type::Text:
        rc = sqlite3_bind_text64(statement_, index, value.text_.data(), value.text_.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    }
    if (rc != SQLITE_OK) {
      // A wrong parameter index is reported by the code alone; the connection's message may be stale.
      const char* message = rc == SQLITE_RANGE ? sqlite3_errstr(rc) : sqlite3_errmsg(owner_->db);
      return std::unexpected(DbFailure{rc, message});
    }
    ++index;
  }
  return {};
}

std::expected<bool, DbFailure> Statement::step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Code and message are taken at once, as a later call on the same connection may replace them.
  return std::unexpected(DbFailure{sqlite3_extended_errcode(owner_->db), sqlite3_errmsg(owner_->db)});
}

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string Statement::text(int column) const { return optional_text(column).value_or(std::string()); }

std::optional<std::int64_t> Statement::optional_integer(int column) const {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

std::optional<std::string> Statement::optional_text(int column) const {
  // The type is asked first: the text of a NULL column is a null pointer.
  if (is_null(column)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (bytes == nullptr) return std::string();  // out of memory while converting; read as empty
  // The length is asked after the text, because the conversion to UTF-8 can change it. Using it
  // instead of a terminating zero keeps texts with embedded zeros whole.
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

// ---- Connection

std::expected<Connection, DbFailure> Connection::open(const std::filesystem::path& path) {
  auto state = std::make_unique<ConnectionState>();
  constexpr int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &state->db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The handle, when there is one, carries the message and is closed with the state.
    const char* message = state->db != nullptr ? sqlite3_errmsg(state->db) : sqlite3_errstr(rc);
    return std::unexpected(DbFailure{rc, message});
  }
  // From here on result codes are returned in their extended form, so the rc that bind passes on
  // is extended as well.
  sqlite3_extended_result_codes(state->db, 1);
  Connection connection(std::move(state));
  if (const int busy = sqlite3_busy_timeout(connection.state_->db, busy_timeout_ms); busy != SQLITE_OK)
    return std::unexpected(connection.last_failure(busy));
  return connection;
}

Connection::Connection(std::unique_ptr<ConnectionState> state) : state_(std::move(state)) {}
// Defaulted here because the header only declares ConnectionState, and unique_ptr needs the whole
// type to destroy it.
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

// Falls back to the given code when the handle has recorded no error of its own.
DbFailure Connection::last_failure(int code) const {
  const int extended = sqlite3_extended_errcode(state_->db);
  return DbFailure{extended != SQLITE_OK ? extended : code, sqlite3_errmsg(state_->db)};
}

std::expected<Statement, DbFailure> Connection::prepare(std::string_view sql) {
  // The cache key is the exact text, so the same query spaced differently is compiled separately.
  if (sqlite3_stmt* cached = state_->take(sql)) return Statement(state_.get(), std::string(sql), cached);
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(state_->db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &statement, &tail);
  if (rc != SQLITE_OK) return std::unexpected(last_failure(rc));
  // tail points behind the first statement. "SELECT 1; " leaves " " and passes; "SELECT 1; SELECT
  // 2" leaves " SELECT 2" and is refused. An empty text compiles to a null statement and is
  // refused too.
  const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (statement == nullptr || rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    sqlite3_finalize(statement);
    return std::unexpected(DbFailure{SQLITE_MISUSE, "one SQL statement expected"});
  }
  return Statement(state_.get(), std::string(sql), statement);
}

std::expected<std::int64_t, DbFailure> Connection::execute(std::string_view sql,
                                                           std::initializer_list<SqlValue> values) {
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(values); !bound) return std::unexpected(bound.error());
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
  }
  // Statements other than INSERT, UPDATE and DELETE do not alter this count, so after one of them
  // it still belongs to an earlier change.
  return sqlite3_changes64(state_->db);
}

std::expected<void, DbFailure> Connection::execute_batch(std::string_view sql) {
  const std::string text(sql);  // the batch interface reads up to a terminating zero
  char* message = nullptr;
  const int rc = sqlite3_exec(state_->db, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  // The failure copies the message before sqlite3_free releases the buffer that SQLite allocated.
  DbFailure failure{sqlite3_extended_errcode(state_->db), message != nullptr ? message : sqlite3_errstr(rc)};
  sqlite3_free(message);
  return std::unexpected(std::move(failure));
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(state_->db); }

// Autocommit is off from BEGIN until the transaction is committed or rolled back.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(state_->db) == 0; }

namespace {

void roll_back_if_open(Connection& connection) {
  // SQLite ends the transaction itself on some errors, and a ROLLBACK would then fail. The result
  // is dropped so that the caller sees the first failure.
  if (connection.in_transaction()) (void)connection.execute_batch("ROLLBACK");
}

}  // namespace

std::expected<void, DbFailure> run_in_transaction(Connection& connection,
                                                  const std::function<std::expected<void, DbFailure>()>& body) {
  // Transactions do not nest: inside an open one BEGIN fails, and returning here leaves the outer
  // one untouched, with the body not run.
  if (auto begun = connection.execute_batch("BEGIN DEFERRED"); !begun) return begun;
  // A body that throws (out of memory, say) must not leave the transaction open: every later write of the
  // process would join it, and be lost with it.
  try {
    auto outcome = body();
    // A COMMIT refused because the file is busy leaves the transaction open, so its failure takes
    // the same way to the rollback as one from the body.
    if (outcome) outcome = connection.execute_batch("COMMIT");
    if (!outcome) roll_back_if_open(connection);
    return outcome;
  } catch (...) {
    roll_back_if_open(connection);
    throw;
  }
}

}  // namespace tolvane::jobs
