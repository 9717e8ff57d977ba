// The parties of a tax invoice: branch codes, buyer labels and company names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/records.hpp"
#include "doc/regex.hpp"

namespace tolvane::doc {

extern const Regex re_branch_number;         // group 2: the branch number
extern const Regex re_head_office;
extern const Regex re_buyer_label;
extern const Regex re_service_before_label;  // a service word right before a buyer label
extern const Regex re_service_after_label;   // a service or copy word right after a buyer label
extern const Regex re_company_words;
extern const Regex re_document_words;
extern const Regex re_branch_suffix;         // a trailing head-office or branch wording

// The patterns of this module, for a test that compiles them all.
std::vector<const Regex*> party_patterns();

// The five-digit branch code a text names: its branch number padded with '0' on the left, else "00000"
// for a head-office wording, else none. A branch number wins over a head-office word.
std::optional<std::string> read_branch(std::string_view text);

// A branch code and the line it was read from.
struct BranchNear {
  std::string branch;
  std::size_t line = 0;
  bool operator==(const BranchNear&) const = default;
};

// The branch read from line k, else from line k − 2, k − 1, then k + 1 (those that exist).
std::optional<BranchNear> find_branch_near(const Page& page, std::size_t k);

// True when the line labels the buyer ("ลูกค้า", "Sold to", ...) other than as part of a customer-service,
// relations, member or copy wording ("Customer Service", "ลูกค้าสัมพันธ์", "Customer copy").
bool is_buyer_label_line(std::string_view text);

// True when a line's text could be a company name: not empty, no document words, more than three
// alphabetic characters.
bool is_company_text(std::string_view text);

// The text trimmed, without a trailing head-office or branch wording (bracketed or not); the trimmed text
// when nothing else would remain.
std::string strip_branch_suffix(std::string_view text);

// A company name and the line it was read from.
struct CompanyName {
  std::string name;
  std::size_t line = 0;
  bool operator==(const CompanyName&) const = default;
};

// The seller's name: the first line with a company word that can be a company name, else the first line
// that can be one, searched down to the seller's tax-id line when one was found (`seller_found`, on line
// `seller_line`) and over all lines otherwise; its branch wording stripped.
std::optional<CompanyName> company_name_candidate(const std::vector<PageLine>& lines, bool seller_found,
                                                  std::size_t seller_line);

}  // namespace tolvane::doc
