// The text recogniser: class list, decoding, batching and page reading with scripted models, and the real
// recognition model on a printed line.
#include "common/build_paths.hpp"
#include "ocr/recognize.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ocr/flatten.hpp"
#include "ocr/imgops.hpp"
#include "ocr/ort.hpp"
#include "ocr/util.hpp"
#include "support/errors.hpp"
#include "support/images.hpp"
#include "support/staged.hpp"
#include "support/test_folder.hpp"

using namespace tolvane::ocr;
using namespace tolvane::test;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(tolvane::build_paths::source_dir) / "core" / "tests" / "ocr" / "fixtures";

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// ---- scripted models ---------------------------------------------------------------------------

struct Call {
  std::vector<std::int64_t> shape;  // [crops, 3, rows, cols]
  std::vector<float> input;

  std::size_t crops() const { return static_cast<std::size_t>(shape[0]); }
  std::size_t rows() const { return static_cast<std::size_t>(shape[2]); }
  std::size_t cols() const { return static_cast<std::size_t>(shape[3]); }
  float at(std::size_t k, std::size_t c, std::size_t y, std::size_t x) const {
    return input[((k * 3 + c) * rows() + y) * cols() + x];
  }
  // Columns of crop k holding pixel values: a byte never maps to exactly 0.0, the value of unwritten cells.
  std::size_t written_width(std::size_t k) const {
    std::size_t width = 0;
    while (width < cols() && at(k, 0, 0, width) != 0.0f) ++width;
    return width;
  }
};

using Respond = std::function<std::expected<FloatTensor, EngineError>(const Call&)>;

// A model that records every run and answers as its test scripts.
class ScriptedSession final : public InferenceSession {
 public:
  explicit ScriptedSession(Respond respond) : respond_(std::move(respond)) {}

  std::expected<FloatTensor, EngineError> run(std::span<const float> input,
                                              std::span<const std::int64_t> shape) override {
    calls.push_back({{shape.begin(), shape.end()}, {input.begin(), input.end()}});
    return respond_(calls.back());
  }

  std::vector<Call> calls;

 private:
  Respond respond_;
};

// One step of an output row: the winning class and its value; every other class gets -1.
struct Step {
  std::size_t index;
  float score;
};

// An output of one row per crop, each a list of steps (rows padded with blanks to the longest).
FloatTensor output_of(const std::vector<std::vector<Step>>& rows, std::size_t classes) {
  std::size_t steps = 0;
  for (const auto& row : rows) steps = std::max(steps, row.size());
  FloatTensor out{
      std::vector<float>(rows.size() * steps * classes, -1.0f),
      {static_cast<std::int64_t>(rows.size()), static_cast<std::int64_t>(steps), static_cast<std::int64_t>(classes)}};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    for (std::size_t s = 0; s < steps; ++s) {
      const Step step = s < rows[k].size() ? rows[k][s] : Step{0, 1.0f};
      out.values[(k * steps + s) * classes + step.index] = step.score;
    }
  }
  return out;
}

// A recogniser on scripted models; the test keeps pointers to them.
struct Scripted {
  Recognizer recognizer;
  ScriptedSession* first = nullptr;
  ScriptedSession* second = nullptr;

  Scripted(std::vector<std::string> classes, Respond respond, std::optional<Respond> respond2 = std::nullopt) {
    auto session = std::make_unique<ScriptedSession>(std::move(respond));
    first = session.get();
    recognizer.session = std::move(session);
    if (respond2) {
      auto session2 = std::make_unique<ScriptedSession>(std::move(*respond2));
      second = session2.get();
      recognizer.session2 = std::move(session2);
    }
    recognizer.classes = std::move(classes);
  }
};

// A crop of `rows` × `cols` blue-green-red pixels with a varied grey pattern (so flattening leaves marks).
Raster crop_of(std::size_t rows, std::size_t cols, std::size_t seed = 0) {
  Raster r(rows, cols, 3);
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < cols; ++x) {
      const auto v = static_cast<std::uint8_t>((x * 37 + y * 11 + seed * x * y) % 256);
      std::uint8_t* p = r.pixel(y, x);
      p[0] = p[1] = p[2] = v;
    }
  }
  return r;
}

// Each crop reads as one character of class 1 whose score is the crop's written width in the tensor.
std::expected<FloatTensor, EngineError> echo_width(const Call& call) {
  std::vector<std::vector<Step>> rows;
  for (std::size_t k = 0; k < call.crops(); ++k) rows.push_back({{1, static_cast<float>(call.written_width(k))}});
  return output_of(rows, 3);
}

// The box of a `cols` × `rows` rectangle whose top-left corner is (x, y).
Quad box_at(float x, float y, float cols, float rows) { return {x, y, x + cols, y, x + cols, y + rows, x, y + rows}; }

// The line crops of the boxes on the page, as the page pipeline cuts them.
std::vector<Raster> crops_of(const Raster& page, std::vector<Quad> boxes) {
  std::vector<Raster> crops;
  for (const Quad& box : boxes) crops.push_back(crop_quad(page, box, Keep::first_channel));
  return crops;
}

