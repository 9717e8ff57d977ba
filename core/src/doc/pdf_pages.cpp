// A PDF read page by page: the text layer where it can serve as the page's text, else the rendered page
// for the OCR engine.
#include <algorithm>

#include <fmt/format.h>

#include "doc/classify.hpp"
#include "doc/pdf.hpp"
#include "doc/texts.hpp"
#include "ocr/text.hpp"
#include "common/unicode.hpp"

namespace tolvane::doc {

namespace {

// A text layer with fewer digits and Thai characters than this is taken as not worth reading.
constexpr std::size_t min_meaningful_chars = 40;
// An image covering at least this share of the page makes it a scan whose text layer is not trusted.
constexpr float image_cover_share = 0.8f;

// Private-use glyphs that a Thai font stands in for Thai characters with, and the whole private-use range
// of such fonts: a character from it left after the repair means the text cannot be trusted.
constexpr char32_t thai_private_first = 0xF700;
constexpr char32_t thai_private_last = 0xF71A;
constexpr char32_t private_use_last = 0xF8FF;

bool any_char_in(const std::vector<PageLine>& lines, char32_t first, char32_t last) {
  return std::ranges::any_of(lines, [&](const PageLine& line) {
    return std::ranges::any_of(common::decode_utf8_lossy(line.text), [&](char32_t c) { return c >= first && c <= last; });
  });
}

// ASCII digits and the Thai block's letters, vowels, marks and digits.
std::size_t meaningful_char_count(const std::vector<PageLine>& lines) {
  std::size_t count = 0;
  for (const PageLine& line : lines)
    for (char32_t c : common::decode_utf8_lossy(line.text))
      count += (c >= U'0' && c <= U'9') || (c >= 0x0E01 && c <= 0x0E5B);
  return count;
}

// After the private-use repair every line gets the canonical Thai form that recognised lines have, so that
// the same patterns find the same words (a repaired nikhahit and sara aa become sara am).
void canonical_lines(std::vector<PageLine>& lines) {
  const bool repair = any_char_in(lines, thai_private_first, thai_private_last);
  for (PageLine& line : lines) {
    if (repair) line.text = map_thai_private_glyphs(line.text);
    line.text = ocr::normalize_thai_text(line.text);
  }
  std::erase_if(lines, [](const PageLine& line) { return line.text.empty(); });
}

// True when one of the page's top-level image objects covers most of the page: the page is a scan, and
// any text layer on it was made by somebody else's OCR.
bool image_covers_page(const PdfPage& page, float width, float height) {
  const PdfLibrary& pdf = page.library();
  const int count = pdf.call(&pdfium::Api::FPDFPage_CountObjects, page.handle());
  const float covering_area = image_cover_share * width * height;
  for (int i = 0; i < count; ++i) {
    pdfium::FPDF_PAGEOBJECT object = pdf.call(&pdfium::Api::FPDFPage_GetObject, page.handle(), i);
    if (object == nullptr || pdf.call(&pdfium::Api::FPDFPageObj_GetType, object) != pdfium::object_image) continue;
    pdfium::FS_QUADPOINTSF q{};
    if (!pdf.call(&pdfium::Api::FPDFPageObj_GetRotatedBounds, object, &q)) continue;
    const float xs[] = {q.x1, q.x2, q.x3, q.x4};
    const float ys[] = {q.y1, q.y2, q.y3, q.y4};
    const auto [x_min, x_max] = std::ranges::minmax(xs);
    const auto [y_min, y_max] = std::ranges::minmax(ys);
    if ((x_max - x_min) * (y_max - y_min) >= covering_area) return true;
  }
  return false;
}

// True when the text layer cannot serve as the page's text; the tests run from the cheapest.
bool needs_rendering(const PdfPage& page, const Page& text_page, float width, float height) {
  if (text_page.lines.empty() || meaningful_char_count(text_page.lines) < min_meaningful_chars) return true;
  if (image_covers_page(page, width, height)) return true;
  if (any_char_in(text_page.lines, thai_private_first, private_use_last)) return true;
  return classify_document(text_page) == DocKind::unknown;
}

// Steps of one page after it has been loaded and measured.
PdfPageInput read_loaded_page(const PdfPage& page, std::uint32_t index, float width, float height) {
  // The scale of the image the page would be rendered to, so that the text-layer boxes fit that image.
  const float scale = pdf_render_scale(width, height);
  auto frame = pdf_page_frame(page, scale);
  if (!frame) return frame.error();
  Page text_page{.width = width * scale,
                 .height = height * scale,
                 .lines = {},
                 .source = PageSource::PdfText,
                 .page_no = index + 1};
  {
    auto text_layer = PdfTextPage::load(page);
    if (!text_layer) return text_layer.error();
    text_page.lines = pdf_lines_from_chars(pdf_page_chars(*text_layer, *frame));
  }
  canonical_lines(text_page.lines);
  if (!needs_rendering(page, text_page, width, height)) return text_page;
  auto image = render_page(page, width, height);
  if (!image) return image.error();
  return std::move(*image);
}

PdfPageInput read_page(const PdfDocument& document, std::uint32_t index) {
  auto page = PdfPage::load(document, index);
  if (!page) return page.error();
  const float width = page->width();
  const float height = page->height();
  if (!pdf_page_size_valid(width, height))
    return DocError::pdf(fmt::format(texts::pdf_page_size_invalid, static_cast<std::uint64_t>(index) + 1));
  return read_loaded_page(*page, index, width, height);
}

}  // namespace

std::expected<void, DocError> pdf_to_pages(const PdfLibrary& pdf, const std::filesystem::path& path,
                                           const PdfPageCallback& callback) {
  auto document = PdfDocument::open(pdf, path);
  if (!document) return std::unexpected(document.error());
  const std::uint32_t count = document->page_count();
  for (std::uint32_t index = 0; index < count; ++index)
    if (!callback(index, count, read_page(*document, index))) break;
  return {};
}

}  // namespace tolvane::doc
