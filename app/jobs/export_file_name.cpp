#include "jobs/export_file_name.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "jobs/document_store.hpp"
#include "jobs/texts.hpp"
#include "ocr/util.hpp"

namespace tolvane::jobs {

namespace {

constexpr std::size_t max_name_characters = 60;
// The longest file name that file systems take, in bytes of its UTF-8 form.
constexpr std::size_t max_file_name_bytes = 255;

bool is_unsafe_in_file_name(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos;
}

// White space off both ends, and every '.' at the end. Dots and spaces that alternate at the end all go, so
// that a name made only of them is empty and no name ends in a dot.
std::string_view trim_name(std::string_view name) {
  name = ocr::trim_white_space(name);
  while (!name.empty() && name.back() == '.') {
    while (!name.empty() && name.back() == '.') name.remove_suffix(1);
    name = ocr::trim_white_space(name);
  }
  return name;
}

// The Buddhist-era year of a Gregorian year written in decimal, with an optional sign; 0 when unreadable.
std::int64_t buddhist_year(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t year = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), year);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return 0;
  return std::int64_t{year} + 543;
}

// The longest start of the UTF-8 text that fits in `bytes` without cutting a character.
std::string_view whole_characters_within(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  std::u32string characters = ocr::decode_utf8_lossy(text);
  if (characters.size() > max_name_characters) characters.resize(max_name_characters);
  for (char32_t& c : characters)
    if (is_unsafe_in_file_name(c)) c = U'_';
  return ocr::encode_utf8(characters);
}

std::string format_export_file_name(std::string_view client_name, std::string_view month) {
  const std::size_t hyphen = month.find('-');
  const std::int64_t year = buddhist_year(month.substr(0, hyphen));
  const std::string_view month_number = hyphen == std::string_view::npos ? "" : month.substr(hyphen + 1);
  // Sixty characters of four bytes each would pass the limit: the name keeps what the rest leaves of it.
  const std::size_t rest = fmt::formatted_size(texts::export_file_name_pattern, "", year, month_number);
  const std::size_t name_bytes = rest < max_file_name_bytes ? max_file_name_bytes - rest : 0;
  const std::string sanitized = sanitize_file_name(client_name);
  std::string_view name = trim_name(whole_characters_within(sanitized, name_bytes));
  if (name.empty()) name = texts::export_default_client_name;
  return fmt::format(texts::export_file_name_pattern, name, year, month_number);
}

std::expected<std::string, AppError> export_file_name(Connection& connection, std::int64_t job_id) {
  const auto header = job_header(connection, job_id);
  if (!header) return std::unexpected(header.error());
  const auto& period = header->period;
  const std::string month =
      fmt::format("{:04}-{:02}", static_cast<int>(period.year()), static_cast<unsigned>(period.month()));
  return format_export_file_name(header->client_name, month);
}

}  // namespace tolvane::jobs
