// The model folder and the run-time libraries. The inference runtime loads once per process, so every test
// here needs a process of its own: ctest runs each discovered test separately.
#include "jobs/engine_setup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/staged.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

namespace fs = std::filesystem;
using test::staged_models;
using test::staged_runtime;

constexpr char no_program_dir[] = "หาโฟลเดอร์ของโปรแกรมไม่พบ — ติดตั้งโปรแกรมใหม่";

std::optional<std::string> variable(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

class EngineSetup : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TOLVANE_MODEL_DIR", "TOLVANE_PDFIUM", "TOLVANE_ORT_DYLIB"}) unsetenv(name);
  }

  // A program folder whose models folder holds the given files.
  fs::path program_with_models(std::initializer_list<const char*> files) {
    const fs::path models = program_ / "models" / "vantorel-ocr-text";
    fs::create_directories(models);
    for (const char* file : files) std::ofstream(models / file) << "model";
    return program_;
  }

  const test::TestFolder folder_{"tolvane-engine-setup"};
  const fs::path program_ = folder_.path();
};

TEST_F(EngineSetup, ModelFolderVariableWinsEvenEmptyOrWithoutModels) {
  const fs::path program = program_with_models({"rec.onnx"});
  for (const char* value : {"/no/models/here", ""}) {
    setenv("TOLVANE_MODEL_DIR", value, 1);
    EXPECT_EQ(resolve_model_dir(program), fs::path(value));
    EXPECT_EQ(resolve_model_dir(std::nullopt), fs::path(value));
  }
}

TEST_F(EngineSetup, ModelFolderBesideTheProgramWhenItHoldsTheRecogniser) {
  const fs::path program = program_with_models({"rec.onnx"});
  EXPECT_EQ(resolve_model_dir(program), program / "models" / "vantorel-ocr-text");
}

TEST_F(EngineSetup, BuildTimeModelFolderOtherwise) {
  // The build-time folder is the staged one, so a program run from any build tree finds real models.
  ASSERT_TRUE(fs::exists(staged_models / "rec.onnx"));
  EXPECT_EQ(resolve_model_dir(std::nullopt), staged_models);
  EXPECT_EQ(resolve_model_dir(program_), staged_models);
  EXPECT_EQ(resolve_model_dir(program_with_models({"det.onnx", "rec_dict.txt"})), staged_models);
}

TEST_F(EngineSetup, WithoutAProgramFolderNothingIsChanged) {
  EXPECT_EQ(configure_engine_libraries(std::nullopt), no_program_dir);
  EXPECT_EQ(variable("TOLVANE_PDFIUM"), std::nullopt);
  // The runtime was not touched: a later call still loads it.
  setenv("TOLVANE_ORT_DYLIB", staged_runtime.c_str(), 1);
  EXPECT_EQ(configure_engine_libraries(program_), std::nullopt);
}

TEST_F(EngineSetup, PdfLibraryVariablePointsBesideTheProgramOnlyWhenUnset) {
  setenv("TOLVANE_ORT_DYLIB", staged_runtime.c_str(), 1);
  EXPECT_EQ(configure_engine_libraries(program_), std::nullopt);
  EXPECT_EQ(variable("TOLVANE_PDFIUM"), (program_ / "libpdfium.so").string());
  for (const char* value : {"/elsewhere/libpdfium.so", ""}) {
    setenv("TOLVANE_PDFIUM", value, 1);
    EXPECT_EQ(configure_engine_libraries(program_), std::nullopt);
    EXPECT_EQ(variable("TOLVANE_PDFIUM"), value);
  }
}

TEST_F(EngineSetup, RuntimeBesideTheProgramLoadsOnce) {
  EXPECT_EQ(configure_engine_libraries(staged_runtime.parent_path()), std::nullopt);
  // A later call answers the stored outcome whatever it points at.
  EXPECT_EQ(configure_engine_libraries(program_), std::nullopt);
  setenv("TOLVANE_ORT_DYLIB", "/no/such/libonnxruntime.so.1", 1);
  EXPECT_EQ(configure_engine_libraries(program_), std::nullopt);
}

TEST_F(EngineSetup, MissingRuntimeFailsWithTheEngineTextAndStaysFailed) {
  const std::string failure =
      "model: ไม่พบไฟล์ onnxruntime ที่ " + (program_ / "libonnxruntime.so.1").string() + " — ติดตั้งโปรแกรมใหม่";
  EXPECT_EQ(configure_engine_libraries(program_), failure);
  EXPECT_EQ(configure_engine_libraries(staged_runtime.parent_path()), failure);
}

TEST_F(EngineSetup, RuntimeVariableWinsOverTheProgramFolder) {
  setenv("TOLVANE_ORT_DYLIB", staged_runtime.c_str(), 1);
  EXPECT_EQ(configure_engine_libraries(program_), std::nullopt);
}

TEST_F(EngineSetup, EmptyRuntimeVariableIsExplained) {
  setenv("TOLVANE_ORT_DYLIB", "", 1);
  EXPECT_EQ(configure_engine_libraries(staged_runtime.parent_path()),
            "model: ไม่ได้ระบุไฟล์ onnxruntime (ตัวอ่านเอกสาร) — ตั้ง TOLVANE_ORT_DYLIB หรือติดตั้งโปรแกรมใหม่");
}

}  // namespace
}  // namespace tolvane::jobs