// A model folder of its own for one test, with links to the staged models and a dictionary of the test's.
class ModelFolder : public StagedRuntime {
 protected:
  void SetUp() override {
    StagedRuntime::SetUp();
    if (HasFatalFailure()) return;
    fs::create_symlink(staged_models / "rec.onnx", dir_ / "rec.onnx");
    fs::create_symlink(staged_models / "det.onnx", dir_ / "det.onnx");
    fs::copy_file(staged_models / "rec_dict.txt", dir_ / "rec_dict.txt");
  }
  void write_dictionary(const std::string& text) const {
    std::ofstream(dir_ / "rec_dict.txt", std::ios::binary | std::ios::trunc) << text;
  }
  std::string staged_dictionary() const { return read_file_bytes(staged_models / "rec_dict.txt").value_or(""); }

  const TestFolder folder_{"tolvane-rec"};
  const fs::path dir_ = folder_.path();
};

}  // namespace

// ---- class list ----------------------------------------------------------------------------------

TEST(ReadClassList, EntriesAreNonEmptyLinesBetweenBlankAndSpace) {
  struct Case {
    std::string text;
    std::vector<std::string> classes;
  };
  const Case cases[] = {
      {"a\n\nb\n", {"", "a", "b", " "}},
      {"a\r\nb", {"", "a", "b", " "}},
      {"x\nx\n", {"", "x", "x", " "}},                                        // equal entries stay separate classes
      {"\r\r\n", {"", "\r", " "}},                                            // a lone CR is an entry of its own
      {" \n\xEF\xBB\xBFy\n", {"", " ", "\xEF\xBB\xBFy", " "}},                // no trimming, the byte-order mark stays
      {"\xE0\xB8\x81\xE0\xB9\x89\n", {"", "\xE0\xB8\x81\xE0\xB9\x89", " "}},  // an entry of two characters
  };
  const fs::path path = fs::temp_directory_path() / ("tolvane-dict-" + std::to_string(::getpid()) + ".txt");
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    const auto classes = read_class_list(path);
    ASSERT_TRUE(classes.has_value()) << engine_error_text(classes.error());
    EXPECT_EQ(*classes, c.classes) << c.text;
  }
  for (const std::string text : {"", "\n", "\n\n\r\n\n"}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(error_of(read_class_list(path)), EngineError::model("rec_dict.txt has no characters"));
  }
  fs::remove(path);
  EXPECT_EQ(error_of(read_class_list(path)),
            EngineError::model(path.string() + ": No such file or directory (os error 2)"));
}

// ---- decoding ------------------------------------------------------------------------------------

