// Sessions on the real runtime with the real models.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "ocr/ort.hpp"
#include "support/staged.hpp"

using namespace tolvane::ocr;
using namespace tolvane::test;
namespace fs = std::filesystem;

namespace {

// A deterministic image-like input in the detector's value range.
std::vector<float> pattern(std::size_t count) {
  std::vector<float> values(count);
  // The sine keeps the values within -2 and 2, and the same count gives the same input, so outputs
  // of separate runs can be compared exactly.
  for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) * 2.0);
  return values;
}

// Linux lists one entry per thread of the process in this folder, so threads started inside the
// runtime are counted as well.
std::size_t running_threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class OrtSession : public StagedRuntime {};

}  // namespace

// The model answers one value per input pixel: 3 × 64 × 96 values go in and 64 × 96 come out.
TEST_F(OrtSession, DetectionModelRunsWithLowMemoryOffAndOn) {
  const std::vector<std::int64_t> shape = {1, 3, 64, 96};
  const auto input = pattern(3 * 64 * 96);
  std::vector<std::vector<float>> outputs;
  for (bool low_memory : {false, true}) {
    auto session = build_session(staged_models / "det.onnx", 1, low_memory);
    ASSERT_TRUE(session.has_value()) << engine_error_text(session.error());
    const auto output = (*session)->run(input, shape);
    ASSERT_TRUE(output.has_value()) << engine_error_text(output.error());
    EXPECT_EQ(output->shape, (std::vector<std::int64_t>{1, 1, 64, 96}));
    ASSERT_EQ(output->values.size(), 64u * 96u);
    // A NaN fails this too, because both comparisons are false for it.
    for (float v : output->values) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    outputs.push_back(output->values);
  }
  // Exact equality: the low-memory setting may not change a single output value.
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(OrtSession, RecognitionModelGivesStepsByClasses) {
  auto session = build_session(staged_models / "rec.onnx", 1, false);
  ASSERT_TRUE(session.has_value()) << engine_error_text(session.error());
  // One blank three-channel strip, 48 high and 16 wide. At two steps per 8 columns that makes 4
  // steps of 201 class scores each, 804 values in all.
  const std::vector<float> input(3 * 48 * 16, 0.0f);
  const auto output = (*session)->run(input, std::vector<std::int64_t>{1, 3, 48, 16});
  ASSERT_TRUE(output.has_value()) << engine_error_text(output.error());
  ASSERT_EQ(output->shape.size(), 3u);
  EXPECT_EQ(output->shape[0], 1);
  EXPECT_EQ(output->shape[1], 4);  // two steps per 8 columns
  EXPECT_EQ(output->shape[2], 201);
  EXPECT_EQ(output->values.size(), 4u * 201u);
}

// A session made with `threads` 0 gets one intra-op thread, so building it starts no runtime threads.
TEST_F(OrtSession, ZeroThreadsMeansOneIntraOpThread) {
  // Only differences from this count are compared, since the process may already be running other
  // threads.
  const std::size_t before = running_threads();
  auto session = build_session(staged_models / "det.onnx", 0, false);
  ASSERT_TRUE(session.has_value()) << engine_error_text(session.error());
  EXPECT_EQ(running_threads(), before);
  auto wider = build_session(staged_models / "det.onnx", 3, false);
  ASSERT_TRUE(wider.has_value()) << engine_error_text(wider.error());
  // The calling thread serves as one of the three intra-op threads, so the runtime starts two
  // more. The first session is still alive here and adds none.
  EXPECT_EQ(running_threads(), before + 2);
}

// The whole error can be compared because its wording does not come from the runtime. The path
// stands in it twice: as the lead and inside the message.
TEST_F(OrtSession, MissingModelIsReportedBeforeTheRuntimeSeesIt) {
  const fs::path missing = staged_models / "rec2.onnx";
  const auto built = build_session(missing, 1, false);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(),
            EngineError::model(missing.string() + ": File at `" + missing.string() + "` does not exist"));
}

TEST_F(OrtSession, UnreadableModelCarriesItsPathAndTheRuntimeMessage) {
  // The process id keeps test processes that run at the same time from sharing this file.
  const fs::path text = fs::temp_directory_path() / ("tolvane-not-a-model-" + std::to_string(::getpid()) + ".onnx");
  std::ofstream(text) << "not a model\n";
  // Both paths exist, one as a text file and one as a folder, so neither ends in the "does not
  // exist" answer.
  for (const fs::path& model : {text, staged_models}) {
    const auto built = build_session(model, 1, false);
    ASSERT_FALSE(built.has_value()) << model;
    EXPECT_EQ(built.error().kind, EngineError::Kind::Model);
    const std::string lead = model.string() + ": ";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the lead is the runtime's own wording, so it is only required to be non-empty.
    EXPECT_EQ(built.error().text.rfind(lead, 0), 0u) << built.error().text;
    EXPECT_GT(built.error().text.size(), lead.size());
  }
  fs::remove(text);
}

TEST_F(OrtSession, RunFailuresAreValuesAndTheSessionStaysUsable) {
  auto session = build_session(staged_models / "det.onnx", 1, false);
  ASSERT_TRUE(session.has_value()) << engine_error_text(session.error());
  const auto input = pattern(3 * 64 * 96);
  struct Case { std::vector<std::int64_t> shape; std::size_t values; };
  // Each case breaks one thing. 3 × 64 values do fill the shape {1, 3, 64}, so only its rank is
  // wrong, and the last case passes the full count, so only the sign is.
  const Case failing[] = {
      {{1, 3, 64}, 3 * 64},          // wrong rank for the model
      {{1, 3, 64, 96}, 100},         // fewer values than the shape needs
      {{1, 3, -64, 96}, 3 * 64 * 96},  // negative dimension
  };
  for (const auto& c : failing) {
    const auto output = (*session)->run(std::span(input).first(c.values), c.shape);
    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(output.error().kind, EngineError::Kind::Model);
    EXPECT_FALSE(output.error().text.empty());
  }
  // The same session must still give a normal result after the three failures.
  const auto output = (*session)->run(input, std::vector<std::int64_t>{1, 3, 64, 96});
  ASSERT_TRUE(output.has_value()) << engine_error_text(output.error());
  EXPECT_EQ(output->shape, (std::vector<std::int64_t>{1, 1, 64, 96}));
}

TEST_F(OrtSession, RunsFromSeveralThreadsAreSerialised) {
  auto session = build_session(staged_models / "det.onnx", 1, false);
  ASSERT_TRUE(session.has_value()) << engine_error_text(session.error());
  const std::vector<std::int64_t> shape = {1, 3, 64, 96};
  const auto input = pattern(3 * 64 * 96);
  // A run with no other thread using the session gives the reference for the concurrent ones.
  const auto alone = (*session)->run(input, shape);
  ASSERT_TRUE(alone.has_value());
  // Each slot starts as an error, so a thread that stored nothing would fail the check below.
  std::vector<std::expected<FloatTensor, EngineError>> results(4, std::unexpected(EngineError::model("not run")));
  std::vector<std::thread> threads;
  // The captured reference is bound to the vector's element, not to a loop copy, so it stays valid
  // after the iteration ends. The vector must not be resized while the threads run.
  for (auto& result : results) threads.emplace_back([&] { result = (*session)->run(input, shape); });
  for (auto& t : threads) t.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result.has_value()) << engine_error_text(result.error());
    EXPECT_EQ(result->values, alone->values);
  }
}
