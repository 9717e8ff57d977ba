/*
 * Review changes live as JSON texts in the document's row, and each operation reads a text,
 * changes it in memory and writes it back whole, so the caller's lock must cover the entire call.
 * Confirming and marking as reviewed are judged against a fresh evaluation, because they depend on
 * the flags the document has now. An edit is written first and evaluated afterwards, since only
 * then can it show which confirmations have lost their flag.
 */
#include "jobs/review_operations.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "jobs/database.hpp"
#include "jobs/document_store.hpp"
#include "jobs/evaluation.hpp"
#include "jobs/field_edits.hpp"
#include "jobs/field_flags.hpp"
#include "jobs/texts.hpp"
#include "ocr/util.hpp"

namespace tolvane::jobs {

namespace {

// Consulted only when an edit is removed; a new value is judged by validate_field_edit instead.
// The screen also shows buyer_branch, which is not listed, so removing an edit of it is refused.
constexpr std::array<std::string_view, 9> editable_fields{"seller_name", "seller_tax_id", "seller_branch",
                                                          "invoice_no",  "date",          "base",
                                                          "vat",         "total",         "buyer_tax_id"};

// One text column of a document; none when the row holds NULL or is gone.
std::expected<std::optional<std::string>, AppError> document_text(Connection& connection, std::string_view sql,
                                                                  std::int64_t document_id) {
  auto statement = connection.prepare(sql);
  if (!statement) return std::unexpected(db_error(statement.error()));
  if (auto bound = statement->bind({document_id}); !bound) return std::unexpected(db_error(bound.error()));
  const auto row = statement->step();
  if (!row) return std::unexpected(db_error(row.error()));
  // A missing document looks the same as an empty column here, so store_edit and
  // remove_confirmation call document_job_id before they rely on this.
  if (!*row) return std::optional<std::string>();
  return statement->optional_text(0);
}

// An UPDATE that matches no row is no error in SQL, so success here does not prove that the
// document exists.
std::expected<void, AppError> update(Connection& connection, std::string_view sql,
                                     std::initializer_list<SqlValue> values) {
  if (auto done = connection.execute(sql, values); !done) return std::unexpected(db_error(done.error()));
  return {};
}

// Drops every confirmation of the code, bare or bound.
void remove_code(std::vector<Confirmation>& confirmations, std::string_view code) {
  std::erase_if(confirmations, [&](const Confirmation& c) { return c.code == code; });
}

// After an edit: the confirmations of codes the document no longer raises go.
std::expected<void, AppError> drop_stale_confirmations(Connection& connection, std::int64_t document_id) {
  const auto document = evaluated_document(connection, document_id);
  if (!document) return std::unexpected(document.error());
  std::vector<Confirmation> kept = document->doc.confirmations;
  // Only codes are compared, not the values a confirmation is bound to: one whose flag is still
  // raised stays even if the edit changed those values. With confirmations A and B and flags B and
  // C, only B is kept.
  std::erase_if(kept, [&](const Confirmation& c) {
    return std::ranges::find(document->flags, c.code, &FlagView::code) == document->flags.end();
  });
  // Entries are only ever erased from the copy, so an equal size means an equal list and the write
  // can be spared.
  if (kept.size() == document->doc.confirmations.size()) return {};
  return write_confirmations(connection, document_id, kept);
}

}  // namespace

std::expected<std::vector<Confirmation>, AppError> read_confirmations(Connection& connection,
                                                                      std::int64_t document_id) {
  const auto text = document_text(connection, "SELECT confirmed_json FROM documents WHERE id = ?1", document_id);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::vector<Confirmation>();
  // Since an unreadable text counts as an empty list, the next write replaces it for good.
  return read_confirmed_json(**text).value_or(std::vector<Confirmation>());
}

std::expected<void, AppError> write_confirmations(Connection& connection, std::int64_t document_id,
                                                  const std::vector<Confirmation>& confirmations) {
  return update(connection, "UPDATE documents SET confirmed_json = ?2 WHERE id = ?1",
                {document_id, confirmed_json(confirmations)});
}

std::expected<void, AppError> store_edit(Connection& connection, std::int64_t document_id, std::string_view field,
                                         const std::optional<std::string>& value) {
  if (auto job = document_job_id(connection, document_id); !job) return std::unexpected(job.error());
  const auto stored = document_text(connection, "SELECT edits_json FROM documents WHERE id = ?1", document_id);
  if (!stored) return std::unexpected(stored.error());
  // NULL and an unreadable text both start from an empty map, so the write below then stores this
  // one change alone.
  EditMap edits = *stored ? read_edits_json(**stored).value_or(EditMap()) : EditMap();
  if (value) {
    // Checked before the map is touched, so a refused value leaves the row and its reviewed mark
    // unchanged. The check sees the text as given; only the stored copy is trimmed.
    if (auto valid = validate_field_edit(field, *value); !valid) return std::unexpected(valid.error());
    edits[std::string(field)] = std::string(ocr::trim_white_space(*value));
  } else {
    if (std::ranges::find(editable_fields, field) == editable_fields.end())
      return std::unexpected(AppError::user(texts::field_not_editable));
    // Erasing a field that has no edit changes nothing in the map, yet the reviewed mark is still
    // cleared below.
    edits.erase(std::string(field));
  }
  // One statement sets both columns, so a new edit is never stored beside the old reviewed mark.
  if (auto written = update(connection, "UPDATE documents SET edits_json = ?2, reviewed = NULL WHERE id = ?1",
                            {document_id, edits_json(edits)});
      !written)
    return written;
  // If this fails, the edit above stays stored although the caller gets an error.
  return drop_stale_confirmations(connection, document_id);
}

std::expected<void, AppError> store_confirmation(Connection& connection, std::int64_t document_id,
                                                 std::string_view code) {
  const auto document = evaluated_document(connection, document_id);
  if (!document) return std::unexpected(document.error());
  // The flag must be raised and red at this moment; a yellow flag of the same code does not count.
  const bool red_now = std::ranges::any_of(
      document->flags, [&](const FlagView& flag) { return flag.code == code && flag.severity == "red"; });
  if (!red_now) return std::unexpected(AppError::user(texts::confirm_only_red));
  auto confirmations = read_confirmations(connection, document_id);
  if (!confirmations) return std::unexpected(confirmations.error());
  // Removing first leaves one entry per code, holding the newest values: with A and B stored,
  // confirming A again gives B, A.
  remove_code(*confirmations, code);
  // The values come from the same evaluation that showed the flag as red, so they are the ones it
  // was judged on.
  confirmations->push_back({std::string(code), flag_values(code, document->doc.fields)});
  return write_confirmations(connection, document_id, *confirmations);
}

std::expected<void, AppError> remove_confirmation(Connection& connection, std::int64_t document_id,
                                                  std::string_view code) {
  // Only the document's existence is checked, not its flags: a confirmation can be withdrawn even
  // when its flag is no longer raised.
  if (auto job = document_job_id(connection, document_id); !job) return std::unexpected(job.error());
  auto confirmations = read_confirmations(connection, document_id);
  if (!confirmations) return std::unexpected(confirmations.error());
  remove_code(*confirmations, code);
  return write_confirmations(connection, document_id, *confirmations);
}

std::expected<void, AppError> store_reviewed(Connection& connection, std::int64_t document_id, bool on) {
  if (!on) {
    // Removing the mark needs no evaluation, so it works in any status.
    if (auto job = document_job_id(connection, document_id); !job) return std::unexpected(job.error());
    return update(connection, "UPDATE documents SET reviewed = NULL WHERE id = ?1", {document_id});
  }
  const auto document = evaluated_document(connection, document_id);
  if (!document) return std::unexpected(document.error());
  // A ready document has nothing left to review: the request succeeds and no mark is written.
  if (document->status == "ready") return {};
  if (document->status != "review" || !document->exportable)
    return std::unexpected(AppError::user(texts::reviewed_only_yellow));
  // The mark records which yellow codes were open, not a bare yes. With A yellow, B red and C
  // yellow, the list is A, C.
  std::vector<std::string> yellow;
  for (const FlagView& flag : document->flags)
    if (flag.severity == "yellow") yellow.push_back(flag.code);
  return update(connection, "UPDATE documents SET reviewed = ?2 WHERE id = ?1", {document_id, reviewed_json(yellow)});
}

}  // namespace tolvane::jobs