TEST(CtcGreedyDecode, RunsBlanksTiesAndSpans) {
  const std::vector<std::string> classes = {"", "a", "b", "\xE0\xB8\x81\xE0\xB9\x89"};
  struct Case {
    const char* name;
    std::vector<std::vector<float>> steps;  // the class values of each step
    double step_width;
    std::size_t crop_width;
    RecText expected;
  };
  const std::vector<float> blank = {0.9f, 0.0f, 0.0f, 0.0f};
  const std::vector<float> a = {0.0f, 0.8f, 0.0f, 0.0f};
  const std::vector<float> b = {0.0f, 0.0f, 0.5f, 0.0f};
  const Case cases[] = {
      {"only blanks", {blank, blank}, 1.0, 2, {"", std::vector<CharInfo>{}, 0.0}},
      {"no steps", {}, 1.0, 2, {"", std::vector<CharInfo>{}, 0.0}},
      {"a a blank a: two characters",
       {a, a, blank, a},
       1.0,
       4,
       {"aa", std::vector<CharInfo>{{"a", 0.0, 0.5, 0.8f}, {"a", 0.75, 1.0, 0.8f}}, 0.8f}},
      {"a a a: one character", {a, a, a}, 1.0, 3, {"a", std::vector<CharInfo>{{"a", 0.0, 1.0, 0.8f}}, 0.8f}},
      {"score of the run's first step, mean over characters",
       {{0, 0.25f, 0, 0}, {0, 0.9f, 0, 0}, b},
       1.0,
       3,
       {"ab", std::vector<CharInfo>{{"a", 0.0, 2.0 / 3.0, 0.25}, {"b", 2.0 / 3.0, 1.0, 0.5}}, 0.375}},
      {"equal values go to the lower index",
       {{0.1f, 0.5f, 0.5f, 0.2f}},
       1.0,
       1,
       {"a", std::vector<CharInfo>{{"a", 0.0, 1.0, 0.5}}, 0.5}},
      {"all minus infinity is the blank",
       {{-infinity, -infinity, -infinity, -infinity}},
       1.0,
       1,
       {"", std::vector<CharInfo>{}, 0.0}},
      {"spans clamped to 1 past the crop",
       {a, a, b},
       10.0,
       25,
       {"ab", std::vector<CharInfo>{{"a", 0.0, 0.8, 0.8f}, {"b", 0.8, 1.0, 0.5}}, (double(0.8f) + 0.5) / 2}},
      {"a run starting past the crop",
       {blank, blank, blank, a},
       10.0,
       25,
       {"a", std::vector<CharInfo>{{"a", 1.0, 1.0, 0.8f}}, 0.8f}},
      {"an entry of several characters",
       {{0, 0, 0, 0.7f}},
       1.0,
       1,
       {"\xE0\xB8\x81\xE0\xB9\x89", std::vector<CharInfo>{{"\xE0\xB8\x81\xE0\xB9\x89", 0.0, 1.0, 0.7f}}, 0.7f}},
  };
  for (const Case& c : cases) {
    std::vector<float> values;
    for (const auto& step : c.steps) values.insert(values.end(), step.begin(), step.end());
    const RecText got = ctc_greedy_decode({values, c.steps.size(), 4}, classes, c.step_width, c.crop_width);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(CtcGreedyDecode, NanCountsAboveEveryNumberAndAnIndexBeyondTheListReadsEmpty) {
  const std::vector<std::string> classes = {"", "a", "b"};
  // The first NaN of a step wins; its score is that NaN, so the line's confidence is NaN as well.
  const std::vector<float> nans = {0.9f, nan_value, 0.99f, nan_value};
  const RecText nan_read = ctc_greedy_decode({nans, 1, 4}, classes, 1.0, 1);
  EXPECT_EQ(nan_read.text, "a");
  ASSERT_TRUE(nan_read.chars.has_value());
  ASSERT_EQ(nan_read.chars->size(), 1u);
  EXPECT_TRUE(std::isnan((*nan_read.chars)[0].score));
  EXPECT_TRUE(std::isnan(nan_read.confidence));

  // The model gives 5 classes, the list has 3: class 4 is a character with empty text.
  const std::vector<float> beyond = {0.0f, 0.1f, 0.0f, 0.0f, 0.6f, 0.0f, 0.0f, 0.7f, 0.0f, 0.0f};
  const RecText read = ctc_greedy_decode({beyond, 2, 5}, classes, 1.0, 2);
  EXPECT_EQ(read, (RecText{"b", std::vector<CharInfo>{{"", 0.0, 0.5, 0.6f}, {"b", 0.5, 1.0, 0.7f}},
                           (double(0.6f) + double(0.7f)) / 2}));
}

TEST(MixedLatinCount, CountsLatinLettersInWordsWithThai) {
  struct Case {
    const char* text;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"ภาษีAB", 2},                    // a Thai word with two Latin letters
      {"Tax ID ภาษี 123", 0},           // Latin letters only in words without Thai
      {"Tax ภาxษี ABก", 3},             // summed over the words that hold Thai
      {"AB\xC2\xA0ภาษี", 0},            // U+00A0 is white space
      {"AB\u3000ภาษี", 0},              // U+3000 too
      {"AB\u200Bภาษี", 2},              // U+200B is not
      {"\u0E01z", 1},                  // the first Thai letter
      {"\u0E4Ez", 1},                  // the last one
      {"\u0E4Fz \u0E50z \u0E00z", 0},  // Thai signs and digits are not letters
      {"ภาษีé\uFF21\u0131", 0},         // only A–Z and a–z count
      {"ภาษี1A\tB", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(mixed_latin_count(c.text), c.count) << c.text;
}

// ---- preparing crops -----------------------------------------------------------------------------

TEST(PrepareRecCrop, ScalesToTheHeightWithWidthInProportion) {
  struct Case {
    std::size_t rows, cols, height, out_cols;
  };
  const Case cases[] = {
      {7, 10, 48, 69},                     // 480 / 7 = 68.57 rounds up
      {48, 10, 48, 10},                    // already the height
      {96, 30, 48, 15}, {1000, 1, 48, 1},  // 0.048 rounds up to 1
      {10, 10, 0, 1},                      // a height of 0 gives width 1 and no rows
  };
  for (const Case& c : cases) {
    const Raster out = prepare_rec_crop(crop_of(c.rows, c.cols), c.height);
    EXPECT_EQ(out.rows, c.height) << c.rows << "x" << c.cols;
    EXPECT_EQ(out.cols, c.out_cols) << c.rows << "x" << c.cols;
    EXPECT_EQ(out.channels, 1u);
  }
  for (const Raster& empty : {Raster(0, 5, 3), Raster(5, 0, 1)}) EXPECT_EQ(prepare_rec_crop(empty, 48), empty);
}

TEST(PrepareRecCrop, FlattensTheFirstChannelAlone) {
  // Text marks only in the first (blue) channel; the other two are flat and differ from it.
  Raster crop(48, 40, 3);
  Plane blue(48, 40);
  for (std::size_t y = 0; y < 48; ++y) {
    for (std::size_t x = 0; x < 40; ++x) {
      const std::uint8_t v = (y > 15 && y < 30 && x % 6 < 3) ? 20 : 230;
      std::uint8_t* p = crop.pixel(y, x);
      p[0] = v;
      p[1] = 120;
      p[2] = 250;
      blue.data[y * 40 + x] = v;
    }
  }
  const Plane flat = flatten_background(blue);
  const Raster out = prepare_rec_crop(crop, 48);
  ASSERT_EQ(out.rows, 48u);
  ASSERT_EQ(out.cols, 40u);
  ASSERT_EQ(out.channels, 1u);
  EXPECT_EQ(out.data, flat.data);
  // Its first channel alone gives the same.
  EXPECT_EQ(prepare_rec_crop(first_channel(crop), 48), out);
}

// ---- reading lists of crops ----------------------------------------------------------------------

TEST(RecognizeBatch, SortsByRatioRunsFullBatchesAndRestoresCropOrder) {
  Scripted s({"", "x", " "}, echo_width);
  s.recognizer.rec.batch = 16;
  // 20 crops at the model's height, widths 20 to 115 in a scrambled order.
  std::vector<Raster> crops;
  std::vector<std::size_t> widths;
  for (std::size_t i = 0; i < 20; ++i) {
    widths.push_back(20 + (i * 7 % 20) * 5);
    crops.push_back(crop_of(48, widths.back()));
  }
  const auto read = s.recognizer.recognize_batch(crops, false);
  ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
  ASSERT_EQ(read->size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ((*read)[i].confidence, static_cast<double>(widths[i])) << i;

  ASSERT_EQ(s.first->calls.size(), 2u);
  EXPECT_EQ(s.first->calls[0].shape, (std::vector<std::int64_t>{16, 3, 48, 95}));  // the 16 narrowest: 20 … 95
  EXPECT_EQ(s.first->calls[1].shape, (std::vector<std::int64_t>{4, 3, 48, 115}));  // 100 … 115
  for (const Call& call : s.first->calls) {
    for (std::size_t k = 0; k < call.crops(); ++k) {
      const std::size_t width = call.written_width(k);
      EXPECT_EQ(width, 20 + 5 * (k + (&call == &s.first->calls[0] ? 0 : 16)));
      // Past the crop every cell of every channel and row stays 0.0; within it none does.
      for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t y = 0; y < call.rows(); ++y) {
          for (std::size_t x = 0; x < call.cols(); ++x)
            ASSERT_EQ(call.at(k, c, y, x) == 0.0f, x >= width) << k << " " << c << " " << y << " " << x;
        }
      }
    }
  }
}

TEST(RecognizeBatch, CropsOfEqualRatioKeepTheirInputOrderInTheTensor) {
  // 40 crops of two ratios, each with its own pixels: 20 columns for even indices, 30 for odd ones.
  std::vector<Raster> crops;
  for (std::size_t i = 0; i < 40; ++i) crops.push_back(crop_of(48, i % 2 == 0 ? 20 : 30, i));
  Scripted s({"", "x", " "}, echo_width);
  s.recognizer.rec.batch = 64;
  ASSERT_TRUE(s.recognizer.recognize_batch(crops, false).has_value());
  ASSERT_EQ(s.first->calls.size(), 1u);
  const Call& call = s.first->calls[0];
  const std::size_t slice = 3 * 48 * call.cols();
  // Each crop read alone gives its own slice of the tensor; the even crops come first, each group in order.
  for (std::size_t k = 0; k < 40; ++k) {
    const std::size_t i = k < 20 ? 2 * k : 2 * (k - 20) + 1;
    Scripted alone({"", "x", " "}, echo_width);
    const std::vector<Raster> pair = {crops[i], crop_of(48, 30)};  // the second keeps the batch 30 columns wide
    ASSERT_TRUE(alone.recognizer.recognize_batch(pair, false).has_value());
    const std::vector<float>& own = alone.first->calls[0].input;
    const std::vector<float> expected(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(slice));
    const std::vector<float> got(call.input.begin() + static_cast<std::ptrdiff_t>(k * slice),
                                 call.input.begin() + static_cast<std::ptrdiff_t>((k + 1) * slice));
    EXPECT_EQ(got, expected) << "position " << k << " should hold crop " << i;
  }
}

TEST(RecognizeBatch, BatchZeroReadsOneCropPerRun) {
  Scripted s({"", "x", " "}, echo_width);
  s.recognizer.rec.batch = 0;
  const std::vector<Raster> crops = {crop_of(48, 30), crop_of(96, 40), crop_of(48, 20)};
  const auto read = s.recognizer.recognize_batch(crops, false);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(s.first->calls.size(), 3u);
  for (const Call& call : s.first->calls) EXPECT_EQ(call.crops(), 1u);
  EXPECT_EQ(s.first->calls[0].cols(), 20u);
  EXPECT_EQ(s.first->calls[1].cols(), 20u);
  EXPECT_EQ(s.first->calls[2].cols(), 30u);
  EXPECT_EQ((*read)[0].confidence, 30.0);
  EXPECT_EQ((*read)[1].confidence, 20.0);
  EXPECT_EQ((*read)[2].confidence, 20.0);
}

TEST(RecognizeBatch, WritesPixelsAsSignedUnitValuesInANarrowBatchOfSixteen) {
  Scripted s({"", "x", " "}, echo_width);
  const Raster crop = crop_of(48, 10);
  const auto read = s.recognizer.recognize_batch(std::span(&crop, 1), false);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(s.first->calls.size(), 1u);
  const Call& call = s.first->calls[0];
  EXPECT_EQ(call.shape, (std::vector<std::int64_t>{1, 3, 48, 16}));
  const Raster prepared = prepare_rec_crop(crop, 48);
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t y = 0; y < 48; ++y) {
      for (std::size_t x = 0; x < 16; ++x) {
        const float expected = x < 10 ? (static_cast<float>(prepared.pixel(y, x)[0]) / 255.0f - 0.5f) * 2.0f : 0.0f;
        ASSERT_EQ(call.at(0, c, y, x), expected) << c << " " << y << " " << x;
      }
    }
  }
  // The extremes land on -1 and 1.
  EXPECT_EQ((static_cast<float>(0) / 255.0f - 0.5f) * 2.0f, -1.0f);
  EXPECT_EQ((static_cast<float>(255) / 255.0f - 0.5f) * 2.0f, 1.0f);
}

