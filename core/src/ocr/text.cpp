#include "ocr/text.hpp"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ocr/util.hpp"

namespace tolvane::ocr {

namespace {

constexpr char32_t sara_am = U'\u0E33';
constexpr char32_t sara_aa = U'\u0E32';
constexpr char32_t nikhahit = U'\u0E4D';
constexpr char32_t sara_e = U'\u0E40';
constexpr char32_t sara_ae = U'\u0E41';
constexpr char32_t pho_phan = U'\u0E1E';
constexpr char32_t thai_zero = U'\u0E50';

bool is_thai_block(char32_t c) { return c >= 0x0E00 && c <= 0x0E7F; }
bool is_thai_consonant(char32_t c) { return c >= 0x0E01 && c <= 0x0E2E; }
bool is_leading_vowel(char32_t c) { return c >= 0x0E40 && c <= 0x0E44; }
bool is_thai_digit(char32_t c) { return c >= 0x0E50 && c <= 0x0E59; }
bool is_tone_mark(char32_t c) { return c >= 0x0E48 && c <= 0x0E4B; }
bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_thai_mark(char32_t c) {
  return c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E);
}

// Vowel signs and maitaikhu first, then tone marks, thanthakhat and yamakkan, then nikhahit.
int mark_rank(char32_t c) {
  if (c == nikhahit) return 2;
  if ((c >= 0x0E48 && c <= 0x0E4C) || c == 0x0E4E) return 1;
  return 0;
}

// White space trimmed from a normalised line: the ASCII controls tab to CR, the separators
// U+001C–U+001F, the blank, and Unicode White_Space from U+0085 up.
bool is_trimmed_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || (c >= 0x85 && is_white_space(c));
}

bool is_blank_run_char(char32_t c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// Canonical composition through ICU; the text stays as it is when ICU cannot work (out of memory).
std::u32string compose_nfc(std::u32string chars) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return chars;
  std::u16string utf16;
  utf16.reserve(chars.size());
  for (char32_t c : chars) {
    if (c <= 0xFFFF) {
      utf16.push_back(static_cast<char16_t>(c));
    } else {
      utf16.push_back(static_cast<char16_t>(U16_LEAD(c)));
      utf16.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  if (utf16.size() > static_cast<std::size_t>(INT32_MAX)) return chars;  // ICU counts in 32 bits
  const auto length = static_cast<int32_t>(utf16.size());
  if (unorm2_isNormalized(nfc, utf16.data(), length, &status) || U_FAILURE(status)) return chars;
  // Composition rarely lengthens a text; the first call tells the length when it does.
  std::u16string out(utf16.size(), u'\0');
  int32_t written = unorm2_normalize(nfc, utf16.data(), length, out.data(), length, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(written));
    written = unorm2_normalize(nfc, utf16.data(), length, out.data(), written, &status);
  }
  if (U_FAILURE(status)) return chars;
  std::u32string composed;
  composed.reserve(static_cast<std::size_t>(written));
  for (int32_t i = 0; i < written;) {
    UChar32 c;
    U16_NEXT(out.data(), i, written, c);
    composed.push_back(static_cast<char32_t>(c));
  }
  return composed;
}

// Every run of Thai marks sorted by rank (stable), repeats of a mark removed.
std::u32string order_mark_runs(const std::u32string& chars) {
  std::u32string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size();) {
    if (!is_thai_mark(chars[i])) {
      out.push_back(chars[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < chars.size() && is_thai_mark(chars[end])) ++end;
    std::u32string run(chars.begin() + static_cast<std::ptrdiff_t>(i), chars.begin() + static_cast<std::ptrdiff_t>(end));
    std::stable_sort(run.begin(), run.end(), [](char32_t a, char32_t b) { return mark_rank(a) < mark_rank(b); });
    run.erase(std::unique(run.begin(), run.end()), run.end());
    out += run;
    i = end;
  }
  return out;
}

// Nikhahit + sara aa, each optionally after a tone mark, becomes the tone marks + sara am.
std::u32string repair_sara_am(const std::u32string& chars) {
  const auto at = [&](std::size_t k) { return k < chars.size() ? chars[k] : char32_t{0}; };
  std::u32string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size();) {
    std::u32string tones;
    std::size_t j = i;
    if (is_tone_mark(at(j)) && at(j + 1) == nikhahit) tones.push_back(at(j++));
    if (at(j) != nikhahit) {
      out.push_back(chars[i++]);
      continue;
    }
    ++j;
    if (is_tone_mark(at(j)) && at(j + 1) == sara_aa) tones.push_back(at(j++));
    if (at(j) != sara_aa) {
      out.push_back(chars[i++]);
      continue;
    }
    out += tones;
    out.push_back(sara_am);
    i = j + 1;
  }
  return out;
}

// One left-to-right pass: every non-overlapping pair of `twice` becomes `once`.
std::u32string merge_pairs(const std::u32string& chars, char32_t twice, char32_t once) {
  std::u32string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == twice && i + 1 < chars.size() && chars[i + 1] == twice) {
      out.push_back(once);
      ++i;
    } else {
      out.push_back(chars[i]);
    }
  }
  return out;
}

