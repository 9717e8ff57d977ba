/*
 * Parses a command's arguments once and hands them out key by key, each reader checking the JSON
 * type and range before it converts. The required readers go through `member`, which settles a
 * missing object or key; `optional_text` does its own lookup because absence is no error there.
 * Strings pass through `string_value`, and refusals are worded by `refusal`, so a caller can
 * return the error text as it is.
 */
#include "app/commands/arguments.hpp"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "app/commands/texts.hpp"

namespace tolvane::app {

namespace {

using nlohmann::json;

// Also the answer for values that are not numbers, such as "3" in quotes or null.
constexpr std::string_view not_an_integer = "expected an integer without fraction or exponent";

}  // namespace

// With exceptions off, malformed text gives a discarded value instead of a throw. That value is
// not an object, so the failure shows up as a refusal in the first reader called.
CommandArgs::CommandArgs(std::string_view command, std::string_view json_text)
    : command_(command), object_(json::parse(json_text, nullptr, /*allow_exceptions=*/false)) {}

std::string CommandArgs::refusal(std::string_view key, std::string_view why) const {
  return fmt::format(texts::bad_argument, key, command_, why);
}

// A NUL ends the text where the operating system and SQLite's C side read it, so whatever follows would be
// dropped there and kept here: a path "page.png\u0000.pdf" would be taken for a PDF and open the PNG.
std::expected<std::string, std::string> CommandArgs::string_value(std::string_view key, const json& value) const {
  std::string text = value.get<std::string>();
  if (text.find('\0') != std::string::npos)
    return std::unexpected(refusal(key, "a text must not hold the character U+0000"));
  return text;
}

// On success the pointer is not null and points into `object_`, so it must not outlive this
// object. A key whose value is null counts as present and is left to the reader's type check.
std::expected<const json*, std::string> CommandArgs::member(std::string_view key) const {
  if (!object_.is_object()) return std::unexpected(refusal(key, "the arguments are not a JSON object"));
  const auto found = object_.find(key);
  if (found == object_.end()) return std::unexpected(refusal(key, fmt::format("missing required key {}", key)));
  return &*found;
}

std::expected<std::int64_t, std::string> CommandArgs::id(std::string_view key) const {
  auto value = member(key);
  if (!value) return std::unexpected(std::move(value.error()));
  const json& v = **value;
  // The parser keeps non-negative integers unsigned and turns anything with a fraction or an exponent, or
  // beyond 64 bits, into a float.
  if (v.is_number_unsigned()) {
    const auto number = v.get<std::uint64_t>();
    // The comparison comes before the cast, which would otherwise turn 9223372036854775808 into a
    // negative id. 9223372036854775807 still passes.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(refusal(key, "the id is above the largest signed 64-bit integer"));
    return static_cast<std::int64_t>(number);
  }
  // The unsigned case has returned above, so only negative integers get here, and they fit as they
  // are.
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::unexpected(refusal(key, not_an_integer));
}

std::expected<std::uint32_t, std::string> CommandArgs::width(std::string_view key) const {
  auto value = member(key);
  if (!value) return std::unexpected(std::move(value.error()));
  const json& v = **value;
  if (v.is_number_unsigned()) {
    const auto number = v.get<std::uint64_t>();
    if (number > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(refusal(key, "the width is above 4294967295"));
    return static_cast<std::uint32_t>(number);
  }
  // Non-negative integers were handled above, so an integer that gets here carries a minus sign.
  // It gets its own reason instead of the one for fractions and non-numbers.
  if (v.is_number_integer()) return std::unexpected(refusal(key, "the width is negative"));
  return std::unexpected(refusal(key, not_an_integer));
}

std::expected<std::string, std::string> CommandArgs::text(std::string_view key) const {
  auto value = member(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_string()) return std::unexpected(refusal(key, "expected a string"));
  return string_value(key, **value);
}

std::expected<std::optional<std::string>, std::string> CommandArgs::optional_text(std::string_view key) const {
  if (!object_.is_object()) return std::unexpected(refusal(key, "the arguments are not a JSON object"));
  const auto found = object_.find(key);
  // An explicit null means the same as a missing key, which is why `member`, with its refusal of
  // missing keys, is not used.
  if (found == object_.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) return std::unexpected(refusal(key, "expected a string or null"));
  auto text = string_value(key, *found);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::move(*text);
}

std::expected<bool, std::string> CommandArgs::flag(std::string_view key) const {
  auto value = member(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_boolean()) return std::unexpected(refusal(key, "expected true or false"));
  return (*value)->get<bool>();
}

// Only the text is checked; whether the path exists is not looked at here.
std::expected<std::filesystem::path, std::string> CommandArgs::path(std::string_view key) const {
  auto value = text(key);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::filesystem::path(std::move(*value));
}

std::expected<std::vector<std::filesystem::path>, std::string> CommandArgs::paths(std::string_view key) const {
  auto value = member(key);
  if (!value) return std::unexpected(std::move(value.error()));
  const json& v = **value;
  if (!v.is_array()) return std::unexpected(refusal(key, "expected an array of strings"));
  std::vector<std::filesystem::path> paths;
  paths.reserve(v.size());
  // One bad element refuses the whole array, so a caller does not get a partial list.
  for (const json& element : v) {
    if (!element.is_string()) return std::unexpected(refusal(key, "expected an array of strings"));
    auto text = string_value(key, element);
    if (!text) return std::unexpected(std::move(text.error()));
    paths.emplace_back(std::move(*text));
  }
  return paths;
}

}  // namespace tolvane::app