TEST(RecognizeBatch, ACropWiderThanMaxWidthIsSqueezedAndItsSpansAreFractionsOfIt) {
  // 25 steps over a batch 100 columns wide: 4 columns a step. Both crops read one character at steps 20–25.
  Scripted s({"", "x", " "}, [](const Call& call) {
    std::vector<Step> row(25, Step{0, 1.0f});
    for (std::size_t j = 20; j < 25; ++j) row[j] = {1, 0.9f};
    return std::expected<FloatTensor, EngineError>(output_of(std::vector(call.crops(), row), 3));
  });
  s.recognizer.rec.max_w = 100;
  const std::vector<Raster> crops = {crop_of(48, 300), crop_of(48, 50)};
  const auto read = s.recognizer.recognize_batch(crops, false);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(s.first->calls.size(), 1u);
  const Call& call = s.first->calls[0];
  EXPECT_EQ(call.shape, (std::vector<std::int64_t>{2, 3, 48, 100}));
  EXPECT_EQ(call.written_width(0), 50u);   // the narrow crop first
  EXPECT_EQ(call.written_width(1), 100u);  // the wide one squeezed to the full width
  EXPECT_EQ((*read)[0].chars, (std::vector<CharInfo>{{"x", 0.8, 1.0, 0.9f}}));
  EXPECT_EQ((*read)[1].chars, (std::vector<CharInfo>{{"x", 1.0, 1.0, 0.9f}}));  // past its written columns
}

