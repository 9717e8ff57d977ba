// The client companies: the buyers named on the invoices, one per tax id and branch.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/app_error.hpp"
#include "jobs/sql.hpp"

namespace tolvane::jobs {

// One client as the client list shows it.
struct ClientRow {
  std::int64_t id = 0;
  std::string name;
  std::string tax_id;
  std::string branch;
  bool operator==(const ClientRow&) const = default;
};

// Keys in the order id, name, tax_id, branch.
void to_json(nlohmann::ordered_json& json, const ClientRow& row);

// Validates the client (a name, a tax id with its check digit, a 5-digit branch) and stores it under
// the trimmed name. A client of the same tax id and branch keeps its id and takes the new name.
std::expected<std::int64_t, AppError> save_client(Connection& connection, std::string_view name,
                                                  std::string_view tax_id, std::string_view branch);

// The id of the client with this tax id and branch.
std::expected<std::int64_t, AppError> client_id_by_key(Connection& connection, std::string_view tax_id,
                                                       std::string_view branch);

// Every client, by name.
std::expected<std::vector<ClientRow>, AppError> query_clients(Connection& connection);

}  // namespace tolvane::jobs
