/*
 * Reads the documents of one job with a single query and turns each row into a StoredDocument.
 * Columns are fetched by position, so the select list and the indexes in stored_document have to
 * change together. A database failure at any step ends the load with an error and drops the rows
 * gathered so far.
 */
#include "jobs/job_documents.hpp"

#include "jobs/database.hpp"
#include "jobs/field_edits.hpp"

namespace tolvane::jobs {

namespace {

constexpr char select_job_documents[] =
    "SELECT d.id, f.path, d.page_no, d.kind, d.fields_json, d.edits_json, d.confirmed_json, d.error, d.reviewed\n"
    "         FROM documents d JOIN files f ON f.id = d.file_id\n"
    "         WHERE d.job_id = ?1 ORDER BY d.file_id, d.page_no";

StoredDocument stored_document(const Statement& row) {
  // Parsed ahead of the document because the edits serve twice: apply_edits lays them over the
  // fields, and their names fill edited afterwards.
  const EditMap edits = read_edits_json(row.text(5)).value_or(EditMap{});
  StoredDocument document{
      .id = row.integer(0),
      .path = row.text(1),
      .page_no = row.integer(2),
      .kind = doc::doc_kind_from_code(row.text(3)).value_or(doc::DocKind::unknown),
      .fields = apply_edits(read_fields_json(row.text(4)).value_or(doc::Fields{}), edits),
      .edited = {},
      .confirmations = read_confirmed_json(row.text(6)).value_or(std::vector<Confirmation>{}),
      .error = row.optional_text(7),
      .reviewed = std::nullopt,
  };
  // The edit map keeps its names in ascending byte order already.
  for (const auto& entry : edits) document.edited.push_back(entry.first);
  // A null column skips the parse and leaves reviewed at nullopt.
  if (const auto reviewed = row.optional_text(8)) document.reviewed = read_reviewed_json(*reviewed);
  return document;
}

}  // namespace

std::expected<std::vector<StoredDocument>, AppError> load_job_documents(Connection& connection, std::int64_t job_id) {
  auto statement = connection.prepare(select_job_documents);
  if (!statement) return std::unexpected(db_error(statement.error()));
  if (auto bound = statement->bind({job_id}); !bound) return std::unexpected(db_error(bound.error()));
  std::vector<StoredDocument> documents;
  while (true) {
    const auto row = statement->step();
    if (!row) return std::unexpected(db_error(row.error()));
    // A false step means that no row is left; a job without documents gives an empty vector here,
    // not an error.
    if (!*row) return documents;
    documents.push_back(stored_document(*statement));
  }
}

}  // namespace tolvane::jobs
