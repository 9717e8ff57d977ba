#include "doc/extract/numbers.hpp"

#include <cstddef>

#include "doc/extract/taxid.hpp"

namespace tolvane::doc {

namespace {

// No amount has more digits; 15 decimal digits stay far inside a signed 64-bit integer.
constexpr std::size_t max_amount_digits = 15;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_run_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == ',' || c == '.' || c == '|'; }

// The digit a letter stands for in a digit run; 0 for a character that is no look-alike.
char digit_look_alike(char c) {
  switch (c) {
    case 'B': return '8';
    case 'D': case 'O': case 'o': return '0';
    case 'I': case 'l': case '|': return '1';
    case 'S': return '5';
    default: return 0;
  }
}

// A run is read as a number only when it holds a digit and nothing but digits, separators and look-alikes.
bool is_digit_run(std::string_view run) {
  bool digit = false;
  for (const char c : run) {
    if (is_ascii_digit(c)) {
      digit = true;
    } else if (c != ',' && c != '.' && digit_look_alike(c) == 0) {
      return false;
    }
  }
  return digit;
}

}  // namespace

std::optional<std::int64_t> parse_amount_int(std::string_view text) {
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) continue;
    if (++digits > max_amount_digits) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (digits == 0) return std::nullopt;
  return value;
}

std::string normalize_amount_text(std::string_view text) {
  // Runs are made of ASCII characters only, so they can be found byte by byte: no byte of a longer UTF-8
  // sequence is ASCII.
  std::string out = thai_digits_to_ascii(text);
  for (std::size_t i = 0; i < out.size();) {
    if (!is_run_char(out[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < out.size() && is_run_char(out[end])) ++end;
    if (is_digit_run(std::string_view(out).substr(i, end - i))) {
      for (std::size_t k = i; k < end; ++k) {
        if (const char d = digit_look_alike(out[k])) out[k] = d;
      }
    }
    i = end;
  }
  return out;
}

}  // namespace tolvane::doc
