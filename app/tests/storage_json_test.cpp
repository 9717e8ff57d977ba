/*
 * Fixes the JSON texts in which pages, fields, edits, confirmations and reviewed codes are stored,
 * and what their readers accept. Writers are compared with literal texts, so key order and number
 * format count; readers give back an equal value or nullopt, with no partial result. The fields
 * tests build on invoice_fields and empty_fields_text and derive variants by replacing one piece
 * of a valid text. The readers differ in strictness, above all about repeated keys, so a rule
 * tested for one does not carry over to the others.
 */
#include "jobs/storage_json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace tolvane::jobs {
namespace {

using namespace std::chrono;
using doc::Fields;

// JSON has no form for NaN or infinity, so a writer has to put something else in their place.
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// Four corners as x, y pairs, clockwise from the top left with y growing downwards. The fractions
// .5 and .25 are exact in binary, which keeps the expected texts short.
const ocr::Quad box{10, 20, 110.5f, 20, 110.5f, 44.25f, 10, 44.25f};

// Serves as the writer's expected text, as input for the reader and as the base that with_base
// changes. An empty field is still written with its three keys.
constexpr char empty_fields_text[] = R"({"seller_name":{"value":null,"confidence":0.0,"quad":null},)"
                                     R"("seller_tax_id":{"value":null,"confidence":0.0,"quad":null},)"
                                     R"("seller_branch":{"value":null,"confidence":0.0,"quad":null},)"
                                     R"("buyer_tax_id":{"value":null,"confidence":0.0,"quad":null},)"
                                     R"("buyer_branch":{"value":null,"confidence":0.0,"quad":null},)"
                                     R"("invoice_no":{"value":null,"confidence":0.0,"quad":null},)"
                                     R"("date":{"value":null,"confidence":0.0,"quad":null},)"
                                     R"("base":{"value":null,"confidence":0.0,"quad":null},)"
                                     R"("vat":{"value":null,"confidence":0.0,"quad":null},)"
                                     R"("total":{"value":null,"confidence":0.0,"quad":null},)"
                                     R"("computed":null,"seller_is_client":false})";

// Covers the forms a field can take: with and without a position, text with quotes and non-Latin
// letters, a date, amounts, and buyer_tax_id left empty. The amounts do not add up, which is no
// obstacle, as the JSON code does no arithmetic on them.
Fields invoice_fields() {
  Fields f;
  f.seller_name = {"บริษัท ตัวอย่าง จำกัด", 0.97f, box};
  f.seller_tax_id = {"0105551234567", 0.5f, std::nullopt};
  f.seller_branch = {"00000", 1.0f, box};
  // Empty text is a value of its own and must not turn into null on the way through JSON.
  f.buyer_branch = {"", 0.25f, std::nullopt};
  f.invoice_no = {"INV-\"7\"", 0.8f, std::nullopt};
  f.date = {2024y / March / 5, 0.9f, std::nullopt};
  f.base = {123456, 0.9f, std::nullopt};
  f.vat = {8642, 0.9f, std::nullopt};
  // The smallest 64-bit integer is written as a subtraction because 9223372036854775808 by itself
  // does not fit the signed type.
  f.total = {-9223372036854775807 - 1, 0.0f, std::nullopt};
  f.computed = doc::Computed::total_from_base_plus_vat;
  f.seller_is_client = true;
  return f;
}

// The text with one part replaced; the part must be there.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // Changes the first occurrence only. If the part were missing, the text would stay valid and a
  // test of refused input would check the wrong thing, so that is reported as a failure.
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // EXPECT does not leave the function, and replace would throw for a position of npos.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Empty fields with the object of `base` replaced.
std::string with_base(std::string_view object) {
  // Swaps the complete object, so the caller can give a malformed one or something that is no
  // object at all.
  return replaced(empty_fields_text, R"("base":{"value":null,"confidence":0.0,"quad":null})",
                  std::string(R"("base":)") + std::string(object));
}

TEST(PageJson, WritesLinesInTheirStoredForm) {
  doc::Page page;
  page.width = 1654;
  page.height = 2339;
  page.source = doc::PageSource::Ocr;
  page.page_no = 2;
  // In char_p an absent probability and NaN both become null, which keeps the entries in step with
  // the characters.
  page.lines.push_back({"ภาษี", box, 0.9731, std::vector<std::optional<float>>{0.97f, std::nullopt, 1.0f, nan_f}});
  // Without character probabilities the char_p key is left out instead of written as null. The NaN
  // coordinate becomes null in its place; fields_json instead drops the whole quad.
  page.lines.push_back({"Total \"A\"\t", {0, 0, 1, 0, 1, 1, nan_f, 1}, 1.0, std::nullopt});
  EXPECT_EQ(page_json(page),
            R"({"width":1654.0,"height":2339.0,"lines":[)"
            R"({"text":"ภาษี","quad":[[10.0,20.0],[110.5,20.0],[110.5,44.25],[10.0,44.25]],)"
            R"("confidence":0.9731,"char_p":[0.97,null,1.0,null]},)"
            R"({"text":"Total \"A\"\t","quad":[[0.0,0.0],[1.0,0.0],[1.0,1.0],[null,1.0]],"confidence":1.0}],)"
            R"("source":"Ocr","page_no":2})");

  // 595.5 * 200 / 72 is 1654.1666 with the sixes going on. The text has as many digits as are
  // needed to find the same float again, while a whole number such as 1654 gets a ".0".
  const doc::Page text_layer{595.5f * 200 / 72, 0.5f, {}, doc::PageSource::PdfText, 1};
  EXPECT_EQ(page_json(text_layer), R"({"width":1654.1666,"height":0.5,"lines":[],"source":"PdfText","page_no":1})");
}

