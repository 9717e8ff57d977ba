// Compact JSON written in the order the caller gives. The stored columns need their keys in a fixed order
// and 32-bit floats in their own shortest form, which nlohmann::json (sorted keys, floats widened to 64 bits)
// does not give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::jobs {

// The shortest decimal text that reads back to the same value, a whole number keeping ".0" (1654.0, 0.97,
// 1e20); "null" for NaN and the infinities, which JSON cannot hold.
std::string json_number(float value);
std::string json_number(double value);

// A JSON string: the standard escapes, characters outside ASCII written as they are. Bytes that are not
// UTF-8 become U+FFFD, so the text always reads back.
std::string json_string(std::string_view text);

// Appends one value after another, putting the commas where they belong. The caller keeps the nesting
// right (a key before every member of an object, each begin matched by its end).
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& integer(std::int64_t value);
  JsonWriter& number(float value);
  JsonWriter& number(double value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();

  const std::string& text() const { return out_; }

 private:
  void before_value();
  JsonWriter& raw(std::string_view token);

  std::string out_;
  std::vector<bool> empty_;  // one per open object or array: nothing written in it yet
  bool after_key_ = false;
};

}  // namespace tolvane::jobs
