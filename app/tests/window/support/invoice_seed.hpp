// Seed entries of the real invoice fixtures (text-layer PDFs with the fields read from them), for window
// checks that start on a job of read documents.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace tolvane::test {

// The folder of the invoice fixtures: invoice-<letter>.pdf beside invoice-<letter>.json.
std::filesystem::path invoice_fixtures();

// The client the fixtures are addressed to, as a seed's client.
nlohmann::json invoice_client();

// The fixtures' tax month, YYYY-MM.
std::string invoice_month();

// A done file of the seed: invoice-<letter>.pdf with its one page read as the fixture's fields.
nlohmann::json invoice_file(char letter);

}  // namespace tolvane::test
