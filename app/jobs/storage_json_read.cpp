#include "jobs/storage_json.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/iso_date.hpp"

namespace tolvane::jobs {

namespace {

// Numbers with a fraction are parsed straight into 32-bit floats, since every float these texts hold is
// one: a decimal text rounded first to 64 bits and then to 32 can end a float away from where it was written
// (the shortest text of one float, 7.038531e-26, reads so as its neighbour).
using json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

// The whole text as one JSON value with nothing but white space around it. With `unique_keys`, an object
// that names a key twice spoils the whole text. Nothing throws: a text that cannot be read is nullopt.
std::optional<json> parse(std::string_view text, bool unique_keys) {
  // The JSON library would pass over a byte-order mark, which is no JSON white space.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  bool duplicate = false;
  std::vector<std::set<std::string>> open_objects;  // the keys seen so far in each open object
  const json::parser_callback_t check_keys = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case json::parse_event_t::key:
        if (!open_objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
        break;
      case json::parse_event_t::object_end: open_objects.pop_back(); break;
      default: break;
    }
    return true;
  };
  try {
    json value = json::parse(text.begin(), text.end(), unique_keys ? check_keys : nullptr, false);
    if (value.is_discarded() || duplicate) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A number written with or without a fraction, as a finite 32-bit float.
std::optional<float> read_float(const json& value) {
  if (!value.is_number()) return std::nullopt;
  const float f = value.get<float>();
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

std::optional<ocr::Quad> read_quad(const json& value) {
  if (!value.is_array() || value.size() != 4) return std::nullopt;
  float c[8];
  for (std::size_t i = 0; i < 4; ++i) {
    const json& point = value[i];
    if (!point.is_array() || point.size() != 2) return std::nullopt;
    for (std::size_t j = 0; j < 2; ++j) {
      const auto v = read_float(point[j]);
      if (!v) return std::nullopt;
      c[2 * i + j] = *v;
    }
  }
  return ocr::Quad{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
}

// A field's value of each type; nullopt when the JSON value is not of that type.
template <class T>
std::optional<T> read_value(const json& value);

template <>
std::optional<std::string> read_value(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

template <>
std::optional<std::chrono::year_month_day> read_value(const json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto date = read_iso_date(value.get_ref<const std::string&>());
  if (!date) return std::nullopt;
  return *date;
}

// Only an integer literal within the signed 64-bit range: 123.0 and 1e3 are floats to the parser, and
// integers beyond the range come as unsigned or float.
template <>
std::optional<std::int64_t> read_value(const json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

template <class T>
bool read_field(const json& fields, const char* name, doc::Field<T>& field) {
  const auto member = fields.find(name);
  if (member == fields.end() || !member->is_object()) return false;

  const auto confidence = member->find("confidence");
  if (confidence == member->end()) return false;
  const auto c = read_float(*confidence);
  if (!c) return false;
  field.confidence = *c;

  const auto value = member->find("value");
  if (value != member->end() && !value->is_null()) {
    field.value = read_value<T>(*value);
    if (!field.value) return false;
  }

  const auto quad = member->find("quad");
  if (quad != member->end() && !quad->is_null()) {
    field.quad = read_quad(*quad);
    if (!field.quad) return false;
  }
  return true;
}

// Absent or null: no marker. Otherwise one of the three names.
bool read_computed(const json& fields, std::optional<doc::Computed>& computed) {
  const auto member = fields.find("computed");
  if (member == fields.end() || member->is_null()) return true;
  if (!member->is_string()) return false;
  const auto& name = member->get_ref<const std::string&>();
  if (name == "base_from_total_minus_vat")
    computed = doc::Computed::base_from_total_minus_vat;
  else if (name == "base_from_vat_included_total")
    computed = doc::Computed::base_from_vat_included_total;
  else if (name == "total_from_base_plus_vat")
    computed = doc::Computed::total_from_base_plus_vat;
  else
    return false;
  return true;
}

// Absent: false. Otherwise true or false; null is no answer.
bool read_seller_is_client(const json& fields, bool& seller_is_client) {
  const auto member = fields.find("seller_is_client");
  if (member == fields.end()) return true;
  if (!member->is_boolean()) return false;
  seller_is_client = member->get<bool>();
  return true;
}

std::optional<std::vector<std::string>> read_texts(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& element : value) {
    if (!element.is_string()) return std::nullopt;
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

}  // namespace

std::optional<doc::Fields> read_fields_json(std::string_view text) {
  const auto value = parse(text, true);
  if (!value || !value->is_object()) return std::nullopt;
  doc::Fields f;
  const bool whole =
      read_field(*value, "seller_name", f.seller_name) && read_field(*value, "seller_tax_id", f.seller_tax_id) &&
      read_field(*value, "seller_branch", f.seller_branch) && read_field(*value, "buyer_tax_id", f.buyer_tax_id) &&
      read_field(*value, "buyer_branch", f.buyer_branch) && read_field(*value, "invoice_no", f.invoice_no) &&
      read_field(*value, "date", f.date) && read_field(*value, "base", f.base) && read_field(*value, "vat", f.vat) &&
      read_field(*value, "total", f.total) && read_computed(*value, f.computed) &&
      read_seller_is_client(*value, f.seller_is_client);
  if (!whole) return std::nullopt;
  return f;
}

std::optional<EditMap> read_edits_json(std::string_view text) {
  const auto value = parse(text, false);
  if (!value || !value->is_object()) return std::nullopt;
  EditMap edits;
  for (const auto& [name, edit] : value->items()) {
    if (!edit.is_string()) return std::nullopt;
    edits[name] = edit.get<std::string>();
  }
  return edits;
}

std::optional<std::vector<Confirmation>> read_confirmed_json(std::string_view text) {
  const auto value = parse(text, true);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<Confirmation> confirmations;
  for (const auto& element : *value) {
    if (element.is_string()) {
      confirmations.push_back({element.get<std::string>(), std::nullopt});
      continue;
    }
    if (!element.is_object()) return std::nullopt;
    const auto code = element.find("code");
    const auto values = element.find("values");
    if (code == element.end() || values == element.end() || !code->is_string() || !values->is_string())
      return std::nullopt;
    confirmations.push_back({code->get<std::string>(), values->get<std::string>()});
  }
  return confirmations;
}

std::optional<std::vector<std::string>> read_reviewed_json(std::string_view text) {
  const auto value = parse(text, false);
  if (!value) return std::nullopt;
  return read_texts(*value);
}

}  // namespace tolvane::jobs