TEST(RecognizeBatch, ChoosesTheSecondModelOnlyWhenAskedAndPresent) {
  Scripted without({"", "x", " "}, echo_width);
  const Raster crop = crop_of(48, 30);
  ASSERT_TRUE(without.recognizer.recognize_batch(std::span(&crop, 1), true).has_value());
  EXPECT_EQ(without.first->calls.size(), 1u);

  Scripted with({"", "x", " "}, echo_width, echo_width);
  ASSERT_TRUE(with.recognizer.recognize_batch(std::span(&crop, 1), true).has_value());
  ASSERT_TRUE(with.recognizer.recognize_batch(std::span(&crop, 1), false).has_value());
  EXPECT_EQ(with.first->calls.size(), 1u);
  EXPECT_EQ(with.second->calls.size(), 1u);

  ASSERT_TRUE(with.recognizer.recognize_batch({}, true).has_value());
  EXPECT_TRUE(with.recognizer.recognize_batch({}, false)->empty());
  EXPECT_EQ(with.first->calls.size() + with.second->calls.size(), 2u);  // an empty list runs no model
}

TEST(RecognizeBatch, RunFailuresEndTheWholeCallAndLeaveTheRecognizerUsable) {
  struct Case {
    const char* name;
    Respond second_run;
    std::string text;
  };
  const Case cases[] = {
      {"runtime failure",
       [](const Call&) { return std::expected<FloatTensor, EngineError>(std::unexpected(EngineError::model("boom"))); },
       "rec: boom"},
      {"two dimensions",
       [](const Call&) {
         return std::expected<FloatTensor, EngineError>(FloatTensor{std::vector<float>(40), {1, 40}});
       },
       "rec: output shape [1, 40]"},
      {"a first dimension other than the crop count",
       [](const Call&) {
         return std::expected<FloatTensor, EngineError>(FloatTensor{std::vector<float>(6), {2, 1, 3}});
       },
       "rec: output shape [2, 1, 3]"},
  };
  for (const Case& c : cases) {
    int runs = 0;
    Scripted s({"", "x", " "}, [&](const Call& call) { return ++runs == 2 ? c.second_run(call) : echo_width(call); });
    s.recognizer.rec.batch = 1;
    const std::vector<Raster> crops = {crop_of(48, 20), crop_of(48, 30)};
    EXPECT_EQ(error_of(s.recognizer.recognize_batch(crops, false)), EngineError::model(c.text)) << c.name;
    const auto again = s.recognizer.recognize_batch(crops, false);
    ASSERT_TRUE(again.has_value()) << c.name;
    EXPECT_EQ((*again)[1].confidence, 30.0) << c.name;
  }
}

// ---- reading the boxes of a page -----------------------------------------------------------------