// CR LF and lone CR become LF; runs of blank, tab, form feed and vertical tab become one blank
// (LF is not one of them, so each line is collapsed on its own).
std::u32string unify_breaks_and_blanks(const std::u32string& chars) {
  std::u32string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == '\r') {
      if (i + 1 < chars.size() && chars[i + 1] == '\n') ++i;
      out.push_back('\n');
    } else if (is_blank_run_char(c)) {
      while (i + 1 < chars.size() && is_blank_run_char(chars[i + 1])) ++i;
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::u32string_view trim_space(std::u32string_view chars) {
  while (!chars.empty() && is_trimmed_space(chars.front())) chars.remove_prefix(1);
  while (!chars.empty() && is_trimmed_space(chars.back())) chars.remove_suffix(1);
  return chars;
}

// Where a number starting at `start` ends in a decimal comma: 1–3 digits, groups of ',' and three
// digits, then ',' and two digits not followed by a digit, ',' or '.'. The position of that comma.
std::optional<std::size_t> decimal_comma_at(const std::u32string& chars, std::size_t start) {
  const auto digits_from = [&](std::size_t k, std::size_t most) {
    std::size_t n = 0;
    while (n < most && k + n < chars.size() && is_digit_char(chars[k + n])) ++n;
    return n;
  };
  const std::size_t lead = digits_from(start, 4);
  if (lead > 3) return std::nullopt;
  std::size_t comma = start + lead;
  while (comma < chars.size() && chars[comma] == ',') {
    const std::size_t n = digits_from(comma + 1, 3);
    if (n == 3) {
      comma += 4;
      continue;
    }
    if (n != 2) return std::nullopt;
    const std::size_t after = comma + 3;
    if (after < chars.size() && (chars[after] == ',' || chars[after] == '.')) return std::nullopt;
    return comma;
  }
  return std::nullopt;
}

bool is_letter_or_digit(char32_t c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string normalize_thai_text(std::string_view text) {
  std::u32string chars = compose_nfc(decode_utf8_lossy(text));
  chars = order_mark_runs(chars);
  chars = repair_sara_am(chars);
  chars = merge_pairs(chars, sara_e, sara_ae);
  chars = merge_pairs(chars, sara_am, sara_am);
  chars = unify_breaks_and_blanks(chars);
  return encode_utf8(trim_space(chars));
}

std::string repair_script_confusions(std::string_view text) {
  const std::u32string chars = decode_utf8_lossy(text);
  const auto thai_start = [](char32_t c) { return is_thai_consonant(c) || is_leading_vowel(c); };
  std::u32string first = chars;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] != 'W' && chars[i] != 'w') continue;
    if (i > 0 && is_ascii_letter(chars[i - 1])) continue;
    if (i + 1 >= chars.size()) continue;
    const char32_t next = chars[i + 1];
    if (thai_start(next) || (next == '.' && i + 2 < chars.size() && thai_start(chars[i + 2]))) first[i] = pho_phan;
  }
  // Neighbours are read in the first pass's result, so one Thai digit turns only the letters beside it.
  std::u32string second = first;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i] != '0' && first[i] != 'O' && first[i] != 'o') continue;
    const bool before = i > 0 && is_thai_digit(first[i - 1]);
    const bool after = i + 1 < first.size() && is_thai_digit(first[i + 1]);
    if (before || after) second[i] = thai_zero;
  }
  return encode_utf8(second);
}

