// A PDF page's text layer: its characters with their boxes on the page image, and the lines they form.
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "doc/lines.hpp"
#include "doc/pdf.hpp"
#include "doc/texts.hpp"
#include "common/unicode.hpp"

namespace tolvane::doc {

namespace {

// A line ends where the next character's centre lies more than this many line heights off vertically,
// or where it steps back left by more than this many; no line is taken as lower than the minimum.
constexpr float line_break_vertical = 0.5f;
constexpr float line_break_backwards = 0.2f;
constexpr float min_line_height = 1.0f;
// Two letters further apart than this many line heights have a word space between them. The loose boxes
// are as tall as the font's whole ascent and descent, which for Thai faces is two to three times the type
// size: a word space measures 0.12 line heights and more, letters of one word less than 0.03 apart.
constexpr float word_gap = 0.07f;

// The Thai characters that a Thai font's private-use glyphs U+F700 to U+F71A stand for: shifted tone marks
// and vowels, and the letters drawn without their lower tails.
constexpr char32_t private_glyph_first = 0xF700;
constexpr std::array<char32_t, 27> private_glyph_thai = {
    0x0E10, 0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B,  // U+F700 to U+F708
    0x0E4C, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E0D, 0x0E31, 0x0E4D,  // U+F709 to U+F711
    0x0E47, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E38, 0x0E39, 0x0E3A,  // U+F712 to U+F71A
};

// A box in the page's own coordinates, either corner order, as pixels of the page image.
struct PixelBox {
  float x0, x1, y0, y1;  // left, right, top, bottom; y growing downward
};

PixelBox pixel_box(const PdfPageFrame& frame, const pdfium::FS_RECTF& rect) {
  const float left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
  const float bottom = std::min(rect.bottom, rect.top), top = std::max(rect.bottom, rect.top);
  // Distances from the shown page box's edges, so that an unturned page whose box starts at (0, 0) gives
  // exactly x × scale and (height − y) × scale.
  const pdfium::FS_RECTF& box = frame.box;
  const auto from_left = [&](float x) { return (x - box.left) * frame.scale; };
  const auto from_right = [&](float x) { return (box.right - x) * frame.scale; };
  const auto from_top = [&](float y) { return (box.top - y) * frame.scale; };
  const auto from_bottom = [&](float y) { return (y - box.bottom) * frame.scale; };
  switch (frame.quarter_turns) {
    case 1:  // the page's bottom edge becomes the image's left edge, its left edge the top
      return {from_bottom(bottom), from_bottom(top), from_left(left), from_left(right)};
    case 2:  // upside down: the page's right edge becomes the image's left edge, its bottom edge the top
      return {from_right(right), from_right(left), from_bottom(bottom), from_bottom(top)};
    case 3:  // the page's top edge becomes the image's left edge, its right edge the top
      return {from_top(top), from_top(bottom), from_right(right), from_right(left)};
    default:
      return {from_left(left), from_left(right), from_top(top), from_top(bottom)};
  }
}

bool is_finite(const PixelBox& b) {
  return std::isfinite(b.x0) && std::isfinite(b.x1) && std::isfinite(b.y0) && std::isfinite(b.y1);
}

bool is_scalar_value(unsigned int value) { return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF); }

bool is_line_break(const PdfChar& c) { return c.text == "\n" || c.text == "\r"; }

char32_t char_of(const PdfChar& c) {
  const std::u32string chars = common::decode_utf8_lossy(c.text);
  return chars.empty() ? U'\0' : chars.front();
}

// A mark drawn on the letter before it (Thai vowels above and below, tone marks): it has a small box of
// its own, high or low on the line, and belongs to that letter's line and word.
bool is_combining_mark(const PdfChar& c) {
  const auto type = u_charType(static_cast<UChar32>(char_of(c)));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

bool is_space(const PdfChar& c) { return common::is_white_space(char_of(c)); }

// A letter, digit or sign that carries the line's geometry: neither a mark nor white space (whose boxes the
// library often makes up).
bool is_base(const PdfChar& c) { return !is_combining_mark(c) && !is_space(c); }

float char_height(const PdfChar& c) { return c.y1 - c.y0; }

// True when `c` cannot continue the line whose last base character is `last`.
bool starts_new_line(const PdfChar& last, const PdfChar& c) {
  // fmax passes over a height that is not a number.
  const float h = std::fmax(std::fmax(char_height(last), char_height(c)), min_line_height);
  const float centre_offset = std::fabs(((c.y0 + c.y1) - (last.y1 + last.y0)) * 0.5f);
  return h * line_break_vertical < centre_offset || h * line_break_backwards + c.x0 < last.x0;
}

// The character of the run that the next one is measured against: its last base character, else its last.
const PdfChar& line_anchor(const std::vector<PdfChar>& run) {
  const auto base = std::find_if(run.rbegin(), run.rend(), is_base);
  return base != run.rend() ? *base : run.back();
}

// The run's text: its characters in order without white space, and one space wherever two base characters
// stand further apart than a word gap. The spaces the library puts in are not trusted: it adds them inside
// words beside a mark's box and leaves them out after one.
std::string line_text(const std::vector<PdfChar>& run) {
  float h = min_line_height;
  for (const PdfChar& c : run)
    if (is_base(c)) h = std::fmax(h, char_height(c));  // fmax passes over a height that is not a number
  std::string text;
  const PdfChar* previous = nullptr;  // the last base character taken
  float drawn_back = 0;               // how far it was drawn back over the character before it
  for (const PdfChar& c : run) {
    if (is_space(c)) continue;
    if (is_base(c)) {
      // A character drawn back over the one before it (a sara am, whose nikhahit sits on the consonant)
      // leaves that much room before the next letter, which is no word space.
      if (previous != nullptr && c.x0 - previous->x1 - drawn_back > h * word_gap) text += ' ';
      drawn_back = previous != nullptr ? std::fmax(previous->x1 - c.x0, 0.0f) : 0.0f;
      previous = &c;
    }
    text += c.text;
  }
  return text;
}

}  // namespace

std::expected<PdfTextPage, DocError> PdfTextPage::load(const PdfPage& page) {
  const PdfLibrary& pdf = page.library();
  pdfium::FPDF_TEXTPAGE text_page = pdf.call(&pdfium::Api::FPDFText_LoadPage, page.handle());
  if (text_page == nullptr) return std::unexpected(DocError::pdf(texts::pdf_text_page_failed));
  return PdfTextPage(pdf, text_page);
}

PdfTextPage::PdfTextPage(PdfTextPage&& other) noexcept
    : pdf_(other.pdf_), text_page_(std::exchange(other.text_page_, nullptr)) {}

PdfTextPage::~PdfTextPage() {
  if (text_page_ != nullptr) pdf_->call(&pdfium::Api::FPDFText_ClosePage, text_page_);
}

std::expected<PdfPageFrame, DocError> pdf_page_frame(const PdfPage& page, float scale) {
  const PdfLibrary& pdf = page.library();
  PdfPageFrame frame;
  if (!pdf.call(&pdfium::Api::FPDF_GetPageBoundingBox, page.handle(), &frame.box))
    return std::unexpected(DocError::pdf(texts::pdf_text_page_failed));
  // The library gives 0 to 3 for the page's turn clockwise, as it draws the page.
  frame.quarter_turns = pdf.call(&pdfium::Api::FPDFPage_GetRotation, page.handle());
  frame.scale = scale;
  return frame;
}

std::vector<PdfChar> pdf_page_chars(const PdfTextPage& text_page, const PdfPageFrame& frame) {
  const PdfLibrary& pdf = text_page.library();
  const int count = pdf.call(&pdfium::Api::FPDFText_CountChars, text_page.handle());
  std::vector<PdfChar> chars;
  for (int i = 0; i < count; ++i) {
    const unsigned int value = pdf.call(&pdfium::Api::FPDFText_GetUnicode, text_page.handle(), i);
    if (!is_scalar_value(value)) continue;
    PdfChar c;
    common::append_utf8(c.text, static_cast<char32_t>(value));
    pdfium::FS_RECTF rect{};
    // A box that is not finite (an overflowing text matrix) places the character nowhere: it counts as
    // a character without a box.
    PixelBox box{};
    const bool has_box = pdf.call(&pdfium::Api::FPDFText_GetLooseCharBox, text_page.handle(), i, &rect) &&
                         is_finite(box = pixel_box(frame, rect));
    if (has_box) {
      c.x0 = box.x0;
      c.x1 = box.x1;
      c.y0 = box.y0;
      c.y1 = box.y1;
    } else if (!chars.empty()) {
      // No box of its own: zero width at the right edge of the character before it.
      const PdfChar& previous = chars.back();
      c.x0 = c.x1 = previous.x1;
      c.y0 = previous.y0;
      c.y1 = previous.y1;
    } else {
      continue;
    }
    chars.push_back(std::move(c));
  }
  return chars;
}

void pdf_line_from_chars(std::vector<PdfChar>& run, std::vector<PageLine>& lines) {
  if (run.empty()) return;
  std::string text = line_text(run);
  float left = std::numeric_limits<float>::infinity(), top = left;
  float right = -std::numeric_limits<float>::infinity(), bottom = right;
  for (const PdfChar& c : run) {
    // fmin and fmax pass over values that are not numbers.
    left = std::fmin(left, c.x0);
    top = std::fmin(top, c.y0);
    right = std::fmax(right, c.x1);
    bottom = std::fmax(bottom, c.y1);
  }
  run.clear();
  if (text.empty()) return;
  lines.push_back(PageLine{
      .text = std::move(text),
      .quad = ocr::Quad{left, top, right, top, right, bottom, left, bottom},
      .confidence = 1.0,
      .char_p = std::nullopt,
  });
}

std::vector<PageLine> pdf_lines_from_chars(std::vector<PdfChar> chars) {
  std::vector<PageLine> lines;
  std::vector<PdfChar> run;
  bool line_end = false;  // a line feed or carriage return since the last character kept
  for (PdfChar& c : chars) {
    if (is_line_break(c)) {
      line_end = true;
      continue;
    }
    if (!run.empty()) {
      if (is_combining_mark(c)) {
        // A mark never starts a line: line ends that the library puts beside a mark come from the mark's
        // own box, not from the text.
        run.push_back(std::move(c));
        line_end = false;
        continue;
      }
      // After a mark only the geometry tells whether the line goes on.
      const bool ended = line_end && !is_combining_mark(run.back());
      if (ended || starts_new_line(line_anchor(run), c)) pdf_line_from_chars(run, lines);
    }
    line_end = false;
    run.push_back(std::move(c));
  }
  pdf_line_from_chars(run, lines);
  order_lines(lines);
  return lines;
}

std::string map_thai_private_glyphs(std::string_view text) {
  std::string mapped;
  mapped.reserve(text.size());
  for (char32_t c : common::decode_utf8_lossy(text)) {
    if (c >= private_glyph_first && c - private_glyph_first < private_glyph_thai.size())
      c = private_glyph_thai[c - private_glyph_first];
    common::append_utf8(mapped, c);
  }
  return mapped;
}

}  // namespace tolvane::doc