// A page on which a tall box (20 wide, 60 high) follows a wide one (100 × 20). Its readings in the model's
// order: the tall upright crop (ratio 1/3), its two turned crops (ratio 3, k = 1 first), the wide crop (5).
TEST(RecognizePageLines, TheMostConfidentTurnWinsWithTiesToUprightThenCounterClockwise) {
  const Raster page = crop_of(120, 160);
  const std::vector<Quad> boxes = {box_at(10, 10, 100, 20), box_at(120, 40, 20, 60)};
  struct Case {
    float upright, counter_clockwise, clockwise;
    const char* text;
    bool turned;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 0.5f, "u", false}, {0.7f, 0.6f, 0.6f, "u", false}, {0.5f, 0.6f, 0.6f, "l", true},
      {0.5f, 0.6f, 0.7f, "r", true},  {0.5f, 0.4f, 0.6f, "r", true},  {0.5f, 0.7f, 0.6f, "l", true},
  };
  for (const Case& c : cases) {
    Scripted s({"", "u", "l", "r", "w", " "}, [&](const Call& call) {
      EXPECT_EQ(call.crops(), 4u);
      return std::expected<FloatTensor, EngineError>(
          output_of({{{1, c.upright}}, {{2, c.counter_clockwise}}, {{3, c.clockwise}}, {{4, 0.9f}}}, 6));
    });
    const auto read = recognize_page_lines(s.recognizer, crops_of(page, boxes));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].text, "w");
    EXPECT_TRUE((*read)[0].chars.has_value());
    EXPECT_EQ((*read)[1].text, c.text) << c.upright << " " << c.counter_clockwise << " " << c.clockwise;
    EXPECT_EQ((*read)[1].chars.has_value(), !c.turned) << c.text;
    ASSERT_EQ(s.first->calls.size(), 1u);
    EXPECT_EQ(s.first->calls[0].cols(), 240u);  // the wide crop, 100 × 20 scaled to 48 rows
  }
}

TEST(RecognizePageLines, ACropIsTallFromOneAndAHalfTimesItsWidth) {
  struct Case {
    float cols, rows;
    std::size_t crops_read;
  };
  const Case cases[] = {{20, 30, 3}, {20, 29, 1}, {30, 20, 1}};
  for (const Case& c : cases) {
    Scripted s({"", "x", " "}, echo_width);
    const auto read =
        recognize_page_lines(s.recognizer, crops_of(crop_of(60, 60), {box_at(5, 5, c.cols, c.rows)}));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(s.first->calls.size(), 1u);
    EXPECT_EQ(s.first->calls[0].crops(), c.crops_read) << c.cols << " x " << c.rows;
  }
}

TEST(RecognizePageLines, TheSecondModelRereadsMixedLinesAndWinsOnlyWithFewerLatinLetters) {
  // Classes: the blank, Thai ko kai, A, B, the space. Three wide boxes, narrowest first, so the model reads
  // them in box order. First readings: "กAB" (2 mixed letters), "AB" (none), "กA" (1).
  const std::vector<std::string> classes = {"", "\xE0\xB8\x81", "A", "B", " "};
  const std::vector<std::vector<Step>> first_rows = {
      {{1, 0.9f}, {2, 0.8f}, {0, 1.0f}, {3, 0.8f}}, {{2, 0.9f}, {0, 1.0f}, {3, 0.9f}}, {{1, 0.9f}, {2, 0.9f}}};
  const Raster page = crop_of(100, 300);
  const std::vector<Quad> boxes = {box_at(0, 0, 60, 20), box_at(0, 30, 80, 20), box_at(0, 60, 100, 20)};
  auto first = [&](const Call& call) {
    return std::expected<FloatTensor, EngineError>(
        output_of(std::vector(first_rows.begin(), first_rows.begin() + static_cast<std::ptrdiff_t>(call.crops())), 5));
  };
  // Second readings, in the order of the lines offered: "กA" (1 letter) and "กB" (1) for lines 0 and 2;
  // "กA", "" and "" when all three are offered.
  auto second = [](const Call& call) {
    const std::vector<std::vector<Step>> rows =
        call.crops() == 2 ? std::vector<std::vector<Step>>{{{1, 0.4f}, {2, 0.4f}}, {{1, 0.3f}, {3, 0.3f}}}
                          : std::vector<std::vector<Step>>{{{1, 0.4f}, {2, 0.4f}}, {}, {}};
    return std::expected<FloatTensor, EngineError>(output_of(rows, 5));
  };

  Scripted s(classes, first, second);
  auto read = recognize_page_lines(s.recognizer, crops_of(page, boxes));
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(s.second->calls.size(), 1u);
  EXPECT_EQ(s.second->calls[0].crops(), 2u);  // lines 0 and 2; "AB" holds no Thai
  EXPECT_EQ((*read)[0],
            (RecText{"\xE0\xB8\x81"
                     "A",
                     std::vector<CharInfo>{{"\xE0\xB8\x81", 0.0, 120.0 / 144.0, 0.4f}, {"A", 120.0 / 144.0, 1.0, 0.4f}},
                     0.4f}));  // fewer: replaced whole
  EXPECT_EQ((*read)[1].text, "AB");
  EXPECT_EQ((*read)[2].text,
            "\xE0\xB8\x81"
            "A");  // equal: the first stays
  EXPECT_EQ((*read)[2].confidence, 0.9f);

  // With min_mixed 0 every line is offered: "AB" keeps its reading (0 is not fewer than 0), "กA" loses it
  // to the empty one (0 is fewer than 1).
  Scripted all(classes, first, second);
  all.recognizer.rec2.min_mixed = 0;
  read = recognize_page_lines(all.recognizer, crops_of(page, boxes));
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(all.second->calls.size(), 1u);
  EXPECT_EQ(all.second->calls[0].crops(), 3u);
  EXPECT_EQ((*read)[0].text,
            "\xE0\xB8\x81"
            "A");
  EXPECT_EQ((*read)[1].text, "AB");
  EXPECT_EQ((*read)[2], (RecText{"", std::vector<CharInfo>{}, 0.0}));

  // A failing second model fails the page.
  Scripted failing(classes, first, [](const Call&) {
    return std::expected<FloatTensor, EngineError>(std::unexpected(EngineError::model("no")));
  });
  EXPECT_EQ(error_of(recognize_page_lines(failing.recognizer, crops_of(page, boxes))), EngineError::model("rec: no"));
}

