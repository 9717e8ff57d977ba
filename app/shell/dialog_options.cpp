/*
 * Turns the JSON arguments of the open and save dialogs into typed options, and the chosen paths
 * back into JSON. The readers share one pattern: an absent or null member takes its default, while
 * one of the wrong type is refused with a text that names it. The other helpers build file
 * patterns, make file names valid text and add a missing extension. They keep no state and open no
 * dialog.
 */
#include "app/shell/dialog_options.hpp"

#include <glib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/shell/shell_texts.hpp"

namespace tolvane::app {

namespace {

using nlohmann::json;

std::string refusal(std::string_view member) {
  return std::string(shell_texts::bad_dialog_argument) + std::string(member);
}

std::expected<json, std::string> parse_object(std::string_view args_json) {
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value. Null then
  // counts as an empty object, so a call without arguments gets all defaults.
  json args = json::parse(args_json, nullptr, false);
  if (args.is_discarded()) return std::unexpected(refusal("args"));
  if (args.is_null()) return json::object();
  if (!args.is_object()) return std::unexpected(refusal("args"));
  return args;
}

std::expected<bool, std::string> read_flag(const json& args, const char* member) {
  if (!args.contains(member) || args[member].is_null()) return false;
  if (!args[member].is_boolean()) return std::unexpected(refusal(member));
  return args[member].get<bool>();
}

std::expected<std::optional<std::string>, std::string> read_default_path(const json& args) {
  if (!args.contains("defaultPath") || args["defaultPath"].is_null()) return std::nullopt;
  if (!args["defaultPath"].is_string()) return std::unexpected(refusal("defaultPath"));
  std::string path = args["defaultPath"].get<std::string>();
  // An empty path is treated as none.
  if (path.empty()) return std::nullopt;
  return path;
}

// One malformed entry refuses the whole list. A filter with an empty extension list passes, but an
// empty extension does not.
std::expected<std::vector<FileFilter>, std::string> read_filters(const json& args) {
  std::vector<FileFilter> filters;
  if (!args.contains("filters") || args["filters"].is_null()) return filters;
  if (!args["filters"].is_array()) return std::unexpected(refusal("filters"));
  for (const json& item : args["filters"]) {
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("extensions") ||
        !item["extensions"].is_array())
      return std::unexpected(refusal("filters"));
    FileFilter filter{item["name"].get<std::string>(), {}};
    for (const json& extension : item["extensions"]) {
      if (!extension.is_string() || extension.get<std::string>().empty()) return std::unexpected(refusal("filters"));
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Plain ASCII ranges, unlike the functions of <cctype>, do not depend on the locale and accept a
// negative char.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Members are read in a fixed order and the first bad one ends the reading, so the text names one
// member even when several are wrong.
std::expected<OpenDialogOptions, std::string> read_open_options(std::string_view args_json) {
  auto args = parse_object(args_json);
  if (!args) return std::unexpected(args.error());
  auto directory = read_flag(*args, "directory");
  if (!directory) return std::unexpected(directory.error());
  auto multiple = read_flag(*args, "multiple");
  if (!multiple) return std::unexpected(multiple.error());
  auto filters = read_filters(*args);
  if (!filters) return std::unexpected(filters.error());
  auto default_path = read_default_path(*args);
  if (!default_path) return std::unexpected(default_path.error());
  return OpenDialogOptions{*directory, *multiple, std::move(*filters), std::move(*default_path)};
}

std::expected<SaveDialogOptions, std::string> read_save_options(std::string_view args_json) {
  auto args = parse_object(args_json);
  if (!args) return std::unexpected(args.error());
  auto filters = read_filters(*args);
  if (!filters) return std::unexpected(filters.error());
  auto default_path = read_default_path(*args);
  if (!default_path) return std::unexpected(default_path.error());
  return SaveDialogOptions{std::move(*default_path), std::move(*filters)};
}

// Glob patterns tell upper case from lower, so each letter becomes a pair: "pdf" gives
// "*.[pP][dD][fF]" and "7z" gives "*.7[zZ]".
std::string extension_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    if (ascii_letter(c)) {
      pattern += '[';
      pattern += ascii_lower(c);
      pattern += ascii_upper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// File names may hold any bytes, but JSON text must be UTF-8. GLib puts U+FFFD in place of invalid
// bytes, so a changed result no longer names the file on disk.
std::string path_text(std::string_view filename) {
  gchar* valid = g_utf8_make_valid(filename.data(), static_cast<gssize>(filename.size()));
  std::string text = valid;
  g_free(valid);
  return text;
}

// The shape follows `multiple`, not the count: one path gives an array when it is true and a plain
// string when it is false. The paths must be valid UTF-8, because dump throws on other bytes.
std::string open_dialog_answer(std::span<const std::string> paths, bool multiple) {
  if (paths.empty()) return "null";
  if (!multiple) return json(paths.front()).dump();
  return json(std::vector<std::string>(paths.begin(), paths.end())).dump();
}

// Looks only at the first filter, and gives its first extension without a dot, as with_extension
// expects it.
std::optional<std::string> default_extension(std::span<const FileFilter> filters) {
  if (filters.empty() || filters.front().extensions.empty()) return std::nullopt;
  return filters.front().extensions.front();
}

// Adds the extension unless the name already ends in it, ignoring ASCII case. With "pdf", "a.PDF"
// stays as it is, "a.v2" becomes "a.v2.pdf", and ".pdf" becomes ".pdf.pdf" because its dot belongs
// to the stem.
std::string with_extension(std::string_view path, std::string_view extension) {
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string wanted = "." + std::string(extension);
  // std::filesystem's rule: a leading dot is part of the stem, ".", ".." have no extension.
  const std::string present = (name == "." || name == "..") ? std::string() :
                              std::filesystem::path(name).extension().string();
  // Equal sizes are required first, which keeps the index below inside both strings.
  bool same = present.size() == wanted.size();
  for (std::size_t i = 0; same && i < wanted.size(); ++i) same = ascii_lower(present[i]) == ascii_lower(wanted[i]);
  if (same) return std::string(path);
  return std::string(path) + wanted;
}

}  // namespace tolvane::app
