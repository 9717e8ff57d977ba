// Builds an engine's settings from the built-in defaults and the model folder's optional
// "det.yml" and "config.json".
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ocr/config.hpp"
#include "ocr/engine_error.hpp"

namespace tolvane::ocr {

// The defaults, then "det.yml" (three detection values), then "config.json" (any key of any section).
// A file that is absent is skipped; every failure is a Model error and no record is made.
std::expected<Config, EngineError> load_config(const std::filesystem::path& model_dir);

// Reads the keys of the "PostProcess:" block of a det.yml text (as read_text_file gives it) into an
// object of numbers (64-bit floats) and strings. Not a YAML reader: it knows this one shape and passes
// over whatever else it meets.
nlohmann::json parse_det_yml(std::string_view text);

}  // namespace tolvane::ocr
