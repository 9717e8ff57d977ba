// Rendering PDF pages at the scale used for reading them.
#include <climits>
#include <cmath>
#include <new>

#include <fmt/format.h>

#include "doc/pdf.hpp"
#include "doc/texts.hpp"

namespace tolvane::doc {

namespace {

// No rendered page exceeds this many pixels; the cap scale keeps a margin below it.
constexpr double pixel_cap = 100'000'000.0;
constexpr float cap_factor = 0.999f;

}  // namespace

bool pdf_page_size_valid(float width, float height) {
  return width > 0.0f && height > 0.0f && std::isfinite(width) && std::isfinite(height);
}

float pdf_render_scale(float width, float height) {
  const float width_px = width * pdf_scale;
  const float height_px = height * pdf_scale;
  const double pixels = static_cast<double>(width_px) * static_cast<double>(height_px);
  if (!(pixels > pixel_cap)) return pdf_scale;
  return static_cast<float>(std::sqrt(pixel_cap / pixels)) * pdf_scale * cap_factor;
}

std::optional<PdfBitmapSize> pdf_bitmap_size(float width, float height) {
  const float scale = pdf_render_scale(width, height);
  const double columns = std::round(width * scale);
  const double rows = std::round(height * scale);
  // The library takes the sides and the row stride (3 bytes a pixel) as int.
  if (!(columns >= 1.0 && columns <= INT_MAX / 3 && rows >= 1.0 && rows <= INT_MAX)) return std::nullopt;
  return PdfBitmapSize{static_cast<int>(columns), static_cast<int>(rows)};
}

std::expected<ocr::Raster, DocError> render_page(const PdfPage& page, float width, float height) {
  const auto render_failed = std::unexpected(DocError::pdf(texts::pdf_render_failed));
  const auto size = pdf_bitmap_size(width, height);
  if (!size) return render_failed;
  // The white background, drawn over by the page.
  ocr::Raster image;
  try {
    image = ocr::Raster(static_cast<std::size_t>(size->height), static_cast<std::size_t>(size->width), 3, 255);
  } catch (const std::bad_alloc&) {
    return render_failed;
  }
  // The library draws straight into the image: its blue-green-red format is the image's sample order.
  const PdfLibrary& pdf = page.library();
  pdfium::FPDF_BITMAP bitmap = pdf.call(&pdfium::Api::FPDFBitmap_CreateEx, size->width, size->height,
                                        pdfium::bitmap_bgr, static_cast<void*>(image.data.data()), size->width * 3);
  if (bitmap == nullptr) return render_failed;
  pdf.call(&pdfium::Api::FPDF_RenderPageBitmap, bitmap, page.handle(), 0, 0, size->width, size->height, 0,
           pdfium::render_annotations);
  pdf.call(&pdfium::Api::FPDFBitmap_Destroy, bitmap);
  return image;
}

std::expected<ocr::Raster, DocError> render_pdf_page(const PdfLibrary& pdf, const std::filesystem::path& path,
                                                      std::uint32_t index) {
  auto document = PdfDocument::open(pdf, path);
  if (!document) return std::unexpected(document.error());
  auto page = PdfPage::load(*document, index);
  if (!page) return std::unexpected(page.error());
  const float width = page->width();
  const float height = page->height();
  if (!pdf_page_size_valid(width, height))
    return std::unexpected(
        DocError::pdf(fmt::format(texts::pdf_page_size_invalid, static_cast<std::uint64_t>(index) + 1)));
  return render_page(*page, width, height);
}

}  // namespace tolvane::doc
