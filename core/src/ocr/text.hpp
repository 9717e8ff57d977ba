// Thai text normalisation, repairs of recognition confusions, and the line-quality tests.
//
// Texts are UTF-8; positions are counted in Unicode scalar values. Every function is pure and
// answers for every input (a malformed byte counts as one U+FFFD).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ocr/config.hpp"

namespace tolvane::ocr {

// The canonical form of a recognised line: NFC, Thai mark runs put in order without repeats,
// sara am rebuilt from nikhahit + sara aa, doubled sara e and sara am merged, line breaks as LF,
// blank runs inside each line collapsed to one blank, white space trimmed at both ends.
std::string normalize_thai_text(std::string_view text);

// Latin letters and digits read in place of Thai ones: 'W'/'w' before Thai as pho phan,
// '0'/'O'/'o' beside a Thai digit as the Thai digit zero.
std::string repair_script_confusions(std::string_view text);

// A decimal comma after thousands groups becomes a decimal point: 1,234,56 → 1,234.56.
std::string repair_decimal_comma(std::string_view text);

// A decimal digit of any script (Unicode category Nd).
bool is_digit_char(char32_t c);

// Share of the Thai-block characters that stand where the Thai writing rules allow none; 0 without any.
double invalid_thai_share(std::string_view text);

// The reason a line is rejected ("empty", "low_confidence", "too_short", "invalid_thai"), or none
// when it is accepted. `relative_height` is the line's height over the page's median line height.
std::optional<std::string_view> line_quality_code(std::string_view text, double confidence,
                                                  std::optional<double> relative_height, const Rec& rec);

// The confidence of the characters [start, end) of a line: the smallest score of its letters and
// digits, or the line's confidence (as a 32-bit float) when the range has none, when one of them has
// no score, or when the line has no per-character scores (`char_p` empty). `char_p` holds one entry
// per character of `text`. A plain view, so that any line record can be asked without knowing it.
float line_span_confidence(std::string_view text, double confidence,
                           std::span<const std::optional<float>> char_p, std::size_t start, std::size_t end);

// Appends chars[start, end) (the rest of one character's case mapping) to `text` as UTF-8.
// Requires start ≤ end ≤ 3.
void push_chars(const std::array<char32_t, 3>& chars, std::size_t start, std::size_t end, std::string& text);

}  // namespace tolvane::ocr
