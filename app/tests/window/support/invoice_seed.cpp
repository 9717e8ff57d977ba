/*
 * Builds seed JSON from the invoice fixtures on disk, parsing the fixture file afresh for each
 * value asked for. Client and month both come from invoice a, so a seed that mixes letters relies
 * on the fixtures sharing them.
 */
#include "support/invoice_seed.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "common/build_paths.hpp"

namespace tolvane::test {

namespace {

nlohmann::json fixture(char letter) {
  std::ifstream in(invoice_fixtures() / (std::string("invoice-") + letter + ".json"));
  // Parsed without exceptions, so a missing or malformed file becomes a discarded value that the
  // check below reports by name.
  nlohmann::json read = nlohmann::json::parse(in, nullptr, false);
  EXPECT_FALSE(read.is_discarded()) << "invoice-" << letter << ".json";
  return read;
}

}  // namespace

std::filesystem::path invoice_fixtures() {
  return std::filesystem::path(build_paths::source_dir) / "core" / "tests" / "doc" / "fixtures" / "invoices";
}

nlohmann::json invoice_client() {
  const nlohmann::json client = fixture('a')["client"];
  return {{"name", client["client_name"]}, {"taxId", client["client_tax_id"]}, {"branch", client["client_branch"]}};
}

std::string invoice_month() { return fixture('a')["client"]["period"].get<std::string>().substr(0, 7); }

nlohmann::json invoice_file(char letter) {
  const nlohmann::json read = fixture(letter);
  const nlohmann::json page = {{"kind", read["kind"]}, {"width", 1240}, {"height", 1754}, {"fields", read["fields"]}};
  // The path stays as the fixture gives it; a relative one is resolved against the test's
  // seed_base().
  return {{"path", read["pdf"]}, {"status", "done"}, {"pages", nlohmann::json::array({page})}};
}

}  // namespace tolvane::test
