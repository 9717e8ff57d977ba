#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "common/build_paths.hpp"
#include "doc/extract/party.hpp"
#include "doc/pdf.hpp"
#include "ocr/util.hpp"
#include "support/errors.hpp"
#include "support/pdf_fixtures.hpp"

using namespace tolvane;
using namespace tolvane::test;
using doc::DocError;
using doc::Page;
using doc::PageLine;
using doc::PdfChar;
using doc::PdfPageInput;
using ocr::Raster;

namespace {

namespace fs = std::filesystem;

// One call of the page callback.
struct PageCall {
  std::uint32_t index = 0;
  std::uint32_t count = 0;
  PdfPageInput input;
};

// Every page of a PDF as the page loop hands it over; the callback answers true up to `stop_after`.
std::vector<PageCall> read_pages(const char* name, std::uint32_t stop_after = UINT32_MAX) {
  std::vector<PageCall> calls;
  auto result = doc::pdf_to_pages(staged_pdf(), pdf_fixture(name), [&](std::uint32_t index, std::uint32_t count,
                                                                 PdfPageInput input) {
    calls.push_back({index, count, std::move(input)});
    return index < stop_after;
  });
  if (!result) throw std::runtime_error(doc::doc_error_text(result.error()));
  return calls;
}

const Page& text_page(const PageCall& call) {
  if (const auto* page = std::get_if<Page>(&call.input)) return *page;
  throw std::runtime_error("page " + std::to_string(call.index + 1) + " is not a text-layer page");
}

std::vector<std::string> line_texts(const Page& page) {
  std::vector<std::string> texts;
  for (const PageLine& line : page.lines) texts.push_back(line.text);
  return texts;
}

const char* input_kind(const PdfPageInput& input) {
  if (std::holds_alternative<DocError>(input)) return "error";
  if (std::holds_alternative<Raster>(input)) return "rendered";
  return "text";
}

PdfChar ch(const char* text, float x0, float x1, float y0, float y1) { return PdfChar{text, x0, x1, y0, y1}; }

bool is_dark(const std::uint8_t* bgr) { return bgr[0] < 100 && bgr[1] < 100 && bgr[2] < 100; }

// Whether a pixel lies within a line's box grown by `margin` pixels on every side.
bool inside(const PageLine& line, std::size_t row, std::size_t col, float margin) {
  const float x = static_cast<float>(col) + 0.5f, y = static_cast<float>(row) + 0.5f;
  return x >= line.quad.x0 - margin && x <= line.quad.x2 + margin && y >= line.quad.y0 - margin &&
         y <= line.quad.y2 + margin;
}

}  // namespace

TEST(PdfLineFromChars, OneTrimmedLineAroundAllItsCharacters) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<PageLine> lines;
  std::vector<PdfChar> run{ch(" ", 0, 5, 10, 30), ch("A", 5, 15, 12, 30), ch("\u00a0", nan, 20, nan, 31),
                           ch("B", 20, 30, 8, nan), ch("\u3000", 30, 34, 10, 30)};
  doc::pdf_line_from_chars(run, lines);
  EXPECT_TRUE(run.empty());
  ASSERT_EQ(lines.size(), 1u);
  // White space is judged by the gap between the letters, whatever character the text layer had there.
  EXPECT_EQ(lines[0].text, "A B");
  // The box is that of all characters, white space included; values that are not numbers are passed over.
  EXPECT_EQ(lines[0].quad, (ocr::Quad{0, 8, 34, 8, 34, 31, 0, 31}));
  EXPECT_EQ(lines[0].confidence, 1.0);
  EXPECT_FALSE(lines[0].char_p.has_value());

  // A run of white space adds no line but is emptied all the same; an empty run changes nothing.
  run = {ch(" ", 0, 5, 10, 30), ch("\t", 5, 9, 10, 30)};
  doc::pdf_line_from_chars(run, lines);
  EXPECT_TRUE(run.empty());
  doc::pdf_line_from_chars(run, lines);
  EXPECT_EQ(lines.size(), 1u);
}

