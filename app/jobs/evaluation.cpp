/*
 * Turns stored documents into statuses by running the validator again on every call, so edits and
 * new confirmations take effect without any cached result to refresh. evaluate_job_documents is
 * the centre: it loads the job header and all documents, builds the duplicate index over the whole
 * set, and only then evaluates them one by one. evaluated_document and job_counts both go through
 * it and pick out what they need. Within one document the order is fixed: flags first, then
 * confirmations, then exportability, and the status last from all of these.
 */
#include "jobs/evaluation.hpp"

#include <algorithm>

#include "doc/export.hpp"
#include "doc/validate.hpp"
#include "jobs/document_store.hpp"
#include "jobs/duplicates.hpp"
#include "jobs/field_flags.hpp"
#include "jobs/texts.hpp"

namespace tolvane::jobs {

namespace {

// evaluate_document compares against the word "red" to find open flags, so a changed spelling here
// would let red documents through as ready. The empty text after the switch covers a value outside
// the enumerators.
std::string severity_text(doc::Severity severity) {
  switch (severity) {
    case doc::Severity::red: return "red";
    case doc::Severity::yellow: return "yellow";
    case doc::Severity::info: return "info";
  }
  return {};
}

bool is_confirmed(const doc::Flag& flag, const doc::Fields& fields, const std::vector<Confirmation>& confirmations) {
  if (flag.severity != doc::Severity::red) return false;
  std::optional<std::string> current;  // flag_values, made once when a bound confirmation needs it
  // A confirmation without values matches whatever the fields hold. One with values stops matching
  // as soon as an edit changes them, which opens the red flag again. The search goes on past a
  // stale confirmation, so a later one of the same code can still match.
  return std::ranges::any_of(confirmations, [&](const Confirmation& confirmation) {
    if (confirmation.code != flag.code) return false;
    if (!confirmation.values) return true;
    if (!current) current = flag_values(flag.code, fields);
    return *confirmation.values == *current;
  });
}

// The validator's flags on the edited fields and the duplicate flag; none for a page error or another kind.
std::vector<doc::Flag> document_flags(const StoredDocument& document, const doc::JobHeader& header,
                                      const std::unordered_set<std::int64_t>& duplicates) {
  if (document.error || !doc::is_tax_invoice_kind(document.kind)) return {};
  std::vector<doc::Flag> flags = doc::validate_tax_invoice(document.fields, document.kind, header, header.period);
  if (duplicates.contains(document.id)) flags.push_back(duplicate_flag());
  return flags;
}

}  // namespace

std::vector<FlagView> flag_views(const std::vector<doc::Flag>& flags, const doc::Fields& fields,
                                 const std::vector<Confirmation>& confirmations) {
  std::vector<FlagView> views;
  views.reserve(flags.size());
  for (const doc::Flag& flag : flags)
    views.push_back(
        FlagView{flag.code, flag.message, severity_text(flag.severity), is_confirmed(flag, fields, confirmations)});
  return views;
}

EvaluatedDocument evaluate_document(const StoredDocument& document, const doc::JobHeader& header,
                                    const std::unordered_set<std::int64_t>& duplicates) {
  EvaluatedDocument evaluated;
  evaluated.doc = document;
  const std::vector<doc::Flag> flags = document_flags(document, header, duplicates);
  evaluated.flags = flag_views(flags, document.fields, document.confirmations);

  // Reads the views and not the raw flags, because only the views know what is confirmed.
  const bool open_red = std::ranges::any_of(evaluated.flags, [](const FlagView& f) {
    return f.severity == "red" && !f.confirmed;
  });
  const bool has_yellow = std::ranges::any_of(flags, [](const doc::Flag& f) {
    return f.severity == doc::Severity::yellow;
  });
  // has_yellow is required because all_of over flags without a yellow one is true, which would
  // mark a document as reviewed with nothing to review. With yellow codes A and B and only A in
  // the reviewed list, the result is false.
  const bool all_yellow_reviewed =
      document.reviewed && has_yellow && std::ranges::all_of(flags, [&](const doc::Flag& f) {
        return f.severity != doc::Severity::yellow ||
               std::ranges::find(*document.reviewed, f.code) != document.reviewed->end();
      });

  // Only whether a row can be built matters here, so the last two arguments are left empty and the
  // row is dropped. Yellow flags play no part: a document can be exportable and still have the
  // status "review".
  evaluated.exportable = !document.error && !open_red &&
                         doc::export_row_from_document(document.fields, document.kind, {}, {}).has_value();

  // The first match wins. An abbreviated invoice with an open red flag therefore shows
  // "not_exported", and job_counts does not count it as needing review.
  if (document.error)
    evaluated.status = "error";
  else if (!doc::is_tax_invoice_kind(document.kind))
    evaluated.status = "unsupported";
  else if (document.kind == doc::DocKind::abbr_tax_invoice)
    evaluated.status = "not_exported";
  else if (open_red)
    evaluated.status = "red";
  else if (!evaluated.exportable || (has_yellow && !all_yellow_reviewed))
    evaluated.status = "review";
  else
    evaluated.status = "ready";

  evaluated.reviewed = evaluated.status == "ready" && all_yellow_reviewed;
  return evaluated;
}

std::expected<std::vector<EvaluatedDocument>, AppError> evaluate_job_documents(Connection& connection,
                                                                               std::int64_t job_id) {
  // Read before the documents so that an unknown job ends in an error here and not in an empty
  // list.
  const auto header = job_header(connection, job_id);
  if (!header) return std::unexpected(header.error());
  const auto documents = load_job_documents(connection, job_id);
  if (!documents) return std::unexpected(documents.error());
  // Needs the full set: a document evaluated against a partial index could miss its duplicate
  // flag.
  const auto duplicates = duplicate_index(*documents);
  std::vector<EvaluatedDocument> evaluated;
  evaluated.reserve(documents->size());
  for (const StoredDocument& document : *documents)
    evaluated.push_back(evaluate_document(document, *header, duplicates));
  return evaluated;
}

std::expected<EvaluatedDocument, AppError> evaluated_document(Connection& connection, std::int64_t document_id) {
  const auto job_id = document_job_id(connection, document_id);
  if (!job_id) return std::unexpected(job_id.error());
  // Not const, so that the one wanted element can be moved out at the end; the rest is discarded.
  auto documents = evaluate_job_documents(connection, *job_id);
  if (!documents) return std::unexpected(documents.error());
  const auto found = std::ranges::find(*documents, document_id, [](const EvaluatedDocument& e) { return e.doc.id; });
  if (found == documents->end()) return std::unexpected(AppError::user(texts::document_not_found));
  return std::move(*found);
}

std::expected<JobCounts, AppError> job_counts(Connection& connection, std::int64_t job_id) {
  const auto documents = evaluate_job_documents(connection, job_id);
  if (!documents) return std::unexpected(documents.error());
  JobCounts counts;
  for (const EvaluatedDocument& document : *documents) {
    // The two counters overlap and do not add up to the number of documents. One whose only open
    // point is an unreviewed yellow flag adds to both, while an open red one adds to needs_review
    // alone.
    if (document.status == "review" || document.status == "red") ++counts.needs_review;
    if (document.exportable) ++counts.exportable;
  }
  return counts;
}

}  // namespace tolvane::jobs
