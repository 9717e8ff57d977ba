/*
 * Evaluated documents become plain view structs here, and the to_json overloads turn those into
 * JSON. The list evaluates the whole job once and sorts it by status; the detail view evaluates
 * one document and adds its job and its page size, which are read from the database separately.
 * The nlohmann library finds the to_json overloads by argument type, so they must stay in the
 * namespace of the structs they convert.
 */
#include "jobs/review_views.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "jobs/database.hpp"
#include "jobs/document_store.hpp"
#include "jobs/field_edits.hpp"
#include "jobs/json_writer.hpp"
#include "jobs/source_files.hpp"

namespace tolvane::jobs {

namespace {

// The members are filled by position, here and in the next two functions, so a change to the order
// of FieldView's members must be followed in all three.
FieldView text_view(const doc::Field<std::string>& field) {
  return {field.value, std::nullopt, field.confidence, field.quad};
}

FieldView date_view(const doc::Field<std::chrono::year_month_day>& field) {
  std::optional<std::string> value;
  // The Buddhist era runs 543 years ahead: 5 March 2024 becomes 05/03/2567. A field without a date
  // keeps an empty value.
  if (field.value)
    value = fmt::format("{:02}/{:02}/{}", static_cast<unsigned>(field.value->day()),
                        static_cast<unsigned>(field.value->month()), static_cast<int>(field.value->year()) + 543);
  return {std::move(value), std::nullopt, field.confidence, field.quad};
}

FieldView amount_view(const doc::Field<std::int64_t>& field) {
  std::optional<std::string> value;
  // The amount goes out twice, as text for display and as the exact count of satang, so a reader
  // never has to parse the text.
  if (field.value) value = format_satang(*field.value);
  return {std::move(value), field.value, field.confidence, field.quad};
}

int status_rank(std::string_view status) {
  constexpr std::string_view order[] = {"red", "review", "ready", "not_exported", "unsupported"};
  // A status not in the list gets the position past its end: "red" is 0, "unsupported" 4, and
  // "error" 5, so it sorts last.
  return static_cast<int>(std::ranges::find(order, status) - std::begin(order));
}

// A 32-bit float in its own shortest decimal form, not widened to the digits of a 64-bit one.
nlohmann::ordered_json float_json(float value) { return nlohmann::ordered_json::parse(json_number(value)); }

// The result is an array of four [x, y] pairs. The library would make an object of such a list
// only if every pair began with a string.
nlohmann::ordered_json quad_json(const ocr::Quad& q) {
  return {{float_json(q.x0), float_json(q.y0)},
          {float_json(q.x1), float_json(q.y1)},
          {float_json(q.x2), float_json(q.y2)},
          {float_json(q.x3), float_json(q.y3)}};
}

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  // Both branches are spelled out as JSON because the conditional operator needs one common type.
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// The page's width and height; 0 for a size the page text does not hold as a number a 32-bit float can
// take: a failed reading's "null", and a text that is not JSON at all, which json_extract would refuse.
std::expected<std::pair<float, float>, AppError> page_size(Connection& connection, std::int64_t document_id) {
  // The inner SELECT turns a text that is not JSON into NULL before json_type sees it. For NULL or
  // a missing member json_type gives NULL, the IN test is then not true, and iif yields NULL. A
  // width stored as a string fails the same test.
  auto statement = connection.prepare(
      "SELECT iif(json_type(page, '$.width') IN ('integer', 'real'), json_extract(page, '$.width'), NULL),\n"
      "       iif(json_type(page, '$.height') IN ('integer', 'real'), json_extract(page, '$.height'), NULL)\n"
      "FROM (SELECT iif(json_valid(page_json), page_json, NULL) AS page FROM documents WHERE id = ?1)");
  if (!statement) return std::unexpected(db_error(statement.error()));
  if (auto bound = statement->bind({document_id}); !bound) return std::unexpected(db_error(bound.error()));
  const auto row = statement->step();
  if (!row) return std::unexpected(db_error(row.error()));
  // No row is not an error here; document_detail has looked the document up before it asks for the
  // size.
  if (!*row) return std::pair<float, float>{0, 0};
  const auto dimension = [&](int column) {
    const double value = statement->is_null(column) ? 0.0 : statement->real(column);
    // The range is tested before the cast, because converting a double beyond the float range is
    // undefined. 1e39 gives 0, and so do infinity and NaN, which fail the comparison.
    return std::fabs(value) <= std::numeric_limits<float>::max() ? static_cast<float>(value) : 0.0f;
  };
  return std::pair{dimension(0), dimension(1)};
}

}  // namespace

std::string_view kind_label(doc::DocKind kind) {
  using enum doc::DocKind;
  // Without a default, a compiler that warns about unhandled enumerators points out a kind added
  // later. Unknown, like a value outside the enum, reaches the last return. The views refer to
  // string literals and stay valid for the whole run.
  switch (kind) {
    case tax_invoice: return "ใบกำกับภาษี";
    case abbr_tax_invoice: return "ใบกำกับภาษีอย่างย่อ";
    case credit_debit_note: return "ใบลดหนี้ / ใบเพิ่มหนี้";
    case billing_note: return "ใบวางบิล";
    case invoice: return "ใบแจ้งหนี้";
    case delivery_note: return "ใบส่งของ";
    case purchase_order: return "ใบสั่งซื้อ";
    case quotation: return "ใบเสนอราคา";
    case unknown: break;
  }
  return "ไม่ทราบชนิดเอกสาร";
}

FieldViews field_display(const EvaluatedDocument& document) {
  const doc::Fields& f = document.doc.fields;
  // The names become the JSON keys and are held as bare pointers, so they must be literals. The
  // array has room for ten entries: one left out would still compile and leave a null name for
  // to_json to use as a key.
  return {{{"seller_name", text_view(f.seller_name)},
           {"seller_tax_id", text_view(f.seller_tax_id)},
           {"seller_branch", text_view(f.seller_branch)},
           {"buyer_tax_id", text_view(f.buyer_tax_id)},
           {"buyer_branch", text_view(f.buyer_branch)},
           {"invoice_no", text_view(f.invoice_no)},
           {"date", date_view(f.date)},
           {"base", amount_view(f.base)},
           {"vat", amount_view(f.vat)},
           {"total", amount_view(f.total)}}};
}

DocumentRow document_row(const EvaluatedDocument& document) {
  const doc::Fields& f = document.doc.fields;
  std::optional<std::string> total;
  if (f.total.value) total = format_satang(*f.total.value);
  // Designated initializers must follow the order in which DocumentRow declares its members.
  return {
      .id = document.doc.id,
      .file_name = file_name_of(document.doc.path),
      .page_no = document.doc.page_no,
      .kind_label = std::string(kind_label(document.doc.kind)),
      .seller_name = f.seller_name.value,
      .invoice_no = f.invoice_no.value,
      .seller_branch = f.seller_branch.value,
      .total_display = std::move(total),
      .status = document.status,
      .exportable = document.exportable,
      .reviewed = document.reviewed,
  };
}

std::expected<std::vector<DocumentRow>, AppError> document_rows(Connection& connection, std::int64_t job_id) {
  auto documents = evaluate_job_documents(connection, job_id);
  if (!documents) return std::unexpected(documents.error());
  // The sort must be stable to keep the evaluation's order within a status: ready, red, review,
  // red becomes the first red, the second red, review, ready.
  std::ranges::stable_sort(*documents, {}, [](const EvaluatedDocument& d) { return status_rank(d.status); });
  std::vector<DocumentRow> rows;
  rows.reserve(documents->size());
  for (const EvaluatedDocument& document : *documents) rows.push_back(document_row(document));
  return rows;
}

std::expected<DocumentDetail, AppError> document_detail(Connection& connection, std::int64_t document_id) {
  const auto job_id = document_job_id(connection, document_id);
  if (!job_id) return std::unexpected(job_id.error());
  // Not const, so that its larger parts can be moved into the result below.
  auto document = evaluated_document(connection, document_id);
  if (!document) return std::unexpected(document.error());
  const auto size = page_size(connection, document_id);
  if (!size) return std::unexpected(size.error());
  // The parts moved out (edited, flags, status and error) are each read by one initializer only;
  // field_display looks at the document's fields and none of these.
  return DocumentDetail{
      .id = document->doc.id,
      .job_id = *job_id,
      .file_path = document->doc.path,
      .file_name = file_name_of(document->doc.path),
      .page_no = document->doc.page_no,
      .page_width = size->first,
      .page_height = size->second,
      .kind = std::string(doc::doc_kind_code(document->doc.kind)),
      .kind_label = std::string(kind_label(document->doc.kind)),
      .fields = field_display(*document),
      .edited = std::move(document->doc.edited),
      .flags = std::move(document->flags),
      .exportable = document->exportable,
      .status = std::move(document->status),
      .reviewed = document->reviewed,
      .error = std::move(document->doc.error),
  };
}

void to_json(nlohmann::ordered_json& json, const FlagView& flag) {
  json = {{"code", flag.code}, {"severity", flag.severity}, {"message", flag.message}, {"confirmed", flag.confirmed}};
}

void to_json(nlohmann::ordered_json& json, const FieldView& field) {
  // All four keys are present in every field; what is missing goes out as null, so the reader need
  // not test for absent keys.
  json = {{"value", or_null(field.value)},
          {"satang", or_null(field.satang)},
          {"confidence", float_json(field.confidence)},
          {"quad", field.quad ? quad_json(*field.quad) : nlohmann::ordered_json(nullptr)}};
}

void to_json(nlohmann::ordered_json& json, const DocumentRow& row) {
  json = {{"id", row.id},
          {"file_name", row.file_name},
          {"page_no", row.page_no},
          {"kind_label", row.kind_label},
          {"seller_name", or_null(row.seller_name)},
          {"invoice_no", or_null(row.invoice_no)},
          {"seller_branch", or_null(row.seller_branch)},
          {"total_display", or_null(row.total_display)},
          {"status", row.status},
          {"exportable", row.exportable},
          {"reviewed", row.reviewed}};
}

void to_json(nlohmann::ordered_json& json, const DocumentDetail& detail) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  // ordered_json keeps insertion order, so the fields reach the screen in the order field_display
  // lists them.
  for (const auto& [name, view] : detail.fields) fields[name] = view;
  // The flags are converted one by one through the FlagView overload; a document without flags or
  // edits gives empty arrays, not null.
  json = {{"id", detail.id},
          {"job_id", detail.job_id},
          {"file_path", detail.file_path},
          {"file_name", detail.file_name},
          {"page_no", detail.page_no},
          {"page_width", float_json(detail.page_width)},
          {"page_height", float_json(detail.page_height)},
          {"kind", detail.kind},
          {"kind_label", detail.kind_label},
          {"fields", std::move(fields)},
          {"edited", detail.edited},
          {"flags", detail.flags},
          {"exportable", detail.exportable},
          {"status", detail.status},
          {"reviewed", detail.reviewed},
          {"error", or_null(detail.error)}};
}

}  // namespace tolvane::jobs
