// The decoding of a command's arguments from the JSON object the page sent. Each reader looks one key up
// and gives its value or the refusal text (naming the key, the command and why) that the request is
// answered with. Keys the command does not read are never looked at.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvane::app {

class CommandArgs {
 public:
  // Parses the request's text; a text that is not a JSON object makes every reader refuse.
  CommandArgs(std::string_view command, std::string_view json_text);

  // A JSON integer that fits a signed 64-bit integer; 3.0, 1e3 and "3" are refused.
  std::expected<std::int64_t, std::string> id(std::string_view key) const;
  // A JSON integer from 0 to 4,294,967,295.
  std::expected<std::uint32_t, std::string> width(std::string_view key) const;
  // A string without U+0000, as every text and path below: a NUL would cut it short where it is used.
  std::expected<std::string, std::string> text(std::string_view key) const;
  // A string, or nothing when the key is absent or null.
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
  // Only true and false.
  std::expected<bool, std::string> flag(std::string_view key) const;
  std::expected<std::filesystem::path, std::string> path(std::string_view key) const;
  // An array of strings, also empty.
  std::expected<std::vector<std::filesystem::path>, std::string> paths(std::string_view key) const;

  std::string_view command() const { return command_; }

 private:
  // The key's value; a refusal when there is no object or the key is missing.
  std::expected<const nlohmann::json*, std::string> member(std::string_view key) const;
  std::string refusal(std::string_view key, std::string_view why) const;
  // The text of a JSON string, refused when it holds U+0000.
  std::expected<std::string, std::string> string_value(std::string_view key, const nlohmann::json& value) const;

  std::string command_;
  nlohmann::json object_;  // discarded when the text was not JSON
};

}  // namespace tolvane::app
