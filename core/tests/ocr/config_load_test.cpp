/*
 * Pins down how the settings of a model folder are read. The first tests give text straight to
 * parse_det_yml; the others write files into a folder of their own and call read_text_file or
 * load_config. The loader starts from the defaults, lays the values of det.yml over them and those
 * of config.json over both. Most error texts are compared in full, so a change of wording fails
 * here too.
 */
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "ocr/config_load.hpp"
#include "ocr/util.hpp"
#include "support/test_folder.hpp"

using namespace tolvane::ocr;
using tolvane::test::TestFolder;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A fresh, empty model folder for each test.
class ModelDir : public ::testing::Test {
 protected:
  // Must stay above `dir`, which is initialised from it.
  const TestFolder folder_{"tolvane-config"};
  const fs::path dir = folder_.path();

  // Replaces an earlier file of the same name, which lets a loop over cases reuse one folder.
  void write(const char* name, std::string_view bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string path_of(const char* name) const { return (dir / name).string(); }

  // The Model error text of a load that must fail.
  std::string load_error() const {
    // The marker text stands for a load that succeeded, so a caller can also expect success by
    // comparing with it, as the nesting test does.
    auto r = load_config(dir);
    if (r) return "(no error)";
    EXPECT_EQ(r.error().kind, EngineError::Kind::Model);
    return r.error().text;
  }
  double loaded_thresh() const {
    auto r = load_config(dir);
    EXPECT_TRUE(r) << r.error().text;
    // NaN equals nothing, so after a failed load the caller's comparison fails as well and the
    // empty result is not dereferenced.
    return r ? r->det.thresh : std::numeric_limits<double>::quiet_NaN();
  }
};

// Taken from the code's own default record, so expectations built on it follow when a default
// changes.
Config defaults() { return *config_from_value(default_config()); }

const double default_thresh = defaults().det.thresh;

}  // namespace

// ---- parse_det_yml ----

TEST(ParseDetYml, NumberRule) {
  // A double means that the value must become a number; a string means that it must stay text
  // exactly as written, quotes included.
  struct Case {
    std::string value;
    std::variant<double, std::string> expected;
  };
  // A single underscore after a digit is accepted before another digit or the point, so "1_000.5"
  // is 1000.5, but "1_", "_1" and "1__0" stay text. The two range limits differ: "1e-400" becomes
  // 0.0, while "1e999" has no finite value and stays text.
  const Case cases[] = {
      {"5", 5.0},
      {"1_0", 10.0},
      {"1e-1", 0.1},
      {"1_000.5", 1000.5},
      {"1_.5", 1.5},
      {"5.", 5.0},
      {".5", 0.5},
      {"+5", 5.0},
      {"-2.5E+2", -250.0},
      {"1e-400", 0.0},  // underflow is the nearest value, not a string
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"9007199254740993", 9007199254740992.0},  // halfway: ties to even
      {"_1", "_1"},
      {"1_", "1_"},
      {"1__0", "1__0"},
      {"0x10", "0x10"},
      {"0,3", "0,3"},
      {"'0.2'", "'0.2'"},
      {"\"0.2\"", "\"0.2\""},
      {"inf", "inf"},
      {"-Infinity", "-Infinity"},
      {"nan", "nan"},
      {"1e999", "1e999"},
      {"0.2 # comment", "0.2 # comment"},
      {"1 000", "1 000"},
      {".", "."},
      {"e5", "e5"},
      {"5e", "5e"},
      {"5e+", "5e+"},
      {"1.2.3", "1.2.3"},
      {"1e5.0", "1e5.0"},
      {"+", "+"},
      {"", ""},
      {"\xEF\xBC\x95", "\xEF\xBC\x95"},  // a full-width digit
  };
  for (const auto& c : cases) {
    const json values = parse_det_yml("PostProcess:\n  thresh: " + c.value + "\n");
    // Fatal, because operator[] on a const json object is undefined for a missing key.
    ASSERT_TRUE(values.contains("thresh")) << c.value;
    const json& got = values["thresh"];
    if (const auto* number = std::get_if<double>(&c.expected)) {
      // The type is checked apart from the value, since nlohmann::json treats the integer 5 and
      // the float 5.0 as equal.
      ASSERT_TRUE(got.is_number_float()) << c.value << " gave " << got.dump();
      EXPECT_EQ(got.get<double>(), *number) << c.value;
    } else {
      EXPECT_EQ(got, json(std::get<std::string>(c.expected))) << c.value;
    }
  }
}

