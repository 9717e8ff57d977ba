// The digest check of a model folder against its optional "SHA256SUMS" list.
#pragma once

#include <expected>
#include <filesystem>

#include "ocr/engine_error.hpp"

namespace tolvane::ocr {

// Passes when the folder has no readable "SHA256SUMS"; otherwise every line naming one of the engine's files
// ("det.yml", "det.onnx", "rec.onnx", "rec2.onnx", "config.json", "rec_dict.txt") must match that file's
// SHA-256 digest. The first failure is answered as a Model error.
std::expected<void, EngineError> verify_model_checksums(const std::filesystem::path& model_dir);

}  // namespace tolvane::ocr
