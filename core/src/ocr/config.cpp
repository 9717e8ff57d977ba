/*
 * Turns a JSON object of settings into a Config record, or into the text of the first problem
 * found. default_config supplies a complete object that a caller can lay changes over;
 * config_from_value then walks such an object with a table that ties section and key names to
 * typed readers, which write straight into the record. Inside a section, bad values are reported
 * before missing keys, and the range limits come last, once the record is complete. The table is
 * the only shared state: it is built on first use and constant afterwards.
 */
#include "ocr/config.hpp"

#include <fmt/format.h>

#include "ocr/texts.hpp"

#include <functional>
#include <span>
#include <vector>

namespace tolvane::ocr {

using nlohmann::json;

json default_config() {
  // Counts carry the u suffix so that they are stored as unsigned, as the JSON reader would store
  // them. A plain signed 0 would be taken for -0.0 by is_negative_zero, and read_size would refuse
  // it.
  return json{
      {"det",
       {{"limit", 1280u}, {"thresh", 0.3}, {"box_thresh", 0.6}, {"unclip", 1.5}, {"min_size", 3u},
        {"max_candidates", 3000u}, {"v_pad", 0.0}, {"short_pad", 0.0}, {"rescan_below", 0.0},
        {"rescan_target", 20.0}, {"rescan_max", 3200u}, {"split_gap", 1.2}}},
      {"rec",
       {{"height", 48u}, {"max_w", 3200u}, {"batch", 16u}, {"drop_below", 0.0}, {"min_chars", 1u},
        {"min_chars_digits", nullptr}, {"min_chars_digits_height", 0.0}, {"min_chars_latin", false},
        {"junk_below", 0.0}, {"junk_invalid", 1.0}, {"color", "flatten"}}},
      {"ori",
       {{"enabled", true}, {"sample", 8u}, {"flip_below", 0.8}, {"flip_margin", 0.15}, {"deskew_above", 2.5}}},
      {"rec2", {{"file", ""}, {"min_mixed", 1u}}},
      {"join",
       {{"thai_no_space", false}, {"decimal_comma", false}, {"paragraphs", false}, {"paragraph_gap", 1.0}}},
      {"runtime", {{"ort_low_memory", false}}},
      {"marks", {{"enabled", true}}},
  };
}

namespace {

// The JSON reader gives "-0" as a negative integer of value 0: that number is the float -0.0.
bool is_negative_zero(const json& v) { return v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() == 0; }

std::string render_float(double d) {
  // nlohmann writes the shortest text that reads back, keeping ".0" on whole numbers.
  return json(d).dump();
}

// The kind and value of v for an error text, such as "integer `5`", "floating point `0.5`" or
// "string "abc"" with its JSON quotes and escapes. Arrays and objects give only their kind, so a
// large value cannot flood the message.
std::string render_value(const json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return fmt::format("boolean `{}`", v.get<bool>());
  // Must come before the integer tests, which would show this value as "integer `0`".
  if (is_negative_zero(v)) return fmt::format("floating point `{}`", render_float(-0.0));
  // is_number_integer is also true for unsigned values, so unsigned is tested first: 2^63 read as
  // a signed 64-bit number would come out negative.
  if (v.is_number_unsigned()) return fmt::format("integer `{}`", v.get<std::uint64_t>());
  if (v.is_number_integer()) return fmt::format("integer `{}`", v.get<std::int64_t>());
  if (v.is_number_float()) return fmt::format("floating point `{}`", render_float(v.get<double>()));
  if (v.is_string()) return "string " + v.dump();
  if (v.is_array()) return "sequence";
  return "map";
}

constexpr const char* float_kind = "f64";
constexpr const char* size_kind = "usize";

std::string invalid_type(const json& v, const char* expected) {
  return fmt::format(texts::setting_invalid_type, render_value(v), expected);
}

using Result = std::expected<void, std::string>;

// Accepts whole numbers as well as fractions, so 1280 and 1280.0 give the same limit. Integers
// beyond 2^53 are rounded to a nearby double. A boolean, string or null is refused and leaves out
// unchanged.
Result read_float(const json& v, double& out) {
  if (is_negative_zero(v)) {
    out = -0.0;
  } else if (v.is_number_unsigned()) {
    out = static_cast<double>(v.get<std::uint64_t>());
  } else if (v.is_number_integer()) {
    out = static_cast<double>(v.get<std::int64_t>());
  } else if (v.is_number_float()) {
    out = v.get<double>();
  } else {
    return std::unexpected(invalid_type(v, float_kind));
  }
  return {};
}

// Takes whole counts only: 3 is read, 3.0 is refused as a floating point value even though it has
// no fraction, and -5 gets the separate message for negatives. The text "-0" is refused too,
// described as floating point `-0.0`.
Result read_size(const json& v, std::uint64_t& out) {
  // A value built in code may hold a positive count as a signed integer; the reader gives unsigned.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() > 0)) {
    out = v.get<std::uint64_t>();
    return {};
  }
  if (v.is_number_integer() && !is_negative_zero(v))
    return std::unexpected(fmt::format(texts::setting_negative, v.get<std::int64_t>(), size_kind));
  return std::unexpected(invalid_type(v, size_kind));
}

// Null is a valid value here and means "not set". A failed read returns before out is touched, so
// it keeps what it held.
Result read_optional_size(const json& v, std::optional<std::uint64_t>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  std::uint64_t n = 0;
  if (auto r = read_size(v, n); !r) return r;
  out = n;
  return {};
}

Result read_bool(const json& v, bool& out) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  out = v.get<bool>();
  return {};
}

