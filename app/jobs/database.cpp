/*
 * Opens the SQLite file and brings its schema up to date before the caller gets the connection.
 * The version stored in the file counts the scripts already applied, so it serves directly as the
 * index of the next one to run. A failure at any step ends the opening with an AppError.
 */
#include "jobs/database.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "jobs/schema.hpp"
#include "jobs/texts.hpp"

namespace tolvane::jobs {

namespace {

std::expected<std::int64_t, DbFailure> user_version(Connection& connection) {
  auto statement = connection.prepare("PRAGMA user_version");
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  return *row ? statement->integer(0) : 0;
}

// Applies the scripts after `version`, each in its own transaction; those committed stay committed.
std::expected<void, DbFailure> migrate(Connection& connection, std::int64_t version) {
  const auto scripts = schema_scripts();
  // A version below 0 is not one of ours; only the scripts that exist can be applied.
  for (auto n = static_cast<std::size_t>(std::max<std::int64_t>(version, 0)); n < scripts.size(); ++n) {
    // With three scripts and version 1, n takes 1 and 2. This loop does not write user_version, so
    // a script has to advance it or be applied again at the next open.
    const std::string_view script = scripts[n];
    auto applied = run_in_transaction(connection, [&] { return connection.execute_batch(script); });
    if (!applied) return applied;
  }
  return {};
}

}  // namespace

AppError db_error(const DbFailure& failure) {
  return AppError::internal(fmt::format(texts::database_error, failure.message));
}

std::expected<Connection, AppError> open_database(const std::filesystem::path& path) {
  auto connection = Connection::open(path);
  if (!connection) return std::unexpected(db_error(connection.error()));
  if (auto set = connection->execute_batch("PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL;"); !set)
    return std::unexpected(db_error(set.error()));
  const auto version = user_version(*connection);
  if (!version) return std::unexpected(db_error(version.error()));
  // The count is cast to signed because an unsigned comparison would turn a negative version into
  // a huge one.
  if (*version > static_cast<std::int64_t>(schema_scripts().size()))
    return std::unexpected(AppError::user(texts::database_too_new));
  if (auto migrated = migrate(*connection, *version); !migrated) return std::unexpected(db_error(migrated.error()));
  return std::move(*connection);
}

}  // namespace tolvane::jobs
