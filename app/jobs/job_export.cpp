/*
 * Turns a job's evaluated documents into a sorted report file and counts what became of them. The
 * header and the evaluation are read first, then each document makes a row or adds to a counter,
 * and the workbook is written before the job gets its export time. Keep that order: it means that
 * a time is recorded only for a report that was written.
 */
#include "jobs/job_export.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "doc/export.hpp"
#include "jobs/database.hpp"
#include "jobs/document_store.hpp"
#include "jobs/evaluation.hpp"
#include "jobs/report_file.hpp"
#include "jobs/texts.hpp"
#include "ocr/util.hpp"

namespace tolvane::jobs {

namespace {

// The last component of a source path as the report shows it; bytes that are not UTF-8 become U+FFFD.
std::string source_file_name(const std::string& path) {
  // A path that ends in a separator has an empty filename(), and the dot names stand for
  // directories: "/in/a.pdf" gives "a.pdf", "/in/.." an empty text.
  const std::filesystem::path name = std::filesystem::path(path).filename();
  if (name == "." || name == "..") return {};
  return ocr::encode_utf8(ocr::decode_utf8_lossy(name.string()));
}

// Rows by date, and rows of one date by invoice number compared as bytes.
bool row_before(const doc::ExportRow& a, const doc::ExportRow& b) {
  if (a.date != b.date) return a.date < b.date;
  return a.invoice_no < b.invoice_no;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const ExportSummary& summary) {
  json = nlohmann::ordered_json{{"rows", summary.rows},
                                {"skipped_red", summary.skipped_red},
                                {"not_exported", summary.not_exported},
                                {"errors", summary.errors}};
}

std::expected<ExportSummary, AppError> export_job_to_file(Connection& connection, std::int64_t job_id,
                                                          std::string_view path, std::string_view producer) {
  const std::filesystem::path target = export_target_path(path);
  auto header = job_header(connection, job_id);
  if (!header) return std::unexpected(header.error());
  const auto documents = evaluate_job_documents(connection, job_id);
  if (!documents) return std::unexpected(documents.error());

  ExportSummary summary;
  std::vector<doc::ExportRow> rows;
  for (const EvaluatedDocument& document : *documents) {
    // Tested first, so a failed page counts as an error whatever its kind or its exportable flag.
    if (document.doc.error) {
      ++summary.errors;
    } else if (document.exportable) {
      auto row = doc::export_row_from_document(document.doc.fields, document.doc.kind,
                                               source_file_name(document.doc.path), "");
      if (row)
        rows.push_back(std::move(*row));
      else
        ++summary.skipped_red;
    } else if (document.doc.kind == doc::DocKind::tax_invoice) {
      ++summary.skipped_red;
    } else {
      ++summary.not_exported;
    }
  }
  // Returns before the target is written. With two invoices held back and three documents of other
  // kinds the message is given 2 and 3; failed pages are not part of it.
  if (rows.empty())
    return std::unexpected(
        AppError::user(fmt::format(texts::export_nothing_exportable, summary.skipped_red, summary.not_exported)));

  // Stable, so rows that agree in date and invoice number keep the order of the evaluation.
  std::ranges::stable_sort(rows, row_before);
  // Taken before the rows are moved into the input below.
  summary.rows = static_cast<std::int64_t>(rows.size());
  const doc::ExportInput input{std::move(header->client_name), std::string(producer), std::move(rows),
                               header->period};
  if (auto written = write_report_file(target, input); !written) return std::unexpected(written.error());

  // SQLite's datetime('now') is in UTC, to the second.
  const auto recorded = connection.execute("UPDATE jobs SET exported_at = datetime('now') WHERE id = ?1", {job_id});
  if (!recorded) return std::unexpected(db_error(recorded.error()));
  return summary;
}

}  // namespace tolvane::jobs
