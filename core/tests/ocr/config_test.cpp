/*
 * Checks how the JSON form of the OCR settings turns into typed settings: the defaults, the kinds
 * of number a key takes, the error texts and the accepted ranges. The tests start from
 * default_config(), most of them change an entry or two, and the whole object then goes through
 * config_from_value, which answers with settings or with one error string. Fresh defaults are
 * built for each case, so no case depends on another or on the order they run in.
 */
#include <gtest/gtest.h>

#include "ocr/config.hpp"

using namespace tolvane::ocr;
using nlohmann::json;

namespace {
// Assigning through operator[] adds a key that is absent, so a misspelt name here changes no
// setting: it is skipped as unknown and the case reads back as "(no error)".
json with(const char* section, const char* key, json value) {
  json v = default_config();
  v[section][key] = std::move(value);
  return v;
}
// Folds success and failure into one string, so a table can list accepted values beside refused
// ones and compare both the same way.
std::string error_of(const json& v) {
  auto r = config_from_value(v);
  return r ? std::string("(no error)") : r.error();
}
}  // namespace

TEST(Config, DefaultsReadBackAsTheTableValues) {
  auto c = config_from_value(default_config());
  // Has to stop the test on failure, because the lines below reach through c, which holds no
  // settings when there is an error.
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->det.limit, 1280.0);
  // Exact comparison is deliberate: 0.3 kept as a double equals this literal, while 0.3 passed
  // through a 32-bit float would not.
  EXPECT_EQ(c->det.thresh, 0.3);
  EXPECT_EQ(c->det.box_thresh, 0.6);
  EXPECT_EQ(c->det.unclip, 1.5);
  EXPECT_EQ(c->det.min_size, 3.0);
  EXPECT_EQ(c->det.max_candidates, 3000.0);
  EXPECT_EQ(c->det.v_pad, 0.0);
  EXPECT_EQ(c->det.short_pad, 0.0);
  EXPECT_EQ(c->det.rescan_below, 0.0);
  EXPECT_EQ(c->det.rescan_target, 20.0);
  EXPECT_EQ(c->det.rescan_max, 3200.0);
  EXPECT_EQ(c->det.split_gap, 1.2);
  EXPECT_EQ(c->rec.height, 48u);
  EXPECT_EQ(c->rec.max_w, 3200u);
  EXPECT_EQ(c->rec.batch, 16u);
  EXPECT_EQ(c->rec.drop_below, 0.0);
  EXPECT_EQ(c->rec.min_chars, 1u);
  EXPECT_FALSE(c->rec.min_chars_digits.has_value());
  EXPECT_EQ(c->rec.min_chars_digits_height, 0.0);
  EXPECT_FALSE(c->rec.min_chars_latin);
  EXPECT_EQ(c->rec.junk_below, 0.0);
  EXPECT_EQ(c->rec.junk_invalid, 1.0);
  EXPECT_EQ(c->rec.color, "flatten");
  EXPECT_TRUE(c->ori.enabled);
  EXPECT_EQ(c->ori.sample, 8u);
  EXPECT_EQ(c->ori.flip_below, 0.8);
  EXPECT_EQ(c->ori.flip_margin, 0.15);
  EXPECT_EQ(c->ori.deskew_above, 2.5);
  EXPECT_EQ(c->rec2.file, "");
  EXPECT_EQ(c->rec2.min_mixed, 1u);
  EXPECT_FALSE(c->join.thai_no_space);
  EXPECT_FALSE(c->join.decimal_comma);
  EXPECT_FALSE(c->join.paragraphs);
  EXPECT_EQ(c->join.paragraph_gap, 1.0);
  EXPECT_FALSE(c->runtime.ort_low_memory);
  EXPECT_TRUE(c->marks.enabled);
}

TEST(Config, DefaultNumberKinds) {
  const json d = default_config();
  EXPECT_TRUE(d["det"]["limit"].is_number_unsigned());
  EXPECT_TRUE(d["det"]["rescan_max"].is_number_unsigned());
  EXPECT_TRUE(d["det"]["v_pad"].is_number_float());
  EXPECT_TRUE(d["rec"]["batch"].is_number_unsigned());
  EXPECT_TRUE(d["rec"]["drop_below"].is_number_float());
  EXPECT_TRUE(d["rec"]["min_chars_digits"].is_null());
  // The sections are det, rec, ori, rec2, join, runtime and marks; adding one to the defaults
  // means raising this count.
  EXPECT_EQ(d.size(), 7u);
}

TEST(Config, FloatKeysTakeEveryNumberKind) {
  for (const char* text : {"1280", "1280.0", "1.28e3"}) {
    auto c = config_from_value(with("det", "limit", json::parse(text)));
    ASSERT_TRUE(c) << text;
    EXPECT_EQ(c->det.limit, 1280.0) << text;
  }
  // A plain int literal is stored as a signed integer, a kind the parsed texts above do not cover.
  // The -1 below also shows that thresh may be negative, unlike limit.
  EXPECT_EQ(config_from_value(with("det", "thresh", 1))->det.thresh, 1.0);
  EXPECT_EQ(config_from_value(with("det", "thresh", -1))->det.thresh, -1.0);
  EXPECT_EQ(config_from_value(with("det", "limit", 4096.5))->det.limit, 4096.5);
  // The JSON text -0 is the float -0.0.
  auto neg_zero = config_from_value(with("det", "thresh", json::parse("-0")));
  ASSERT_TRUE(neg_zero);
  // Needs signbit, because -0.0 == 0.0 is true and an equality check would miss a lost sign.
  EXPECT_TRUE(std::signbit(neg_zero->det.thresh));
}

