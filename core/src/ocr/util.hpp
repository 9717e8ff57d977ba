// Text and file helpers shared by the engine and document analysis.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/engine_error.hpp"

namespace tolvane::ocr {

// Decodes strict UTF-8 (no overlongs, surrogates or values above U+10FFFF); nullopt when invalid.
std::optional<std::u32string> decode_utf8(std::string_view bytes);

// Decodes UTF-8 where the bytes cannot be trusted: each byte that starts no valid sequence becomes U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);

// True when the bytes are strict UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of one scalar value.
void append_utf8(std::string& out, char32_t c);

// UTF-8 form of a sequence of scalar values.
std::string encode_utf8(std::u32string_view text);

// Number of scalar values in valid UTF-8 text (counts lead bytes).
std::size_t utf8_length(std::string_view text);

// Byte offset of the character at index `chars` in valid UTF-8 text (size() past the end).
std::size_t utf8_offset_of_char(std::string_view text, std::size_t chars);

// Character index of a byte offset that lies on a character boundary.
std::size_t utf8_char_index(std::string_view text, std::size_t byte_offset);

// The Unicode White_Space property (25 code points).
bool is_white_space(char32_t c);

// The text without the White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);

// Reads a whole file with the OS's own calls; the error is the system's text.
std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path);

// Reads a whole file that must be strict UTF-8, unchanged. The error is the Model text "<path>: <description>".
std::expected<std::string, EngineError> read_utf8_file(const std::filesystem::path& path);

// The engine's reader of small text files: like read_utf8_file, with every CR LF pair turned into one LF.
// A lone CR or LF stays, and so does a byte-order mark at the start.
std::expected<std::string, EngineError> read_text_file(const std::filesystem::path& path);

}  // namespace tolvane::ocr
