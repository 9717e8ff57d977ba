#include "doc/extract/date.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "doc/extract/numbers.hpp"
#include "common/unicode.hpp"

namespace tolvane::doc {

using std::chrono::year_month_day;

constinit const Regex re_date_label{"(?i)(วันที่|date|ลงวันที่)"};
constinit const Regex re_due_words{
    "(?i)(วันครบกำหนด|ครบกำหนด(?:ชำระ)?|กำหนดชำระ|ชำระภายใน|due\\s*date|payment\\s*due|\\bdue\\b|เช็ค|cheque|"
    "\\bchq)"};
constinit const Regex re_iso_date{"(\\d{4})-(\\d{2})-(\\d{2})"};
// The character after the year is looked at, not taken, so that a date one blank after another
// ("01/03/2567 31/03/2567") can still use that blank as the character before its day.
constinit const Regex re_numeric_date{
    "(?:^|[^\\d/])(\\d{1,2})\\s*[/\\-.]\\s*(\\d{1,2})\\s*[/\\-.]\\s*(\\d{4}|\\d{2})(?=[^\\d/]|$)"};

namespace {

constexpr int first_year = 2000;
constexpr int last_year = 2100;
constexpr int buddhist_era_offset = 543;

constexpr std::array<std::string_view, 12> thai_month_names = {
    "มกราคม", "กุมภาพันธ์", "มีนาคม", "เมษายน", "พฤษภาคม", "มิถุนายน",
    "กรกฎาคม", "สิงหาคม", "กันยายน", "ตุลาคม", "พฤศจิกายน", "ธันวาคม"};
constexpr std::array<std::string_view, 12> thai_month_abbreviations = {
    "ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.", "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.", "พ.ย.", "ธ.ค."};
constexpr std::array<std::string_view, 12> english_month_prefixes = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// Recognition sometimes puts a blank inside a long word ('กุม ภาพันธ์'), and printed forms space the parts
// of an abbreviation ('มี. ค.'). The month-name group of the day-month-year pattern therefore also takes a
// Thai month name with white space between its characters and, in an abbreviation, around its dots (which
// may be left out there as in the plain forms). These alternatives follow the plain ones, so they only
// decide where the plain ones find no date, and they take nothing but month names: a blank between two
// other words still ends the group.

constexpr bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// The characters of a name with white space allowed between them.
constexpr std::string spaced(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i > 0 && starts_character(name[i])) out += "\\s*";
    out += name[i];
  }
  return out;
}

// A full name as the plain form takes it: not followed by a dot.
constexpr std::string spaced_full_name(std::string_view name) { return spaced(name) + "(?!\\s*\\.)"; }

// An abbreviation's letter groups ('มี', 'ค') with white space and an optional dot between them and an
// optional dot, after white space, at the end. Between the groups the dot brings its own white space after
// it: two runs of white space side by side would let a long run be split between them in every way, each
// tried in turn when no month follows.
constexpr std::string spaced_abbreviation(std::string_view abbreviation) {
  std::string out;
  while (!abbreviation.empty()) {
    const std::size_t dot = abbreviation.find('.');
    out += spaced(abbreviation.substr(0, dot));
    if (dot == std::string_view::npos) break;
    abbreviation.remove_prefix(dot + 1);
    out += abbreviation.empty() ? "(?:\\s*\\.)?" : "\\s*(?:\\.\\s*)?";
  }
  return out;
}

constexpr std::string day_month_year_pattern() {
  std::string months = "[ก-๙.]+|[a-z]{3,9}";
  for (const std::string_view name : thai_month_names) months += "|" + spaced_full_name(name);
  for (const std::string_view abbreviation : thai_month_abbreviations)
    months += "|" + spaced_abbreviation(abbreviation);
  return "(?i)(\\d{1,2})\\s*(" + months + ")\\.?\\s*(\\d{4}|\\d{2})";
}

// The pattern's text with its terminating NUL, made once when the program is compiled.
constexpr auto day_month_year_text = [] {
  std::array<char, day_month_year_pattern().size() + 1> text{};
  const std::string pattern = day_month_year_pattern();
  std::copy(pattern.begin(), pattern.end(), text.begin());
  return text;
}();

// The value of a text of ASCII digits (a leading '-' for the signed kind); nothing for any other text.
template <class Int>
std::optional<Int> read_integer(std::string_view text) {
  Int value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A day or month group: 0 when it does not read, which no calendar date has.
unsigned day_or_month(const Match& m, std::size_t group, std::string_view text) {
  return read_integer<unsigned>(m.groups[group]->text(text)).value_or(0);
}

std::string without_dots(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '.') out.push_back(c);
  }
  return out;
}

std::string lower_case(std::string_view text) {
  std::string out;
  for (const char32_t c : common::decode_utf8_lossy(text))
    common::append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
  return out;
}

// The month a month-name group stands for, white space inside it left out. A full Thai name must stand
// alone: with a dot after it ('มกราคม.') it is not recognised.
std::optional<unsigned> month_from_name(std::string_view group) {
  const std::string name = common::without_white_space(group);
  for (std::size_t k = 0; k < thai_month_names.size(); ++k) {
    if (name == thai_month_names[k]) return static_cast<unsigned>(k + 1);
  }
  std::string_view trimmed = name;
  while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
  const std::string lower = lower_case(trimmed);
  const std::string dotless = without_dots(lower);
  for (std::size_t k = 0; k < thai_month_abbreviations.size(); ++k) {
    if (without_dots(thai_month_abbreviations[k]) == dotless) return static_cast<unsigned>(k + 1);
  }
  if (lower.size() >= 3) {
    const std::string_view prefix = std::string_view(lower).substr(0, 3);
    for (std::size_t k = 0; k < english_month_prefixes.size(); ++k) {
      if (prefix == english_month_prefixes[k]) return static_cast<unsigned>(k + 1);
    }
  }
  return std::nullopt;
}

