// Page lines from the OCR engine's lines, per-character scores aligned to the final text, and reading order.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "doc/records.hpp"
#include "ocr/ocr_output.hpp"

namespace tolvane::doc {

// Longest text that is aligned by edit distance; bounds the table at 601 × 601 cells.
inline constexpr std::size_t max_aligned_chars = 600;

// One PageLine per OcrLine, same order; scores aligned when the line has character spans.
std::vector<PageLine> page_lines_from_ocr(const std::vector<ocr::OcrLine>& lines);

// The recogniser's character scores carried over to the characters of the final text: one entry per
// character of `text`, absent where normalisation inserted a character. Absent as a whole when the spans do
// not cover `raw` character for character, or when the texts differ and either is longer than
// max_aligned_chars.
std::optional<std::vector<std::optional<float>>> align_char_scores(std::string_view text, std::string_view raw,
                                                                   const std::vector<ocr::CharSpan>& spans);

// Puts lines into reading order in place: rows from top to bottom, each row from left to right.
void order_lines(std::vector<PageLine>& lines);

}  // namespace tolvane::doc