TEST(RecognizePageLines, TurnedReadingsAreNotOfferedToTheSecondModel) {
  // One tall box whose clockwise reading, "กAB", is the most confident.
  const std::vector<std::string> classes = {"", "\xE0\xB8\x81", "A", "B", " "};
  Scripted s(
      classes,
      [](const Call&) {
        return std::expected<FloatTensor, EngineError>(
            output_of({{{1, 0.2f}, {2, 0.2f}}, {{1, 0.3f}}, {{1, 0.9f}, {2, 0.9f}, {3, 0.9f}}}, 5));
      },
      echo_width);
  s.recognizer.rec2.min_mixed = 0;
  const auto read = recognize_page_lines(s.recognizer, crops_of(crop_of(100, 100), {box_at(10, 10, 20, 60)}));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, (std::vector<RecText>{{"\xE0\xB8\x81"
                                          "AB",
                                          std::nullopt, 0.9f}}));
  EXPECT_TRUE(s.second->calls.empty());
}

TEST(RecognizePageLines, NoBoxesRunNoModelAndAFirstModelFailureFailsThePage) {
  Scripted s(
      {"", "x", " "},
      [](const Call&) { return std::expected<FloatTensor, EngineError>(std::unexpected(EngineError::model("down"))); },
      echo_width);
  const Raster page = crop_of(50, 50);
  EXPECT_EQ(recognize_page_lines(s.recognizer, crops_of(page, {})), std::vector<RecText>{});
  EXPECT_TRUE(s.first->calls.empty());
  EXPECT_EQ(error_of(recognize_page_lines(s.recognizer, crops_of(page, {box_at(0, 0, 40, 20)}))),
            EngineError::model("rec: down"));
  EXPECT_TRUE(s.second->calls.empty());
}

// ---- the real models -----------------------------------------------------------------------------

TEST_F(ModelFolder, BuildsWithTheStagedDictionaryAndKeepsItsSettings) {
  Config config;
  config.rec.batch = 4;
  config.rec2.min_mixed = 3;
  const auto built = recognizer_new(dir_, 1, config);
  ASSERT_TRUE(built.has_value()) << engine_error_text(built.error());
  EXPECT_EQ(built->classes.size(), 201u);  // the blank, 199 dictionary lines, the space
  EXPECT_EQ(built->classes.front(), "");
  EXPECT_EQ(built->classes.back(), " ");
  EXPECT_EQ(built->rec, config.rec);
  EXPECT_EQ(built->rec2, config.rec2);
  EXPECT_EQ(built->session2, nullptr);
}

TEST_F(ModelFolder, AClassCountThatDiffersFromTheListFailsTheProbe) {
  std::string dictionary = staged_dictionary();
  dictionary.erase(dictionary.rfind('\n', dictionary.size() - 2) + 1);  // without its last line
  write_dictionary(dictionary);
  EXPECT_EQ(error_of(recognizer_new(dir_, 1, Config{})),
            EngineError::model("rec: model has 201 output classes but rec_dict.txt gives 200"));
}

TEST_F(ModelFolder, ColourModeIsCheckedFirstAndShownQuoted) {
  fs::remove(dir_ / "rec_dict.txt");
  struct Case {
    std::string color;
    std::string shown;
  };
  const Case cases[] = {
      {"Flatten", "\"Flatten\""},
      {"gray", "\"gray\""},
      {"", "\"\""},
      {"a\"b\\c\n\t\x01", "\"a\\\"b\\\\c\\n\\t\\u{1}\""},
  };
  for (const Case& c : cases) {
    Config config;
    config.rec.color = c.color;
    EXPECT_EQ(error_of(recognizer_new(dir_, 1, config)),
              EngineError::model("rec.color " + c.shown + ": พอร์ตเฉพาะ \"flatten\""));
  }
  // With the right mode the missing dictionary is the failure.
  const fs::path dictionary = dir_ / "rec_dict.txt";
  EXPECT_EQ(error_of(recognizer_new(dir_, 1, Config{})),
            EngineError::model(dictionary.string() + ": No such file or directory (os error 2)"));
}

