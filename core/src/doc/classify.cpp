#include "doc/classify.hpp"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/unicode.hpp"
#include "doc/label_row.hpp"

namespace tolvane::doc {

// Each pattern is kept byte for byte as it was tuned, every character between the delimiters included.
constinit const Regex re_credit_debit_header{
    R"re((ลดหน($|[^า])|เพมหน($|[^า])|cred[il1]tn[o0]te|deb[il1]tn[o0]te))re"};
constinit const Regex re_credit_debit_page{R"re((?i)(ใบลดหนี้|ใบเพิ่มหนี้|credit\s*note|debit\s*note))re"};
constinit const Regex re_billing_quote_po{
    R"re((?P<billing>ใบวางบ[ิ]?ล|billingn[o0]te|ใบรบวางบ)|(?P<quote>ใบเสนอราคา|quotat[il1][o0]n)|(?P<po>ใบสงซ[ื]?อ|purchase[o0]rder))re"};
constinit const Regex re_reference_tail{R"re((เลขท|อางอง|ref\.?|n[o0]\.?|ตาม|เดม|วนท)$)re"};
constinit const Regex re_reference_head{R"re(^[:#.]*(เลขท|n[o0]|ref|#|[a-z\d/-]*\d))re"};
constinit const Regex re_title{R"re((ก[ำา][กภถ]บภ[าๅ]ษ|ใบ[กภถ][ำา][กภถ]บ|t[a4]x[il1]nv))re"};
constinit const Regex re_title_reference{
    R"re((เลขท|อางอง|ref|เดม)(ใบ)?[กภถ]?[ำา]?[กภถ]?บ?ภาษ|t[a4]x[il1]nv[o0]?[il1]?c?e?(n[o0]|#))re"};
constinit const Regex re_invoice_delivery{
    R"re((?P<invoice>ใบแจงหน)|(?P<delivery>ใบสงของ|ใบสงสนคา|deliveryn[o0]te|deliveryorder))re"};
constinit const Regex re_full_form{R"re((เตมรป|แทน(ใบ)?.{0,6}ภาษ.{0,2}อยาง|fulltax))re"};
constinit const Regex re_abbreviated_words{R"re((อยางยอ|อยางย|ยางยอ|abbreviat))re"};
constinit const Regex re_abb{R"re((?i)(\babb\b|\(abb\)|\babb\.))re"};
constinit const Regex re_pos_receipt{
    R"re((?i)(pos\s*(id|no|#|:)|\bpos\d|\breg\s*(no|#|:|\.)|cashier|แคชเชียร์|หัวจ่าย|เลขเครื่อง\s*pos|e-?tax\s*abb|pump\s*(no|#|:)))re"};
constinit const Regex re_vat_included{
    R"re((?i)(vat\s*incl|v[a-z]t\s*[a-z]n[a-z]{1,3}ded|รวมภาษีมูลค่าเพิ่มแล้ว|ราคารวมภาษี|รวม\s*vat))re"};
constinit const Regex re_tax_invoice_page{R"re((?i)(ใบกำกับภาษี|tax\s*invoice))re"};

std::vector<const Regex*> classify_patterns() {
  return {&re_credit_debit_header, &re_credit_debit_page, &re_billing_quote_po, &re_reference_tail,
          &re_reference_head,      &re_title,             &re_title_reference,  &re_invoice_delivery,
          &re_full_form,           &re_abbreviated_words, &re_abb,              &re_pos_receipt,
          &re_vat_included,        &re_tax_invoice_page};
}

namespace {

// The first six lines always belong to the header, later ones when they lie in the top 0.35 of the page.
constexpr std::size_t header_line_count = 6;
constexpr float header_height_fraction = 0.35f;
// The narrow-receipt test needs enough lines for the text block's shape to mean something.
constexpr std::size_t narrow_receipt_min_lines = 8;
constexpr float narrow_receipt_max_aspect = 0.5f;

bool is_thai_mark(char32_t c) {
  return c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E);
}

// The full lower-case mapping of one character, without context (a lone capital sigma gives σ).
void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return;
  }
  UChar source[2];
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source, source_length, c);
  UChar lower[8];  // the longest full mapping is three characters
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToLower(lower, 8, source, source_length, "", &status);
  if (U_FAILURE(status)) {
    common::append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < length;) {
    UChar32 d;
    U16_NEXT(lower, i, length, d);
    common::append_utf8(out, static_cast<char32_t>(d));
  }
}

// Smallest and largest of the values added that are numbers; both NaN while there is none.
struct Range {
  float lo = std::numeric_limits<float>::quiet_NaN();
  float hi = std::numeric_limits<float>::quiet_NaN();
  void add(float v) {
    if (std::isnan(v)) return;
    if (std::isnan(lo) || v < lo) lo = v;
    if (std::isnan(hi) || v > hi) hi = v;
  }
  float size() const { return hi - lo; }
};

float centre_y(const PageLine& line) {
  const ocr::Quad& q = line.quad;
  Range ys;
  for (const float y : {q.y0, q.y1, q.y2, q.y3}) ys.add(y);
  return (ys.lo + ys.hi) / 2;
}

// A tall, thin block of text: the shape of a till receipt.
bool is_narrow_text_block(const Page& page) {
  if (page.lines.size() < narrow_receipt_min_lines) return false;
  Range xs, ys;
  for (const PageLine& line : page.lines) {
    const ocr::Quad& q = line.quad;
    for (const float x : {q.x0, q.x1, q.x2, q.x3}) xs.add(x);
    for (const float y : {q.y0, q.y1, q.y2, q.y3}) ys.add(y);
  }
  const float width = xs.size(), height = ys.size();
  return height > 0 && width / height < narrow_receipt_max_aspect;
}

