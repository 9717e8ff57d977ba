// Where the OCR models lie and the two run-time libraries the OCR side needs, settled once at start-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tolvane::jobs {

// The model folder: TOLVANE_MODEL_DIR when it is set (even empty); else "models/vantorel-ocr-text" inside
// the program folder when it holds "rec.onnx"; else the folder fixed when the program was built. Whether
// the folder holds usable models is found out when an engine is built from it.
std::filesystem::path resolve_model_dir(const std::optional<std::filesystem::path>& program_dir);

// Points the PDF binding at the library beside the program: sets TOLVANE_PDFIUM to it unless the variable
// is set (even empty). Changes the environment: call it before any other thread starts.
void default_pdf_library_variable(const std::filesystem::path& program_dir);

// Points the PDF binding at the library beside the program (default_pdf_library_variable) and
// loads the inference runtime once for the process, from TOLVANE_ORT_DYLIB when set, else from beside the
// program. Answers the failure text, or nothing. Changes the environment: call it on the main thread
// before any other thread starts.
std::optional<std::string> configure_engine_libraries(const std::optional<std::filesystem::path>& program_dir);

}  // namespace tolvane::jobs
