// Loading the inference runtime. The runtime loads once per process, so every test here needs a process of
// its own: ctest runs each discovered test separately. Running this executable as a whole is not meaningful.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ocr/ort.hpp"
#include "support/staged.hpp"
#include "support/test_folder.hpp"

using namespace tolvane::ocr;
using namespace tolvane::test;
namespace fs = std::filesystem;

namespace {

const fs::path staged_det = staged_models / "det.onnx";

std::optional<EngineError> model_error(const std::string& text) { return EngineError::model(text); }

// A fresh folder for one test, removed afterwards.
class RuntimeLoad : public ::testing::Test {
 protected:
  // Clears a value inherited from the shell, which would otherwise stand in for the path that a
  // test leaves out. Tests that need the variable set it in their body, after this has run.
  void SetUp() override { unsetenv("TOLVANE_ORT_DYLIB"); }
  // Must stay declared before dir_: members are initialised in declaration order, and dir_ takes
  // its value from this folder.
  const TestFolder folder_{"tolvane-ort-load"};
  const fs::path dir_ = folder_.path();
};

}  // namespace

TEST_F(RuntimeLoad, NoPathAndVariableUnset) {
  EXPECT_EQ(runtime_load_error(std::nullopt),
            model_error("ไม่ได้ระบุไฟล์ onnxruntime (ตัวอ่านเอกสาร) — ตั้ง TOLVANE_ORT_DYLIB หรือติดตั้งโปรแกรมใหม่"));
}

// A variable set to the empty text gives the same message as an unset one.
TEST_F(RuntimeLoad, VariableSetEmpty) {
  setenv("TOLVANE_ORT_DYLIB", "", 1);
  EXPECT_EQ(runtime_load_error(std::nullopt),
            model_error("ไม่ได้ระบุไฟล์ onnxruntime (ตัวอ่านเอกสาร) — ตั้ง TOLVANE_ORT_DYLIB หรือติดตั้งโปรแกรมใหม่"));
}

// An empty path still counts as a given path, so the message differs from the one for no path at
// all. It begins with a colon because the path shown before it is empty.
TEST_F(RuntimeLoad, EmptyPathCannotBeMadeAbsolute) {
  EXPECT_EQ(runtime_load_error(fs::path()), model_error(": cannot make an empty path absolute"));
}

// The folder exists, yet the answer is the not-found text: existence alone is not enough to reach
// the loader.
TEST_F(RuntimeLoad, FolderIsNotALibraryFile) {
  EXPECT_EQ(runtime_load_error(dir_),
            model_error("ไม่พบไฟล์ onnxruntime ที่ " + dir_.string() + " — ติดตั้งโปรแกรมใหม่"));
}

TEST_F(RuntimeLoad, RelativePathIsShownMadeAbsolute) {
  const fs::path relative = "no-such-folder/libonnxruntime.so.1";
  EXPECT_EQ(runtime_load_error(relative),
            model_error("ไม่พบไฟล์ onnxruntime ที่ " + (fs::current_path() / relative).string() +
                        " — ติดตั้งโปรแกรมใหม่"));
}

// The path appears three times: in the outer message, in the "failed to load from" part and at the
// head of the dynamic loader's own text.
TEST_F(RuntimeLoad, TextFileFailsInTheLoader) {
  const fs::path text = dir_ / "libonnxruntime.so.1";
  // 200 bytes are more than the 64-byte ELF header; glibc answers a shorter file with "file too
  // short" instead. The temporary stream closes at the end of this statement, so the content is
  // written before the load.
  std::ofstream(text) << std::string(200, 'x') << "\n";
  const std::string shown = text.string();
  EXPECT_EQ(runtime_load_error(text),
            model_error("โหลด onnxruntime ไม่สำเร็จ (" + shown + "): failed to load from `" + shown + "`: " + shown +
                        ": invalid ELF header"));
}