TEST(ParseDetYml, BlockRules) {
  struct Case {
    const char* name;
    std::string text;
    // A braced list of pairs that each begin with a string becomes a JSON object; no pairs at all
    // needs json::object().
    json expected;
  };
  const Case cases[] = {
      {"three keys", "Global:\n  thresh: 9\nPostProcess:\n  thresh: 0.2\n  box_thresh: 0.5\n  unclip_ratio: 1.8\n",
       {{"thresh", 0.2}, {"box_thresh", 0.5}, {"unclip_ratio", 1.8}}},
      {"no block", "thresh: 0.2\n", json::object()},
      {"indented header opens nothing", " PostProcess:\n  thresh: 0.2\n", json::object()},
      {"header with a comment", "PostProcess: # detection\n  thresh: 0.2", {{"thresh", 0.2}}},
      {"tab ends the block", "PostProcess:\n\tthresh: 0.2\n  box_thresh: 0.5\n", json::object()},
      {"first-column key ends the reading",
       "PostProcess:\n  thresh: 0.2\nOther:\n  box_thresh: 0.5\nPostProcess:\n  thresh: 0.9\n", {{"thresh", 0.2}}},
      {"first-column comment ends the block", "PostProcess:\n# note\n  thresh: 0.2\n", json::object()},
      {"empty lines and spaces keep it open", "PostProcess:\n\n    \n  thresh: 0.2\n", {{"thresh", 0.2}}},
      {"repeated header keeps it open", "PostProcess:\n  a: 1\nPostProcess:\nPostProcess:\n  thresh: 0.2\n",
       {{"a", 1.0}, {"thresh", 0.2}}},
      {"later key wins", "PostProcess:\n  thresh: 0.2\n  thresh: 0.4\n", {{"thresh", 0.4}}},
      {"later string wins", "PostProcess:\n  thresh: 0.2\n  thresh: high\n", {{"thresh", "high"}}},
      {"list after character_dict is passed over",
       "PostProcess:\n  character_dict:\n  - 'a: b'\n  - c\n  thresh: 0.2\n  - d: e\n",
       {{"thresh", 0.2}, {"- d", "e"}}},
      {"indented comment is text", "PostProcess:\n  # ratio: 2\n  # plain\n", {{"# ratio", 2.0}}},
      {"value keeps its colons", "PostProcess:\n  url :  http://x:1  \n", {{"url", "http://x:1"}}},
      {"empty value and empty key", "PostProcess:\n  thresh:\n  : 3\n", {{"thresh", ""}, {"", 3.0}}},
      {"Unicode white space is trimmed", "PostProcess:\n  thresh:\xC2\xA0" "0.2\xE3\x80\x80\n", {{"thresh", 0.2}}},
      {"line of a lone CR ends the block", "PostProcess:\n  thresh: 0.2\n\r\n  box_thresh: 0.5\n", {{"thresh", 0.2}}},
      {"CR inside a line is not a line end", "PostProcess:\r  thresh: 0.2\r", json::object()},
      {"byte-order mark keeps the header closed", "\xEF\xBB\xBFPostProcess:\n  thresh: 0.2\n", json::object()},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_det_yml(c.text), c.expected) << c.name;
}

// ---- read_text_file ----

TEST_F(ModelDir, ReadTextFileJoinsOnlyCrLfPairs) {
  struct Case {
    std::string bytes, text;
  };
  // Only the CR directly before an LF is dropped, and the result is not scanned again: "a\r\r\nb"
  // becomes "a\r\nb", which still holds a pair. A byte-order mark is kept.
  const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\n\n", "a\rb\n\n"},
      {"a\r\r\nb", "a\r\nb"},
      {"\r", "\r"},
      {"\xEF\xBB\xBF" "x\r\n", "\xEF\xBB\xBF" "x\n"},
      {"\xE0\xB8\x81\r\n", "\xE0\xB8\x81\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    write("f.txt", c.bytes);
    auto r = read_text_file(dir / "f.txt");
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, c.text);
  }
}

TEST_F(ModelDir, ReadTextFileFailuresNameThePath) {
  // Ends after two bytes of a three-byte UTF-8 sequence, so only the cut at the end makes it
  // invalid.
  write("bad.txt", "ok\xE0\xB8");
  // With the empty name, dir / name is the folder itself with a trailing separator, hence the
  // directory error.
  const struct {
    const char* name;
    std::string description;
  } cases[] = {
      {"missing.txt", "No such file or directory (os error 2)"},
      {"bad.txt", "the file is not valid UTF-8 text"},
      {"", "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    auto r = read_text_file(dir / c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), EngineError::model((dir / c.name).string() + ": " + c.description));
  }
}

// ---- load_config ----

TEST_F(ModelDir, EmptyFolderGivesTheDefaults) {
  // Neither file has to exist.
  auto r = load_config(dir);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, defaults());
}

