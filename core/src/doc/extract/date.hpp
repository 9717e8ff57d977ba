// Dates written on Thai tax invoices: ISO dates, day/month/year with two- or four-digit years (Christian or
// Buddhist era), Thai month names in full or abbreviated, English month names.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "doc/regex.hpp"

namespace tolvane::doc {

extern const Regex re_date_label;  // "วันที่", "date", "ลงวันที่"
extern const Regex re_due_words;   // a due date, payment term or cheque wording
extern const Regex re_iso_date;
extern const Regex re_numeric_date;
extern const Regex re_day_month_year;

// The patterns of this module, for a test that compiles them all.
std::vector<const Regex*> date_patterns();

// The Christian-era years a year text may stand for.
struct YearReadings {
  std::optional<int> primary;      // none when the year lies outside the years an invoice can carry
  std::optional<int> alternative;  // the other reading of a two-digit year from 43 to 99
  bool operator==(const YearReadings&) const = default;
};

// One date found in a text.
struct DateCandidate {
  std::size_t start = 0;  // characters of the text, end exclusive: the whole pattern match
  std::size_t end = 0;
  std::chrono::year_month_day primary;
  std::optional<std::chrono::year_month_day> alternative;
  bool labelled = false;  // the text carries a date label
  bool due = false;       // the nearest marker before the date is a due wording
  bool operator==(const DateCandidate&) const = default;
};

// The dates of a text: ISO dates, then numeric day/month/year dates, then dates with a month name, each
// position taken by the first pass that finds a valid date there. Thai digits count, and so do the letters
// that recognition mistakes for digits inside numbers.
std::vector<DateCandidate> find_dates(std::string_view text);

// The readings of a year text. Two ASCII digits: 43 … 99 is a Buddhist-era year (primary, + 1957) or a
// year of this century (alternative, + 2000); 0 … 42 a year of this century. Other lengths: 2000 … 2100 as
// written, 2543 … 2643 as Buddhist-era years. Nothing when the text is no signed 32-bit integer.
std::optional<YearReadings> parse_year(std::string_view text);

// Appends the candidate for (readings, month, day) found at [start, end) unless its primary year is
// missing or outside 2000 … 2100, the primary date does not exist, or `list` already has a candidate that
// starts at `start`.
void make_date_candidate(std::vector<DateCandidate>& list, const YearReadings& readings, unsigned month,
                         unsigned day, std::size_t start, std::size_t end, bool labelled, bool due);

// The date a candidate stands for: the alternative when it lies strictly nearer to the reference (in days)
// than the primary, else the primary.
std::chrono::year_month_day choose_candidate_date(const DateCandidate& candidate,
                                                  std::optional<std::chrono::year_month_day> reference);

}  // namespace tolvane::doc
