// UTF-8 text and the Unicode White_Space property, as the engine and document analysis both read them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::common {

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

// The text without any White_Space character and without the characters of `also`, wherever they stand.
std::string without_white_space(std::string_view text, std::u32string_view also = {});

}  // namespace tolvane::common
