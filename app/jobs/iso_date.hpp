// Calendar dates as the database keeps them: four-digit year, two-digit month and two-digit day joined by
// hyphens (2024-03-05).
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace tolvane::jobs {

// The ISO text of a date of the years 0 to 9999.
std::string iso_date_text(std::chrono::year_month_day date);

// Reads exactly that form. Errors: "input contains invalid characters" for any other shape, "input is out
// of range" for a month or day that the calendar does not have (2024-02-30).
std::expected<std::chrono::year_month_day, std::string> read_iso_date(std::string_view text);

}  // namespace tolvane::jobs