TEST_F(ModelDir, DetYmlSetsTheThreeDetectionValues) {
  write("det.yml",
        "Global:\n  model: det\nPostProcess:\n  name: DBPostProcess\n  thresh: 0.2\n  box_thresh: 0.5\n"
        "  unclip_ratio: 1.8\n  max_candidates: 7\n");
  auto r = load_config(dir);
  ASSERT_TRUE(r) << r.error().text;
  // The whole record is compared, so a value that reached any other setting, such as one from
  // max_candidates or the Global block, would fail the test.
  Config expected = defaults();
  expected.det.thresh = 0.2;
  expected.det.box_thresh = 0.5;
  expected.det.unclip = 1.8;
  EXPECT_EQ(*r, expected);
}

TEST_F(ModelDir, UnmappedAndStringValuesChangeNothing) {
  // The setting is called unclip_ratio in det.yml and unclip in the record, and neither file
  // accepts the other's name. The second thresh line is text because of its trailing comment; it
  // replaces the 0.2 before it and, being text, leaves the default in place.
  write("det.yml", "PostProcess:\n  unclip: 9\n  box_thresh: '0.9'\n  thresh: 0.2\n  thresh: 0.2 # tuned\n");
  write("config.json", R"({"det": {"unclip_ratio": 9}, "extra": {"a": [1]}})");
  auto r = load_config(dir);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, defaults());
}

TEST_F(ModelDir, DetYmlLineEndsAndByteOrderMark) {
  // CR LF pairs are joined before the block rules apply. In the second case "\r\n\r\r\n" becomes
  // "\n\r\n", which leaves a line holding just a CR; that line closes the block before thresh is
  // reached. With lone CRs the whole file is one line and is not taken as the header.
  const struct {
    const char* name;
    std::string bytes;
    double thresh;
  } cases[] = {
      {"CR LF reads like LF", "PostProcess:\r\n  box_thresh: 0.5\r\n  thresh: 0.2\r\n", 0.2},
      {"line of a lone CR ends the block", "PostProcess:\r\n  box_thresh: 0.5\r\n\r\r\n  thresh: 0.2\r\n", default_thresh},
      {"lone CR line ends are one line", "PostProcess:\r  thresh: 0.2\r", default_thresh},
      {"byte-order mark", "\xEF\xBB\xBFPostProcess:\n  thresh: 0.2\n", default_thresh},
  };
  for (const auto& c : cases) {
    write("det.yml", c.bytes);
    EXPECT_EQ(loaded_thresh(), c.thresh) << c.name;
  }
}

TEST_F(ModelDir, ConfigJsonWinsOverDetYml) {
  write("det.yml", "PostProcess:\n  thresh: 0.2\n  box_thresh: 0.5\n");
  // No case sets box_thresh, so its 0.5 from det.yml must survive each time: the files are merged
  // key by key, not section by section. A key given twice takes its later value, here 0.4.
  const struct {
    const char* json;
    double thresh;
  } cases[] = {
      {R"({"det": {"thresh": 0.25}})", 0.25},
      {R"({"det": {"thresh": 0.25, "thresh": 0.4}})", 0.4},
      {R"({"det": {}})", 0.2},
      {R"({})", 0.2},
  };
  for (const auto& c : cases) {
    write("config.json", c.json);
    auto r = load_config(dir);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->det.thresh, c.thresh) << c.json;
    EXPECT_EQ(r->det.box_thresh, 0.5) << c.json;
  }
}

TEST_F(ModelDir, ConfigJsonSetsAnyKey) {
  write("config.json", "{\r\n\"rec\": {\"min_chars_digits\": 3, \"batch\": 4},\r\n\"ori\": {\"enabled\": false}}\r\n");
  auto r = load_config(dir);
  ASSERT_TRUE(r) << r.error().text;
  Config expected = defaults();
  expected.rec.min_chars_digits = 3;
  expected.rec.batch = 4;
  expected.ori.enabled = false;
  EXPECT_EQ(*r, expected);

  // An explicit null is a valid value for this key and gives an empty optional.
  write("config.json", R"({"rec": {"min_chars_digits": null}})");
  r = load_config(dir);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_FALSE(r->rec.min_chars_digits.has_value());
}

TEST_F(ModelDir, ConfigJsonShapeErrors) {
  // These texts carry no folder path, unlike the reading errors further down. With both rec and
  // det wrong, det is named although rec is written first; nlohmann::json iterates over keys in
  // sorted order. An unknown section must still be an object. The integer 1 for thresh draws no
  // error, but 16.0 for batch does, as a count must be written as an integer.
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"[]", "config.json: not an object"},
      {"null", "config.json: not an object"},
      {R"("det")", "config.json: not an object"},
      {R"({"rec": 1, "det": 2})", "config.json: section det is not an object"},
      {R"({"det": {}, "zzz": 5})", "config.json: section zzz is not an object"},
      {R"({"det": []})", "config.json: section det is not an object"},
      {R"({"det": {"thresh": "x"}})", "config: invalid type: string \"x\", expected f64"},
      {R"({"det": {"thresh": 1}, "rec": {"batch": 16.0}})", "config: invalid type: floating point `16.0`, expected usize"},
      {R"({"rec": {"min_chars_digits": -4}})", "config: invalid value: integer `-4`, expected usize"},
  };
  for (const auto& c : cases) {
    write("config.json", c.json);
    EXPECT_EQ(load_error(), c.error) << c.json;
  }
}

