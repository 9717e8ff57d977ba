// The ONNX runtime and OCR models staged beside the build's programs, as the tests that run the real models load them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "ocr/ort.hpp"

namespace tolvane::test {

inline const std::filesystem::path staged_runtime = std::filesystem::path(TOLVANE_STAGED_DIR) / "libonnxruntime.so.1";
inline const std::filesystem::path staged_models =
    std::filesystem::path(TOLVANE_STAGED_DIR) / "models" / "vantorel-ocr-text";

// A test on the real runtime: it stops before its body when the staged runtime does not load.
class StagedRuntime : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ocr::runtime_load_error(staged_runtime), std::nullopt); }
};

}  // namespace tolvane::test
