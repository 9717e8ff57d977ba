/*
 * Matches UTF-8 text with ICU, which works on UTF-16, and reports the places found in characters
 * and bytes. A matching call converts its text once, keeping maps from UTF-16 offsets back to both
 * units, clones the shared compiled pattern into a matcher of its own and passes ICU's group
 * offsets through the maps. The pattern is rewritten and compiled when first needed, under a once
 * flag. Group numbers come from ICU, while group names are read from the pattern text itself.
 */
#include "doc/regex.hpp"

#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tolvane::doc {

namespace {

// A UTF-16 copy of a UTF-8 text with the maps from UTF-16 offsets to characters and bytes.
struct Utf16Text {
  std::u16string units;
  std::vector<std::size_t> char_at;  // per unit offset (size + 1 entries)
  std::vector<std::size_t> byte_at;
};

// For "a" followed by U+1F600 this gives three units, char_at 0, 1, 1, 2 and byte_at 0, 1, 1, 5.
Utf16Text to_utf16(std::string_view text) {
  Utf16Text t;
  t.units.reserve(text.size());
  t.char_at.reserve(text.size() + 1);
  t.byte_at.reserve(text.size() + 1);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length and 0x7F >> n keeps its payload bits: E0 B8 81 has n
    // = 3 and yields U+0E01. The bound on i + k stops a sequence cut off at the end from reading
    // past the text.
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    if (c >= 0x10000) {
      t.units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      t.units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      // This entry is for the first surrogate and the shared pushes below add the second, so both
      // halves map to the start of the same character.
      t.char_at.push_back(chars);
      t.byte_at.push_back(i);
    } else {
      t.units.push_back(static_cast<char16_t>(c));
    }
    t.char_at.push_back(chars);
    t.byte_at.push_back(i);
    ++chars;
    i += n;
  }
  // A match may end at the end of the text, so the offset one past the last unit needs an entry
  // too.
  t.char_at.push_back(chars);
  t.byte_at.push_back(text.size());
  return t;
}

std::u16string utf16_of(std::string_view utf8) { return to_utf16(utf8).units; }

struct MatcherCloser {
  void operator()(URegularExpression* m) const { uregex_close(m); }
};
using Matcher = std::unique_ptr<URegularExpression, MatcherCloser>;

[[noreturn]] void program_fault(const char* pattern, const char* what) {
  std::fprintf(stderr, "regular expression does not compile (%s): %s\n", what, pattern);
  std::abort();
}

// A matcher of its own for one call: compiled patterns are shared, matchers are not.
Matcher matcher_for(const URegularExpression* compiled, const Utf16Text& text) {
  UErrorCode status = U_ZERO_ERROR;
  Matcher m(uregex_clone(compiled, &status));
  if (U_FAILURE(status)) std::abort();
  // ICU keeps this pointer and does not copy the text, so `text` must outlive the matcher. Callers
  // declare the text first, which destroys it last.
  uregex_setText(m.get(), reinterpret_cast<const UChar*>(text.units.data()),
                 static_cast<int32_t>(text.units.size()), &status);
  if (U_FAILURE(status)) std::abort();
  return m;
}

Match current_match(URegularExpression* m, const Utf16Text& text) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t count = uregex_groupCount(m, &status);
  Match match;
  // ICU's count leaves out group 0, hence the extra place.
  match.groups.resize(static_cast<std::size_t>(count) + 1);
  for (int32_t g = 0; g <= count; ++g) {
    const int32_t s = uregex_start(m, g, &status);
    const int32_t e = uregex_end(m, g, &status);
    // ICU reports start -1 for a group that took no part: `(a)|(b)` on "b" leaves group 1 absent
    // and sets group 2.
    if (U_FAILURE(status) || s < 0) continue;
    match.groups[static_cast<std::size_t>(g)] =
        Span{text.char_at[static_cast<std::size_t>(s)], text.char_at[static_cast<std::size_t>(e)],
             text.byte_at[static_cast<std::size_t>(s)], text.byte_at[static_cast<std::size_t>(e)]};
  }
  return match;
}

}  // namespace