TEST_F(ModelFolder, SecondModelFromTheModelFolderOnly) {
  fs::copy_file(staged_models / "rec.onnx", dir_ / "rec-copy.onnx");
  Config config;
  config.rec2.file = "rec-copy.onnx";
  auto built = recognizer_new(dir_, 1, config);
  ASSERT_TRUE(built.has_value()) << engine_error_text(built.error());
  EXPECT_NE(built->session2, nullptr);

  // The second model is probed: the detection model refuses the probe's width of 16 columns.
  config.rec2.file = "det.onnx";
  const EngineError probe = error_of(recognizer_new(dir_, 1, config));
  EXPECT_EQ(probe.kind, EngineError::Kind::Model);
  EXPECT_TRUE(probe.text.starts_with("rec: ") && probe.text.size() > 5) << probe.text;
  EXPECT_FALSE(probe.text.starts_with("rec: model has")) << probe.text;

  // A missing file fails before any probe (the dictionary here would fail it).
  std::string dictionary = staged_dictionary();
  write_dictionary(dictionary.substr(0, dictionary.rfind('\n')));
  config.rec2.file = "rec2.onnx";
  EXPECT_EQ(error_of(recognizer_new(dir_, 1, config)),
            EngineError::model((dir_ / "rec2.onnx").string() + ": missing (named by config rec2.file)"));

  // A NUL would end the name at the OS, loading the file before it: refused.
  config.rec2.file = std::string("rec.onnx\0x", 10);
  EXPECT_EQ(error_of(recognizer_new(dir_, 1, config)),
            EngineError::model("rec2.file \"rec.onnx\\0x\": must name a file in the model folder"));

  // Names that would reach outside the folder are refused, even when they lead to a model.
  const std::string outside = (staged_models / "rec.onnx").string();
  for (const std::string& name :
       {outside, std::string("../") + dir_.filename().string() + "/rec.onnx", std::string("a\\rec.onnx"),
        std::string("..")}) {
    config.rec2.file = name;
    EXPECT_EQ(error_of(recognizer_new(dir_, 1, config)),
              EngineError::model("rec2.file \"" + (name.find('\\') != std::string::npos ? "a\\\\rec.onnx" : name) +
                                 "\": must name a file in the model folder"))
        << name;
  }
}

TEST_F(ModelFolder, ReadsPrintedDigits) {
  const auto built = recognizer_new(dir_, 1, Config{});
  ASSERT_TRUE(built.has_value()) << engine_error_text(built.error());
  const Raster digits = load_image_fixture(fixtures / "rec_digits.png");
  ASSERT_EQ(digits.channels, 3u);

  const auto read = built->recognize_batch(std::span(&digits, 1), false);
  ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
  ASSERT_EQ(read->size(), 1u);
  const RecText& line = (*read)[0];
  EXPECT_EQ(line.text, "0123456789");
  EXPECT_GT(line.confidence, 0.95);
  ASSERT_TRUE(line.chars.has_value());
  ASSERT_EQ(line.chars->size(), 10u);
  double previous_end = 0.0;
  for (const CharInfo& c : *line.chars) {
    EXPECT_LE(previous_end, c.start);
    EXPECT_LT(c.start, c.end);
    EXPECT_LE(c.end, 1.0);
    previous_end = c.end;
  }
}

TEST_F(ModelFolder, ReadsAPageLineUprightAndTurned) {
  const auto built = recognizer_new(dir_, 1, Config{});
  ASSERT_TRUE(built.has_value()) << engine_error_text(built.error());
  const Raster upright = load_image_fixture(fixtures / "rec_digits.png");
  // The same line turned clockwise: its box is tall, and the counter-clockwise turn reads it.
  const Raster turned = rotate_quarter_turns(upright, -1);
  for (const Raster* page : {&upright, &turned}) {
    const auto w = static_cast<float>(page->cols), h = static_cast<float>(page->rows);
    const auto read = recognize_page_lines(*built, crops_of(*page, {box_at(0, 0, w, h)}));
    ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].text, "0123456789");
    EXPECT_GT((*read)[0].confidence, 0.95);
    EXPECT_EQ((*read)[0].chars.has_value(), page == &upright);
  }
}

TEST_F(ModelFolder, ASecondModelCopyReadsTheSameLine) {
  fs::copy_file(staged_models / "rec.onnx", dir_ / "rec2.onnx");
  Config config;
  config.rec2.file = "rec2.onnx";
  const auto built = recognizer_new(dir_, 1, config);
  ASSERT_TRUE(built.has_value()) << engine_error_text(built.error());
  const Raster digits = load_image_fixture(fixtures / "rec_digits.png");
  const auto first = built->recognize_batch(std::span(&digits, 1), false);
  const auto second = built->recognize_batch(std::span(&digits, 1), true);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(*first, *second);
  EXPECT_EQ((*second)[0].text, "0123456789");
}
