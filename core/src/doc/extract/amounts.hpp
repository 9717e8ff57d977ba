// The three money amounts of a tax invoice page: base (before VAT), VAT and total, in satang.
//
// Amounts are read out of each line's text, labels (VAT, base, total) give roles to the amounts beside them,
// and the most consistent base + VAT = total triple is chosen; when none is consistent, a missing amount is
// derived from the other two and the answer says which. Pure apart from the shared compiled patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "doc/records.hpp"
#include "doc/regex.hpp"

namespace tolvane::doc {

extern const Regex re_amount_token;   // read on normalised text
extern const Regex re_percent;        // read on the raw text, so Thai digits count as digits
extern const Regex re_vat_label;
extern const Regex re_vat_qualified;  // a VAT label that speaks of an amount with or without VAT
extern const Regex re_base_label;
extern const Regex re_total_label;

// One amount read from a text; positions are characters, `end` exclusive.
struct AmountToken {
  std::int64_t value = 0;  // satang
  std::size_t start = 0;
  std::size_t end = 0;
  bool split = false;  // read from a token that holds a space ("12 345.00")
  bool operator==(const AmountToken&) const = default;
};

// An amount with the index of the page line it was read from. A derived amount has start = end = 0.
struct AmountCandidate {
  std::int64_t value = 0;  // satang
  std::size_t start = 0;
  std::size_t end = 0;
  bool split = false;
  std::size_t line = 0;
  bool operator==(const AmountCandidate&) const = default;
};

enum class AmountRole { base, vat, total };

// A candidate with the role that a label gave it; one candidate may carry several roles.
struct LabelledAmount {
  AmountCandidate candidate;
  AmountRole role = AmountRole::base;
  bool operator==(const LabelledAmount&) const = default;
};

struct AmountChoice {
  std::optional<AmountCandidate> base;
  std::optional<AmountCandidate> vat;
  std::optional<AmountCandidate> total;
  std::optional<Computed> computed;  // the member derived from the other two
  bool weak = false;                 // a triple found among amounts without enough labels
  bool operator==(const AmountChoice&) const = default;
};

// The 7 % VAT of an amount in satang: (7 × a + 50) / 100 with division truncating toward zero (to the
// nearest satang, halves up, for amounts of 0 and more).
constexpr std::int64_t expected_vat(std::int64_t amount) { return (7 * amount + 50) / 100; }

// The amounts of a text, left to right; a token with a space is read whole (unless it follows a digit or a
// comma) and by its tail after the last space.
std::vector<AmountToken> find_amounts(std::string_view text);

// The amounts of one line, percentages ('7%', '7.00 %') blanked first.
std::vector<AmountCandidate> amounts_in_line(std::string_view text, std::size_t line);

// The rightmost amount of every labelled line (or of the nearest box to its right on the same row), once for
// every role of its label, in page order.
std::vector<LabelledAmount> find_labelled_amounts(std::span<const PageLine> lines);

// The base, VAT and total of a page. `all` holds amounts_in_line of every line in page order; `abbreviated`
// is true for an abbreviated tax invoice, whose lone total includes VAT.
AmountChoice choose_amounts(std::span<const LabelledAmount> labelled, std::span<const AmountCandidate> all,
                            bool abbreviated);

// Every pattern of amount reading, for the check that they all compile.
std::vector<const Regex*> amount_patterns();

}  // namespace tolvane::doc
