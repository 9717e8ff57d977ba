/*
 * Pins the reading and writing of ISO dates: a table of valid texts goes through read_iso_date and
 * back through iso_date_text, and a table of refused texts checks the exact error message.
 */
#include "jobs/iso_date.hpp"

#include <gtest/gtest.h>

namespace tolvane::jobs {
namespace {

using namespace std::chrono;

TEST(IsoDate, ReadsOnlyRealDatesInTheFullForm) {
  const std::pair<const char*, year_month_day> valid[] = {
      {"2024-03-05", 2024y / March / 5},
      {"2024-02-29", 2024y / February / 29},
      {"0001-01-01", 1y / January / 1},
      {"9999-12-31", 9999y / December / 31},
  };
  // The round trip covers a leap day and both ends of the four-digit years; year 1 must come back
  // padded as 0001.
  for (const auto& [text, date] : valid) {
    EXPECT_EQ(read_iso_date(text), date) << text;
    EXPECT_EQ(iso_date_text(date), text);
  }

  // Two messages tell the cases apart: ten characters of the right shape that name no calendar day
  // are out of range, while a wrong length, separator or non-ASCII digit is an invalid character,
  // as is empty text.
  const std::pair<const char*, const char*> invalid[] = {
      {"2024-02-30", "input is out of range"},
      {"2023-02-29", "input is out of range"},
      {"2024-13-01", "input is out of range"},
      {"2024-00-10", "input is out of range"},
      {"2024-01-00", "input is out of range"},
      {"2024-3-5", "input contains invalid characters"},
      {"2024-03-5", "input contains invalid characters"},
      {" 2024-03-05", "input contains invalid characters"},
      {"2024-03-05 ", "input contains invalid characters"},
      {"2024/03/05", "input contains invalid characters"},
      {"+024-03-05", "input contains invalid characters"},
      {"2024-0a-05", "input contains invalid characters"},
      {"2024-๐๓-05", "input contains invalid characters"},
      {"", "input contains invalid characters"},
  };
  for (const auto& [text, message] : invalid)
    EXPECT_EQ(read_iso_date(text), std::unexpected(std::string(message))) << text;
}

}  // namespace
}  // namespace tolvane::jobs