TEST(PdfLinesFromChars, BreaksAtLineEndsJumpsAndStepsBack) {
  // Characters 10 pixels high; each case lists its characters and the lines they make, in reading order.
  struct Case {
    const char* name;
    std::vector<PdfChar> chars;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a line feed and a carriage return end lines and are dropped",
       {ch("A", 0, 8, 0, 10), ch("\r", 8, 8, 0, 10), ch("\n", 8, 8, 0, 10), ch("B", 0, 8, 20, 30),
        ch("\n", 8, 8, 20, 30), ch("C", 0, 8, 40, 50)},
       {"A", "B", "C"}},
      {"0.3 heights back to the left starts a new line, ordered by its left edge",
       {ch("A", 10, 18, 0, 10), ch("B", 7, 15, 0, 10)}, {"B", "A"}},
      {"0.1 heights back to the left stays on the line", {ch("A", 10, 18, 0, 10), ch("B", 9, 17, 0, 10)}, {"AB"}},
      {"a centre 0.4 heights lower stays on the line", {ch("A", 0, 8, 0, 10), ch("B", 8, 16, 4, 14)}, {"AB"}},
      {"a centre 0.6 heights higher starts a new line above it",
       {ch("A", 0, 8, 20, 30), ch("B", 8, 16, 14, 24)}, {"B", "A"}},
      {"the taller of the two characters sets the height",
       {ch("A", 0, 8, 0, 30), ch("B", 8, 16, 20, 28)}, {"AB"}},
      {"no character is taken as lower than one pixel",
       {ch("A", 0, 8, 5, 5), ch("B", 8, 16, 5.4f, 5.4f), ch("C", 16, 24, 6.1f, 6.1f)}, {"AB", "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    for (const PageLine& line : doc::pdf_lines_from_chars(c.chars)) texts.push_back(line.text);
    EXPECT_EQ(texts, c.lines);
  }
}

// Thai marks stacked above and below a letter have small boxes of their own, high or low on the line, and
// the library ends lines beside them; a mark still belongs to the letter before it.
TEST(PdfLinesFromChars, AMarkNeverStartsALine) {
  // Letters 30 pixels high; marks a few pixels high at the top or the bottom of the line.
  struct Case {
    const char* name;
    std::vector<PdfChar> chars;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"line ends around two marks inside a word",
       {ch("ท", 0, 10, 0, 30), ch("\r", 10, 10, 20, 20), ch("\n", 10, 10, 20, 20), ch("ุ", 7, 10, 2, 6),
        ch("\r", 10, 10, 20, 20), ch("\n", 10, 10, 20, 20), ch("่", 6, 9, 31, 35), ch("\r", 10, 10, 20, 20),
        ch("\n", 10, 10, 20, 20), ch("ง", 10, 20, 0, 30), ch("ท", 20, 30, 0, 30)},
       {"ทุ่งท"}},
      {"a mark low, the next one high",
       {ch("ผ", 0, 10, 0, 30), ch("ู", 5, 9, 26, 29), ch("้", 5, 9, 0, 3), ch("เ", 10, 16, 0, 30),
        ch("ส", 16, 26, 0, 30)},
       {"ผู้เส"}},
      {"a mark stepping back left of the one before it",
       {ch("ห", 10, 20, 0, 30), ch("ุ", 16, 20, 26, 29), ch("้", 2, 8, 0, 3), ch("น", 20, 30, 0, 30)},
       {"หุ้น"}},
      {"the letter after a mark is measured against the letter before it",
       {ch("ก", 0, 10, 0, 30), ch("ั", 4, 10, 60, 64), ch("ข", 10, 20, 0, 30)}, {"กัข"}},
      {"a line that really ends after a mark",
       {ch("ญ", 0, 10, 0, 30), ch("่", 6, 9, 0, 3), ch("\r", 10, 10, 20, 20), ch("\n", 10, 10, 20, 20),
        ch("ใ", 0, 10, 40, 70)},
       {"ญ่", "ใ"}},
      {"a line end after a mark, the next line to the left",
       {ch("ร", 50, 60, 0, 30), ch("์", 55, 60, 0, 3), ch("\r", 60, 60, 20, 20), ch("\n", 60, 60, 20, 20),
        ch("2", 0, 10, 0, 30)},
       {"2", "ร์"}},
      {"a line end between letters still ends the line", {ch("A", 0, 8, 0, 30), ch("\n", 8, 8, 0, 30),
        ch("B", 8, 16, 0, 30)}, {"A", "B"}},
      {"a mark that opens the text layer", {ch("่", 0, 3, 0, 3), ch("ก", 0, 10, 0, 30)}, {"่ก"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    for (const PageLine& line : doc::pdf_lines_from_chars(c.chars)) texts.push_back(line.text);
    EXPECT_EQ(texts, c.lines);
  }
}

// Word spaces come from the gaps between letters: the library puts spaces inside words beside a mark and
// leaves them out after one.
TEST(PdfLineFromChars, WordSpacesAreTheGapsBetweenLetters) {
  // Letters 30 pixels high: a gap wider than 2.1 pixels is a word space.
  struct Case {
    const char* name;
    std::vector<PdfChar> run;
    const char* text;
  };
  const Case cases[] = {
      {"a space the library put beside a mark inside a word",
       {ch("ฟ", 0, 10, 0, 30), ch("ิ", 4, 10, 0, 4), ch(" ", 10, 10, 25, 25), ch("ศ", 10, 20, 0, 30)}, "ฟิศ"},
      {"a space beside a mark above a letter",
       {ch("ส", 0, 10, 0, 30), ch("ั", 4, 10, 0, 4), ch(" ", 10, 10, 25, 25), ch("่", 4, 9, 0, 3),
        ch("ง", 10, 20, 0, 30)},
       "สั่ง"},
      {"a word gap the library left without a space",
       {ch("ร", 0, 10, 0, 30), ch("์", 5, 10, 0, 3), ch("ช", 16, 26, 0, 30)}, "ร์ ช"},
      {"letters 0.05 line heights apart", {ch("A", 0, 10, 0, 30), ch("B", 11.5f, 20, 0, 30)}, "AB"},
      {"letters 0.1 line heights apart", {ch("A", 0, 10, 0, 30), ch("B", 13, 23, 0, 30)}, "A B"},
      {"two spaces in a wide gap make one", {ch("A", 0, 10, 0, 30), ch(" ", 10, 20, 0, 30), ch(" ", 20, 30, 0, 30),
        ch("B", 30, 40, 0, 30)}, "A B"},
      {"a space where the letters touch", {ch("A", 0, 10, 0, 30), ch(" ", 10, 10, 0, 30), ch("B", 10, 20, 0, 30)},
       "AB"},
      {"a sara am drawn back over its consonant leaves room that is no space",
       {ch("จ", 0, 10, 0, 30), ch("ำ", 6, 16, 0, 30), ch("ก", 19, 29, 0, 30), ch(" ", 29, 35, 0, 30),
        ch("ข", 35, 45, 0, 30)},
       "จำก ข"},
      {"the height is that of the letters, not of the marks",
       {ch("ก", 0, 10, 0, 10), ch("ุ", 4, 10, 0, 60), ch("ข", 11, 21, 0, 10)}, "กุ ข"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PdfChar> run = c.run;
    std::vector<PageLine> lines;
    doc::pdf_line_from_chars(run, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.text);
  }
}

// The text layers of every PDF fixture, the generated invoices with their stacked Thai marks included: no
// line starts with a combining mark, and the invoices' seller names come out whole.
TEST(PdfLinesFromChars, NoFixtureLineStartsWithAMark) {
  const fs::path fixtures = fs::path(build_paths::source_dir) / "core/tests/doc/fixtures";
  std::vector<fs::path> files;
  for (const char* folder : {"pdf", "invoices"})
    for (const fs::directory_entry& entry : fs::directory_iterator(fixtures / folder))
      if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  std::ranges::sort(files);
  std::vector<std::string> all_lines;
  for (const fs::path& file : files) {
    auto document = doc::PdfDocument::open(staged_pdf(), file);
    if (!document) continue;  // the fixtures that cannot be opened on purpose
    for (std::uint32_t index = 0; index < document->page_count(); ++index) {
      auto page = doc::PdfPage::load(*document, index);
      if (!page) continue;
      auto frame = doc::pdf_page_frame(*page, doc::pdf_scale);
      auto text = doc::PdfTextPage::load(*page);
      ASSERT_TRUE(frame.has_value() && text.has_value()) << file;
      for (const PageLine& line : doc::pdf_lines_from_chars(doc::pdf_page_chars(*text, *frame))) {
        const char32_t first = ocr::decode_utf8_lossy(line.text).front();
        EXPECT_NE(u_charType(static_cast<UChar32>(first)), U_NON_SPACING_MARK)
            << file.filename() << " page " << index + 1 << ": " << line.text;
        all_lines.push_back(line.text);
      }
    }
  }
  for (const char* name : {"ห้างหุ้นส่วนจำกัด ทุ่งทองค้าไม้", "บริษัท อิเล็กทรอนิกส์เทคโนโลยี จำกัด",
                           "บริษัท สยามออฟฟิศซัพพลาย จำกัด", "ห้างหุ้นส่วนจำกัด เชียงใหม่คอมพิวเตอร์"})
    EXPECT_NE(std::ranges::find(all_lines, std::string(name)), all_lines.end()) << name;
}

TEST(MapThaiPrivateGlyphs, EveryGlyphOfTheTableAndNothingElse) {
  const char32_t thai[] = {0x0E10, 0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B,
                           0x0E4C, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E0D, 0x0E31, 0x0E4D,
                           0x0E47, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E38, 0x0E39, 0x0E3A};
  for (char32_t glyph = 0xF700; glyph <= 0xF71A; ++glyph) {
    const std::string text = ocr::encode_utf8(std::u32string{U'ก', glyph, U'x'});
    EXPECT_EQ(doc::map_thai_private_glyphs(text), ocr::encode_utf8(std::u32string{U'ก', thai[glyph - 0xF700], U'x'}))
        << std::hex << static_cast<unsigned>(glyph);
  }
  const std::string untouched = ocr::encode_utf8(U"\uF6FF\uF71B\uF8FF ราคา 1,000.00");
  EXPECT_EQ(doc::map_thai_private_glyphs(untouched), untouched);
}

TEST(PdfToPages, ThaiInvoiceIsOneTextLayerPageInReadingOrder) {
  const auto calls = read_pages("thai-a4.pdf");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].index, 0u);
  EXPECT_EQ(calls[0].count, 1u);
  const Page& page = text_page(calls[0]);
  EXPECT_EQ(page.source, doc::PageSource::PdfText);
  EXPECT_EQ(page.page_no, 1u);
  // A4 in points × 200/72, both in 32-bit floats.
  EXPECT_EQ(page.width, 595.28f * doc::pdf_scale);
  EXPECT_EQ(page.width, 1653.5555f);
  EXPECT_EQ(page.height, 841.89f * doc::pdf_scale);
  EXPECT_EQ(line_texts(page), (std::vector<std::string>{
                                  "ใบกำกับภาษี / ใบเสร็จรับเงิน",
                                  "บริษัท ตัวอย่างการค้า จำกัด (สำนักงานใหญ่)",
                                  "เลขประจำตัวผู้เสียภาษี 0105551234567",
                                  "เลขที่ INV-2567-0042 วันที่ 15 มีนาคม 2567",
                                  "รวมเงิน 1,000.00 ภาษีมูลค่าเพิ่ม 70.00 รวมทั้งสิ้น 1,070.00",
                              }));
  for (const PageLine& line : page.lines) {
    EXPECT_EQ(line.confidence, 1.0);
    EXPECT_FALSE(line.char_p.has_value());
  }
}

TEST(PdfToPages, TheTextLayerServesOnlyWhenItIsTheReadablePagesOwnText) {
  const auto calls = read_pages("decisions.pdf");
  const char* expected[] = {
      "rendered",  // invisible text over a full-page image: a scan with somebody else's OCR
      "text",      // the same invisible text without the image
      "rendered",  // 39 digits
      "text",      // 40 digits
      "rendered",  // no sign of any kind of document: unknown
      "text",      // an image over half the page does not make it a scan
  };
  ASSERT_EQ(calls.size(), std::size(expected));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(calls[i].index, i);
    EXPECT_EQ(calls[i].count, 6u);
    EXPECT_STREQ(input_kind(calls[i].input), expected[i]);
    if (const auto* image = std::get_if<Raster>(&calls[i].input)) {
      EXPECT_EQ(image->rows, 2200u);
      EXPECT_EQ(image->cols, 1700u);
      EXPECT_EQ(image->channels, 3u);
    }
  }
  EXPECT_EQ(line_texts(text_page(calls[1])),
            (std::vector<std::string>{"TAX INVOICE", "0105551234567 2567 0042 1000.00 70.00 1070.00 31", "12345678"}));
  EXPECT_EQ(text_page(calls[3]).page_no, 4u);
}

