// Fuzzes the reading of the texts stored with each document: whatever a column holds, each reader gives the
// whole value or nothing, a value it gives is written back as a text that reads as the same value, and now
// and then the text is put in a real document row, which must still be listed and shown.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


#include "jobs/database.hpp"
#include "jobs/review_views.hpp"
#include "jobs/storage_json.hpp"
#include "mutate.hpp"
#include "support.hpp"

using namespace tolvane;

namespace {

// A reader's value, when it gives one, goes back to a text that reads as that same value.
template <class Read, class Write>
bool reads_back(std::string_view input, Read read, Write write) {
  const auto value = read(input);
  if (!value) return true;
  const auto again = read(write(*value));
  return again && *again == *value;
}

doc::Fields read_fields() {
  doc::Fields f;
  const ocr::Quad line{10.5f, 8, 220.25f, 8, 220.25f, 31.75f, 10.5f, 31.75f};
  f.seller_name = {"บริษัท ผู้ขาย จำกัด", 0.9123f, line};
  f.seller_tax_id = {"0105557654321", 0.7f, std::nullopt};
  f.seller_branch = {"00000", 1.0f, std::nullopt};
  f.invoice_no = {"INV-2567/0042", 0.35f, line};
  f.date = {std::chrono::year{2024} / 3 / 15, 0.8f, std::nullopt};
  f.base = {100000, 0.95f, std::nullopt};
  f.vat = {7000, 0.95f, std::nullopt};
  f.total = {-107000, 0.5f, std::nullopt};
  f.computed = doc::Computed::base_from_total_minus_vat;
  f.seller_is_client = true;
  return f;
}

doc::Page read_page() {
  doc::Page page{.width = 1654, .height = 2339};
  page.lines.push_back({"ใบกำกับภาษี", {10, 8, 220, 8, 220, 31, 10, 31}, 0.93, std::vector<std::optional<float>>{
                                                                                     0.9f, std::nullopt, 0.5f}});
  page.lines.push_back({"Total 1,070.00", {10, 40, 220, 40, 220, 61, 10, 61}, 1.0, std::nullopt});
  return page;
}

// The columns a document's texts are stored in, in the order the update below sets them, with a readable
// text for each.
struct Column {
  std::string_view name;
  std::optional<std::string> readable;  // none: NULL
};

// One client, job, file and document whose texts all read.
std::optional<jobs::Connection> document_database(const fuzz::Scratch& folder, const std::vector<Column>& columns) {
  auto connection = jobs::open_database(folder.path() / "tolvane.db");
  if (!connection) return std::nullopt;
  const bool made =
      connection
          ->execute_batch("INSERT INTO clients (id, name, tax_id, branch) VALUES (1, 'ลูกค้า', '0105551234567', '00000');"
                          "INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-03');"
                          "INSERT INTO files (id, job_id, path, sha256) VALUES (1, 1, '/no/such/scan.png', 'x');")
          .has_value() &&
      connection
          ->execute("INSERT INTO documents (id, job_id, file_id, page_no, kind, page_json, fields_json, engine)"
                    " VALUES (1, 1, 1, 1, 'tax_invoice', ?1, ?2, 'fuzz')",
                    {*columns[0].readable, *columns[1].readable})
          .has_value();
  if (!made) return std::nullopt;
  return std::move(*connection);
}

// The input in one column of the document, the others readable: the document is still listed and shown.
bool document_still_shows(jobs::Connection& connection, const std::vector<Column>& columns, std::size_t which,
                          const std::string& input) {
  std::vector<std::optional<std::string>> texts;
  for (std::size_t i = 0; i < columns.size(); ++i) texts.push_back(i == which ? std::optional(input) : columns[i].readable);
  const auto stored = connection.execute(
      "UPDATE documents SET page_json = ?1, fields_json = ?2, edits_json = ?3, confirmed_json = ?4, reviewed = ?5,"
      " kind = ?6 WHERE id = 1",
      {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]});
  if (!stored) return false;
  const auto rows = jobs::document_rows(connection, 1);
  return rows && rows->size() == 1 && jobs::document_detail(connection, 1).has_value();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Column> columns = {
      {"page_json", jobs::page_json(read_page())},
      {"fields_json", jobs::fields_json(read_fields())},
      {"edits_json", jobs::edits_json({{"date", "15/03/2567"}, {"invoice_no", " B-2"}, {"total", "1,070"}})},
      {"confirmed_json", jobs::confirmed_json({{"vat_mismatch", std::nullopt}, {"total_mismatch", "1000|70|1070"}})},
      {"reviewed", jobs::reviewed_json({"low_confidence", "buyer_branch_missing"})},
      {"kind", "abbr_tax_invoice"},
  };
  std::vector<std::string> corpus = {jobs::fields_json(doc::Fields{}), "{}", "[]", "null"};
  for (const Column& column : columns) corpus.push_back(*column.readable);
  const fuzz::Scratch folder;
  auto connection = document_database(folder, columns);
  if (!connection) return 2;
  std::uint64_t tried = 0;
  return fuzz::run("fuzz_stored_documents", argc, argv, 1500, corpus, 1 << 14, [&](const std::string& input) {
    const bool readers_hold =
        reads_back(input, jobs::read_fields_json, [](const doc::Fields& f) { return jobs::fields_json(f); }) &&
        reads_back(input, jobs::read_edits_json, [](const jobs::EditMap& e) { return jobs::edits_json(e); }) &&
        reads_back(input, jobs::read_confirmed_json,
                   [](const std::vector<jobs::Confirmation>& c) { return jobs::confirmed_json(c); }) &&
        reads_back(input, jobs::read_reviewed_json,
                   [](const std::vector<std::string>& codes) { return jobs::reviewed_json(codes); });
    if (!readers_hold) return false;
    // Every tenth input into a stored row, each column in turn.
    const std::uint64_t n = tried++;
    if (n % 10 != 0) return true;
    return document_still_shows(*connection, columns, (n / 10) % columns.size(), input);
  });
}
