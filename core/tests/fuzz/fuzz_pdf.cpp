// Fuzzes PDF input (the PDF library's parsing, the text layer, rendering) on mutated fixtures.
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "doc/pdf.hpp"
#include "mutate.hpp"
#include "ocr/engine_error.hpp"
#include "support.hpp"
#include "support/pdf_fixtures.hpp"

using namespace tolvane;

namespace {

bool finite(const ocr::Quad& q) {
  for (float v : {q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3})
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  auto corpus = fuzz::read_fixtures(fuzz::source_dir / "core/tests/doc/fixtures/pdf", {".pdf"});
  // The big page is rendered near the pixel cap: too slow to try many times.
  std::erase_if(corpus, [](const std::string& pdf) { return pdf.find("/MediaBox [0 0 5000 5000]") != std::string::npos; });
  const doc::PdfLibrary& pdf = test::staged_pdf();
  const fuzz::Scratch folder;
  return fuzz::run("fuzz_pdf", argc, argv, 40, corpus, 1 << 20, [&](const std::string& input) {
    bool sound = true;
    const auto path = folder.write("input.pdf", input);
    static_cast<void>(doc::pdf_to_pages(pdf, path, [&](std::uint32_t, std::uint32_t, doc::PdfPageInput page) {
      // Text-layer lines lie somewhere finite; a rendered page is a three-channel image within the cap.
      if (const auto* text = std::get_if<doc::Page>(&page)) {
        for (const doc::PageLine& line : text->lines) sound = sound && finite(line.quad);
      } else if (const auto* image = std::get_if<ocr::Raster>(&page)) {
        sound = sound && image->channels == 3 && !ocr::exceeds_pixel_cap(image->cols, image->rows);
      }
      return true;
    }));
    return sound;
  });
}
