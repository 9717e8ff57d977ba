/*
 * Dates are written as and read from "YYYY-MM-DD" text, with the reader checking the layout first,
 * then the digits, then the calendar.
 */
#include "jobs/iso_date.hpp"

#include <fmt/format.h>

namespace tolvane::jobs {

std::string iso_date_text(std::chrono::year_month_day date) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::expected<std::chrono::year_month_day, std::string> read_iso_date(std::string_view text) {
  // Gives -1 for a non-digit, which no run of digits can yield. It indexes without a bounds check,
  // so the length test has to come before its first call.
  const auto digits = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return std::unexpected(std::string("input contains invalid characters"));
  const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  if (year < 0 || month < 0 || day < 0) return std::unexpected(std::string("input contains invalid characters"));
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  // Digits alone do not make a date: "2023-02-29" gets this far and is refused here, while
  // "2024-02-29" passes.
  if (!date.ok()) return std::unexpected(std::string("input is out of range"));
  return date;
}

}  // namespace tolvane::jobs
