/*
 * Converts between UTF-8 and code points, and finds, trims or drops white space in UTF-8 text. The
 * strict decoder, the lossy decoder and the validity check all step through the bytes with
 * decode_one, so they agree on what is malformed and differ only in how they react to it. The
 * length and offset functions decode nothing: they count the bytes that are not continuation
 * bytes, so their results are character counts only for valid text. No state is kept between
 * calls.
 */
#include "common/unicode.hpp"

#include <algorithm>

namespace tolvane::common {

namespace {

// Length of the sequence a lead byte starts, 0 for a byte that cannot lead.
int sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes one sequence at `i`; advances `i`. nullopt when malformed.
std::optional<char32_t> decode_one(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const int n = sequence_length(lead);
  // The length check comes first, so the loop below cannot read past the end of a truncated
  // sequence.
  if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) return std::nullopt;
  if (n == 1) {
    ++i;
    return lead;
  }
  // Keeps the payload bits of the lead byte: the mask is 0x1F for n = 2, 0x0F for 3 and 0x07 for
  // 4.
  char32_t c = lead & (0x7F >> n);
  for (int k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  // Indexed by sequence length; a smaller value is an overlong form. E0 80 80 decodes to 0, below
  // 0x800, and is refused.
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < smallest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  // `i` moves only on success; decode_utf8_lossy relies on this to resume one byte after a bad
  // start.
  i += static_cast<std::size_t>(n);
  return c;
}

}  // namespace

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    auto c = decode_one(bytes, i);
    if (!c) return std::nullopt;
    out.push_back(*c);
  }
  return out;
}

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (auto c = decode_one(bytes, i)) {
      out.push_back(*c);
    } else {
      out.push_back(U'\uFFFD');
      // A truncated E2 82 therefore yields two U+FFFD, one for each byte.
      ++i;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (!decode_one(bytes, i)) return false;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char b : text) n += (b & 0xC0) != 0x80;
  return n;
}

std::size_t utf8_offset_of_char(std::string_view text, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // `seen` counts the characters that start before `i`, so this is the first byte of the
      // wanted one.
      if (seen == chars) return i;
      ++seen;
    }
  }
  return text.size();
}

std::size_t utf8_char_index(std::string_view text, std::size_t byte_offset) {
  return utf8_length(text.substr(0, std::min(byte_offset, text.size())));
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Byte length of the white-space character that `text` starts with (from_end: ends with), 0 when none.
std::size_t white_space_at(std::string_view text, bool from_end) {
  // White-space characters take one to three bytes; the shortest run of bytes that decodes decides.
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    const auto chars = decode_utf8(from_end ? text.substr(text.size() - n) : text.substr(0, n));
    // From the end, a run that starts inside a character fails to decode, so `n` grows until it
    // reaches the lead byte. A four-byte character never decodes here and gives 0, which is right
    // since no white space lies above U+3000.
    if (chars) return chars->size() == 1 && is_white_space((*chars)[0]) ? n : 0;
  }
  return 0;
}

}  // namespace

// The result is a view into the caller's bytes and lives only as long as they do.
std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t n = white_space_at(text, false)) text.remove_prefix(n);
  while (const std::size_t n = white_space_at(text, true)) text.remove_suffix(n);
  return text;
}

std::string without_white_space(std::string_view text, std::u32string_view also) {
  std::string kept;
  // Malformed bytes come out as U+FFFD in the result unless `also` lists that character.
  for (const char32_t c : decode_utf8_lossy(text))
    if (!is_white_space(c) && also.find(c) == std::u32string_view::npos) append_utf8(kept, c);
  return kept;
}

}  // namespace tolvane::common