TEST(PdfPageChars, ACharacterWhoseBoxIsNotFiniteCountsAsOneWithoutABox) {
  // A scale of 1e36 pixels a point takes every box beyond 340 points from the page's top left past the
  // largest float: those characters must not make boxes of infinities.
  auto document = doc::PdfDocument::open(staged_pdf(), pdf_fixture("thai-a4.pdf"));
  ASSERT_TRUE(document.has_value());
  auto page = doc::PdfPage::load(*document, 0);
  ASSERT_TRUE(page.has_value());
  auto text = doc::PdfTextPage::load(*page);
  ASSERT_TRUE(text.has_value());
  auto frame = doc::pdf_page_frame(*page, 1e36f);
  ASSERT_TRUE(frame.has_value());
  const std::vector<PdfChar> chars = doc::pdf_page_chars(*text, *frame);
  const std::size_t all = doc::pdf_page_chars(*text, *doc::pdf_page_frame(*page, doc::pdf_scale)).size();
  EXPECT_EQ(chars.size(), all);  // the first characters lie near the top left, so none is dropped
  const auto finite = [](const ocr::Quad& q) {
    return std::isfinite(q.x0) && std::isfinite(q.y0) && std::isfinite(q.x2) && std::isfinite(q.y2);
  };
  for (const PdfChar& c : chars) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(std::isfinite(c.x0) && std::isfinite(c.x1) && std::isfinite(c.y0) && std::isfinite(c.y1));
  }
  for (const PageLine& line : doc::pdf_lines_from_chars(chars)) EXPECT_TRUE(finite(line.quad)) << line.text;
}