TEST(FieldsJson, EmptyFields) {
  EXPECT_EQ(fields_json(Fields{}), empty_fields_text);
  EXPECT_EQ(read_fields_json(empty_fields_text), Fields{});
}

TEST(FieldsJson, WritesEveryValueFormAndReadsItBack) {
  const Fields f = invoice_fields();
  const std::string text = fields_json(f);
  // Amounts are written as plain integers, dates as year-month-day with leading zeros, and a quad
  // as four [x,y] pairs. Confidences appear as 0.97, not with the extra digits a float shows once
  // widened to double.
  EXPECT_EQ(text, R"({"seller_name":{"value":"บริษัท ตัวอย่าง จำกัด","confidence":0.97,)"
                  R"("quad":[[10.0,20.0],[110.5,20.0],[110.5,44.25],[10.0,44.25]]},)"
                  R"("seller_tax_id":{"value":"0105551234567","confidence":0.5,"quad":null},)"
                  R"("seller_branch":{"value":"00000","confidence":1.0,)"
                  R"("quad":[[10.0,20.0],[110.5,20.0],[110.5,44.25],[10.0,44.25]]},)"
                  R"("buyer_tax_id":{"value":null,"confidence":0.0,"quad":null},)"
                  R"("buyer_branch":{"value":"","confidence":0.25,"quad":null},)"
                  R"("invoice_no":{"value":"INV-\"7\"","confidence":0.8,"quad":null},)"
                  R"("date":{"value":"2024-03-05","confidence":0.9,"quad":null},)"
                  R"("base":{"value":123456,"confidence":0.9,"quad":null},)"
                  R"("vat":{"value":8642,"confidence":0.9,"quad":null},)"
                  R"("total":{"value":-9223372036854775808,"confidence":0.0,"quad":null},)"
                  R"("computed":"total_from_base_plus_vat","seller_is_client":true})");
  EXPECT_EQ(read_fields_json(text), f);

  // The marker total_from_base_plus_vat was covered above; these two are checked by reading back
  // alone.
  for (const auto computed : {doc::Computed::base_from_total_minus_vat, doc::Computed::base_from_vat_included_total}) {
    Fields g;
    g.computed = computed;
    EXPECT_EQ(read_fields_json(fields_json(g)), g);
  }
}

// A confidence or coordinate that is not finite must not make the page lose all its fields.
TEST(FieldsJson, ValuesThatAreNotFiniteLeaveTheTextReadable) {
  // Three fields are spoilt in different ways; the others must come through untouched.
  Fields f = invoice_fields();
  f.seller_name.confidence = nan_f;
  f.vat.confidence = -inf_f;
  f.seller_branch.quad->y2 = inf_f;
  const std::string text = fields_json(f);
  // A confidence that is not finite is written as 0.0, and the field keeps its value and position.
  // Null would not do, since the reader refuses a null confidence.
  EXPECT_NE(text.find(R"("seller_name":{"value":"บริษัท ตัวอย่าง จำกัด","confidence":0.0,"quad":[[)"), std::string::npos);
  // One bad coordinate costs the whole quad, because the reader refuses a quad with a null in it.
  // Value and confidence remain.
  EXPECT_NE(text.find(R"("seller_branch":{"value":"00000","confidence":1.0,"quad":null})"), std::string::npos);

  const auto read = read_fields_json(text);
  ASSERT_TRUE(read.has_value()) << text;
  // States the loss exactly: two confidences become 0 and one position is gone.
  Fields expected = invoice_fields();
  expected.seller_name.confidence = 0;
  expected.vat.confidence = 0;
  expected.seller_branch.quad.reset();
  EXPECT_EQ(*read, expected);
}