std::string repair_decimal_comma(std::string_view text) {
  const std::u32string chars = decode_utf8_lossy(text);
  std::u32string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size();) {
    const char32_t before = i > 0 ? chars[i - 1] : char32_t{0};
    const bool number_start = is_digit_char(chars[i]) && !(i > 0 && (is_digit_char(before) || before == ',' || before == '.'));
    const auto comma = number_start ? decimal_comma_at(chars, i) : std::nullopt;
    if (!comma) {
      out.push_back(chars[i++]);
      continue;
    }
    out.append(chars, i, *comma - i);
    out.push_back('.');
    out.append(chars, *comma + 1, 2);
    i = *comma + 3;
  }
  return encode_utf8(out);
}

bool is_digit_char(char32_t c) {
  if (is_ascii_digit(c) || is_thai_digit(c)) return true;
  if (c < 0x80) return false;
  return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

double invalid_thai_share(std::string_view text) {
  const std::u32string chars = decode_utf8_lossy(text);
  std::size_t thai = 0;
  std::size_t invalid = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (!is_thai_block(c)) continue;
    ++thai;
    bool valid = true;
    if (is_thai_mark(c)) {
      const char32_t prev = i > 0 ? chars[i - 1] : U' ';
      const char32_t prev2 = i > 1 ? chars[i - 2] : U' ';
      valid = is_thai_consonant(prev) || (is_thai_mark(prev) && is_thai_consonant(prev2));
    } else if (is_leading_vowel(c)) {
      valid = i + 1 < chars.size() && is_thai_consonant(chars[i + 1]);
    }
    invalid += !valid;
  }
  if (thai == 0) return 0.0;
  return static_cast<double>(invalid) / static_cast<double>(thai);
}

std::optional<std::string_view> line_quality_code(std::string_view text, double confidence,
                                                  std::optional<double> relative_height, const Rec& rec) {
  if (text.empty()) return "empty";
  if (rec.drop_below > confidence) return "low_confidence";

  const std::u32string chars = decode_utf8_lossy(text);
  std::size_t counted = 0;
  bool digits_only = true;
  for (char32_t c : chars) {
    if (c == ' ') continue;
    ++counted;
    digits_only = digits_only && (is_ascii_digit(c) || is_thai_digit(c) || (rec.min_chars_latin && is_ascii_letter(c)));
  }
  const bool tall_enough = rec.min_chars_digits_height <= 0.0 ||
                           (relative_height && *relative_height >= rec.min_chars_digits_height);
  const std::uint64_t required =
      rec.min_chars_digits && counted > 0 && digits_only && tall_enough ? *rec.min_chars_digits : rec.min_chars;
  if (counted < required) return "too_short";

  if (rec.junk_below > confidence && invalid_thai_share(text) > rec.junk_invalid) return "invalid_thai";
  return std::nullopt;
}

float line_span_confidence(std::string_view text, double confidence,
                           std::span<const std::optional<float>> char_p, std::size_t start, std::size_t end) {
  const auto line = static_cast<float>(confidence);
  if (char_p.empty() || end <= start) return line;
  const std::u32string chars = decode_utf8_lossy(text);
  const std::size_t stop = std::min({end, chars.size(), char_p.size()});
  std::optional<float> lowest;
  for (std::size_t k = start; k < stop; ++k) {
    if (!is_letter_or_digit(chars[k])) continue;
    if (!char_p[k]) return line;
    // fminf passes over NaN, so NaN stays the lowest only when every score met is NaN.
    lowest = lowest ? std::fminf(*lowest, *char_p[k]) : *char_p[k];
  }
  // Scores that are all NaN say nothing of the span: the line's own confidence stands for it.
  if (!lowest || std::isnan(*lowest)) return line;
  return *lowest;
}

void push_chars(const std::array<char32_t, 3>& chars, std::size_t start, std::size_t end, std::string& text) {
  for (std::size_t k = start; k < end && k < chars.size(); ++k) append_utf8(text, chars[k]);
}

}  // namespace tolvane::ocr
