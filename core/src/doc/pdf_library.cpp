// Binding the PDF library once for the process.
#include <atomic>
#include <string>
#include <vector>

#include "common/build_paths.hpp"
#include "doc/pdf.hpp"
#include "doc/texts.hpp"
#include "common/unicode.hpp"
#include "platform/platform.hpp"

namespace tolvane::doc {

std::expected<pdfium::FPDF_DOCUMENT, unsigned long> PdfLibrary::load_custom_document(
    pdfium::FPDF_FILEACCESS& access) const {
  std::lock_guard hold(lock_);
  pdfium::FPDF_DOCUMENT document = api_.FPDF_LoadCustomDocument(&access, "");
  if (document == nullptr) return std::unexpected(api_.FPDF_GetLastError());
  return document;
}

namespace {

// The bound library: set once, never cleared; the object is never destroyed, since threads may still
// render while the process ends.
std::atomic<const PdfLibrary*> bound_library{nullptr};
// Serialises binding attempts.
std::mutex binding_mutex;

// The places to look for the library, in order.
std::vector<std::filesystem::path> library_candidates() {
  std::vector<std::filesystem::path> candidates;
  if (auto named = platform::environment_variable("TOLVANE_PDFIUM"); named && !named->empty()) {
    if (common::is_valid_utf8(*named)) candidates.emplace_back(*named);
  }
  candidates.push_back(std::filesystem::path(build_paths::source_dir) / "vendor/pdfium/lib");
  if (auto dir = platform::executable_dir()) candidates.push_back(*dir);
  return candidates;
}

// The library file a candidate names: the library inside it when it is a folder, else the candidate itself.
std::filesystem::path library_file(const std::filesystem::path& candidate) {
  std::error_code ec;
  if (std::filesystem::is_directory(candidate, ec)) return candidate / platform::pdfium_library_name;
  return candidate;
}

// Loads one file and looks up every function; absent when it does not load or lacks one.
std::optional<pdfium::Api> load_api(const std::filesystem::path& file) {
  auto library = platform::load_library(file);
  if (!library) return std::nullopt;
  pdfium::Api api;
  bool complete = true;
#define TOLVANE_PDFIUM_LOOKUP(ret, name, params)                                           \
  api.name = reinterpret_cast<decltype(api.name)>(platform::lookup_function(*library, #name)); \
  complete = complete && api.name != nullptr;
  TOLVANE_PDFIUM_FUNCTIONS(TOLVANE_PDFIUM_LOOKUP)
#undef TOLVANE_PDFIUM_LOOKUP
  if (!complete) return std::nullopt;
  return api;
}

}  // namespace

std::expected<std::reference_wrapper<const PdfLibrary>, DocError> bind_pdfium() {
  if (const PdfLibrary* library = bound_library.load(std::memory_order_acquire)) return std::cref(*library);
  std::lock_guard binding(binding_mutex);
  if (const PdfLibrary* library = bound_library.load(std::memory_order_acquire)) return std::cref(*library);
  for (const auto& candidate : library_candidates()) {
    auto api = load_api(library_file(candidate));
    if (!api) continue;
    // Lives for the rest of the process.
    const auto* library = new PdfLibrary(*api);
    // The library must be initialised once before anything else is asked of it.
    library->call(&pdfium::Api::FPDF_InitLibrary);
    bound_library.store(library, std::memory_order_release);
    return std::cref(*library);
  }
  return std::unexpected(DocError::pdf(texts::pdf_library_missing));
}

}  // namespace tolvane::doc