// The fields read back from their text with one confidence and the eight coordinates of one position.
std::optional<Fields> round_trip(float confidence, const ocr::Quad& quad) {
  // Uses a single field, seller_name, for the nine numbers; the rest of the invoice stays fixed
  // around it.
  Fields f = invoice_fields();
  f.seller_name.confidence = confidence;
  f.seller_name.quad = quad;
  return read_fields_json(fields_json(f));
}

// Compares bit patterns because == takes -0.0 and 0.0 for equal and would miss a lost sign. The
// order is the confidence and then the coordinates from x0 to y3.
std::array<std::uint32_t, 9> bits(float confidence, const ocr::Quad& q) {
  const float values[] = {confidence, q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3};
  std::array<std::uint32_t, 9> out{};
  std::ranges::transform(values, out.begin(), [](float v) { return std::bit_cast<std::uint32_t>(v); });
  return out;
}

// Every finite 32-bit value reads back as itself, the ends of the range too: the shortest text of the largest
// float, 3.4028235e38, stands above that float, and a reader that refused it lost every field of the page.
// (All 2^32 bit patterns were once checked this way outside the tests; the sample below keeps watch.)
TEST(FieldsJson, EveryFiniteConfidenceAndCoordinateReadsBackAsItself) {
  using limits = std::numeric_limits<float>;
  // The neighbours of the extremes are included because a rounding error of one step would land on
  // or beyond the limit.
  const float below_max = std::nextafter(limits::max(), 0.0f);
  const float above_min_normal = std::nextafter(limits::min(), 1.0f);
  // Holds the ends of the range, subnormal values, both zeros and everyday numbers. These would
  // hardly turn up in the random sample below.
  const float table[] = {limits::max(),        -limits::max(),        below_max,      -below_max,
                         3.4e38f,              -3.4028e38f,           1e38f,          limits::denorm_min(),
                         -limits::denorm_min(), limits::min(),        -limits::min(), above_min_normal,
                         0.1f,                 1.0f,                  0.0f,           -0.0f,
                         // Read through a 64-bit double, its shortest text ends on the next float.
                         7.038531e-26f,        -7.038531e-26f};
  for (const float v : table) {
    // Puts both signs of v into the coordinates; the confidence gets v as it stands.
    const ocr::Quad quad{v, -v, v, v, -v, v, v, -v};
    const auto read = round_trip(v, quad);
    ASSERT_TRUE(read.has_value()) << v;
    EXPECT_EQ(bits(read->seller_name.confidence, *read->seller_name.quad), bits(v, quad)) << v;
  }
  // A sample from the whole range of bit patterns, nine values a text.
  std::uint32_t state = 2024;
  // Walks through bit patterns until one is finite. Patterns with all exponent bits set are
  // infinity or NaN, one in 256, so the loop seldom repeats.
  const auto next_finite = [&] {
    float value;
    do {
      // Unsigned arithmetic wraps at 32 bits by definition, so the overflow here is intended and
      // portable.
      state = state * 1664525u + 1013904223u;
      value = std::bit_cast<float>(state);
    } while (!std::isfinite(value));
    return value;
  };
  // 2000 texts with nine values each test 18000 numbers.
  for (int i = 0; i < 2000; ++i) {
    const float confidence = next_finite();
    // Braces evaluate their contents from left to right, so the draws land in the coordinates in a
    // fixed order.
    const ocr::Quad quad{next_finite(), next_finite(), next_finite(), next_finite(),
                         next_finite(), next_finite(), next_finite(), next_finite()};
    const auto read = round_trip(confidence, quad);
    ASSERT_TRUE(read.has_value()) << confidence << " " << quad.x0 << " " << quad.y3;
    // Stops at the first difference instead of repeating the failure for the rest of the sample.
    ASSERT_EQ(bits(read->seller_name.confidence, *read->seller_name.quad), bits(confidence, quad));
  }
}

