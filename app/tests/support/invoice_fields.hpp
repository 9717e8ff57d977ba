// A tax invoice to the tests' client (0105551234567, head office) that raises no flag: 1,000.00 baht and 7 % VAT.
#pragma once

#include <chrono>
#include <string>

#include "doc/records.hpp"

namespace tolvane::test {

doc::Fields clean_invoice_fields(std::string invoice_no, std::string seller_tax_id,
                                 std::chrono::year_month_day date);

}  // namespace tolvane::test
