// Documents of one job that repeat another's invoice: the same seller tax id and the same invoice number,
// whatever its letter case, spaces and hyphens, and whether OCR read a 0 or 1 in it as a letter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "doc/records.hpp"
#include "jobs/job_documents.hpp"

namespace tolvane::jobs {

inline constexpr std::string_view duplicate_in_job_code = "duplicate_in_job";

// The red flag that every document of a repeated invoice gets.
doc::Flag duplicate_flag();

// The invoice number as compared: without white space (the Unicode property) and '-', every other character
// by its full upper-case mapping, and then the letters that OCR confuses with digits as those digits
// (O as 0; I and L as 1): "inv 0ß1" → "1NV0SS1", "DO2402-0457" → "D024020457".
std::string normalize_invoice_no(std::string_view invoice_no);

// The ids of the documents whose key another document shares. Only tax invoices of both kinds without a page
// error and with a seller tax id and an invoice number that normalizes to something take part; the key is
// the seller tax id as it is and the normalized invoice number.
std::unordered_set<std::int64_t> duplicate_index(const std::vector<StoredDocument>& documents);

}  // namespace tolvane::jobs