TEST(FieldsJson, ReaderTakesOnlyWholeWellFormedTexts) {
  const std::string valid = fields_json(invoice_fields());
  // A well-formed field on its own, used below to show that the reader wants the object with all
  // the fields around it.
  const std::string seller_name_object = R"({"value":"บริษัท ตัวอย่าง จำกัด","confidence":0.97,)"
                                         R"("quad":[[10.0,20.0],[110.5,20.0],[110.5,44.25],[10.0,44.25]]})";
  // Each entry has one flaw in an otherwise usable text. Amounts must be written as integers, so
  // 123.0 is refused although it is whole, and 9223372036854775808 is one above the 64-bit limit.
  // 1e39 exceeds the largest float, about 3.4e38. February 30 has the right form but is no date. A
  // repeated key is refused in the outer object and within a field alike, and the text must be
  // UTF-8 without a byte-order mark.
  const std::pair<const char*, std::string> unreadable[] = {
      {"a field missing", replaced(valid, R"("vat":{"value":8642,"confidence":0.9,"quad":null},)", "")},
      {"a key twice", replaced(valid, R"("computed":)", R"("seller_is_client":false,"computed":)")},
      {"a key twice in a field", with_base(R"({"value":1,"confidence":0.5,"quad":null,"value":2})")},
      {"amount with a fraction", with_base(R"({"value":123.0,"confidence":0.5,"quad":null})")},
      {"amount with an exponent", with_base(R"({"value":1e3,"confidence":0.5,"quad":null})")},
      {"amount above 64 bits", with_base(R"({"value":9223372036854775808,"confidence":0.5,"quad":null})")},
      {"amount below 64 bits", with_base(R"({"value":-9223372036854775809,"confidence":0.5,"quad":null})")},
      {"amount far beyond 64 bits", with_base(R"({"value":123456789012345678901234,"confidence":0,"quad":null})")},
      {"amount as text", with_base(R"({"value":"123","confidence":0.5,"quad":null})")},
      {"confidence null", with_base(R"({"value":null,"confidence":null,"quad":null})")},
      {"confidence missing", with_base(R"({"value":null,"quad":null})")},
      {"confidence as text", with_base(R"({"value":null,"confidence":"1","quad":null})")},
      {"confidence beyond 32 bits", with_base(R"({"value":null,"confidence":1e39,"quad":null})")},
      {"three corners", with_base(R"({"value":null,"confidence":0,"quad":[[0,0],[1,0],[1,1]]})")},
      {"five corners", with_base(R"({"value":null,"confidence":0,"quad":[[0,0],[1,0],[1,1],[0,1],[0,0]]})")},
      {"three coordinates", with_base(R"({"value":null,"confidence":0,"quad":[[0,0,0],[1,0],[1,1],[0,1]]})")},
      {"a null coordinate", with_base(R"({"value":null,"confidence":0,"quad":[[0,0],[1,null],[1,1],[0,1]]})")},
      {"a quad as text", with_base(R"({"value":null,"confidence":0,"quad":"0,0"})")},
      {"field as null", with_base("null")},
      {"field as number", with_base("0")},
      {"impossible date", replaced(valid, "2024-03-05", "2024-02-30")},
      {"date without leading zeros", replaced(valid, "2024-03-05", "2024-3-5")},
      {"date as number", replaced(valid, R"("2024-03-05")", "20240305")},
      {"text field as number", replaced(valid, R"("0105551234567")", "105551234567")},
      {"unknown marker", replaced(valid, "total_from_base_plus_vat", "total_from_nothing")},
      {"marker as number", replaced(valid, R"("total_from_base_plus_vat")", "2")},
      {"seller_is_client null", replaced(valid, R"("seller_is_client":true)", R"("seller_is_client":null)")},
      {"seller_is_client as text", replaced(valid, R"("seller_is_client":true)", R"("seller_is_client":"true")")},
      {"seller_is_client as number", replaced(valid, R"("seller_is_client":true)", R"("seller_is_client":1)")},
      {"not UTF-8", replaced(valid, "ตัวอย่าง", "\xff")},
      {"anything after the value", valid + " {}"},
      {"cut short", valid.substr(0, valid.size() - 1)},
      {"byte-order mark", "\xEF\xBB\xBF" + valid},
      {"array", "[" + valid + "]"},
      {"null", "null"},
      {"empty", ""},
      {"not JSON", "fields"},
      {"a bare field", seller_name_object},
  };
  // The answer is nullopt for the whole text; the name in the first column tells which entry
  // failed.
  for (const auto& [what, text] : unreadable) EXPECT_EQ(read_fields_json(text), std::nullopt) << what;
}

