// The document kind of a page, decided from its text lines alone.
//
// The classifier reads title words from the top of the page (the header) and a few signs from the whole
// page. Most header patterns are written for the cleaned form of a header line: Thai words without their
// marks, no white space, lower case (the title ใบกำกับภาษี reads 'ใบกำกบภาษ'), which is what OCR gets right
// most reliably.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/records.hpp"
#include "doc/regex.hpp"

namespace tolvane::doc {

// Read on the cleaned header texts unless said otherwise.
extern const Regex re_credit_debit_header;
extern const Regex re_credit_debit_page;  // page text
extern const Regex re_billing_quote_po;   // groups billing, quote, po
extern const Regex re_reference_tail;     // the part of a cleaned header text before a named-group match
extern const Regex re_reference_head;     // the part after a billing-note, quotation or purchase-order match
extern const Regex re_title;
extern const Regex re_title_reference;
extern const Regex re_invoice_delivery;   // groups invoice, delivery
extern const Regex re_full_form;
extern const Regex re_abbreviated_words;
extern const Regex re_abb;                // header text
extern const Regex re_pos_receipt;        // page text
extern const Regex re_vat_included;       // page text and header text
extern const Regex re_tax_invoice_page;   // page text

// The kind of one page. Never fails: a page without lines is `unknown`.
DocKind classify_document(const Page& page);

// The name of the group of `pattern` (one with named groups) that took part in the first match in `cleaned`
// that does not follow a reference word ("number", "ref", "according to", ...) and, for re_billing_quote_po
// on a page with a tax-invoice title line (`titled`), that is not followed by a number label or a document
// number (a cited order: 'ใบสั่งซื้อ SK-PO-1180'). A match that ends its line (but for ':', '#' or '.') is
// followed by `beside`, the cleaned text of the line beside it on its row: the value of a label in a
// two-column box. Nothing when every match is a reference. The view points into the pattern's own text.
std::optional<std::string_view> classify_named_group(std::string_view cleaned, const Regex& pattern,
                                                     bool titled = false, std::string_view beside = {});

// A header line's text with the Thai marks (U+0E31, U+0E34–U+0E3A, U+0E47–U+0E4E; not U+0E33) and all white
// space dropped, and every other character replaced by its full lower-case mapping.
std::string cleaned_header_text(std::string_view text);

// Every pattern of classification, for the check that they all compile.
std::vector<const Regex*> classify_patterns();

}  // namespace tolvane::doc
