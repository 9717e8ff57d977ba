// The PDF fixtures and the staged PDF library, as the tests of the PDF binding open them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "common/build_paths.hpp"
#include "doc/pdf.hpp"

namespace tolvane::test {

inline const std::filesystem::path pdf_fixtures = std::filesystem::path(build_paths::source_dir) / "core/tests/doc/fixtures/pdf";
inline const std::filesystem::path staged_pdf_library = std::filesystem::path(build_paths::staged_dir) / "libpdfium.so";

inline std::filesystem::path pdf_fixture(const char* name) { return pdf_fixtures / name; }

// The library, bound from the staged file (the executable's folder of a sanitizer build holds none).
inline const doc::PdfLibrary& staged_pdf() {
  setenv("TOLVANE_PDFIUM", staged_pdf_library.c_str(), 1);
  auto pdf = doc::bind_pdfium();
  if (!pdf) throw std::runtime_error(doc::doc_error_text(pdf.error()));
  return *pdf;
}

}  // namespace tolvane::test