// A tax-invoice title that is not itself part of a reference (a tax-invoice number or its label).
bool is_title_line(const std::string& cleaned) {
  const auto title = re_title.find(cleaned);
  if (!title) return false;
  const auto reference = re_title_reference.find(cleaned);
  return !reference || reference->start() > title->start();
}

// The texts one call works on.
struct PageTexts {
  std::vector<std::string> cleaned;  // one per header line
  std::vector<std::string> beside;   // one per header line: the cleaned text of the line beside it, or empty
  std::string header;                // header lines as they are, joined by LF
  std::string page;                  // all lines as they are, joined by LF
};

// The group named by the first cleaned header text that names one.
std::optional<std::string_view> first_named_group(const PageTexts& texts, const Regex& pattern, bool titled) {
  for (std::size_t k = 0; k < texts.cleaned.size(); ++k)
    if (const auto name = classify_named_group(texts.cleaned[k], pattern, titled, texts.beside[k])) return name;
  return std::nullopt;
}

// The cleaned text of the line that stands beside line i on its row, where a two-column box puts the value
// of the label on line i; empty when there is none.
std::string cleaned_text_beside(const Page& page, std::size_t i) {
  const std::vector<std::size_t> beside = lines_beside(page.lines, i);
  return beside.empty() ? std::string() : cleaned_header_text(page.lines[beside.front()].text);
}

// True when a number or a number label follows a match: on its own line, or, when nothing but the marks
// that may lead a number stands after the match there, at the start of the line beside it.
bool followed_by_number(std::string_view after, std::string_view beside) {
  if (re_reference_head.is_match(after)) return true;
  if (after.find_first_not_of(":#.") != std::string_view::npos) return false;
  return re_reference_head.is_match(std::string(after).append(beside));
}

PageTexts page_texts(const Page& page) {
  PageTexts t;
  const float header_bound = page.height * header_height_fraction;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    const PageLine& line = page.lines[i];
    if (i > 0) t.page += '\n';
    t.page += line.text;
    if (i < header_line_count || centre_y(line) <= header_bound) {  // a centre that is NaN is not taken
      if (!t.cleaned.empty()) t.header += '\n';
      t.header += line.text;
      t.cleaned.push_back(cleaned_header_text(line.text));
      t.beside.push_back(cleaned_text_beside(page, i));
    }
  }
  return t;
}

}  // namespace

std::string cleaned_header_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    const auto ch = static_cast<char32_t>(c);
    if (is_thai_mark(ch) || common::is_white_space(ch)) continue;
    append_lower(out, ch);
  }
  return out;
}

std::optional<std::string_view> classify_named_group(std::string_view cleaned, const Regex& pattern, bool titled,
                                                     std::string_view beside) {
  for (const Match& match : pattern.find_all(cleaned)) {
    // A title after a reference word names another document ("according to purchase order ..."). One
    // followed by a number or its label does so only under a tax-invoice title, where it is the buyer's
    // order cited on one line or as a label with the number beside it; a billing note or an order prints
    // its own number beside its own title just the same.
    if (re_reference_tail.is_match(cleaned.substr(0, match.whole().byte_start))) continue;
    if (titled && &pattern == &re_billing_quote_po &&
        followed_by_number(cleaned.substr(match.whole().byte_end), beside))
      continue;
    for (const std::string_view name : pattern.group_names())
      if (match.has(pattern.group_number(name))) return name;
    return std::nullopt;
  }
  return std::nullopt;
}

DocKind classify_document(const Page& page) {
  const PageTexts texts = page_texts(page);
  const auto any_cleaned = [&](const Regex& re) {
    return std::ranges::any_of(texts.cleaned, [&](const std::string& t) { return re.is_match(t); });
  };

  if (any_cleaned(re_credit_debit_header)) return DocKind::credit_debit_note;
  if (re_credit_debit_page.is_match(texts.page)) return DocKind::credit_debit_note;

  const bool has_title = std::ranges::any_of(texts.cleaned, is_title_line);
  if (const auto name = first_named_group(texts, re_billing_quote_po, has_title)) {
    if (*name == "billing") return DocKind::billing_note;
    if (*name == "quote") return DocKind::quotation;
    return DocKind::purchase_order;
  }

  if (!has_title) {
    if (const auto name = first_named_group(texts, re_invoice_delivery, false))
      return *name == "invoice" ? DocKind::invoice : DocKind::delivery_note;
  }

  if (any_cleaned(re_full_form)) return DocKind::tax_invoice;

  const bool abbreviated = any_cleaned(re_abbreviated_words) || re_abb.is_match(texts.header);
  const bool point_of_sale = re_pos_receipt.is_match(texts.page);

  if (is_narrow_text_block(page) && re_vat_included.is_match(texts.page)) return DocKind::abbr_tax_invoice;

  if (has_title) return abbreviated || point_of_sale ? DocKind::abbr_tax_invoice : DocKind::tax_invoice;
  if (re_vat_included.is_match(texts.header) || abbreviated || point_of_sale) return DocKind::abbr_tax_invoice;
  if (re_tax_invoice_page.is_match(texts.page)) return DocKind::tax_invoice;
  return DocKind::unknown;
}

}  // namespace tolvane::doc