TEST(PdfToPages, AnAnswerOfFalseStopsAfterThatPage) {
  const auto calls = read_pages("decisions.pdf", 1);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].index, 1u);
  EXPECT_STREQ(input_kind(calls[1].input), "text");
}

TEST(PdfToPages, APageOfNoSizeIsThatPagesErrorAndTheNextIsRead) {
  // A4 and letter pages without Thai characters or digits, a 0 × 0 page, a 200 × 100 pt page.
  const auto calls = read_pages("sizes.pdf");
  ASSERT_EQ(calls.size(), 4u);
  const auto* error = std::get_if<DocError>(&calls[2].input);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(doc::doc_error_text(*error), "PDF: หน้า 3 ขนาดไม่ถูกต้อง");
  const std::pair<std::size_t, std::size_t> sizes[] = {{2339, 1654}, {2200, 1700}, {0, 0}, {278, 556}};
  for (std::size_t i : {0, 1, 3}) {
    const auto* image = std::get_if<Raster>(&calls[i].input);
    ASSERT_NE(image, nullptr) << i + 1;
    EXPECT_EQ(std::pair(image->rows, image->cols), sizes[i]) << i + 1;
  }
}

// Each failure of the library in Thai, saying what to do with the file: an empty file, a damaged one, one
// behind a password, one protected by a handler the library does not know, one that is not there.
TEST(PdfToPages, ADocumentThatCannotBeOpenedIsAWholeFileErrorWithoutPages) {
  const std::pair<const char*, const char*> cases[] = {
      {"encrypted.pdf",
       "PDF: ไฟล์ตั้งรหัสผ่านไว้ — เปิดด้วยรหัสผ่านแล้วบันทึกเป็นไฟล์ใหม่แบบไม่มีรหัสผ่าน แล้วเพิ่มไฟล์นั้นแทน"},
      {"truncated.pdf", "PDF: ไฟล์ไม่ใช่ PDF หรือไฟล์เสีย — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนเอกสารแทน"},
      {"no-such-file.pdf", "PDF: ไม่พบไฟล์หรืออ่านไฟล์ไม่ได้ — ตรวจว่าไฟล์ยังอยู่และเปิดได้ แล้วเพิ่มไฟล์อีกครั้ง"},
      {"empty.pdf", "PDF: ไฟล์ไม่ใช่ PDF หรือไฟล์เสีย — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนเอกสารแทน"},
      {"security.pdf",
       "PDF: ไฟล์ใช้การป้องกันแบบที่เปิดไม่ได้ — บันทึกเป็นไฟล์ใหม่แบบไม่มีการป้องกัน แล้วเพิ่มไฟล์นั้นแทน"},
  };
  for (const auto& [name, text] : cases) {
    int calls = 0;
    auto result = doc::pdf_to_pages(staged_pdf(), pdf_fixture(name), [&](auto, auto, auto) { return ++calls, true; });
    ASSERT_FALSE(result.has_value()) << name;
    EXPECT_EQ(doc::doc_error_text(result.error()), text);
    EXPECT_EQ(calls, 0) << name;
  }
}

