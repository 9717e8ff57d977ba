// The engine's file readers, and the Unicode helpers it shares with document analysis.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/unicode.hpp"
#include "ocr/engine_error.hpp"

namespace tolvane::ocr {

// The Unicode helpers, shared with document analysis, under the engine's own names.
using common::append_utf8;
using common::decode_utf8;
using common::decode_utf8_lossy;
using common::encode_utf8;
using common::is_valid_utf8;
using common::is_white_space;
using common::trim_white_space;
using common::utf8_char_index;
using common::utf8_length;
using common::utf8_offset_of_char;
using common::without_white_space;

// Reads a whole file with the OS's own calls; the error is the system's text.
std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path);

// Reads a whole file that must be strict UTF-8, unchanged. The error is the Model text "<path>: <description>".
std::expected<std::string, EngineError> read_utf8_file(const std::filesystem::path& path);

// The engine's reader of small text files: like read_utf8_file, with every CR LF pair turned into one LF.
// A lone CR or LF stays, and so does a byte-order mark at the start.
std::expected<std::string, EngineError> read_text_file(const std::filesystem::path& path);

}  // namespace tolvane::ocr