std::string rewrite_pattern_for_icu(std::string_view pattern) {
  // Look-arounds consume no text, and the negative ones also hold at either end of the text, so a
  // word character there has a boundary beside it.
  static constexpr std::string_view word_boundary = "(?:(?<=\\w)(?!\\w)|(?<!\\w)(?=\\w))";
  std::string out;
  out.reserve(pattern.size() + 32);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // An escape is consumed as a pair, so in `\\b` the escaped backslash is copied whole and the b
    // after it stays a plain letter.
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'b') {
        out += word_boundary;
      } else {
        out += pattern.substr(i, 2);
      }
      ++i;
    } else if (pattern.substr(i, 4) == "(?P<") {
      out += "(?<";
      i += 3;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

void Regex::compile() const { (void)compiled(); }

const URegularExpression* Regex::compiled() const {
  // Threads that arrive during the first compilation wait here, so one compiled pattern serves
  // them all.
  std::call_once(once_, [this] {
    const std::u16string source = utf16_of(rewrite_pattern_for_icu(pattern_));
    UParseError parse_error{};
    UErrorCode status = U_ZERO_ERROR;
    // With UREGEX_UNIX_LINES only a line feed ends a line for `.`, `^` and `$`.
    URegularExpression* re = uregex_open(reinterpret_cast<const UChar*>(source.data()),
                                         static_cast<int32_t>(source.size()), UREGEX_UNIX_LINES, &parse_error,
                                         &status);
    if (U_FAILURE(status)) program_fault(pattern_, u_errorName(status));
    compiled_.store(re);
  });
  return compiled_.load();
}

bool Regex::is_match(std::string_view text) const { return find(text).has_value(); }

std::optional<Match> Regex::find(std::string_view text, std::size_t from_char) const {
  const Utf16Text t = to_utf16(text);
  Matcher m = matcher_for(compiled(), t);
  // The first UTF-16 offset at or after the wanted character.
  std::size_t from_unit = 0;
  while (from_unit < t.units.size() && t.char_at[from_unit] < from_char) ++from_unit;
  // A start equal to the character count is allowed, since an empty match can still lie at the
  // end; only a start beyond it is refused.
  if (from_char > t.char_at.back()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (!uregex_find(m.get(), static_cast<int32_t>(from_unit), &status) || U_FAILURE(status)) return std::nullopt;
  return current_match(m.get(), t);
}

// A single matcher carries the position from one match to the next; ICU steps forward after an
// empty match, so the loop ends.
std::vector<Match> Regex::find_all(std::string_view text) const {
  const Utf16Text t = to_utf16(text);
  Matcher m = matcher_for(compiled(), t);
  std::vector<Match> out;
  UErrorCode status = U_ZERO_ERROR;
  while (uregex_findNext(m.get(), &status) && U_SUCCESS(status)) out.push_back(current_match(m.get(), t));
  return out;
}

std::size_t Regex::group_number(std::string_view name) const {
  const std::u16string n = utf16_of(name);
  UErrorCode status = U_ZERO_ERROR;
  // The compiled pattern is not changed by the look-up; ICU's signature just lacks const.
  const int32_t g = uregex_groupNumberFromName(const_cast<URegularExpression*>(compiled()),
                                               reinterpret_cast<const UChar*>(n.data()),
                                               static_cast<int32_t>(n.size()), &status);
  if (U_FAILURE(status)) program_fault(pattern_, "unknown group name");
  return static_cast<std::size_t>(g);
}

std::vector<std::string_view> Regex::group_names() const {
  const std::string_view p = pattern_;
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {  // an escaped character opens no group
      ++i;
      continue;
    }
    // `(?P<name>` as the analysis writes it, or `(?<name>`; `(?<=` and `(?<!` are look-behinds.
    std::size_t name_at = 0;
    if (p.substr(i, 4) == "(?P<") name_at = i + 4;
    else if (p.substr(i, 3) == "(?<" && i + 3 < p.size() && p[i + 3] != '=' && p[i + 3] != '!') name_at = i + 3;
    // A name begins at offset 3 at the earliest, so 0 can stand for no group opening here. In
    // `(?P<no>x)` the name starts at 4 and closes at 6.
    if (name_at == 0) continue;
    const std::size_t close = p.find('>', name_at);
    if (close == std::string_view::npos) break;
    names.push_back(p.substr(name_at, close - name_at));
    i = close;
  }
  return names;
}

}  // namespace tolvane::doc