TEST_F(ModelDir, ConfigJsonReaderErrorsEndWithLineAndColumn) {
  // Columns count from 1 and point at the character where reading failed. In the trailing-comma
  // case the comma is column 23 and the brace that should not follow it is column 24. For 1e400 it
  // is the last digit of the number, and for blank input the place where the text ends.
  const struct {
    std::string bytes;
    const char* position;
  } cases[] = {
      {"", "line 1 column 1"},
      {"  \n\n", "line 3 column 1"},
      {"\xEF\xBB\xBF{}", "line 1 column 1"},
      {R"({"det": {"thresh": 1e400}})", "line 1 column 24"},
      {"{\n  \"det\": {\n    \"thresh\": ,\n", "line 3 column 15"},
      {"{} x", "line 1 column 4"},
      {"{}\n{}", "line 2 column 1"},
      {"{\"det\": {\"thresh\": 0.1,}}", "line 1 column 24"},
      {"\xE0\xB8\x81", "line 1 column 1"},
  };
  const std::string prefix = path_of("config.json") + ": ";
  for (const auto& c : cases) {
    write("config.json", c.bytes);
    const std::string error = load_error();
    // Adds the full error text to any failure below, since the assertions look only at parts of
    // it.
    SCOPED_TRACE(error);
    EXPECT_TRUE(error.starts_with(prefix));
    EXPECT_TRUE(error.ends_with(std::string(" at ") + c.position));
    // The 4 is the length of " at ", so a longer text proves that something stands between the
    // path and the position.
    EXPECT_GT(error.size(), prefix.size() + std::string_view(c.position).size() + 4);  // the reader's message
    // The message may quote the input, as with the multi-byte character in the last case, and must
    // not cut it inside a character.
    EXPECT_TRUE(is_valid_utf8(error));
  }
}

TEST_F(ModelDir, ConfigJsonNestedDeeperThan64LevelsIsAReaderError) {
  // Closes what it opens, so depth is the only thing wrong with the text.
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  const std::string too_deep = "syntax error while parsing value - nested deeper than 64 levels at ";
  const struct {
    std::string bytes;
    std::string error;  // after the path; empty when the file loads
  } cases[] = {
      // 100,000 levels would overflow the stack when the value is copied.
      {"{\"det\": {\"thresh\":\n" + nested(100'000) + "}}", too_deep + "line 2 column 63"},
      {nested(65), too_deep + "line 1 column 65"},
      {"{\"x\": {\"y\": " + nested(62) + "}}", ""},  // 64 levels, in a section that is not read
      {"{\"x\": {\"y\": \"" + std::string(100, '[') + "\"}}", ""},  // brackets inside a text do not nest
      {"{\"x\": {\"y\": [\"]\\\"]\", " + nested(63) + "]}}", too_deep + "line 1 column 83"},
  };
  for (const auto& c : cases) {
    write("config.json", c.bytes);
    // Only the first 40 bytes label a failure, as one case is over 200,000 bytes long.
    EXPECT_EQ(load_error(), c.error.empty() ? "(no error)" : path_of("config.json") + ": " + c.error)
        << c.bytes.substr(0, 40);
  }
}

TEST_F(ModelDir, ConfigJsonMustBeUtf8) {
  // The byte FF cannot occur in UTF-8. The expected error has no line and column, unlike those of
  // the JSON reader.
  write("config.json", "{\"rec\": {\"color\": \"\xFF\"}}");
  EXPECT_EQ(load_error(), path_of("config.json") + ": the file is not valid UTF-8 text");
}

TEST_F(ModelDir, FolderInPlaceOfAFileFailsWithItsPath) {
  for (const char* name : {"det.yml", "config.json"}) {
    fs::create_directory(dir / name);
    EXPECT_EQ(load_error(), path_of(name) + ": Is a directory (os error 21)");
    // Removed before the next turn, so that a leftover det.yml folder cannot be the cause of the
    // error expected for config.json.
    fs::remove(dir / name);
  }
}

TEST_F(ModelDir, PathJoinAddsNoSecondSeparator) {
  fs::create_directory(dir / "config.json");
  // The folder is passed with a trailing slash, and the error must still show a single one before
  // the file name.
  auto r = load_config(dir.string() + "/");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, dir.string() + "/config.json: Is a directory (os error 21)");
}
