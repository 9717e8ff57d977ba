#include "ocr/config_load.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ocr/texts.hpp"
#include "ocr/util.hpp"
#include "platform/platform.hpp"

namespace tolvane::ocr {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// ---- det.yml ----------------------------------------------------------------------------------

constexpr std::string_view block_header = "PostProcess:";
constexpr std::u32string_view dict_header = U"character_dict:";
constexpr std::u32string_view list_item = U"- ";

// det.yml key → member of the `det` section, applied in this order.
constexpr std::pair<const char*, const char*> det_yml_mapping[] = {
    {"thresh", "thresh"},
    {"box_thresh", "box_thresh"},
    {"unclip_ratio", "unclip"},
};

std::u32string_view trim_white_space(std::u32string_view s) {
  while (!s.empty() && is_white_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_white_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// A sign, digits with at most one point (at least one digit), then optionally e or E, a sign and
// digits. The words inf, infinity and nan would be read as non-finite values and so never make a
// number: leaving them out of the grammar gives the same result.
bool is_decimal_literal(std::u32string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == U'+' || s[i] == U'-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < s.size() && (is_digit(s[i]) || s[i] == U'.'); ++i) {
    if (s[i] != U'.') {
      ++digits;
    } else if (point) {
      return false;
    } else {
      point = true;
    }
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == U'e' || s[i] == U'E')) {
    ++i;
    if (i < s.size() && (s[i] == U'+' || s[i] == U'-')) ++i;
    const std::size_t exponent_start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == s.size();
}

// The value text as a number, or nullopt when it stays a string. Underscores may separate digits,
// but not lead, trail or come in pairs.
std::optional<double> det_yml_number(std::u32string_view text) {
  if (text.empty() || text.front() == U'_' || text.back() == U'_') return std::nullopt;
  if (text.find(U"__") != std::u32string_view::npos) return std::nullopt;
  std::u32string literal;
  std::copy_if(text.begin(), text.end(), std::back_inserter(literal), [](char32_t c) { return c != U'_'; });
  if (!is_decimal_literal(literal)) return std::nullopt;
  // Unlike from_chars, this gives an underflow as its nearest value (a subnormal or zero).
  const double value = platform::parse_decimal_literal(std::string(literal.begin(), literal.end()));
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// ---- config.json ------------------------------------------------------------------------------

// Real settings nest three levels deep; a value nested far deeper would exhaust the stack when the tree
// is copied, so the reader refuses it.
constexpr std::size_t max_json_depth = 64;

// Builds the value from the JSON reader's events. The reader's own tree builder gives no position for
// a number too large for a float; through these events every failure comes with the bytes read.
// Members of an object are kept sorted and a repeated name keeps its last value.
class ValueBuilder final : public json::json_sax_t {
 public:
  json root;
  std::size_t error_bytes_read = 0;
  std::string error_what;
  bool too_deep = false;  // stopped at an object or array below max_json_depth levels

  bool null() override { return place(nullptr); }
  bool boolean(bool b) override { return place(b); }
  bool number_integer(json::number_integer_t n) override { return place(n); }
  bool number_unsigned(json::number_unsigned_t n) override { return place(n); }
  bool number_float(json::number_float_t x, const json::string_t&) override { return place(x); }
  bool string(json::string_t& s) override { return place(std::move(s)); }
  bool binary(json::binary_t&) override { return false; }  // JSON text has no binary values
  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(json::string_t& name) override {
    slot_ = &(*open_.back())[name];
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t bytes_read, const std::string&, const nlohmann::detail::exception& e) override {
    error_bytes_read = bytes_read;
    error_what = e.what();
    return false;
  }

 private:
  // Values of an open object or array are reached through these pointers: an object's members do not
  // move, and an array only grows while no child of it is open.
  std::vector<json*> open_;
  json* slot_ = nullptr;  // the member named by the last key

  json& put(json value) {
    if (open_.empty()) return root = std::move(value);
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return parent.back();
    }
    return *slot_ = std::move(value);
  }
  bool place(json value) {
    put(std::move(value));
    return true;
  }
  bool open(json container) {
    if (open_.size() >= max_json_depth) {
      too_deep = true;
      return false;
    }
    open_.push_back(&put(std::move(container)));
    return true;
  }
};

// The reader quotes the bytes where it stopped, which may cut a character in two: such bytes become
// U+FFFD so that the message stays UTF-8 text.
std::string with_invalid_utf8_replaced(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 1;
    while (n <= 4 && i + n <= s.size() && !is_valid_utf8(s.substr(i, n))) ++n;
    if (n <= 4 && i + n <= s.size()) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      append_utf8(out, U'\uFFFD');
      ++i;
    }
  }
  return out;
}

// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error …" → "syntax error …"
// (the position is written by reader_error, the same way for every failure).
std::string reader_message(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  if (what.starts_with("parse error")) {
    if (const auto end = what.find(": "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return with_invalid_utf8_replaced(what);
}

// The message followed by the line (from 1) and column (bytes read on that line, the failing one
// included) where the reader stopped.
std::string reader_error(std::string_view message, std::string_view text, std::size_t bytes_read) {
  const std::string_view read = text.substr(0, std::min(bytes_read, text.size()));
  const auto line = 1 + std::count(read.begin(), read.end(), '\n');
  const auto last_lf = read.rfind('\n');
  const std::size_t column = last_lf == std::string_view::npos ? bytes_read : bytes_read - last_lf - 1;
  return fmt::format(texts::json_position, message, line, column);
}

// The bytes read up to and including the first '[' or '{' that opens a level below max_json_depth; the
// text before it is valid JSON, so strings are the only places where brackets do not count.
std::size_t bytes_to_first_too_deep(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_json_depth) return i + 1;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

// One JSON value followed by nothing but space, tab, LF and CR.
std::expected<json, std::string> parse_json(std::string_view text) {
  // The reader would skip a byte-order mark; a settings file must not start with one.
  if (text.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(reader_error(texts::json_byte_order_mark, text, 1));
  ValueBuilder builder;
  if (!json::sax_parse(text, &builder)) {
    if (builder.too_deep)
      return std::unexpected(
          reader_error(fmt::format(texts::json_too_deep, max_json_depth), text, bytes_to_first_too_deep(text)));
    return std::unexpected(reader_error(reader_message(builder.error_what), text, builder.error_bytes_read));
  }
  return std::move(builder.root);
}

// ---- loading ----------------------------------------------------------------------------------

// A file is present when its attributes can be read, whatever kind of entry it is; a folder of that
// name then fails when it is read.
bool is_present(const fs::path& path) {
  std::error_code ec;
  static_cast<void>(fs::status(path, ec));
  return !ec;
}

using Step = std::expected<void, EngineError>;

Step lay_det_yml(const fs::path& path, json& settings) {
  auto text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  const json values = parse_det_yml(*text);
  for (const auto& [yml_key, det_key] : det_yml_mapping) {
    const auto it = values.find(yml_key);
    if (it != values.end() && it->is_number()) settings["det"][det_key] = it->get<double>();
  }
  return {};
}

Step lay_config_json(const fs::path& path, json& settings) {
  auto text = read_utf8_file(path);
  if (!text) return std::unexpected(text.error());
  auto value = parse_json(*text);
  if (!value) return std::unexpected(EngineError::model(fmt::format(texts::config_file_failed, path.string(), value.error())));
  if (!value->is_object()) return std::unexpected(EngineError::model(std::string(texts::config_not_object)));
  for (const auto& [name, section] : value->items()) {
    if (!section.is_object())
      return std::unexpected(EngineError::model(fmt::format(texts::config_section_not_object, name)));
    // One level deep: each given key replaces the whole value that was there.
    json& target = *settings.emplace(name, json::object()).first;
    for (const auto& [key, v] : section.items()) target[key] = v;
  }
  return {};
}

}  // namespace

json parse_det_yml(std::string_view text) {
  json values = json::object();
  bool in_block = false;
  bool in_list = false;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;

    if (line.starts_with(block_header)) {
      in_block = true;
      continue;
    }
    // Only lines indented by spaces (or empty) belong to the block; anything else ends the reading.
    if (in_block && !line.empty() && line.front() != ' ') break;
    if (!in_block) continue;
    const auto decoded = decode_utf8(line);
    if (!decoded) continue;
    const std::u32string_view trimmed = trim_white_space(*decoded);
    if (trimmed.starts_with(dict_header)) {
      in_list = true;
      continue;
    }
    if (in_list && trimmed.starts_with(list_item)) continue;
    in_list = false;
    const std::size_t colon = trimmed.find(U':');
    if (colon == std::u32string_view::npos) continue;
    const std::u32string_view key = trim_white_space(trimmed.substr(0, colon));
    const std::u32string_view value = trim_white_space(trimmed.substr(colon + 1));
    if (const auto number = det_yml_number(value)) {
      values[encode_utf8(key)] = *number;
    } else {
      values[encode_utf8(key)] = encode_utf8(value);
    }
  }
  return values;
}

std::expected<Config, EngineError> load_config(const fs::path& model_dir) {
  json settings = default_config();
  if (const auto det_yml = model_dir / "det.yml"; is_present(det_yml)) {
    if (auto step = lay_det_yml(det_yml, settings); !step) return std::unexpected(step.error());
  }
  if (const auto config_json = model_dir / "config.json"; is_present(config_json)) {
    if (auto step = lay_config_json(config_json, settings); !step) return std::unexpected(step.error());
  }
  auto config = config_from_value(settings);
  if (!config) return std::unexpected(EngineError::model(fmt::format(texts::config_invalid, config.error())));
  return std::move(*config);
}

}  // namespace tolvane::ocr