TEST(Config, OptionalSize) {
  EXPECT_EQ(config_from_value(with("rec", "min_chars_digits", 4))->rec.min_chars_digits, 4u);
  EXPECT_FALSE(config_from_value(with("rec", "min_chars_digits", nullptr))->rec.min_chars_digits);
  EXPECT_EQ(error_of(with("rec", "min_chars_digits", -4)), "invalid value: integer `-4`, expected usize");
  // Null and an absent key both leave this setting unset. That holds for an optional key; removing
  // ori.sample is an error.
  json without = default_config();
  without["rec"].erase("min_chars_digits");
  ASSERT_TRUE(config_from_value(without));
}

TEST(Config, ErrorTexts) {
  struct Case { json value; std::string text; };
  json missing_key = default_config();
  missing_key["ori"].erase("sample");
  json missing_section = default_config();
  missing_section.erase("join");
  // With two faults only one is reported. Here det wins over join, and below box_thresh wins over
  // limit, which matches the sorted order in which the JSON library keeps keys.
  json two_sections = with("join", "paragraphs", "yes");
  two_sections["det"]["limit"] = "x";
  json two_keys = with("det", "limit", "x");
  two_keys["det"]["box_thresh"] = true;
  // A count refuses any floating number, even a whole one such as 16.0, as a wrong type; -1 is an
  // integer, so it is a wrong value instead. The text -0 parses as floating and so falls in the
  // first group.
  const Case cases[] = {
      {with("rec", "batch", 16.0), "invalid type: floating point `16.0`, expected usize"},
      {with("rec", "batch", 1e3), "invalid type: floating point `1000.0`, expected usize"},
      {with("rec", "batch", -1), "invalid value: integer `-1`, expected usize"},
      {with("rec", "batch", json::parse("-0")), "invalid type: floating point `-0.0`, expected usize"},
      {with("ori", "enabled", 1), "invalid type: integer `1`, expected a boolean"},
      {with("rec2", "file", nullptr), "invalid type: null, expected a string"},
      {with("rec", "color", json::array()), "invalid type: sequence, expected a string"},
      {with("det", "thresh", json::object()), "invalid type: map, expected f64"},
      {with("det", "thresh", "0.2"), "invalid type: string \"0.2\", expected f64"},
      {with("join", "paragraphs", "a\"b"), "invalid type: string \"a\\\"b\", expected a boolean"},
      {with("det", "thresh", false), "invalid type: boolean `false`, expected f64"},
      {with("det", "thresh", 0.1), "(no error)"},
      {missing_key, "missing field `sample`"},
      {missing_section, "missing field `join`"},
      {two_sections, "invalid type: string \"x\", expected f64"},
      {two_keys, "invalid type: boolean `true`, expected f64"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.value), c.text) << c.value.dump();
}

// Both ends of a range are accepted: unclip takes 0 and 10, limit takes 8192, while rescan_max
// refuses 8193. The number is printed as the field's type, so an integer -1 for limit appears as
// -1.0 but a height of 0 as 0. Note that batch may be 0 while height starts at 1.
TEST(Config, ValuesFarOutsideAnySaneUseAreRefusedNamingTheKeyAndTheRange) {
  struct Case { const char* section; const char* key; json value; std::string text; };
  const Case cases[] = {
      {"det", "unclip", 1e308, "det.unclip: 1e+308 is outside the accepted range 0 to 10"},
      {"det", "unclip", -1e308, "det.unclip: -1e+308 is outside the accepted range 0 to 10"},
      {"det", "unclip", 1e9, "det.unclip: 1000000000.0 is outside the accepted range 0 to 10"},
      {"det", "unclip", 10, "(no error)"},
      {"det", "unclip", 0, "(no error)"},
      {"det", "limit", -1, "det.limit: -1.0 is outside the accepted range 0 to 8192"},
      {"det", "limit", 1e9, "det.limit: 1000000000.0 is outside the accepted range 0 to 8192"},
      {"det", "limit", 0, "(no error)"},
      {"det", "limit", 8192, "(no error)"},
      {"det", "rescan_max", 8193, "det.rescan_max: 8193.0 is outside the accepted range 0 to 8192"},
      {"det", "split_gap", -1e308, "det.split_gap: -1e+308 is outside the accepted range 0 to 100"},
      {"det", "split_gap", 0, "(no error)"},
      {"det", "v_pad", 11, "det.v_pad: 11.0 is outside the accepted range 0 to 10"},
      {"det", "short_pad", -0.5, "det.short_pad: -0.5 is outside the accepted range 0 to 10"},
      {"rec", "height", 0u, "rec.height: 0 is outside the accepted range 1 to 1024"},
      {"rec", "height", 1000000, "rec.height: 1000000 is outside the accepted range 1 to 1024"},
      {"rec", "max_w", 16385, "rec.max_w: 16385 is outside the accepted range 1 to 16384"},
      {"rec", "batch", 1025, "rec.batch: 1025 is outside the accepted range 0 to 1024"},
      {"rec", "batch", 0u, "(no error)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(with(c.section, c.key, c.value)), c.text) << c.section << "." << c.key;
  // A type error is still reported as such.
  EXPECT_EQ(error_of(with("det", "unclip", "1e308")), "invalid type: string \"1e308\", expected f64");
}

TEST(Config, UnknownNamesAreSkipped) {
  json v = default_config();
  // Names are matched by case, so this 5 is ignored rather than refused as a section of the wrong
  // type.
  v["Det"] = 5;
  v["extra"] = "x";
  v["det"]["unclip_ratio"] = 9.0;
  auto c = config_from_value(v);
  ASSERT_TRUE(c);
  // The 9.0 above lies within unclip's range, so if unclip_ratio were taken for unclip it would
  // show here as a changed value, not as an error.
  EXPECT_EQ(c->det.unclip, 1.5);
}
