// Numbers as OCR writes them: Thai digits, and letters that OCR confuses with digits inside digit runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::doc {

// The value of the ASCII digits of the text, every other character dropped ('1,234.56' gives 123456).
// Nothing when no digit is left or more than 15 are, so sums and products of amounts cannot overflow.
std::optional<std::int64_t> parse_amount_int(std::string_view text);

// The text with Thai digits turned into ASCII digits and, inside runs of ASCII letters, digits, ',', '.' and
// '|' that hold a digit and only the look-alikes B D I O S l o |, those look-alikes turned into digits
// ('1O0.00' gives '100.00'; 'SO' and '1O0.0x' stay). One character for one, so character positions found in
// the result are positions in the text.
std::string normalize_amount_text(std::string_view text);

}  // namespace tolvane::doc