TEST(FieldsJson, ReaderTakesWhatItMayLeaveOut) {
  const std::string valid = fields_json(invoice_fields());
  // With the marker and seller_is_client left out, the reader takes no marker and false.
  Fields no_marker = invoice_fields();
  no_marker.computed.reset();
  no_marker.seller_is_client = false;
  Fields whole_confidence = invoice_fields();
  whole_confidence.vat.confidence = 1;
  // A field may lack value and quad, which then read as absent. Its confidence may not be missing,
  // as the test above shows.
  Fields no_vat_value = invoice_fields();
  no_vat_value.vat.value.reset();
  // The largest 64-bit amount is still accepted; one more is among the unreadable texts above.
  Fields extreme_amounts = invoice_fields();
  extreme_amounts.vat.value = 9223372036854775807;
  // Coordinates written as 0, 2 and 1 are read as floats; the ban on mixing number forms holds for
  // amounts only.
  Fields integer_quad = invoice_fields();
  integer_quad.vat.quad = ocr::Quad{0, 0, 2, 0, 2, 1, 0, 1};

  // Each text is paired with the fields it must give. The null marker case also turns true into
  // false at the end, so that no_marker fits; a null there is allowed for the marker but not for
  // seller_is_client. Unknown keys are skipped at both levels, even when their value is nested.
  const std::tuple<const char*, std::string, Fields> cases[] = {
      {"white space around and inside", " \n\t" + replaced(valid, R"("vat":{)", "\"vat\" :\r\n { ") + "\n ",
       invoice_fields()},
      {"no marker, no seller_is_client",
       replaced(valid, R"(,"computed":"total_from_base_plus_vat","seller_is_client":true)", ""), no_marker},
      {"marker null", replaced(replaced(valid, R"("total_from_base_plus_vat")", "null"), "true}", "false}"), no_marker},
      {"extra keys", replaced(replaced(valid, R"("vat":{)", R"("vat":{"note":[1,{"a":null}],)"), "{", R"({"x":1,)"),
       invoice_fields()},
      {"a confidence without fraction", replaced(valid, R"(8642,"confidence":0.9)", R"(8642,"confidence":1)"),
       whole_confidence},
      {"value and quad left out",
       replaced(valid, R"({"value":8642,"confidence":0.9,"quad":null})", R"({"confidence":0.9})"), no_vat_value},
      {"largest amount", replaced(valid, "8642", "9223372036854775807"), extreme_amounts},
      {"coordinates without fraction",
       replaced(valid, R"(8642,"confidence":0.9,"quad":null)",
                R"(8642,"confidence":0.9,"quad":[[0,0],[2,0],[2,1],[0,1]])"),
       integer_quad},
  };
  for (const auto& [what, text, fields] : cases) EXPECT_EQ(read_fields_json(text), fields) << what << ": " << text;
}

TEST(EditsJson, WritesNamesInByteOrderAndReadsTextsOnly) {
  // Given out of order on purpose. Names are written by byte value: "Z" comes before the
  // lower-case names, and the Thai name, whose UTF-8 bytes are above ASCII, comes last. The values
  // stay as typed, without being read as amounts or dates.
  const EditMap edits{{"total", "1,070.00"}, {"base", "1000"}, {"date", "5/3/2567"}, {"ชื่อ", "ก"}, {"Z", ""}};
  const std::string text = edits_json(edits);
  EXPECT_EQ(text, R"({"Z":"","base":"1000","date":"5/3/2567","total":"1,070.00","ชื่อ":"ก"})");
  EXPECT_EQ(read_edits_json(text), edits);
  EXPECT_EQ(edits_json({}), "{}");

  EXPECT_EQ(read_edits_json("{}"), EditMap{});
  // Here a repeated key is no error and the last value wins, unlike in the fields and in
  // confirmations.
  EXPECT_EQ(read_edits_json(R"({"date":"1/2/2567","date":"2/2/2567"})"), (EditMap{{"date", "2/2/2567"}}));
  // Names are not checked against the known fields, so a caller has to expect strange ones.
  EXPECT_EQ(read_edits_json(R"({"unknown_field":"x"})"), (EditMap{{"unknown_field", "x"}}));
  // Values must be texts: null, a number, an array or an object makes the whole text unreadable,
  // as does anything left over after the closing brace.
  for (const char* text : {"[]", R"({"date":null})", R"({"base":1000})", R"({"base":["1"]})", R"({"a":{}})", "null", "",
                           "edits", R"({"a":"b"} x)"})
    EXPECT_EQ(read_edits_json(text), std::nullopt) << text;
}

