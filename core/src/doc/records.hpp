// The records that document analysis produces and the rest of the system passes around.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/engine_error.hpp"
#include "ocr/ocr_output.hpp"
#include "ocr/quad.hpp"
#include "ocr/raster.hpp"

namespace tolvane::doc {

// One text line of a page.
struct PageLine {
  std::string text;
  ocr::Quad quad;          // in page pixels
  double confidence = 0;   // exactly 1.0 for a text-layer line
  // One entry per character (scalar value) of `text`: its recognition score, absent where no recognised
  // character corresponds. Absent for text-layer lines and when the scores could not be aligned.
  std::optional<std::vector<std::optional<float>>> char_p;
  bool operator==(const PageLine&) const = default;
};

enum class PageSource { Ocr, PdfText };

// One page of a source file.
struct Page {
  float width = 0;   // pixels: the image read, or PDF points × 200/72 for a text-layer page
  float height = 0;
  std::vector<PageLine> lines;  // in reading order
  PageSource source = PageSource::Ocr;
  std::uint32_t page_no = 1;    // from 1
  // The quarter turn, in degrees clockwise (0, 90, 180 or 270), that the OCR engine gave the image to read
  // it upright; 0 for a text-layer page. Quads stay in the image's frame; reading order, classification
  // and extraction work in the upright one.
  std::uint16_t rotation = 0;
  bool operator==(const Page&) const = default;
};

// One extracted value; absent when the field was not found (then confidence 0).
template <class T>
struct Field {
  std::optional<T> value;
  float confidence = 0;
  std::optional<ocr::Quad> quad;  // the line the value was read from
  bool operator==(const Field&) const = default;
};

// Which amount was derived from the other two.
enum class Computed { base_from_total_minus_vat, base_from_vat_included_total, total_from_base_plus_vat };

// The values extracted from one page. A default-constructed Fields is the empty one.
struct Fields {
  Field<std::string> seller_name;
  Field<std::string> seller_tax_id;
  Field<std::string> seller_branch;
  Field<std::string> buyer_tax_id;
  Field<std::string> buyer_branch;
  Field<std::string> invoice_no;
  Field<std::chrono::year_month_day> date;
  Field<std::int64_t> base;   // satang
  Field<std::int64_t> vat;    // satang
  Field<std::int64_t> total;  // satang
  std::optional<Computed> computed;
  bool seller_is_client = false;
  bool operator==(const Fields&) const = default;
};

// The declaration order is not the stored code: store and compare codes only (doc_kind_code).
// The two tax-invoice kinds, whose fields are extracted and validated, are the last two.
enum class DocKind {
  credit_debit_note,
  billing_note,
  invoice,
  delivery_note,
  purchase_order,
  quotation,
  unknown,
  tax_invoice,
  abbr_tax_invoice,
};

enum class Severity { red, yellow, info };

// One validation finding.
struct Flag {
  std::string code;     // snake_case
  std::string message;  // Thai
  Severity severity = Severity::info;
  bool operator==(const Flag&) const = default;
};

struct AnalysedPage {
  Fields fields;
  Page page;
  std::vector<Flag> flags;  // in the validator's order; empty for kinds other than the tax invoices
  DocKind kind = DocKind::unknown;
  bool operator==(const AnalysedPage&) const = default;
};

// The error of document analysis.
struct DocError {
  enum class Kind { Read, Pdf, OcrEngine, Export };
  Kind kind = Kind::Read;
  std::string text;         // Read (the system's error text), Pdf, Export
  ocr::EngineError engine;  // OcrEngine

  static DocError read(std::string system_text) { return {Kind::Read, std::move(system_text), {}}; }
  static DocError pdf(std::string text) { return {Kind::Pdf, std::move(text), {}}; }
  static DocError ocr_engine(ocr::EngineError error) { return {Kind::OcrEngine, {}, std::move(error)}; }
  static DocError export_(std::string text) { return {Kind::Export, std::move(text), {}}; }
  bool operator==(const DocError&) const = default;
};

// The result for one page: the analysed page or the error that stopped it.
using PageResult = std::expected<AnalysedPage, DocError>;

// What analysis knows of the job a file belongs to.
struct JobHeader {
  std::string client_name;
  std::string client_tax_id;  // 13 digits
  std::string client_branch;  // 5 digits
  std::chrono::year_month_day period;  // first day of the job's tax month
  bool operator==(const JobHeader&) const = default;
};

// Reads one page image (3 channels, blue-green-red). The implementation belongs to the caller, may keep
// state between calls and is called on the caller's thread only.
class PageOcr {
 public:
  virtual ~PageOcr() = default;
  virtual std::expected<ocr::OcrOutput, ocr::EngineError> ocr_page(const ocr::Raster& image) = 0;
};

// Called after each page with (pages done, page count); false asks analysis to stop before the next page.
// An empty function means nobody is listening.
using PageProgress = std::function<bool(std::uint32_t pages_done, std::uint32_t page_count)>;

// The PDF library bound for the process; holding one proves the library is loaded. Passed by reference and
// alive until the process ends. Defined with the PDF binding.
class PdfLibrary;

// The two kinds whose fields are extracted and validated: tax_invoice and abbr_tax_invoice.
bool is_tax_invoice_kind(DocKind kind);

// The stored code of a kind ("tax_invoice", ...).
std::string_view doc_kind_code(DocKind kind);

// The kind of a stored code; exact and case-sensitive. Error: "unknown document kind {code}".
std::expected<DocKind, std::string> doc_kind_from_code(std::string_view code);

// The display text of an error.
std::string doc_error_text(const DocError& error);

}  // namespace tolvane::doc
