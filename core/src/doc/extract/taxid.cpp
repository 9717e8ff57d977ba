#include "doc/extract/taxid.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <span>

#include "common/unicode.hpp"

namespace tolvane::doc {

constinit const Regex re_tax_id_label{
    "(?i)(เลข\\s*(ที่|ประจำตัว)?\\s*ผู้\\s*เสีย\\s*ภาษี|tax\\s*(payer\\s*)?id|tax\\s*no|เลขประจำตัว)"};

std::vector<const Regex*> taxid_patterns() { return {&re_tax_id_label}; }

namespace {

constexpr std::size_t tax_id_length = 13;

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The digit a character stands for inside a number: itself for an ASCII digit, and the digit that
// recognition often mistakes a letter or a bar for.
std::optional<char> digit_of(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<char>(c);
  switch (c) {
    case U'B': return '8';
    case U'D': case U'O': case U'o': return '0';
    case U'I': case U'l': case U'|': return '1';
    case U'S': return '5';
    default: return std::nullopt;
  }
}

bool is_separator(char32_t c) { return c == U' ' || c == U'-' || c == U'.'; }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

// A letter read as a digit (not an ASCII digit, not the bar).
bool is_look_alike_letter(char32_t c) { return !is_ascii_digit(c) && digit_of(c) && is_alphabetic(c); }

// One character taken into a number: its digit and its position.
struct Taken {
  char digit;
  std::size_t pos;
};

// The characters taken into the number that starts at `start`, and the position that ended it.
struct Run {
  std::vector<Taken> taken;
  std::size_t end = 0;
};

Run read_run(const std::u32string& chars, std::size_t start) {
  Run run;
  std::size_t i = start;
  while (i < chars.size()) {
    if (const auto d = digit_of(chars[i])) {
      run.taken.push_back({*d, i});
      ++i;
    } else if (is_separator(chars[i]) && i + 1 < chars.size() && digit_of(chars[i + 1])) {
      ++i;
    } else {
      break;
    }
  }
  run.end = i;
  return run;
}

// The run without the look-alike letters at its ends that are glued to a letter outside it: they
// belong to a neighbouring word ("TAXID0105…", "…671 Branch"), not to the number.
std::span<const Taken> without_word_edges(std::span<const Taken> taken, const std::u32string& chars) {
  std::size_t first = 0;
  std::size_t last = taken.size();
  while (first < last) {
    const std::size_t p = taken[first].pos;
    if (!is_look_alike_letter(chars[p]) || p == 0 || !is_alphabetic(chars[p - 1])) break;
    ++first;
  }
  while (last > first) {
    const std::size_t p = taken[last - 1].pos;
    if (!is_look_alike_letter(chars[p]) || p + 1 >= chars.size() || !is_alphabetic(chars[p + 1])) break;
    --last;
  }
  return taken.subspan(first, last - first);
}

// The 13 characters of the number read from a run, when it has them.
std::optional<std::span<const Taken>> tax_id_of_run(const Run& run, const std::u32string& chars) {
  const std::span<const Taken> taken = run.taken;
  if (taken.size() == tax_id_length) return taken;
  // A valid id followed by "Branch" or preceded by "TAXID" must not be lost to the letters of the word
  // beside it; a look-alike inside the number, or one that is its own 13th digit, is read as a digit.
  if (taken.size() > tax_id_length) {
    const auto core = without_word_edges(taken, chars);
    if (core.size() == tax_id_length) return core;
  }
  return std::nullopt;
}

}  // namespace

bool tax_id_is_valid(std::string_view text) {
  if (text.size() != tax_id_length) return false;
  int sum = 0;
  for (std::size_t k = 0; k < tax_id_length; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
    if (k < tax_id_length - 1) sum += static_cast<int>(tax_id_length - k) * (text[k] - '0');
  }
  const int r = sum % 11;
  const int check = r == 0 ? 1 : r == 1 ? 0 : 11 - r;
  return text[tax_id_length - 1] - '0' == check;
}

std::string thai_digits_to_ascii(std::string_view text) {
  // U+0E50 … U+0E59 are E0 B9 90 … E0 B9 99 in UTF-8; those bytes spell nothing else.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (b(i) == 0xE0 && i + 2 < text.size() && b(i + 1) == 0xB9 && b(i + 2) >= 0x90 && b(i + 2) <= 0x99) {
      out.push_back(static_cast<char>('0' + (b(i + 2) - 0x90)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<TaxIdHit> find_tax_id_in_line(std::string_view text) {
  const bool labelled = re_tax_id_label.is_match(text);
  const std::u32string chars = common::decode_utf8_lossy(thai_digits_to_ascii(text));
  std::vector<TaxIdHit> hits;
  std::size_t i = 0;
  while (i < chars.size()) {
    const bool starts = is_ascii_digit(chars[i]) ||
                        (digit_of(chars[i]) && i + 1 < chars.size() && is_ascii_digit(chars[i + 1]));
    if (!starts) {
      ++i;
      continue;
    }
    const Run run = read_run(chars, i);
    if (const auto taken = tax_id_of_run(run, chars)) {
      TaxIdHit hit;
      for (const Taken& t : *taken) hit.digits.push_back(t.digit);
      hit.start = taken->front().pos;
      hit.end = taken->back().pos + 1;
      hit.valid = tax_id_is_valid(hit.digits);
      hit.labelled = labelled;
      hits.push_back(std::move(hit));
    }
    i = std::max(i + 1, run.end);
  }
  return hits;
}

}  // namespace tolvane::doc
