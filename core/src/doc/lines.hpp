// Page lines from the OCR engine's lines, per-character scores aligned to the final text, and reading order.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The same, for the lines of an image of `width` × `height` pixels that reads upright once turned by
// `rotation` degrees clockwise (0, 90, 180 or 270; any other value counts as 0): the rows are those of the
// upright page, while the lines keep their quads in the image's frame.
void order_lines(std::vector<PageLine>& lines, std::uint16_t rotation, float width, float height);

// A quad of such an image carried onto the upright page, by the pixel map of the engine's own turns:
// 270 takes (x, y) to (y, width − 1 − x), 90 to (height − 1 − y, x), 180 to (width − 1 − x, height − 1 − y).
// Each corner keeps its place in the quad.
ocr::Quad upright_quad(const ocr::Quad& quad, std::uint16_t rotation, float width, float height);

// The page as it reads upright: every line's quad carried over by upright_quad, width and height swapped
// for a quarter turn, rotation 0; lines in the same order. Nothing for a page that is not turned.
std::optional<Page> upright_page(const Page& page);

}  // namespace tolvane::doc