// Pointing the variable at a folder is enough: the folder's name in the error shows that the
// variable was consulted.
TEST_F(RuntimeLoad, VariableNamesTheLibraryWhenNoPathIsGiven) {
  setenv("TOLVANE_ORT_DYLIB", dir_.c_str(), 1);
  EXPECT_EQ(runtime_load_error(std::nullopt),
            model_error("ไม่พบไฟล์ onnxruntime ที่ " + dir_.string() + " — ติดตั้งโปรแกรมใหม่"));
}

// As an argument nullopt means no path, as an answer it means no error. Once the first call has
// loaded the library, a path that does not exist and a missing path both still answer success.
TEST_F(RuntimeLoad, RealLibraryLoadsAndLaterPathsAreIgnored) {
  EXPECT_EQ(runtime_load_error(staged_runtime), std::nullopt);
  EXPECT_EQ(runtime_load_error(fs::path("/no/such/libonnxruntime.so.1")), std::nullopt);
  EXPECT_EQ(runtime_load_error(std::nullopt), std::nullopt);
}

TEST_F(RuntimeLoad, FailedLoadIsKeptAndNeverRetried) {
  const auto first = runtime_load_error(dir_);
  ASSERT_TRUE(first.has_value());
  // Even the real library gets the first error, whose text still names dir_.
  EXPECT_EQ(runtime_load_error(staged_runtime), first);
  EXPECT_EQ(runtime_load_error(staged_runtime), first);
}

// Here build_session is the first to need the runtime. The bogus path afterwards would fail if it
// were tried, so its success shows that the load had already happened.
TEST_F(RuntimeLoad, BuildSessionFirstLoadsFromTheVariable) {
  setenv("TOLVANE_ORT_DYLIB", staged_runtime.c_str(), 1);
  EXPECT_TRUE(build_session(staged_det, 1, false).has_value());
  EXPECT_EQ(runtime_load_error(fs::path("/no/such/libonnxruntime.so.1")), std::nullopt);
}

// The fixture has unset the variable, so the load started by build_session fails. Its error is the
// runtime's text without the model path in front, and naming the real library afterwards does not
// replace it.
TEST_F(RuntimeLoad, BuildSessionAnswersTheStoredFailureUnchanged) {
  const std::string text = "ไม่ได้ระบุไฟล์ onnxruntime (ตัวอ่านเอกสาร) — ตั้ง TOLVANE_ORT_DYLIB หรือติดตั้งโปรแกรมใหม่";
  const auto built = build_session(staged_det, 1, false);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), EngineError::model(text));
  EXPECT_EQ(runtime_load_error(staged_runtime), model_error(text));
}

TEST_F(RuntimeLoad, ConcurrentFirstCallersAllSeeTheOneOutcome) {
  // Sized before the threads start, so that each thread writes an element of its own and nothing
  // is reallocated under them.
  std::vector<std::optional<EngineError>> answers(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < answers.size(); ++i)
    threads.emplace_back([&, i] { answers[i] = runtime_load_error(i % 2 == 0 ? staged_runtime : dir_); });
  for (auto& t : threads) t.join();
  // Even slots pass the real library and odd ones a folder, so the first caller decides between
  // success and failure. Which one wins is left open; the eight answers only have to agree.
  for (const auto& answer : answers) EXPECT_EQ(answer, answers[0]);
}

// The fake runtime library: its version text and entry point are chosen per case.
struct FakeCase {
  const char* name;
  const char* library;
  const char* version;  // nullptr: the library answers a NULL version text
  // True makes the test set TOLVANE_FAKE_ORT_BASE to "null", for the case where the entry point
  // answers no API base.
  bool null_base;
  // Expected text after the library's absolute path has been put in for each "{path}".
  std::string expected;
};

// GoogleTest finds this through argument-dependent lookup. Without it a case would be printed as
// raw bytes, including pointers that can change from run to run.
void PrintTo(const FakeCase& c, std::ostream* os) { *os << c.name; }

class FakeRuntime : public ::testing::TestWithParam<FakeCase> {};

