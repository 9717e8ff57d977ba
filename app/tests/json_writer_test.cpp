/*
 * Pins the exact JSON text produced for numbers, strings and nested containers. Tables compare
 * single values with their expected text, and a pseudo-random sweep checks that float text loses
 * nothing. The last case chains calls on one writer, which has to carry its comma state through
 * nested containers.
 */
#include "jobs/json_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace tolvane::jobs {
namespace {

TEST(JsonNumber, ShortestFormKeepsAPointOnWholeNumbers) {
  // The digits are the fewest that still identify the float. Floats near 123456792 lie 8 apart, so
  // 12345679 padded with a zero to 123456790 still reads back as the same value.
  const std::pair<float, const char*> floats[] = {
      {1654.0f, "1654.0"},
      {0.97f, "0.97"},
      {1.0f, "1.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {-3.5f, "-3.5"},
      {0.0001f, "0.0001"},
      {1.5e-7f, "1.5e-7"},
      {1e20f, "1e20"},
      {123456792.0f, "123456790.0"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& [value, text] : floats) EXPECT_EQ(json_number(value), text) << value;

  // Widening 0.97f to double keeps the float's rounding error, so it needs far more digits than
  // 0.97.
  const std::pair<double, const char*> doubles[] = {
      {0.9731, "0.9731"},
      {1.0, "1.0"},
      {static_cast<double>(0.97f), "0.9700000286102295"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {-2.5e-300, "-2.5e-300"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& [value, text] : doubles) EXPECT_EQ(json_number(value), text) << value;
}

// Every finite float, whatever its magnitude, reads back as the same bits.
TEST(JsonNumber, FloatsReadBackExactly) {
  std::uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and the same on each
    // run.
    state = state * 1664525u + 1013904223u;
    const float value = std::bit_cast<float>(state);
    if (!std::isfinite(value)) continue;
    const std::string text = json_number(value);
    // Comparing bits rather than values also tells -0.0 from 0.0.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)), state) << text;
    ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
  }
}

TEST(JsonString, EscapesOnlyWhatJsonNeeds) {
  // The explicit length of 3 keeps the zero byte inside the string. The literal with \xff is split
  // because the following b would otherwise be read as another hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {"ใบกำกับภาษี", "\"ใบกำกับภาษี\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"/", "\"/\""},
      // Bytes that are not UTF-8 would make the stored text unreadable.
      {"a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(json_string(text), json);
}

TEST(JsonWriter, PutsCommasBetweenMembersAndElements) {
  JsonWriter out;
  out.begin_object();
  out.key("a").begin_array().integer(1).null().boolean(false).begin_array().end_array().end_array();
  out.key("b").begin_object().end_object();
  // The smallest 64-bit integer is built by subtraction because 9223372036854775808 does not fit a
  // signed 64-bit literal.
  out.key("c").string("x").key("d").integer(-9223372036854775807 - 1);
  out.end_object();
  EXPECT_EQ(out.text(), R"({"a":[1,null,false,[]],"b":{},"c":"x","d":-9223372036854775808})");
}

}  // namespace
}  // namespace tolvane::jobs
