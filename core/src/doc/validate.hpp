// The checks of one tax invoice page's fields, returned as red, yellow and informational flags.
#pragma once

#include <chrono>
#include <vector>

#include "doc/records.hpp"

namespace tolvane::doc {

// The findings on the fields of one page of kind `kind`, in a fixed order of rules. `period` is the first
// day of the job's tax month (callers pass the header's period). Pure: safe on any thread.
std::vector<Flag> validate_tax_invoice(const Fields& fields, DocKind kind, const JobHeader& header,
                                       std::chrono::year_month_day period);

}  // namespace tolvane::doc
