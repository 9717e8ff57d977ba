// Invoice numbers: after a Thai or English label on the same line, to the right of a label that stands
// alone, on the lines below it or, with less certainty, on the line above.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/records.hpp"
#include "doc/regex.hpp"

namespace tolvane::doc {

extern const Regex re_labelled_invoice_no;    // group 1: the number after the label
extern const Regex re_invoice_no_stop_words;  // labels of tax ids, accounts, references, phones, branches, ...
extern const Regex re_masked;                 // "XXXX", "****"
extern const Regex re_trailing_date;          // a date after the number, to the end of the text
extern const Regex re_number_label_only;      // a line that is nothing but a number label
extern const Regex re_no_label_only;          // a line that is nothing but "No."
extern const Regex re_code_shape;
extern const Regex re_phone_number;
extern const Regex re_money_like;

// The patterns of this module, for a test that compiles them all.
std::vector<const Regex*> docno_patterns();

// An invoice number and the line it was read from; `certain` is false when it was read away from a label
// that names it plainly (above the label, or beside a bare "No.").
struct InvoiceNo {
  std::string number;
  std::size_t line = 0;
  bool certain = false;
  bool operator==(const InvoiceNo&) const = default;
};

// The invoice number of a page: the first line, from the top, that holds a labelled number, or a label
// alone with a number beside, below or above it.
std::optional<InvoiceNo> find_invoice_no_after_label(std::span<const PageLine> lines);

// The number that follows an invoice-number label on the line, without a date after it; nothing when a
// stop word (tax id, account, reference, ...) stands before it, when it is masked, or when it holds no
// ASCII digit or no more than 2 bytes.
std::optional<std::string> find_labelled_invoice_no(std::string_view text);

// A text standing apart from its label, cleaned to its code words, when it can be an invoice number: shaped
// as a code, with an ASCII digit, and no phone number, amount, masked number, date or tax id.
std::optional<std::string> invoice_no_candidate_ok(std::string_view text);

// True when the number holds characters that OCR often confuses: white space, a doubled '#', '-', '.' or
// '/', one of H I L O l o beside an ASCII digit, or a 0 or 1 beside an ASCII letter.
bool invoice_no_is_ambiguous(std::string_view number);

// The digit that OCR mistakes a letter for, or reads as that letter: '0' for O and o, '1' for I, l and L;
// nothing for any other character.
std::optional<char32_t> digit_confused_with(char32_t letter);

// Every U+2010, U+2013, U+2014 and U+2212 replaced by '-' (one character for one).
std::string normalize_dashes(std::string_view text);

// The words that make up a code: of the pieces between ASCII spaces, from the left, every piece with an
// ASCII digit, and pieces without one only while no digit piece and fewer than two pieces have been taken;
// the first piece refused ends the code. Joined with single spaces.
std::string leading_code_words(std::string_view text);

}  // namespace tolvane::doc
