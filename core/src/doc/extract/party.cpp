/*
 * Reads the parties of an invoice from page lines: branch codes, buyer labels and company names.
 * Branches come out as five-digit codes, taken from one line or from the lines around a given
 * index. Buyer labels count only when the words beside them don't turn them into something else,
 * such as customer service. A company name is the topmost line with company wording, else the
 * topmost line with enough letters, with a branch note at its end cut off.
 */
#include "doc/extract/party.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "doc/extract/taxid.hpp"
#include "common/unicode.hpp"

namespace tolvane::doc {

constinit const Regex re_branch_number{"(?i)(สาขา(?:ที่)?|branch(?:\\s*no\\.?)?)\\s*[:.]?\\s*(\\d{1,5})"};
constinit const Regex re_head_office{"(?i)(สำนักงานใหญ่|สนญ\\.?|head\\s*office)"};
constinit const Regex re_buyer_label{"(?i)(ผู้ซื้อ|ชื่อลูกค้า|ลูกค้า|customer|bill\\s*to|sold\\s*to|ขายให้)"};
constinit const Regex re_service_before_label{"(?i)(บริการ|สัมพันธ์|สมาชิก)\\s*$"};
constinit const Regex re_service_after_label{"(?i)^\\s*(service|care|สัมพันธ์|สมาชิก|copy|ฉบับ)"};
constinit const Regex re_company_words{
    "(?i)(บริษัท|ห้างหุ้นส่วน|หจก\\.?|บจก\\.?|บมจ\\.?|ร้าน|co\\.?,?\\s*ltd|company|limited|สหกรณ์)"};
// These words overrule company wording: a line that holds one is refused by is_company_text even
// when it also names a company.
constinit const Regex re_document_words{
    "(?i)(ใบกำกับ|ใบเสร็จ|tax\\s*invoice|receipt|ผู้ซื้อ|ลูกค้า|customer|buyer|sold\\s*to|bill\\s*to)"};
constinit const Regex re_branch_suffix{
    "(?i)\\s*[(\\[]?\\s*(?:สำนักงานใหญ่|สนญ\\.?|head\\s*office|สาขา(?:ที่)?\\s*[:.]?\\s*\\d{1,5}|"
    "branch\\s*(?:no\\.?)?\\s*[:.]?\\s*\\d{1,5})\\s*[)\\]]?\\s*$"};

std::vector<const Regex*> party_patterns() {
  return {&re_branch_number,        &re_head_office,   &re_buyer_label,    &re_service_before_label,
          &re_service_after_label,  &re_company_words, &re_document_words, &re_branch_suffix};
}

namespace {

constexpr std::size_t branch_code_length = 5;

std::size_t alphabetic_count(std::string_view text) {
  const std::u32string chars = common::decode_utf8_lossy(text);
  return static_cast<std::size_t>(std::count_if(chars.begin(), chars.end(), [](char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
  }));
}

}  // namespace

std::optional<std::string> read_branch(std::string_view text) {
  const std::string ascii = thai_digits_to_ascii(text);
  if (const auto m = re_branch_number.find(ascii)) {
    // The pattern takes at most five digits, so the padding below cannot go negative. "Branch No.
    // 12" has two and gets three zeros: "00012".
    const Span& number = *m->groups[2];
    // Padded by characters: a digit of another script still counts as one.
    std::string code(branch_code_length - (number.end - number.start), '0');
    code += number.text(ascii);
    return code;
  }
  if (re_head_office.is_match(ascii)) return std::string(branch_code_length, '0');
  return std::nullopt;
}

// The order is the line itself, two above, one above, one below, and the first branch wins. With k
// = 1 of 3 lines it tries 1, 0, 2; the lower bounds keep the unsigned subtraction from wrapping.
std::optional<BranchNear> find_branch_near(const Page& page, std::size_t k) {
  const std::size_t n = page.lines.size();
  std::vector<std::size_t> order;
  if (k < n) order.push_back(k);
  if (k >= 2 && k - 2 < n) order.push_back(k - 2);
  if (k >= 1 && k - 1 < n) order.push_back(k - 1);
  if (k + 1 < n) order.push_back(k + 1);
  for (const std::size_t line : order) {
    if (auto branch = read_branch(page.lines[line].text)) return BranchNear{std::move(*branch), line};
  }
  return std::nullopt;
}

bool is_buyer_label_line(std::string_view text) {
  for (const Match& m : re_buyer_label.find_all(text)) {
    // Each match is judged by the text touching it, and one good match is enough: "Customer
    // service / Sold to:" fails on "Customer" but passes on "Sold to".
    const std::string_view before = text.substr(0, m.whole().byte_start);
    const std::string_view after = text.substr(m.whole().byte_end);
    if (!re_service_before_label.is_match(before) && !re_service_after_label.is_match(after)) return true;
  }
  return false;
}

bool is_company_text(std::string_view text) {
  if (text.empty() || re_document_words.is_match(text)) return false;
  return alphabetic_count(text) > 3;
}

std::string strip_branch_suffix(std::string_view text) {
  const std::string_view trimmed = common::trim_white_space(text);
  if (const auto m = re_branch_suffix.find(trimmed)) {
    std::string rest(trimmed.substr(0, m->whole().byte_start));
    rest += trimmed.substr(m->whole().byte_end);
    const std::string_view result = common::trim_white_space(rest);
    // A line that is nothing but a branch note, such as "Head Office", is returned whole rather
    // than as an empty name.
    if (!result.empty()) return std::string(result);
  }
  return std::string(trimmed);
}

std::optional<CompanyName> company_name_candidate(const std::vector<PageLine>& lines, bool seller_found,
                                                  std::size_t seller_line) {
  // The seller's own line is included, since name and id may share it. Without a usable seller
  // line the whole page is searched.
  const std::size_t n = seller_found && seller_line < lines.size() ? seller_line + 1 : lines.size();
  const auto named = [&](std::size_t k) { return CompanyName{strip_branch_suffix(lines[k].text), k}; };
  for (std::size_t k = 0; k < n; ++k) {
    if (re_company_words.is_match(lines[k].text) && is_company_text(lines[k].text)) return named(k);
  }
  // Runs only when no line in range had company wording, so a shop slogan on top cannot beat "ABC
  // Co., Ltd" below it.
  for (std::size_t k = 0; k < n; ++k) {
    if (is_company_text(lines[k].text)) return named(k);
  }
  return std::nullopt;
}

}  // namespace tolvane::doc
