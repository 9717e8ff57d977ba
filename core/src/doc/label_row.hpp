// Where the value of a label stands when a box is laid out in two columns (labels left, values right): on
// the label's row, to its right. Recognition reads the label and the value as separate lines of one row.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "doc/records.hpp"

namespace tolvane::doc {

// The lines beside line `label` on its row: those whose left edge lies no further left than half the label's
// height (at least 1) before the label's right end, and whose vertical centre differs from the label's by
// less than 0.6 of the taller of the two heights (the label's when the other's is not a number). Nearest
// first: by left edge in 32-bit float total order, page order among equals.
std::vector<std::size_t> lines_beside(std::span<const PageLine> lines, std::size_t label);

}  // namespace tolvane::doc
