// PDF input through the PDF library: binding it once for the process, documents and pages read from their
// files, and pages rendered at the scale used for reading.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "doc/pdfium_api.hpp"
#include "doc/records.hpp"
#include "ocr/raster.hpp"

namespace tolvane::doc {

// The PDF library bound for the process. The library is not thread-safe, so every call into it goes
// through `call`, which holds the one process-wide PDF library lock for that single call; any thread may
// use it. Nothing else is locked while that lock is held.
class PdfLibrary {
 public:
  PdfLibrary(const PdfLibrary&) = delete;
  PdfLibrary& operator=(const PdfLibrary&) = delete;

  // Calls one library function under the lock, e.g. call(&pdfium::Api::FPDF_GetPageCount, document).
  template <class R, class... P, class... A>
  R call(R (*pdfium::Api::*function)(P...), A&&... args) const {
    std::lock_guard hold(lock_);
    return (api_.*function)(std::forward<A>(args)...);
  }

  // Opens a document through a reader with an empty password. The library's error code is global and
  // another thread's call would overwrite it, so it is read under the same hold of the lock; the error
  // is that code.
  std::expected<pdfium::FPDF_DOCUMENT, unsigned long> load_custom_document(pdfium::FPDF_FILEACCESS& access) const;

 private:
  // Only the binding makes one, so holding one proves the library is loaded.
  explicit PdfLibrary(const pdfium::Api& api) : api_(api) {}
  friend std::expected<std::reference_wrapper<const PdfLibrary>, DocError> bind_pdfium();

  pdfium::Api api_;
  mutable std::mutex lock_;
};

// The PDF library of the process, bound on the first successful call and kept until the process ends.
// Candidates in order: TOLVANE_PDFIUM (a library file, or a folder holding it); the library folder of the
// source tree; the executable's folder. A failure is not remembered: the next call tries them all again.
// Error: Pdf "ไม่พบไลบรารี pdfium".
std::expected<std::reference_wrapper<const PdfLibrary>, DocError> bind_pdfium();

// An open document, read from its file through our own block reader; the document and then the file are
// closed when it is dropped.
class PdfDocument {
 public:
  // Error: Pdf with the library's text for a document that cannot be opened (missing, damaged,
  // protected by a password).
  static std::expected<PdfDocument, DocError> open(const PdfLibrary& pdf, const std::filesystem::path& path);

  PdfDocument(PdfDocument&& other) noexcept;
  PdfDocument& operator=(PdfDocument&&) = delete;
  ~PdfDocument();

  // The number of pages; 0 when the library reports none or fails.
  std::uint32_t page_count() const;

  const PdfLibrary& library() const { return *pdf_; }
  pdfium::FPDF_DOCUMENT handle() const { return document_; }

 private:
  struct Source;
  PdfDocument(const PdfLibrary& pdf, std::unique_ptr<Source> source, pdfium::FPDF_DOCUMENT document);
  const PdfLibrary* pdf_;
  std::unique_ptr<Source> source_;  // must outlive the document: the library reads through it
  pdfium::FPDF_DOCUMENT document_;
};

// One loaded page of a document (which must outlive it); closed when dropped.
class PdfPage {
 public:
  // Page `index` from 0. Error: Pdf texts::pdf_page_load_failed, also for an index beyond the last page.
  static std::expected<PdfPage, DocError> load(const PdfDocument& document, std::uint32_t index);

  PdfPage(PdfPage&& other) noexcept;
  PdfPage& operator=(PdfPage&&) = delete;
  ~PdfPage();

  // The page size in points, as the page is shown (a page turned by 90° has its sides swapped).
  float width() const;
  float height() const;

  const PdfLibrary& library() const { return *pdf_; }
  pdfium::FPDF_PAGE handle() const { return page_; }

 private:
  PdfPage(const PdfLibrary& pdf, pdfium::FPDF_PAGE page) : pdf_(&pdf), page_(page) {}
  const PdfLibrary* pdf_;
  pdfium::FPDF_PAGE page_;
};

// The text layer of a loaded page (which must outlive it); closed when dropped.
class PdfTextPage {
 public:
  // Error: Pdf texts::pdf_text_page_failed.
  static std::expected<PdfTextPage, DocError> load(const PdfPage& page);

  PdfTextPage(PdfTextPage&& other) noexcept;
  PdfTextPage& operator=(PdfTextPage&&) = delete;
  ~PdfTextPage();

  const PdfLibrary& library() const { return *pdf_; }
  pdfium::FPDF_TEXTPAGE handle() const { return text_page_; }

