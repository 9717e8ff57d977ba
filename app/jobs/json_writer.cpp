/*
 * Builds JSON text by appending to one string. Values, keys and opening brackets pass through raw,
 * which lets before_value place a comma when the innermost container already has a member. The
 * stack empty_ holds a flag for each open container, and after_key_ tells that the next value
 * belongs to a key.
 */
#include "jobs/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "ocr/util.hpp"

namespace tolvane::jobs {

namespace {

// Lays out the shortest digits of a finite value: plain decimals while the point stays within 16 digits of
// the first one and no more than five zeros follow it, an exponent otherwise.
template <class Float>
std::string shortest_number(Float value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // Without a precision to_chars gives the fewest digits that read back in the type of Float, so
  // the float 0.97 yields 9.7e-01 and not the longer digits of its double.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (error != std::errc()) return "null";  // the buffer always suffices
  const std::string_view scientific(buffer, end - buffer);

  // "-d.ddde±xx": the sign, the digits without their point, and the power of ten of the first digit.
  std::string_view rest = scientific;
  std::string out;
  // Read from the text, not by comparing the value with zero, so negative zero keeps its sign and
  // comes out as "-0.0".
  if (rest.front() == '-') {
    out.push_back('-');
    rest.remove_prefix(1);
  }
  const std::size_t e_at = rest.find('e');
  std::string digits;
  for (char c : rest.substr(0, e_at))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  std::string_view power = rest.substr(e_at + 1);
  // from_chars takes a minus sign but no plus, so the plus of "e+03" has to go first.
  if (power.front() == '+') power.remove_prefix(1);
  std::from_chars(power.data(), power.data() + power.size(), exponent);

  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // 1654 has four digits and exponent 3, so point is 4 and ".0" follows the digits. 1e20 has point
  // 21 and falls through to the exponent form.
  if (length <= point && point <= 16) {
    out += digits;
    out.append(point - length, '0');
    out += ".0";
  } else if (0 < point && point <= 16) {
    out += digits.substr(0, point);
    out += '.';
    out += digits.substr(point);
  } else if (-5 < point && point <= 0) {
    // 0.00123 has the digits 123 and exponent -3, so point is -2 and two zeros go in. 0.000001 has
    // point -5 and is written "1e-6".
    out += "0.";
    out.append(-point, '0');
    out += digits;
  } else {
    out += digits.front();
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(exponent);
  }
  return out;
}

constexpr char hex_digits[] = "0123456789abcdef";

}  // namespace

std::string json_number(float value) { return shortest_number(value); }
std::string json_number(double value) { return shortest_number(value); }

std::string json_string(std::string_view text) {
  std::string repaired;
  if (!ocr::is_valid_utf8(text)) {
    // The view is turned to the repaired copy, which is declared outside this block so that it
    // outlives the loop below.
    repaired = ocr::encode_utf8(ocr::decode_utf8_lossy(text));
    text = repaired;
  }
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out.push_back(hex_digits[static_cast<unsigned char>(c) >> 4]);
          out.push_back(hex_digits[static_cast<unsigned char>(c) & 0xf]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

// In [1,2] the 1 clears the array's flag and the 2, finding it cleared, puts the comma first.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) out_.push_back(',');
  empty_.back() = false;
}

JsonWriter& JsonWriter::raw(std::string_view token) {
  before_value();
  out_ += token;
  return *this;
}

JsonWriter& JsonWriter::begin_object() {
  // The bracket is itself a member of the enclosing container, so it must be written before the
  // new flag is pushed, or its comma would follow the wrong flag.
  raw("{");
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  // Uncovers the flag of the enclosing container. There must be an open one, since pop_back on an
  // empty vector is undefined.
  empty_.pop_back();
  out_.push_back('}');
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  raw("[");
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  empty_.pop_back();
  out_.push_back(']');
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  // Written while after_key_ is still false, so the name gets the comma between members; setting
  // the flag afterwards spares the value one.
  raw(json_string(name));
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) { return raw(json_string(text)); }
JsonWriter& JsonWriter::integer(std::int64_t value) { return raw(std::to_string(value)); }
JsonWriter& JsonWriter::number(float value) { return raw(json_number(value)); }
JsonWriter& JsonWriter::number(double value) { return raw(json_number(value)); }
JsonWriter& JsonWriter::boolean(bool value) { return raw(value ? "true" : "false"); }
JsonWriter& JsonWriter::null() { return raw("null"); }

}  // namespace tolvane::jobs
