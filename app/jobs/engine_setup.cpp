#include "jobs/engine_setup.hpp"

#include <system_error>

#include "common/build_paths.hpp"
#include "jobs/texts.hpp"
#include "ocr/engine_error.hpp"
#include "ocr/ort.hpp"
#include "platform/platform.hpp"

namespace tolvane::jobs {

namespace fs = std::filesystem;

fs::path resolve_model_dir(const std::optional<fs::path>& program_dir) {
  if (auto named = platform::environment_variable("TOLVANE_MODEL_DIR")) return fs::path(*named);
  if (program_dir) {
    const fs::path beside = *program_dir / "models" / "vantorel-ocr-text";
    // Any file whose metadata can be read counts; the engine judges it later.
    std::error_code ec;
    if (fs::exists(fs::status(beside / "rec.onnx", ec))) return beside;
  }
  return fs::path(build_paths::staged_dir) / "models" / "vantorel-ocr-text";
}

void default_pdf_library_variable(const fs::path& program_dir) {
  if (!platform::environment_variable("TOLVANE_PDFIUM"))
    platform::set_environment_variable("TOLVANE_PDFIUM", (program_dir / platform::pdfium_library_name).string());
}

std::optional<std::string> configure_engine_libraries(const std::optional<fs::path>& program_dir) {
  if (!program_dir) return std::string(texts::program_dir_unknown);
  default_pdf_library_variable(*program_dir);
  // A set TOLVANE_ORT_DYLIB is read by the runtime loader itself, which also explains an empty one.
  std::optional<fs::path> runtime;
  if (!platform::environment_variable("TOLVANE_ORT_DYLIB"))
    runtime = *program_dir / platform::onnxruntime_library_name;
  if (const auto error = ocr::runtime_load_error(runtime)) return ocr::engine_error_text(*error);
  return std::nullopt;
}

}  // namespace tolvane::jobs
