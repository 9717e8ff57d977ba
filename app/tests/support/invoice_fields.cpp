/*
 * Builds one filled set of invoice fields: the caller picks the number, seller and date, and the
 * rest is fixed.
 */
#include "support/invoice_fields.hpp"

#include <optional>
#include <utility>

namespace tolvane::test {

doc::Fields clean_invoice_fields(std::string invoice_no, std::string seller_tax_id,
                                 std::chrono::year_month_day date) {
  doc::Fields f;
  f.seller_name = {"บริษัท ผู้ขาย จำกัด", 0.95f, std::nullopt};
  f.seller_tax_id = {std::move(seller_tax_id), 0.95f, std::nullopt};
  f.seller_branch = {"00000", 0.95f, std::nullopt};
  f.buyer_tax_id = {"0105551234567", 0.95f, std::nullopt};
  f.buyer_branch = {"00000", 0.95f, std::nullopt};
  f.invoice_no = {std::move(invoice_no), 0.95f, std::nullopt};
  f.date = {date, 0.95f, std::nullopt};
  // Amounts count hundredths of a baht: 100000 is 1,000.00, 7 % of it is 7000, and the sum is
  // 107000.
  f.base = {100000, 0.95f, std::nullopt};
  f.vat = {7000, 0.95f, std::nullopt};
  f.total = {107000, 0.95f, std::nullopt};
  return f;
}

}  // namespace tolvane::test