TEST_P(FakeRuntime, AnswersTheExactText) {
  const FakeCase& c = GetParam();
  // A null version needs the variable removed, not merely left alone, or an inherited value would
  // replace the NULL answer.
  if (c.version != nullptr) setenv("TOLVANE_FAKE_ORT_VERSION", c.version, 1);
  else unsetenv("TOLVANE_FAKE_ORT_VERSION");
  if (c.null_base) setenv("TOLVANE_FAKE_ORT_BASE", "null", 1);
  std::string expected = c.expected;
  // One placeholder is replaced per pass, since the no_entry_point text holds two; 6 is the length
  // of "{path}". The loop ends because the library paths do not contain the placeholder
  // themselves.
  for (std::size_t at; (at = expected.find("{path}")) != std::string::npos;)
    expected.replace(at, 6, c.library);
  EXPECT_EQ(runtime_load_error(fs::path(c.library)), model_error(expected));
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Versions, FakeRuntime,
    ::testing::Values(
        FakeCase{"minor_30", TOLVANE_FAKE_ORT, "1.30.2", false,
                 "onnxruntime ที่ {path} เป็นรุ่น 1.30.2 — ต้องรุ่น 1.31 ขึ้นไป (ติดตั้งโปรแกรมใหม่)"},
        FakeCase{"major_2_minor_5", TOLVANE_FAKE_ORT, "2.5.0", false,
                 "onnxruntime ที่ {path} เป็นรุ่น 2.5.0 — ต้องรุ่น 1.31 ขึ้นไป (ติดตั้งโปรแกรมใหม่)"},
        FakeCase{"no_minor", TOLVANE_FAKE_ORT, "1", false,
                 "onnxruntime ที่ {path} เป็นรุ่น 1 — ต้องรุ่น 1.31 ขึ้นไป (ติดตั้งโปรแกรมใหม่)"},
        FakeCase{"null_version", TOLVANE_FAKE_ORT, nullptr, false,
                 "โหลด onnxruntime ไม่สำเร็จ ({path}): `OrtGetApiBase.GetVersionString` returned a malformed string"},
        FakeCase{"non_utf8_version", TOLVANE_FAKE_ORT, "1.\xff", false,
                 "โหลด onnxruntime ไม่สำเร็จ ({path}): `OrtGetApiBase.GetVersionString` returned a malformed string"},
        // Accepted by the version rule; the fake then offers no function table.
        FakeCase{"accepted_without_table", TOLVANE_FAKE_ORT, "1.31.0", false,
                 "โหลด onnxruntime ไม่สำเร็จ ({path}): `OrtGetApiBase.GetApi(31)` returned nothing"},
        FakeCase{"null_api_base", TOLVANE_FAKE_ORT, "1.31.1", true,
                 "โหลด onnxruntime ไม่สำเร็จ ({path}): `OrtGetApiBase` returned nothing"},
        FakeCase{"no_entry_point", TOLVANE_FAKE_ORT_NO_ENTRY, "1.31.1", false,
                 "โหลด onnxruntime ไม่สำเร็จ ({path}): {path} does not export `OrtGetApiBase`"}),
    [](const ::testing::TestParamInfo<FakeCase>& info) { return std::string(info.param.name); });

// Only the piece after the first dot is compared with 31: "0.31.0" passes while "2.5.0" fails, as
// 5 is below 31. One leading plus sign is allowed, two are not. 4294967295 is the largest 32-bit
// value; one more is refused instead of wrapping to 0.
TEST(RuntimeVersionRule, SecondPieceAsUnsigned32BitNumber) {
  struct Case { const char* version; bool accepted; };
  const Case cases[] = {
      {"1.31.1", true},  {"1.31.0", true},   {"1.32.1", true},       {"1.31", true},
      {"0.31.0", true},  {"1.+31.0", true},  {"1.4294967295", true}, {"9.100.0-dev", true},
      {"1.30.2", false}, {"2.5.0", false},   {"1", false},           {"1.", false},
      {"1..31", false},  {"1.3x.0", false},  {"1.-31", false},       {"1.++31", false},
      {"1.+", false},    {"1. 31", false},   {"1.4294967296", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(runtime_version_accepted(c.version), c.accepted) << c.version;
}
