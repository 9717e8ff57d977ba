// Documents read from their files through our own block reader, and their pages.
#include <climits>
#include <string>

#include "doc/pdf.hpp"
#include "doc/texts.hpp"
#include "platform/platform.hpp"

namespace tolvane::doc {

// The file and the reader the library pulls the document's bytes through. Kept at a fixed address for
// the document's whole life. The reader runs inside library calls that already hold the PDF library
// lock, so it takes no lock itself.
struct PdfDocument::Source {
  explicit Source(platform::BlockFile file_) : file(std::move(file_)) {
    access.m_FileLen = static_cast<unsigned long>(file.size());
    access.m_GetBlock = &read_block;
    access.m_Param = this;
  }

  static int read_block(void* param, unsigned long position, unsigned char* buf, unsigned long size) {
    const auto& source = *static_cast<const Source*>(param);
    const std::uint64_t length = source.file.size();
    if (position > length || size > length - position) return 0;
    return source.file.read_at(position, buf, size) ? 1 : 0;
  }

  platform::BlockFile file;
  pdfium::FPDF_FILEACCESS access{};
};

namespace {

// The text of the library's error code for a document it refuses.
const char* load_error_text(unsigned long code) {
  switch (code) {
    case pdfium::err_file: return texts::pdf_file_error;
    case pdfium::err_format: return texts::pdf_format_error;
    case pdfium::err_password: return texts::pdf_password_error;
    case pdfium::err_security: return texts::pdf_security_error;
    case pdfium::err_page: return texts::pdf_page_error;
    default: return texts::pdf_unknown_error;
  }
}

}  // namespace

std::expected<PdfDocument, DocError> PdfDocument::open(const PdfLibrary& pdf, const std::filesystem::path& path) {
  auto file = platform::BlockFile::open(path);
  // What the library itself reports for a file it cannot open.
  if (!file) return std::unexpected(DocError::pdf(texts::pdf_file_error));
  auto source = std::make_unique<Source>(std::move(*file));
  auto document = pdf.load_custom_document(source->access);
  if (!document) return std::unexpected(DocError::pdf(load_error_text(document.error())));
  return PdfDocument(pdf, std::move(source), *document);
}

PdfDocument::PdfDocument(const PdfLibrary& pdf, std::unique_ptr<Source> source, pdfium::FPDF_DOCUMENT document)
    : pdf_(&pdf), source_(std::move(source)), document_(document) {}

PdfDocument::PdfDocument(PdfDocument&& other) noexcept
    : pdf_(other.pdf_), source_(std::move(other.source_)), document_(std::exchange(other.document_, nullptr)) {}

PdfDocument::~PdfDocument() {
  if (document_ != nullptr) pdf_->call(&pdfium::Api::FPDF_CloseDocument, document_);
}

std::uint32_t PdfDocument::page_count() const {
  const int count = pdf_->call(&pdfium::Api::FPDF_GetPageCount, document_);
  return count > 0 ? static_cast<std::uint32_t>(count) : 0;
}

std::expected<PdfPage, DocError> PdfPage::load(const PdfDocument& document, std::uint32_t index) {
  // The library does not set its error code for a page; the failure has a text of its own.
  if (index > static_cast<std::uint32_t>(INT_MAX)) return std::unexpected(DocError::pdf(texts::pdf_page_load_failed));
  const PdfLibrary& pdf = document.library();
  pdfium::FPDF_PAGE page = pdf.call(&pdfium::Api::FPDF_LoadPage, document.handle(), static_cast<int>(index));
  if (page == nullptr) return std::unexpected(DocError::pdf(texts::pdf_page_load_failed));
  return PdfPage(pdf, page);
}

PdfPage::PdfPage(PdfPage&& other) noexcept : pdf_(other.pdf_), page_(std::exchange(other.page_, nullptr)) {}

PdfPage::~PdfPage() {
  if (page_ != nullptr) pdf_->call(&pdfium::Api::FPDF_ClosePage, page_);
}

float PdfPage::width() const { return pdf_->call(&pdfium::Api::FPDF_GetPageWidthF, page_); }

float PdfPage::height() const { return pdf_->call(&pdfium::Api::FPDF_GetPageHeightF, page_); }

}  // namespace tolvane::doc
