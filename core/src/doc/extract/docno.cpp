/*
 * Finds an invoice number in OCR text. A page is scanned from the top: each line is first read as
 * label and number together, and only a line that is a label alone sends the search to its
 * neighbours. Both ways turn typographic dashes into '-', cut at a wide gap and keep the leading
 * code words. A text apart from its label must also have a code's shape and not look like a phone
 * number, amount, date or tax id. A separate check tells whether a number's characters are easily
 * confused.
 */
#include "doc/extract/docno.hpp"

#include <algorithm>

#include "doc/extract/date.hpp"
#include "doc/extract/taxid.hpp"
#include "doc/label_row.hpp"
#include "common/unicode.hpp"

namespace tolvane::doc {

// Group 1 takes 3 to 32 characters and allows spaces, so it can run on into the words after the
// number; find_labelled_invoice_no cuts it back.
constinit const Regex re_labelled_invoice_no{
    "(?i)(?:เลขท(?:ี่|ี|่)?(?:ใบกำกับ(?:ภาษี)?|ใบเสร็จ|เอกสาร)|เลขที่|ใบกำกับภาษีเลขที่|(?:tax\\s*)?invoice\\s*(?:no\\.?|#)|"
    "inv\\.?\\s*(?:no\\.?|#)|bill\\s*no\\.?|rece[a-z]{2,5}\\s*(?:no\\.?|#|[a-z]{0,2}\\b)|\\bno\\.?)\\s*[:/]?\\s*"
    "(?:/\\s*no\\.?\\s*)?([A-Za-z0-9][A-Za-z0-9\\-/ #]{1,30}[A-Za-z0-9])"};
// Tested on everything left of the number, the label included: in "POS No. 123" the "No." passes
// as a label, but "POS No" refuses the line.
constinit const Regex re_invoice_no_stop_words{
    "(?i)(เลขประจำตัว|ผู้เสียภาษี|tax\\s*id|บัญชี|account|po\\b|ใบสั่งซื้อ|อ้างอิง|ref|เดิม|โทร|tel|pos\\s*(id|no)|"
    "เล่มที่|branch|สาขา|\\breg|pump|plate|เครื่อง|ทะเบียน|เลขไมล์|รหัส|card|member|สมาชิก|บัตร|phone|mobile|fax|"
    "\\bid\\s*no)"};
constinit const Regex re_masked{"(?i)(x{3,}|\\*{3,})"};
// White space is required before the date, so a date-like part joined to the number, as in
// "IV-01/02/2024", is kept.
constinit const Regex re_trailing_date{"\\s+(\\d{1,2}[/\\-.]\\d{1,2}[/\\-.]\\d{2,4}.*)$"};
constinit const Regex re_number_label_only{
    "(?i)^\\s*(?:เลขที่(?:ใบกำกับ(?:ภาษี)?|ใบเสร็จ|เอกสาร)?\\s*[/:]?\\s*(?:(?:tax\\s*)?(?:invoice|inv)?\\s*no\\.?)?|"
    "(?:tax\\s*)?(?:invoice|inv)\\.?\\s*no\\.?|(?:receipt|bill)\\s*no\\.?|no\\.?)\\s*[:.]?\\s*$"};
constinit const Regex re_no_label_only{"(?i)^\\s*no\\.?\\s*[:.]?\\s*$"};
constinit const Regex re_code_shape{"^[A-Za-z0-9][A-Za-z0-9\\-/#. ]{1,28}[A-Za-z0-9]$"};
constinit const Regex re_phone_number{"^(0\\d{8,9}|\\d{2,3}-\\d{3,4}-\\d{4})$"};
constinit const Regex re_money_like{"^[\\d,]*\\.\\d{2}$"};

std::vector<const Regex*> docno_patterns() {
  return {&re_labelled_invoice_no, &re_invoice_no_stop_words, &re_masked,     &re_trailing_date,
          &re_number_label_only,   &re_no_label_only,         &re_code_shape, &re_phone_number,
          &re_money_like};
}

namespace {

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

bool has_ascii_digit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text before its first two consecutive spaces (a gap to the next column).
std::string_view before_wide_gap(std::string_view text) { return text.substr(0, text.find("  ")); }

// The number in a box beside the label on its row; of several, the nearest.
std::optional<InvoiceNo> number_right_of_label(std::span<const PageLine> lines, std::size_t label) {
  for (const std::size_t j : lines_beside(lines, label)) {
    // False is only a placeholder: number_beside_label sets `certain`, because it knows whether
    // the label is a bare "No.".
    if (auto value = invoice_no_candidate_ok(lines[j].text)) return InvoiceNo{std::move(*value), j, false};
  }
  return std::nullopt;
}

// The number that belongs to a line holding nothing but a number label: to its right, on one of the two
// lines below, or on the line above.
std::optional<InvoiceNo> number_beside_label(std::span<const PageLine> lines, std::size_t label) {
  const bool bare_no = re_no_label_only.is_match(lines[label].text);
  if (auto found = number_right_of_label(lines, label)) {
    found->certain = !bare_no;
    return found;
  }
  for (std::size_t k = label + 1; k <= label + 2 && k < lines.size(); ++k) {
    if (auto value = invoice_no_candidate_ok(lines[k].text)) return InvoiceNo{std::move(*value), k, !bare_no};
  }
  // A bare "No." never looks upward. For other labels the value above needs at least 6 bytes, and
  // even then stays uncertain.
  if (!bare_no && label > 0) {
    auto value = invoice_no_candidate_ok(lines[label - 1].text);
    // Above the label a short value is more likely something else (a page or copy number).
    if (value && value->size() > 5) return InvoiceNo{std::move(*value), label - 1, false};
  }
  return std::nullopt;
}

}  // namespace

std::string normalize_dashes(std::string_view text) {
  // U+2010, U+2013 and U+2014 are E2 80 90/93/94 and U+2212 is E2 88 92 in UTF-8.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i, 3);
    // Each of these dashes takes three bytes: the 2 added below and the loop's own step pass over
    // them. Byte offsets after a dash shift, while character positions stay the same.
    if (rest == "\u2010" || rest == "\u2013" || rest == "\u2014" || rest == "\u2212") {
      out.push_back('-');
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// With "INV 2024 001 Total", INV is taken as a first word without digits, 2024 and 001 as digit
// pieces, and Total is refused because a digit piece came before it, which leaves "INV 2024 001".
std::string leading_code_words(std::string_view text) {
  std::string out;
  std::size_t taken = 0;
  bool digit_taken = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t space = std::min(text.find(' ', pos), text.size());
    const std::string_view piece = text.substr(pos, space - pos);
    pos = space + 1;
    if (piece.empty()) continue;
    const bool digit = has_ascii_digit(piece);
    if (!digit && (digit_taken || taken >= 2)) break;
    if (!out.empty()) out.push_back(' ');
    out += piece;
    ++taken;
    digit_taken = digit_taken || digit;
  }
  return out;
}

std::optional<std::string> find_labelled_invoice_no(std::string_view text) {
  const std::string t = normalize_dashes(text);
  // The spans of this match count bytes of t, not of text, whose dashes may be longer, so the code
  // below slices t.
  const auto m = re_labelled_invoice_no.find(t);
  if (!m || !m->has(1)) return std::nullopt;
  const Span& number = *m->groups[1];
  // The label and what stands left of it name some other number (a tax id, an account, a reference, ...).
  if (re_invoice_no_stop_words.is_match(std::string_view(t).substr(0, number.byte_start))) return std::nullopt;
  std::string v(common::trim_white_space(number.text(t)));
  if (re_masked.is_match(v)) return std::nullopt;
  // The date has to go before the code words are picked, since its digits would make it part of
  // the code: "IV6701 01/02/2024" becomes "IV6701".
  if (const auto date = re_trailing_date.find(v)) {
    v.erase(date->whole().byte_start, date->whole().byte_end - date->whole().byte_start);
  }
  // The gap is cut first because leading_code_words skips empty pieces and would join the next
  // column's digits to the number.
  v = leading_code_words(before_wide_gap(v));
  while (!v.empty() && (v.back() == '-' || v.back() == '/')) v.pop_back();
  if (v.size() > 2 && has_ascii_digit(v)) return v;
  return std::nullopt;
}

std::optional<std::string> invoice_no_candidate_ok(std::string_view text) {
  const std::string dashes = normalize_dashes(common::trim_white_space(text));
  const std::string words = leading_code_words(before_wide_gap(dashes));
  std::string v(common::trim_white_space(words));
  if (!re_code_shape.is_match(v) || !has_ascii_digit(v) || re_phone_number.is_match(v) ||
      re_money_like.is_match(v) || re_masked.is_match(v) || !find_dates(v).empty() ||
      !find_tax_id_in_line(v).empty())
    return std::nullopt;
  return v;
}

std::optional<InvoiceNo> find_invoice_no_after_label(std::span<const PageLine> lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto number = find_labelled_invoice_no(lines[i].text)) return InvoiceNo{std::move(*number), i, true};
    if (!re_number_label_only.is_match(lines[i].text)) continue;
    // A label whose neighbours yield nothing does not end the search. One that does yield a number
    // wins over a labelled number further down.
    if (auto found = number_beside_label(lines, i)) return found;
  }
  return std::nullopt;
}