Result read_text(const json& v, std::string& out) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  out = v.get<std::string>();
  return {};
}

// One key of a section: its name, whether it may be left out, and how it is read into the record.
struct Key {
  const char* name;
  std::function<Result(const json&, Config&)> read;
  // Excuses only absence: a key that is present still goes through read and can fail there.
  bool optional = false;
};

// Binds a key to one member through two member pointers, captured by value so that the reader
// outlives this call. The reader takes a double&, so naming a field of another type here fails to
// compile instead of converting silently. The three templates below work the same way for their
// types.
template <class Section, class Field>
Key float_key(const char* name, Section Config::*section, Field Section::*field) {
  return {name, [=](const json& v, Config& c) { return read_float(v, c.*section.*field); }};
}
template <class Section, class Field>
Key size_key(const char* name, Section Config::*section, Field Section::*field) {
  return {name, [=](const json& v, Config& c) { return read_size(v, c.*section.*field); }};
}
template <class Section, class Field>
Key bool_key(const char* name, Section Config::*section, Field Section::*field) {
  return {name, [=](const json& v, Config& c) { return read_bool(v, c.*section.*field); }};
}
template <class Section, class Field>
Key text_key(const char* name, Section Config::*section, Field Section::*field) {
  return {name, [=](const json& v, Config& c) { return read_text(v, c.*section.*field); }};
}

struct SectionKeys {
  const char* name;
  std::vector<Key> keys;  // in declaration order
};

// A key added here must also be added to default_config unless it is optional; otherwise
// load_config fails with a missing key whenever the model's files do not supply it. The order of
// sections and keys decides which missing name is reported first.
const std::vector<SectionKeys>& sections() {
  static const std::vector<SectionKeys> table = [] {
    using C = Config;
    std::vector<SectionKeys> t;
    t.push_back({"det",
                 {float_key("limit", &C::det, &Det::limit), float_key("thresh", &C::det, &Det::thresh),
                  float_key("box_thresh", &C::det, &Det::box_thresh), float_key("unclip", &C::det, &Det::unclip),
                  float_key("min_size", &C::det, &Det::min_size),
                  float_key("max_candidates", &C::det, &Det::max_candidates),
                  float_key("v_pad", &C::det, &Det::v_pad), float_key("short_pad", &C::det, &Det::short_pad),
                  float_key("rescan_below", &C::det, &Det::rescan_below),
                  float_key("rescan_target", &C::det, &Det::rescan_target),
                  float_key("rescan_max", &C::det, &Det::rescan_max),
                  float_key("split_gap", &C::det, &Det::split_gap)}});
    // min_chars_digits has its own reader because it accepts null, and it is the one key in the
    // table that may be left out.
    t.push_back({"rec",
                 {size_key("height", &C::rec, &Rec::height), size_key("max_w", &C::rec, &Rec::max_w),
                  size_key("batch", &C::rec, &Rec::batch), float_key("drop_below", &C::rec, &Rec::drop_below),
                  size_key("min_chars", &C::rec, &Rec::min_chars),
                  Key{"min_chars_digits",
                      [](const json& v, Config& c) { return read_optional_size(v, c.rec.min_chars_digits); }, true},
                  float_key("min_chars_digits_height", &C::rec, &Rec::min_chars_digits_height),
                  bool_key("min_chars_latin", &C::rec, &Rec::min_chars_latin),
                  float_key("junk_below", &C::rec, &Rec::junk_below),
                  float_key("junk_invalid", &C::rec, &Rec::junk_invalid), text_key("color", &C::rec, &Rec::color)}});
    t.push_back({"ori",
                 {bool_key("enabled", &C::ori, &Ori::enabled), size_key("sample", &C::ori, &Ori::sample),
                  float_key("flip_below", &C::ori, &Ori::flip_below),
                  float_key("flip_margin", &C::ori, &Ori::flip_margin),
                  float_key("deskew_above", &C::ori, &Ori::deskew_above)}});
    t.push_back({"rec2", {text_key("file", &C::rec2, &Rec2::file), size_key("min_mixed", &C::rec2, &Rec2::min_mixed)}});
    t.push_back({"join",
                 {bool_key("thai_no_space", &C::join, &Join::thai_no_space),
                  bool_key("decimal_comma", &C::join, &Join::decimal_comma),
                  bool_key("paragraphs", &C::join, &Join::paragraphs),
                  float_key("paragraph_gap", &C::join, &Join::paragraph_gap)}});
    t.push_back({"runtime", {bool_key("ort_low_memory", &C::runtime, &Runtime::ort_low_memory)}});
    t.push_back({"marks", {bool_key("enabled", &C::marks, &Marks::enabled)}});
    return t;
  }();
  return table;
}