TEST(ConfirmedJson, BareAndBoundEntriesInTheirOrder) {
  // An entry without values is written as a bare code. One with values becomes an object, even
  // when they are empty, so absent and empty stay apart when read back.
  const std::vector<Confirmation> list{
      {"vat_rate", std::nullopt},
      {"sum_mismatch", R"(base=100|total="x")"},
      {"duplicate_in_job", ""},
  };
  const std::string text = confirmed_json(list);
  EXPECT_EQ(text, R"(["vat_rate",{"code":"sum_mismatch","values":"base=100|total=\"x\""},)"
                  R"({"code":"duplicate_in_job","values":""}])");
  EXPECT_EQ(read_confirmed_json(text), list);
  EXPECT_EQ(confirmed_json({}), "[]");
  EXPECT_EQ(read_confirmed_json("[]"), std::vector<Confirmation>{});
  // Within an object the order of keys does not matter and unknown ones are skipped.
  EXPECT_EQ(read_confirmed_json(R"([{"values":"v","note":1,"code":"c"}])"), (std::vector<Confirmation>{{"c", "v"}}));

  // An object needs both code and values as texts, each given once; a code without values has to
  // be the bare string. One bad entry, as in ["a",1], spoils the list.
  for (const char* text : {"[1]", R"(["a",1])", "[null]", R"([{"code":"c"}])", R"([{"values":"v"}])",
                           R"([{"code":1,"values":"v"}])", R"([{"code":"c","values":null}])", R"([["c","v"]])",
                           R"([{"code":"a","code":"b","values":"v"}])", "{}", "null", "", R"(["a"] ["b"])"})
    EXPECT_EQ(read_confirmed_json(text), std::nullopt) << text;
}

TEST(ReviewedJson, AnArrayOfCodes) {
  const std::vector<std::string> codes{"seller_name_low_confidence", "ภาษี"};
  const std::string text = reviewed_json(codes);
  EXPECT_EQ(text, R"(["seller_name_low_confidence","ภาษี"])");
  EXPECT_EQ(read_reviewed_json(text), codes);
  EXPECT_EQ(reviewed_json({}), "[]");
  // White space is allowed, and an empty array is an empty list, not a failure.
  EXPECT_EQ(read_reviewed_json(" [ ] "), std::vector<std::string>{});
  // A single entry that is no text makes the whole answer nullopt, so codes are not lost
  // unnoticed.
  for (const char* text : {"null", "[1]", R"(["a",null])", R"({"a":"b"})", R"("a")", "", "[", "true"})
    EXPECT_EQ(read_reviewed_json(text), std::nullopt) << text;
}

// Gives the value as it stands inside fields_json, without confidence and quad: texts quoted and
// escaped, dates as quoted text, amounts as bare numbers.
TEST(FieldValueJson, TheValueMemberAlone) {
  const Fields f = invoice_fields();
  EXPECT_EQ(field_value_json(f.invoice_no), R"("INV-\"7\"")");
  EXPECT_EQ(field_value_json(f.seller_name), R"("บริษัท ตัวอย่าง จำกัด")");
  EXPECT_EQ(field_value_json(f.date), R"("2024-03-05")");
  EXPECT_EQ(field_value_json(f.base), "123456");
  // An absent value is null whatever its type; the next two lines check that for amounts and
  // dates, which invoice_fields always fills.
  EXPECT_EQ(field_value_json(f.buyer_tax_id), "null");
  EXPECT_EQ(field_value_json(doc::Field<std::int64_t>{}), "null");
  EXPECT_EQ(field_value_json(doc::Field<year_month_day>{}), "null");
}

}  // namespace
}  // namespace tolvane::jobs
