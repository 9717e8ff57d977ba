// The fields of a Thai tax invoice read from one classified page: the seller's name, tax id and branch, the
// buyer's tax id and branch, whether the seller is the job's own client, the invoice number, the date and
// the three amounts, each with a confidence and the quad of the line it was read from.
#pragma once

#include <chrono>
#include <optional>

#include "doc/records.hpp"

namespace tolvane::doc {

// The Fields of a page of kind `kind`; empty Fields for kinds other than the two tax-invoice kinds.
// `header` (null when there is none) names the job's client, whose tax id tells the buyer from the seller;
// `period`, the first day of the tax month, settles which reading of a two-digit year is meant. A value's
// confidence is the smallest character score over it (else its line's confidence), times 0.7 or 0.5 for
// each sign of doubt. Pure; never fails.
Fields extract_fields(const Page& page, DocKind kind, const JobHeader* header,
                      std::optional<std::chrono::year_month_day> period);

}  // namespace tolvane::doc