std::optional<char32_t> digit_confused_with(char32_t letter) {
  switch (letter) {
    case U'O': case U'o': return U'0';
    case U'I': case U'l': case U'L': return U'1';
    default: return std::nullopt;
  }
}

bool invoice_no_is_ambiguous(std::string_view number) {
  const std::u32string chars = common::decode_utf8_lossy(number);
  // H is taken for '#' rather than for a digit.
  const auto confusable_letter = [](char32_t c) { return c == U'H' || digit_confused_with(c).has_value(); };
  const auto doubled_mark = [](char32_t c) { return c == U'#' || c == U'-' || c == U'.' || c == U'/'; };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (common::is_white_space(c)) return true;
    if (i + 1 < chars.size()) {
      const char32_t next = chars[i + 1];
      if (c == next && doubled_mark(c)) return true;
      // Each neighbouring pair is looked at once, in both directions.
      const auto confused = [&](char32_t a, char32_t b) {
        // Called both ways round, this catches "A1" through the 1 beside a letter and "L5" through
        // the L, while "B25" passes: B is no look-alike and 2 is neither 0 nor 1.
        return (confusable_letter(a) && is_ascii_digit(b)) || ((a == U'0' || a == U'1') && is_ascii_letter(b));
      };
      if (confused(c, next) || confused(next, c)) return true;
    }
  }
  return false;
}

}  // namespace tolvane::doc