 private:
  PdfTextPage(const PdfLibrary& pdf, pdfium::FPDF_TEXTPAGE text_page) : pdf_(&pdf), text_page_(text_page) {}
  const PdfLibrary* pdf_;
  pdfium::FPDF_TEXTPAGE text_page_;
};

// Pixels per point when a page is read or shown: 200/72.
inline constexpr float pdf_scale = 200.0f / 72.0f;

// True when both sides are positive and finite numbers (a positive subnormal counts).
bool pdf_page_size_valid(float width, float height);

// The scale at which a page of this size in points is rendered: pdf_scale, unless the page would then
// exceed 100,000,000 pixels; then sqrt(1e8 / pixels) × pdf_scale × 0.999, which keeps it below.
float pdf_render_scale(float width, float height);

struct PdfBitmapSize {
  int width = 0;
  int height = 0;
  bool operator==(const PdfBitmapSize&) const = default;
};

// The pixel size of a page rendered at pdf_render_scale: each side × scale rounded half away from zero.
// Absent when no bitmap of that size can be made (a side below one pixel, not a number, or too large).
std::optional<PdfBitmapSize> pdf_bitmap_size(float width, float height);

// Renders a loaded page of the given size in points at pdf_render_scale onto white, straight into a
// 3-channel blue-green-red image. Error: Pdf texts::pdf_render_failed.
std::expected<ocr::Raster, DocError> render_page(const PdfPage& page, float width, float height);

// Renders page `index` (from 0) of a PDF file, the same size as the image read from it. Errors: Pdf with
// the library's text when the document or page cannot be opened, "หน้า {} ขนาดไม่ถูกต้อง" for a page
// whose size is not positive and finite, texts::pdf_render_failed.
std::expected<ocr::Raster, DocError> render_pdf_page(const PdfLibrary& pdf, const std::filesystem::path& path,
                                                      std::uint32_t index);

// Where a page's own coordinates (points, y growing upward, before the page is turned) land on its
// rendered image: the page box that is shown, the quarter turns clockwise it is shown with, and pixels per
// point. Text-layer boxes go through it so that they cover their text on the image the user sees, also on
// a turned page or one whose box does not start at (0, 0).
struct PdfPageFrame {
  pdfium::FS_RECTF box{};  // left, top, right, bottom in points
  int quarter_turns = 0;   // 0 to 3; any other value counts as 0
  float scale = pdf_scale;
};

// The frame of a loaded page drawn at `scale`. Error: Pdf texts::pdf_text_page_failed when the
// library gives no page box.
std::expected<PdfPageFrame, DocError> pdf_page_frame(const PdfPage& page, float scale);

// One character of a page's text layer: the character as UTF-8 and its box in page pixels (left, right,
// top, bottom; y growing downward).
struct PdfChar {
  std::string text;
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool operator==(const PdfChar&) const = default;
};

// The characters of a text layer in its order, boxes mapped through the frame. Values that are not
// Unicode scalar values are skipped; a character without a box gets a zero-width one at the right edge
// of the character before it, and is dropped when there is none.
std::vector<PdfChar> pdf_page_chars(const PdfTextPage& text_page, const PdfPageFrame& frame);

// The text-layer lines of a page's characters, in reading order. A line ends at a line feed or carriage
// return that does not follow a mark, where the next character's centre lies more than half a line height
// off that of the line's last base character (neither a mark nor white space), or where it steps back left
// of it by more than a fifth of the height (the taller of the two). A combining mark (a Thai vowel above or
// below, a tone mark) never starts a line: it joins the character before it, whatever line ends the library
// puts around it; a line end right after a mark is left to the two tests.
std::vector<PageLine> pdf_lines_from_chars(std::vector<PdfChar> chars);

// Appends the run as one line unless its text is empty, and empties the run in every case. The text is the
// run's characters without white space, with one space between two base characters that stand further
// apart than 0.07 of the line height (the tallest base character), less the distance the first of them was
// drawn back over the character before it; the box is the one around all characters; confidence 1.0.
void pdf_line_from_chars(std::vector<PdfChar>& run, std::vector<PageLine>& lines);

// A Thai font's private-use glyphs (U+F700 to U+F71A) replaced by the Thai characters they stand for.
std::string map_thai_private_glyphs(std::string_view text);

// What the page loop hands over for one page: the page's error, a rendered page image (3 channels,
// blue-green-red) for the OCR engine, or the finished text-layer page (source PdfText, lines in order).
using PdfPageInput = std::variant<DocError, ocr::Raster, Page>;

// Called once per page with (page index from 0, page count, the page's input); false stops the loop
// before the next page.
using PdfPageCallback = std::function<bool(std::uint32_t index, std::uint32_t count, PdfPageInput input)>;

// Reads a PDF page by page. A page's text layer serves as its text when it has lines with at least 40
// ASCII digits and Thai characters, no image covers most of the page, no private-use character is left
// after the Thai glyph repair, and the page is of a known kind; its lines then have the canonical Thai form
// of recognised text, and its size and boxes are in the pixels of the page's rendered image. Any other
// page is rendered for the OCR engine. Error: Pdf with the library's text when the document cannot be
// opened; a page's own failure goes to the callback as that page's input.
std::expected<void, DocError> pdf_to_pages(const PdfLibrary& pdf, const std::filesystem::path& path,
                                           const PdfPageCallback& callback);

}  // namespace tolvane::doc
