/*
 * Turns document kinds into text codes and back through one shared table, and document errors into
 * message text.
 */
#include "doc/records.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "doc/texts.hpp"

namespace tolvane::doc {

namespace {

// Both lookups scan this table, so kinds and codes must each stay unique for a code to read back
// as its kind. The size must match the entries: a larger one would add a pair with an empty code.
constexpr std::array<std::pair<DocKind, std::string_view>, 9> kind_codes{{
    {DocKind::credit_debit_note, "credit_debit_note"},
    {DocKind::billing_note, "billing_note"},
    {DocKind::invoice, "invoice"},
    {DocKind::delivery_note, "delivery_note"},
    {DocKind::purchase_order, "purchase_order"},
    {DocKind::quotation, "quotation"},
    {DocKind::unknown, "unknown"},
    {DocKind::tax_invoice, "tax_invoice"},
    {DocKind::abbr_tax_invoice, "abbr_tax_invoice"},
}};

}  // namespace

bool is_tax_invoice_kind(DocKind kind) { return kind == DocKind::tax_invoice || kind == DocKind::abbr_tax_invoice; }

std::string_view doc_kind_code(DocKind kind) {
  for (const auto& [k, code] : kind_codes)
    if (k == kind) return code;
  // A kind without a table entry gets this code, which reads back as DocKind::unknown.
  return "unknown";
}

// Matching is exact, including case; "unknown" is itself a valid code, not an error.
std::expected<DocKind, std::string> doc_kind_from_code(std::string_view code) {
  for (const auto& [kind, c] : kind_codes)
    if (c == code) return kind;
  return std::unexpected(fmt::format(texts::unknown_doc_kind, code));
}

std::string doc_error_text(const DocError& error) {
  switch (error.kind) {
    case DocError::Kind::Read: return fmt::format(texts::read_error, error.text);
    case DocError::Kind::Pdf: return fmt::format(texts::pdf_error, error.text);
    // An engine error carries its details in `engine`, so `text` is not used here.
    case DocError::Kind::OcrEngine: return ocr::engine_error_text(error.engine);
    case DocError::Kind::Export: return fmt::format(texts::export_error, error.text);
  }
  return {};
}

}  // namespace tolvane::doc