// The ends of the date labels and of the due wordings of a text.
struct Markers {
  std::vector<std::size_t> label_ends;
  std::vector<std::size_t> due_ends;

  // True when, of the markers that end at or before `start`, the one ending last is a due wording; a due
  // wording wins a tie with a label ending at the same place ("due date").
  bool due_at(std::size_t start) const {
    const auto last_before = [start](const std::vector<std::size_t>& ends) {
      std::optional<std::size_t> last;
      for (const std::size_t e : ends) {
        if (e <= start && (!last || e > *last)) last = e;
      }
      return last;
    };
    const auto due = last_before(due_ends);
    const auto label = last_before(label_ends);
    return due && (!label || *due >= *label);
  }
};

Markers markers_of(std::string_view text) {
  Markers markers;
  for (const Match& m : re_date_label.find_all(text)) markers.label_ends.push_back(m.end());
  for (const Match& m : re_due_words.find_all(text)) markers.due_ends.push_back(m.end());
  return markers;
}

std::optional<year_month_day> calendar_date(int year, unsigned month, unsigned day) {
  // Checked first: the calendar types leave values above 255 unspecified.
  if (month > 12 || day > 31) return std::nullopt;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  if (!date.ok()) return std::nullopt;
  return date;
}

long long days_between(year_month_day a, year_month_day b) {
  return std::llabs((std::chrono::sys_days{a} - std::chrono::sys_days{b}).count());
}

}  // namespace

constinit const Regex re_day_month_year{day_month_year_text.data()};

std::vector<const Regex*> date_patterns() {
  return {&re_date_label, &re_due_words, &re_iso_date, &re_numeric_date, &re_day_month_year};
}

std::optional<YearReadings> parse_year(std::string_view text) {
  const auto value = read_integer<std::int32_t>(text);
  if (!value) return std::nullopt;
  YearReadings readings;
  const std::int32_t v = *value;
  if (text.size() == 2) {
    if (v >= 43 && v <= 99) {
      readings.primary = v + 1957;
      readings.alternative = v + 2000;
    } else if (v >= 0 && v <= 42) {
      readings.primary = v + 2000;
    }
  } else if (v <= 2400) {
    if (v >= first_year && v <= last_year) readings.primary = v;
  } else if (v >= first_year + buddhist_era_offset && v <= last_year + buddhist_era_offset) {
    readings.primary = v - buddhist_era_offset;
  }
  return readings;
}

void make_date_candidate(std::vector<DateCandidate>& list, const YearReadings& readings, unsigned month,
                         unsigned day, std::size_t start, std::size_t end, bool labelled, bool due) {
  if (!readings.primary || *readings.primary < first_year || *readings.primary > last_year) return;
  const auto primary = calendar_date(*readings.primary, month, day);
  if (!primary) return;
  if (std::any_of(list.begin(), list.end(), [start](const DateCandidate& c) { return c.start == start; })) return;
  DateCandidate candidate;
  candidate.start = start;
  candidate.end = end;
  candidate.primary = *primary;
  if (readings.alternative) candidate.alternative = calendar_date(*readings.alternative, month, day);
  candidate.labelled = labelled;
  candidate.due = due;
  list.push_back(candidate);
}

std::vector<DateCandidate> find_dates(std::string_view text) {
  // One character for one, so positions in the normalised text are positions in the text.
  const std::string t = normalize_amount_text(text);
  const bool labelled = re_date_label.is_match(t);
  const Markers markers = markers_of(t);
  std::vector<DateCandidate> list;
  const auto add = [&](const Match& m, const YearReadings& readings, unsigned month, unsigned day) {
    make_date_candidate(list, readings, month, day, m.start(), m.end(), labelled, markers.due_at(m.start()));
  };

  for (const Match& m : re_iso_date.find_all(t)) {
    const YearReadings readings{read_integer<std::int32_t>(m.groups[1]->text(t)), std::nullopt};
    add(m, readings, day_or_month(m, 2, t), day_or_month(m, 3, t));
  }
  for (const Match& m : re_numeric_date.find_all(t)) {
    const YearReadings readings = parse_year(m.groups[3]->text(t)).value_or(YearReadings{});
    add(m, readings, day_or_month(m, 2, t), day_or_month(m, 1, t));
  }
  for (const Match& m : re_day_month_year.find_all(t)) {
    const auto month = month_from_name(m.groups[2]->text(t));
    if (!month) continue;
    const YearReadings readings = parse_year(m.groups[3]->text(t)).value_or(YearReadings{});
    add(m, readings, *month, day_or_month(m, 1, t));
  }
  return list;
}

year_month_day choose_candidate_date(const DateCandidate& candidate, std::optional<year_month_day> reference) {
  if (!reference || !candidate.alternative) return candidate.primary;
  if (days_between(*candidate.alternative, *reference) < days_between(candidate.primary, *reference))
    return *candidate.alternative;
  return candidate.primary;
}

}  // namespace tolvane::doc
