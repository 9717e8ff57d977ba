/*
 * Validates, stores and lists clients in SQLite. save_client trims and checks its input before
 * touching the database, writes the row, then finds its id through the pair of tax id and branch
 * that identifies a client. Bad input answers a User error with its own text, while failures of
 * SQLite pass through db_error.
 */
#include "jobs/clients.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "doc/extract/taxid.hpp"
#include "jobs/database.hpp"
#include "jobs/texts.hpp"
#include "ocr/util.hpp"

namespace tolvane::jobs {

namespace {

// Counts bytes and accepts only 0 to 9, so with a count of 5 "00000" passes, while "0" and Thai
// digits do not.
bool is_ascii_digits(std::string_view text, std::size_t count) {
  return text.size() == count && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::expected<void, AppError> validate_client(std::string_view trimmed_name, std::string_view tax_id,
                                              std::string_view branch) {
  // The first failing check answers, so a blank name hides a bad tax id.
  if (trimmed_name.empty()) return std::unexpected(AppError::user(texts::client_name_missing));
  if (!doc::tax_id_is_valid(tax_id)) return std::unexpected(AppError::user(texts::client_tax_id_invalid));
  if (!is_ascii_digits(branch, 5)) return std::unexpected(AppError::user(texts::client_branch_invalid));
  return {};
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const ClientRow& row) {
  json = {{"id", row.id}, {"name", row.name}, {"tax_id", row.tax_id}, {"branch", row.branch}};
}

std::expected<std::int64_t, AppError> save_client(Connection& connection, std::string_view name,
                                                  std::string_view tax_id, std::string_view branch) {
  const std::string_view trimmed = ocr::trim_white_space(name);
  if (auto valid = validate_client(trimmed, tax_id, branch); !valid) return std::unexpected(valid.error());
  // Saving a known tax id and branch again only renames the row, so its id stays valid for
  // whatever refers to it.
  auto saved = connection.execute(
      "INSERT INTO clients (name, tax_id, branch) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(tax_id, branch) DO UPDATE SET name = excluded.name",
      {trimmed, tax_id, branch});
  if (!saved) return std::unexpected(db_error(saved.error()));
  // Looked up by key because the update path inserts no row, and SQLite's last insert id could
  // then belong to another one.
  return client_id_by_key(connection, tax_id, branch);
}

std::expected<std::int64_t, AppError> client_id_by_key(Connection& connection, std::string_view tax_id,
                                                       std::string_view branch) {
  auto statement = connection.prepare("SELECT id FROM clients WHERE tax_id = ?1 AND branch = ?2");
  if (!statement) return std::unexpected(db_error(statement.error()));
  if (auto bound = statement->bind({tax_id, branch}); !bound) return std::unexpected(db_error(bound.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(db_error(row.error()));
  // The pair is expected to exist, so finding no row is an error here, not an empty answer.
  if (!*row) return std::unexpected(db_error({SQLITE_NOTFOUND, "no client with this tax id and branch"}));
  return statement->integer(0);
}

std::expected<std::vector<ClientRow>, AppError> query_clients(Connection& connection) {
  auto statement = connection.prepare("SELECT id, name, tax_id, branch FROM clients ORDER BY name");
  if (!statement) return std::unexpected(db_error(statement.error()));
  std::vector<ClientRow> rows;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(db_error(row.error()));
    if (!*row) return rows;
    // Column numbers follow the SELECT list and the values follow ClientRow's member order; change
    // them together.
    rows.push_back({statement->integer(0), statement->text(1), statement->text(2), statement->text(3)});
  }
}

}  // namespace tolvane::jobs