// Gives the bare name without its section, so a missing "enabled" reads the same for "ori" and
// "marks".
std::string missing_field(const char* name) { return fmt::format(texts::setting_missing, name); }

// Bounds of the keys whose value sizes memory or work: far beyond any sane use, a value would make one
// page take gigabytes or minutes, or read as nothing. The bounds are generous; both ends are accepted.
struct Bounds {
  const char* key;
  double lowest;
  double highest;
  double value;
  bool whole = false;  // an unsigned size, shown without a fraction
};

// Sizes are compared as doubles. Rounding starts above 2^53, far over the highest bound, so it
// cannot change a verdict. Zero is accepted for rec.batch but not for rec.height or rec.max_w.
std::vector<Bounds> bounded_keys(const Config& c) {
  return {
      {"det.limit", 0, 8192, c.det.limit},
      {"det.rescan_max", 0, 8192, c.det.rescan_max},
      {"det.unclip", 0, 10, c.det.unclip},
      {"det.v_pad", 0, 10, c.det.v_pad},
      {"det.short_pad", 0, 10, c.det.short_pad},
      {"det.split_gap", 0, 100, c.det.split_gap},
      {"rec.height", 1, 1024, static_cast<double>(c.rec.height), true},
      {"rec.max_w", 1, 16384, static_cast<double>(c.rec.max_w), true},
      {"rec.batch", 0, 1024, static_cast<double>(c.rec.batch), true},
  };
}

Result check_bounds(const Config& config) {
  for (const Bounds& b : bounded_keys(config)) {
    // Written as a test for being inside the range, so that NaN, which fails both comparisons, is
    // refused.
    if (b.value >= b.lowest && b.value <= b.highest) continue;
    // A rec.max_w of 20000 is shown as "20000", while a det.limit of 9000 is shown as "9000.0".
    const std::string shown = b.whole ? fmt::format("{}", b.value) : render_float(b.value);
    return std::unexpected(fmt::format(texts::setting_out_of_range, b.key, shown, b.lowest, b.highest));
  }
  return {};
}

// Reads one section's members in name order, then requires every key in declaration order.
Result read_section(const SectionKeys& section, const json& value, Config& config) {
  // Names that match no key are passed over without an error, so a misspelt optional key goes
  // unnoticed. A failure may leave config partly filled; config_from_value then discards it.
  if (!value.is_object()) return std::unexpected(invalid_type(value, "a map"));
  std::vector<bool> seen(section.keys.size(), false);
  for (const auto& [name, member] : value.items()) {
    for (std::size_t i = 0; i < section.keys.size(); ++i) {
      if (name != section.keys[i].name) continue;
      if (auto r = section.keys[i].read(member, config); !r) return r;
      seen[i] = true;
    }
  }
  // Runs after the values are read, so a section with both a wrong type and a missing key reports
  // the wrong type. An absent optional key leaves its field empty, the same result as null.
  for (std::size_t i = 0; i < section.keys.size(); ++i)
    if (!seen[i] && !section.keys[i].optional) return std::unexpected(missing_field(section.keys[i].name));
  return {};
}

}  // namespace

// The object must hold the full set of sections, as one built on default_config does; unknown
// section names are ignored. No record is returned on failure, only the first error.
std::expected<Config, std::string> config_from_value(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "a map"));
  Config config;
  config.rec.min_chars_digits.reset();
  const auto& table = sections();
  std::vector<bool> seen(table.size(), false);
  for (const auto& [name, member] : value.items()) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (name != table[i].name) continue;
      if (auto r = read_section(table[i], member, config); !r) return std::unexpected(r.error());
      seen[i] = true;
    }
  }
  // Without this check a missing section would silently keep the initial values that Config gives
  // its members.
  for (std::size_t i = 0; i < table.size(); ++i)
    if (!seen[i]) return std::unexpected(missing_field(table[i].name));
  if (auto r = check_bounds(config); !r) return std::unexpected(r.error());
  return config;
}

}  // namespace tolvane::ocr