TEST(PdfToPages, PrivateUseThaiGlyphsAreRepairedAndALeftoverOneIsRendered) {
  const auto calls = read_pages("thai-private.pdf");
  ASSERT_EQ(calls.size(), 1u);
  const Page& page = text_page(calls[0]);
  const auto texts = line_texts(page);
  ASSERT_GE(texts.size(), 3u);
  // U+F70A is the tone mark U+0E48; U+F711 followed by sara aa is sara am, as the recogniser writes it.
  EXPECT_EQ(texts[2], "ที่อยู่ 99/1 ถนนพระราม 4 กรุงเทพมหานคร 10110");
  EXPECT_EQ(texts[1], "บริษัท ตัวอย่างการค้า จำกัด (สำนักงานใหญ่)");
  EXPECT_EQ(doc::read_branch(texts[1]), "00000");

  const auto left = read_pages("thai-private-left.pdf");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_STREQ(input_kind(left[0].input), "rendered");
}

TEST(PdfToPages, TextLayerBoxesCoverTheirTextOnTheRenderedPage) {
  // frames.pdf: pages turned by 0, 90, 180 and 270 degrees with page boxes away from (0, 0), text upright
  // as shown. Every line's box must hold dark pixels, and every dark pixel must lie in a line's box.
  struct Case {
    const char* file;
    std::vector<std::string> lines;
  };
  const std::vector<std::string> frame_lines{"TAX INVOICE 0042", "0105551234567 2567", "1000.00 70.00 1070.00",
                                             "31 03 2567"};
  const Case cases[] = {{"frames.pdf", frame_lines}, {"thai-a4.pdf", {}}, {"thai-private.pdf", {}}};
  for (const auto& c : cases) {
    const auto calls = read_pages(c.file);
    for (const auto& call : calls) {
      SCOPED_TRACE(testing::Message() << c.file << " page " << call.index + 1);
      const Page& page = text_page(call);
      if (!c.lines.empty()) {
        EXPECT_EQ(line_texts(page), c.lines);
      }
      auto image = doc::render_pdf_page(staged_pdf(), pdf_fixture(c.file), call.index);
      ASSERT_TRUE(image.has_value()) << doc::doc_error_text(image.error());
      EXPECT_NEAR(page.width, static_cast<float>(image->cols), 0.5f);
      EXPECT_NEAR(page.height, static_cast<float>(image->rows), 0.5f);
      std::vector<std::size_t> dark_in_line(page.lines.size(), 0);
      std::size_t dark_outside = 0;
      for (std::size_t r = 0; r < image->rows; ++r)
        for (std::size_t col = 0; col < image->cols; ++col) {
          if (!is_dark(image->pixel(r, col))) continue;
          bool found = false;
          for (std::size_t k = 0; k < page.lines.size(); ++k)
            if (inside(page.lines[k], r, col, 1.0f)) {
              ++dark_in_line[k];
              found = true;
            }
          dark_outside += !found;
        }
      EXPECT_EQ(dark_outside, 0u);
      for (std::size_t k = 0; k < page.lines.size(); ++k)
        EXPECT_GT(dark_in_line[k], 50u) << page.lines[k].text;
    }
  }
}

TEST(PdfToPages, ABigPagesTextLayerIsMeasuredAtTheScaleItIsRenderedAt) {
  // 5000 × 5000 pt would be 192,900,000 pixels at 200/72; the page is rendered at about 1.998 pixels a
  // point, and its text layer is measured the same, so that the boxes fit the page image.
  const auto calls = read_pages("big.pdf");
  ASSERT_EQ(calls.size(), 1u);
  const Page& page = text_page(calls[0]);
  const float scale = doc::pdf_render_scale(5000, 5000);
  EXPECT_EQ(page.width, 5000 * scale);
  EXPECT_EQ(page.height, 5000 * scale);
  EXPECT_NEAR(page.width, doc::pdf_bitmap_size(5000, 5000)->width, 0.5f);
  ASSERT_FALSE(page.lines.empty());
  EXPECT_EQ(page.lines[0].text, "TAX INVOICE");
  // Text set from (100, 4800) pt.
  EXPECT_EQ(page.lines[0].quad.x0, 100 * scale);
  EXPECT_NEAR(page.lines[0].quad.y2, (5000 - 4800) * scale, 40 * scale);
}
