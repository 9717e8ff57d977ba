// Thai tax ids: the check digit, Thai digits, and the 13-digit numbers written on a line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "doc/regex.hpp"

namespace tolvane::doc {

// A tax-id label on a line ("เลขประจำตัวผู้เสียภาษี", "Tax ID", ...).
extern const Regex re_tax_id_label;

// The patterns of this module, for a test that compiles them all.
std::vector<const Regex*> taxid_patterns();

// True exactly for 13 ASCII digits whose last digit is the check digit of the first twelve.
bool tax_id_is_valid(std::string_view text);

// Every Thai digit (U+0E50 … U+0E59) replaced by the ASCII digit of the same value; one character for one.
std::string thai_digits_to_ascii(std::string_view text);

// A 13-digit number found on a line.
struct TaxIdHit {
  std::string digits;     // 13 ASCII digits
  std::size_t start = 0;  // characters of the line's text, end exclusive
  std::size_t end = 0;
  bool valid = false;     // tax_id_is_valid(digits)
  bool labelled = false;  // the line carries a tax-id label
  bool operator==(const TaxIdHit&) const = default;
};

// The 13-digit numbers of a line, left to right. Digit groups may be split by a space, '-' or '.', Thai
// digits count, and the letters that recognition mistakes for digits (B D I O S l o |) are read as digits
// inside a number.
std::vector<TaxIdHit> find_tax_id_in_line(std::string_view text);

}  // namespace tolvane::doc
