// What the review screen receives: the list of a job's documents and one document in full, both made from
// the evaluation of the whole job, so that a change to one document shows at once in its neighbours.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/app_error.hpp"
#include "jobs/evaluation.hpp"
#include "jobs/sql.hpp"
#include "ocr/quad.hpp"

namespace tolvane::jobs {

// One field as the review screen shows it: dates as day/month/Buddhist-era year, amounts as grouped baht.
struct FieldView {
  std::optional<std::string> value;
  std::optional<std::int64_t> satang;  // base, vat and total only
  float confidence = 0;
  std::optional<ocr::Quad> quad;
  bool operator==(const FieldView&) const = default;
};

// The ten fields by name, in display order.
using FieldViews = std::array<std::pair<const char*, FieldView>, 10>;

// One line of the document list.
struct DocumentRow {
  std::int64_t id = 0;
  std::string file_name;
  std::int64_t page_no = 1;
  std::string kind_label;
  std::optional<std::string> seller_name;
  std::optional<std::string> invoice_no;
  std::optional<std::string> seller_branch;
  std::optional<std::string> total_display;
  std::string status;
  bool exportable = false;
  bool reviewed = false;
  bool operator==(const DocumentRow&) const = default;
};

// One document in full, beside its page image.
struct DocumentDetail {
  std::int64_t id = 0;
  std::int64_t job_id = 0;
  std::string file_path;
  std::string file_name;
  std::int64_t page_no = 1;
  float page_width = 0;  // 0 when the page was never read
  float page_height = 0;
  std::string kind;
  std::string kind_label;
  FieldViews fields;
  std::vector<std::string> edited;
  std::vector<FlagView> flags;
  bool exportable = false;
  std::string status;
  bool reviewed = false;
  std::optional<std::string> error;
  bool operator==(const DocumentDetail&) const = default;
};

// The Thai name of a document kind.
std::string_view kind_label(doc::DocKind kind);

FieldViews field_display(const EvaluatedDocument& document);
DocumentRow document_row(const EvaluatedDocument& document);

// The job's documents, those needing the user first ("red", "review", then "ready", "not_exported",
// "unsupported", "error"), file and page order kept within each status.
std::expected<std::vector<DocumentRow>, AppError> document_rows(Connection& connection, std::int64_t job_id);

std::expected<DocumentDetail, AppError> document_detail(Connection& connection, std::int64_t document_id);

void to_json(nlohmann::ordered_json& json, const FlagView& flag);
void to_json(nlohmann::ordered_json& json, const FieldView& field);
void to_json(nlohmann::ordered_json& json, const DocumentRow& row);
void to_json(nlohmann::ordered_json& json, const DocumentDetail& detail);

}  // namespace tolvane::jobs
