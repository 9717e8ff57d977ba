// One source file read into pages and each page analysed.
#include "doc/input.hpp"

#include <array>
#include <bit>
#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "doc/classify.hpp"
#include "doc/extract/extract.hpp"
#include "doc/image_decode.hpp"
#include "doc/lines.hpp"
#include "doc/texts.hpp"
#include "doc/validate.hpp"
#include "common/unicode.hpp"
#include "platform/platform.hpp"

namespace tolvane::doc {

namespace {

// The whole of an image file. Only a regular file is read (a device or pipe could give bytes without
// end), and only up to the size limit, judged before anything is read.
std::expected<std::string, DocError> read_image_file(const std::filesystem::path& path) {
  auto file = platform::BlockFile::open(path);
  if (!file) return std::unexpected(DocError::read(std::move(file.error())));
  if (file->size() > max_image_file_bytes)
    return std::unexpected(DocError::read(fmt::format(texts::image_file_too_large, file->size())));
  std::string bytes(static_cast<std::size_t>(file->size()), '\0');
  errno = 0;
  if (!file->read_at(0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()))
    return std::unexpected(DocError::read(platform::system_error_text(errno != 0 ? errno : EIO)));  // EIO: cut short
  return bytes;
}

// The image path: the file's bytes decoded by their content and read by the OCR as page 1.
std::expected<std::vector<PageEntry>, DocError> image_file_pages(const std::filesystem::path& path, PageOcr& ocr,
                                                                 const PageProgress& progress) {
  auto bytes = read_image_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto image = load_image_rgb(*bytes);
  if (!image) return std::unexpected(DocError::ocr_engine(std::move(image.error())));
  *bytes = std::string();  // the file's bytes are not needed while the page is read
  auto output = ocr.ocr_page(*image);
  if (!output) return std::unexpected(DocError::ocr_engine(std::move(output.error())));
  std::vector<PageEntry> pages;
  pages.emplace_back(page_from_ocr(*output, 1));
  if (progress) progress(1, 1);  // one page cannot be stopped early
  return pages;
}

// The PDF path: every page the loop reads, through pdf_page_callback.
std::expected<std::vector<PageEntry>, DocError> pdf_file_pages(const std::filesystem::path& path, PageOcr& ocr,
                                                               const PdfLibrary& pdf, const PageProgress& progress) {
  std::vector<PageEntry> pages;
  auto read = pdf_to_pages(pdf, path, [&](std::uint32_t index, std::uint32_t count, PdfPageInput input) {
    return pdf_page_callback(pages, ocr, progress, index, count, std::move(input));
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return pages;
}

// A field's quad is the quad of the line it was read from; on a turned page that is the line's upright
// quad, given back here as the same line's quad on the image, for display and storage.
void image_frame_quads(Fields& fields, const Page& upright, const Page& image) {
  const auto bits = [](const ocr::Quad& q) { return std::bit_cast<std::array<std::uint32_t, 8>>(q); };
  const auto carry = [&](auto& field) {
    if (!field.quad) return;
    for (std::size_t i = 0; i < upright.lines.size(); ++i)
      if (bits(upright.lines[i].quad) == bits(*field.quad)) {
        field.quad = image.lines[i].quad;
        return;
      }
  };
  carry(fields.seller_name);
  carry(fields.seller_tax_id);
  carry(fields.seller_branch);
  carry(fields.buyer_tax_id);
  carry(fields.buyer_branch);
  carry(fields.invoice_no);
  carry(fields.date);
  carry(fields.base);
  carry(fields.vat);
  carry(fields.total);
}

}  // namespace

bool is_pdf_path(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  // "pdf" is ASCII, so an extension of three characters equal to it ignoring case is three bytes.
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (extension.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = extension[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != "pdf"[i]) return false;
  }
  return true;
}

Page page_from_ocr(const ocr::OcrOutput& output, std::uint32_t page_no) {
  const auto width = static_cast<float>(output.width), height = static_cast<float>(output.height);
  std::vector<PageLine> lines = page_lines_from_ocr(output.lines);
  order_lines(lines, output.rotation, width, height);
  return Page{.width = width,
              .height = height,
              .lines = std::move(lines),
              .source = PageSource::Ocr,
              .page_no = page_no,
              .rotation = output.rotation};
}

bool pdf_page_callback(std::vector<PageEntry>& pages, PageOcr& ocr, const PageProgress& progress,
                       std::uint32_t index, std::uint32_t count, PdfPageInput input) {
  if (auto* error = std::get_if<DocError>(&input)) {
    pages.emplace_back(std::unexpected(std::move(*error)));
  } else if (auto* image = std::get_if<ocr::Raster>(&input)) {
    auto output = ocr.ocr_page(*image);
    if (output)
      pages.emplace_back(page_from_ocr(*output, index + 1));
    else
      pages.emplace_back(std::unexpected(DocError::ocr_engine(std::move(output.error()))));
  } else {
    pages.emplace_back(std::move(std::get<Page>(input)));
  }
  if (!progress) return true;
  return progress(index + 1, count);
}

std::expected<std::vector<PageEntry>, DocError> process_input_file(const std::filesystem::path& path, PageOcr& ocr,
                                                                   const PdfLibrary& pdf,
                                                                   const PageProgress& progress) {
  if (is_pdf_path(path)) return pdf_file_pages(path, ocr, pdf, progress);
  return image_file_pages(path, ocr, progress);
}

PageResult analyse_page(PageEntry entry, const JobHeader& header, std::chrono::year_month_day period) {
  if (!entry) return std::unexpected(std::move(entry.error()));
  AnalysedPage analysed;
  // Labels and their values meet only on the page as it reads; a turned scan is read in its upright frame.
  const std::optional<Page> upright = upright_page(*entry);
  const Page& read = upright ? *upright : *entry;
  analysed.kind = classify_document(read);
  analysed.fields = extract_fields(read, analysed.kind, &header, period);
  if (upright) image_frame_quads(analysed.fields, *upright, *entry);
  if (is_tax_invoice_kind(analysed.kind))
    analysed.flags = validate_tax_invoice(analysed.fields, analysed.kind, header, period);
  analysed.page = std::move(*entry);
  return analysed;
}

std::expected<std::vector<PageResult>, DocError> process_source_file(const std::filesystem::path& path, PageOcr& ocr,
                                                                     const PdfLibrary& pdf, const JobHeader& header,
                                                                     std::chrono::year_month_day period,
                                                                     const PageProgress& progress) {
  try {
    auto pages = process_input_file(path, ocr, pdf, progress);
    if (!pages) return std::unexpected(std::move(pages.error()));
    std::vector<PageResult> results;
    results.reserve(pages->size());
    for (PageEntry& page : *pages) results.push_back(analyse_page(std::move(page), header, period));
    return results;
  } catch (const std::bad_alloc&) {
    return std::unexpected(DocError::read(platform::system_error_text(ENOMEM)));
  } catch (const std::length_error&) {  // a size beyond what a container can hold: memory, too
    return std::unexpected(DocError::read(platform::system_error_text(ENOMEM)));
  } catch (const std::exception& error) {
    return std::unexpected(DocError::read(error.what()));
  } catch (...) {
    return std::unexpected(DocError::read(texts::unexpected_failure));
  }
}

}  // namespace tolvane::doc
