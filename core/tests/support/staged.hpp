// The ONNX runtime and OCR models staged beside the build's programs, as the tests that run the real models load them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "common/build_paths.hpp"
#include "ocr/engine.hpp"
#include "ocr/ort.hpp"

namespace tolvane::test {

inline const std::filesystem::path staged_runtime = std::filesystem::path(build_paths::staged_dir) / "libonnxruntime.so.1";
inline const std::filesystem::path staged_models =
    std::filesystem::path(build_paths::staged_dir) / "models" / "vantorel-ocr-text";

// A test on the real runtime: it stops before its body when the staged runtime does not load.
class StagedRuntime : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ocr::runtime_load_error(staged_runtime), std::nullopt); }
};

// A test that reads pages with one engine of one thread on the staged models.
class StagedEngine : public StagedRuntime {
 protected:
  void SetUp() override {
    StagedRuntime::SetUp();
    auto built = ocr::engine_new(staged_models, 1);
    ASSERT_TRUE(built.has_value()) << ocr::engine_error_text(built.error());
    engine_.emplace(std::move(*built));
  }

  std::optional<ocr::Engine> engine_;
};

}  // namespace tolvane::test
