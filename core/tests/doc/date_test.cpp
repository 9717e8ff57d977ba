#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "doc/extract/date.hpp"

using std::chrono::year_month_day;

namespace {

std::string iso(const year_month_day& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

year_month_day ymd(int y, unsigned m, unsigned d) {
  return year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

}  // namespace

namespace tolvane::doc {
void PrintTo(const DateCandidate& c, std::ostream* os) {
  *os << "{[" << c.start << ", " << c.end << ") " << iso(c.primary);
  if (c.alternative) *os << " or " << iso(*c.alternative);
  *os << (c.labelled ? " labelled" : "") << (c.due ? " due" : "") << "}";
}
void PrintTo(const YearReadings& r, std::ostream* os) {
  *os << "{" << (r.primary ? std::to_string(*r.primary) : "-") << ", "
      << (r.alternative ? std::to_string(*r.alternative) : "-") << "}";
}
}  // namespace tolvane::doc

using namespace tolvane::doc;

namespace {

DateCandidate cand(std::size_t start, std::size_t end, year_month_day primary,
                   std::optional<year_month_day> alternative = std::nullopt, bool labelled = false, bool due = false) {
  return DateCandidate{start, end, primary, alternative, labelled, due};
}

struct DatesCase {
  const char* text;
  std::vector<DateCandidate> dates;
};

void expect_dates(const std::vector<DatesCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(find_dates(c.text), c.dates) << c.text;
}

TEST(FindDates, NumericDates) {
  expect_dates({
      // Two-digit years: 43 … 99 read first as Buddhist-era years, 0 … 42 only as this century.
      {"12/03/67", {cand(0, 8, ymd(2024, 3, 12), ymd(2067, 3, 12))}},
      {"01/02/43", {cand(0, 8, ymd(2000, 2, 1), ymd(2043, 2, 1))}},
      {"12/03/24", {cand(0, 8, ymd(2024, 3, 12))}},
      {"12/03/42", {cand(0, 8, ymd(2042, 3, 12))}},
      // Four-digit years, Christian or Buddhist era; years outside 2000 … 2100 give nothing.
      {"12/03/2567", {cand(0, 10, ymd(2024, 3, 12))}},
      {"12/03/2024", {cand(0, 10, ymd(2024, 3, 12))}},
      {"12/03/1999", {}},
      {"12/03/2500", {}},
      {"1/1/2543", {cand(0, 8, ymd(2000, 1, 1))}},
      {"31/12/2643", {cand(0, 10, ymd(2100, 12, 31))}},
      {"1/1/2644", {}},
      // Dashes, dots and blanks around the separators.
      {"12-03-2567", {cand(0, 10, ymd(2024, 3, 12))}},
      {"5 . 3 . 2567", {cand(0, 12, ymd(2024, 3, 5))}},
      // Days that do not exist.
      {"31/04/2567", {}},
      {"29/02/2566", {}},
      {"29/02/2567", {cand(0, 10, ymd(2024, 2, 29))}},
      {"00/01/2567", {}},
      {"01/13/2567", {}},
      {"32/01/2567", {}},
      // A run of digits or a slash right before the day or after the year is no date.
      {"112/03/2567", {}},
      {"1/12/03/2567", {}},
      {"12/03/25671", {}},
      {"12/03/2567/", {}},
  });
}

TEST(FindDates, IsoDates) {
  expect_dates({
      {"2024-03-12", {cand(0, 10, ymd(2024, 3, 12))}},
      {"2567-03-12", {}},  // no Buddhist-era reading for ISO dates
      {"2024-02-30", {}},
      {"x2024-03-12y", {cand(1, 11, ymd(2024, 3, 12))}},
  });
}

TEST(FindDates, ThaiDigitsAndLookAlikeLetters) {
  expect_dates({
      {"๑๒/๐๓/๒๕๖๗", {cand(0, 10, ymd(2024, 3, 12))}},
      {"๕ มีนาคม ๒๕๖๗", {cand(0, 13, ymd(2024, 3, 5))}},
      // Letters that recognition mistakes for digits are read as digits inside a number.
      {"l2/O3/2S67", {cand(0, 10, ymd(2024, 3, 12))}},
      {"2O24-03-I2", {cand(0, 10, ymd(2024, 3, 12))}},
      // ... but not inside a word.
      {"lX/03/2567", {}},
  });
}

TEST(FindDates, MonthNames) {
  expect_dates({
      {"5 มี.ค. 67", {cand(0, 10, ymd(2024, 3, 5), ymd(2067, 3, 5))}},
      {"5 มีค 67", {cand(0, 8, ymd(2024, 3, 5), ymd(2067, 3, 5))}},
      {"5 มีนาคม 2567", {cand(0, 13, ymd(2024, 3, 5))}},
      {"5 March 2024", {cand(0, 12, ymd(2024, 3, 5))}},
      {"05 SEPT. 2024", {cand(0, 13, ymd(2024, 9, 5))}},
      {"1 ม.ค.2567", {cand(0, 10, ymd(2024, 1, 1))}},
      {"1 ธ.ค 2567", {cand(0, 10, ymd(2024, 12, 1))}},
      {"1 กุมภาพันธ์ 2567", {cand(0, 17, ymd(2024, 2, 1))}},
      {"1 พฤศจิกายน 2567", {cand(0, 16, ymd(2024, 11, 1))}},
      {"30 กุมภาพันธ์ 2567", {}},
      // A full Thai name followed by a dot, and unknown names, are not months.
      {"5 มีนาคม. 2567", {}},
      {"5 ม.ก. 2567", {}},
      {"5 Marx 2024", {cand(0, 11, ymd(2024, 3, 5))}},  // only the first three letters count
      {"5 Ma 2024", {}},
  });
}

TEST(FindDates, ThaiMonthNamesWithWhiteSpaceInside) {
  expect_dates({
      // A blank that recognition put inside a long name, and printed forms that space an abbreviation.
      {"20 กุม ภาพันธ์ 2567", {cand(0, 19, ymd(2024, 2, 20))}},
      {"9 มิถุ นา ยน 2567", {cand(0, 17, ymd(2024, 6, 9))}},
      {"3 พฤศจิ\tกายน 2567", {cand(0, 17, ymd(2024, 11, 3))}},
      {"5 มี. ค. 2567", {cand(0, 13, ymd(2024, 3, 5))}},
      {"1 ต . ค . 67", {cand(0, 12, ymd(2024, 10, 1), ymd(2067, 10, 1))}},
      {"15 ธ ค 2567", {cand(0, 11, ymd(2024, 12, 15))}},
      {"วันที่ 20 มี. ค. 2567", {cand(7, 21, ymd(2024, 3, 20), std::nullopt, true)}},
      // The date rules are those of the plain forms: no such day, a full name followed by a dot.
      {"30 กุม ภาพันธ์ 2567", {}},
      {"5 มีนา คม. 2567", {}},
      // Look-alike words stay what they are, and spaced words that are no month take no date with them.
      {"5 มี ค่า 67", {}},
      {"1 ตุลา คมนาคม 2567", {}},
      {"5 กุมภา 2567", {}},
      {"2 เม ษ 2567", {}},
      {"10 ม ก 2567", {}},
      {"12 ชิ้น ราคา 25 มี. ค. 67", {cand(13, 25, ymd(2024, 3, 25), ymd(2067, 3, 25))}},
  });
}

// A long run of white space inside an abbreviated month name, with or without the rest of the month and a
// year after it: the pattern gets through it in one pass. One that tried every split of the run between
// two runs of white space would take minutes on each of these texts.
TEST(FindDates, LongWhiteSpaceRunInsideAMonthName) {
  const std::string run(100'000, ' ');
  const std::size_t end = run.size() + 8;  // the characters of each dated text: the run and eight more
  const struct {
    const char* name;
    std::string text;
    std::vector<DateCandidate> dates;
  } cases[] = {
      {"no month after the run", "1ม" + run + "x", {}},
      {"nothing after the run", "1ก" + run, {}},
      {"a dot but no letter after the run", "1 ม" + run + ".x", {}},
      {"the run after the dot", "1 ม." + run + "ค.67", {cand(0, end, ymd(2024, 1, 1), ymd(2067, 1, 1))}},
      {"the run before the dot", "1 ก" + run + ".พ.67", {cand(0, end, ymd(2024, 2, 1), ymd(2067, 2, 1))}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_dates(c.text), c.dates) << c.name;
}

TEST(FindDates, PositionsAreCharacters) {
  expect_dates({
      // The character before the day belongs to a numeric date's match.
      {"วันที่ 01/03/2567", {cand(6, 17, ymd(2024, 3, 1), std::nullopt, true)}},
      {"ออกให้ ณ 1 มกราคม 2567", {cand(9, 22, ymd(2024, 1, 1))}},
  });
}

TEST(FindDates, TwoDatesOneBlankApart) {
  // The blank between them ends the first date and opens the second.
  expect_dates({
      {"01/03/2567 31/03/2567", {cand(0, 10, ymd(2024, 3, 1)), cand(10, 21, ymd(2024, 3, 31))}},
      {"01/03/67 31/03/67",
       {cand(0, 8, ymd(2024, 3, 1), ymd(2067, 3, 1)), cand(8, 17, ymd(2024, 3, 31), ymd(2067, 3, 31))}},
  });
}

TEST(FindDates, LabelAndDueMarkers) {
  expect_dates({
      {"วันที่ 01/03/2567 ครบกำหนดชำระ 31/03/2567",
       {cand(6, 17, ymd(2024, 3, 1), std::nullopt, true, false),
        cand(30, 41, ymd(2024, 3, 31), std::nullopt, true, true)}},
      {"ครบกำหนด 30/04/2567", {cand(8, 19, ymd(2024, 4, 30), std::nullopt, false, true)}},
      // "due date" is a label and a due wording ending at the same place: the due wording wins.
      {"Due date: 05/03/2567", {cand(9, 20, ymd(2024, 3, 5), std::nullopt, true, true)}},
      // The marker that ends last before the date decides.
      {"ครบกำหนด วันที่ 01/03/2567", {cand(15, 26, ymd(2024, 3, 1), std::nullopt, true, false)}},
      {"ชำระภายใน 31/03/2567 วันที่ 01/03/2567",
       {cand(9, 20, ymd(2024, 3, 31), std::nullopt, true, true),
        cand(27, 38, ymd(2024, 3, 1), std::nullopt, true, false)}},
      // A marker after the date does not make it due.
      {"01/03/2567 cheque", {cand(0, 10, ymd(2024, 3, 1))}},
      {"Cheque 5 March 2024", {cand(7, 19, ymd(2024, 3, 5), std::nullopt, false, true)}},
  });
}

TEST(FindDates, FirstPassWinsAPosition) {
  std::vector<DateCandidate> list;
  const YearReadings y2024{2024, std::nullopt};
  make_date_candidate(list, y2024, 3, 12, 4, 14, false, false);
  make_date_candidate(list, y2024, 4, 1, 4, 12, true, true);  // same start: passed over
  make_date_candidate(list, y2024, 4, 1, 5, 12, true, true);
  EXPECT_EQ(list, (std::vector<DateCandidate>{cand(4, 14, ymd(2024, 3, 12)),
                                              cand(5, 12, ymd(2024, 4, 1), std::nullopt, true, true)}));
  // No primary year, one outside 2000 … 2100, or a date that does not exist: nothing, whatever the alternative.
  make_date_candidate(list, YearReadings{std::nullopt, 2050}, 1, 1, 20, 30, false, false);
  make_date_candidate(list, YearReadings{2101, std::nullopt}, 1, 1, 21, 30, false, false);
  make_date_candidate(list, YearReadings{1999, 2050}, 1, 1, 22, 30, false, false);
  make_date_candidate(list, y2024, 2, 30, 23, 30, false, false);
  make_date_candidate(list, y2024, 300, 1, 24, 30, false, false);
  make_date_candidate(list, y2024, 1, 300, 25, 30, false, false);
  EXPECT_EQ(list.size(), 2u);
  // An alternative that is no date is dropped: 29 February 2024 exists, 29 February 2066 does not.
  make_date_candidate(list, YearReadings{2024, 2066}, 2, 29, 30, 40, false, false);
  EXPECT_EQ(list.back(), cand(30, 40, ymd(2024, 2, 29)));
}

struct YearCase {
  const char* text;
  std::optional<YearReadings> readings;
};

TEST(ParseYear, Readings) {
  const std::vector<YearCase> cases = {
      {"67", YearReadings{2024, 2067}},
      {"43", YearReadings{2000, 2043}},
      {"99", YearReadings{2056, 2099}},
      {"42", YearReadings{2042, std::nullopt}},
      {"00", YearReadings{2000, std::nullopt}},
      {"2024", YearReadings{2024, std::nullopt}},
      {"2000", YearReadings{2000, std::nullopt}},
      {"2100", YearReadings{2100, std::nullopt}},
      {"1999", YearReadings{}},
      {"2101", YearReadings{}},
      {"2400", YearReadings{}},
      {"2542", YearReadings{}},
      {"2543", YearReadings{2000, std::nullopt}},
      {"2567", YearReadings{2024, std::nullopt}},
      {"2643", YearReadings{2100, std::nullopt}},
      {"2644", YearReadings{}},
      {"7", YearReadings{}},        // one byte: a year as written, outside the range
      {"0067", YearReadings{}},     // four bytes: 67 as written
      {"-5", YearReadings{}},       // two bytes but no two-digit year
      {"", std::nullopt},
      {"6a", std::nullopt},
      {"๖๗", std::nullopt},         // integers are read from ASCII digits only
      {"3000000000", std::nullopt},  // beyond 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(parse_year(c.text), c.readings) << c.text;
}

TEST(ChooseCandidateDate, TwoDigitYearAgainstReference) {
  const DateCandidate d67 = find_dates("12/03/67").at(0);
  EXPECT_EQ(choose_candidate_date(d67, ymd(2024, 3, 1)), ymd(2024, 3, 12));
  EXPECT_EQ(choose_candidate_date(d67, std::nullopt), ymd(2024, 3, 12));
  EXPECT_EQ(choose_candidate_date(d67, ymd(2060, 1, 1)), ymd(2067, 3, 12));

  const DateCandidate d43 = find_dates("01/02/43").at(0);
  EXPECT_EQ(choose_candidate_date(d43, ymd(2024, 3, 1)), ymd(2043, 2, 1));
  EXPECT_EQ(choose_candidate_date(d43, std::nullopt), ymd(2000, 2, 1));
  // Exactly half-way the primary stays; one day nearer the alternative takes it.
  const std::chrono::sys_days p{ymd(2000, 2, 1)};
  const std::chrono::sys_days a{ymd(2043, 2, 1)};
  ASSERT_EQ((a - p).count() % 2, 0);
  const std::chrono::sys_days middle = p + (a - p) / 2;
  EXPECT_EQ(choose_candidate_date(d43, year_month_day{middle}), ymd(2000, 2, 1));
  EXPECT_EQ(choose_candidate_date(d43, year_month_day{middle + std::chrono::days{1}}), ymd(2043, 2, 1));

  // Without an alternative the reference does not matter.
  const DateCandidate d24 = find_dates("12/03/24").at(0);
  EXPECT_EQ(choose_candidate_date(d24, ymd(2099, 1, 1)), ymd(2024, 3, 12));
}

}  // namespace
