// Direct access to a database file for tests, apart from the program's own connection: sets up files
// in a given state and reads back what the program left.
#pragma once

#include <filesystem>
#include <string>

namespace tolvane::test {

// Runs SQL statements on the file (created when missing); fails the test when they fail.
void run_sql(const std::filesystem::path& file, const std::string& sql);

// The first column of the first row as text ("NULL" for NULL, "" for no row).
std::string query_value(const std::filesystem::path& file, const std::string& sql);

}  // namespace tolvane::test
