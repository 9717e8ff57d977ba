/*
 * Checks how verify_model_checksums reads a SHA256SUMS list and which failure it reports. The
 * fixture puts two small model files into a folder; a test then writes a list, or puts a folder in
 * its place, and compares the answer with the expected error text, where no value means that the
 * check passed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ocr/checksums.hpp"
#include "support/test_folder.hpp"

using namespace tolvane::ocr;
using tolvane::test::TestFolder;
namespace fs = std::filesystem;

namespace {

// SHA-256 of the three bytes "abc", the content of det.onnx below.
const std::string det_digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string det_digest_upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
// Has the length of a real digest, so a mismatch comes from its value and not from its shape.
const std::string wrong_digest(64, '0');
const std::string det_mismatch = "det.onnx: SHA-256 mismatch (damaged or modified model file)";

// A model folder holding det.onnx ("abc") and rec.onnx, removed afterwards.
class ModelChecksums : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "det.onnx", std::ios::binary) << "abc";
    // No list below names this file, so the passing rows also show that an unlisted model file is
    // no error.
    std::ofstream(dir_ / "rec.onnx", std::ios::binary) << "rec";
  }
  // Opening the stream truncates the file, so each call replaces the previous list; the temporary
  // closes it before the check reads it.
  void write_list(const std::string& text) { std::ofstream(dir_ / "SHA256SUMS", std::ios::binary) << text; }

  // The check's answer: nothing when it passes, else the error's text.
  std::optional<std::string> check() {
    const auto result = verify_model_checksums(dir_);
    if (result) return std::nullopt;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(result.error().kind, EngineError::Kind::Model);
    return result.error().text;
  }

  // Must stay above dir_, which is initialised from it.
  const TestFolder folder_{"tolvane-sums"};
  const fs::path dir_ = folder_.path();
};

}  // namespace

// A missing list passes, unlike one that exists but cannot be read.
TEST_F(ModelChecksums, FolderWithoutListPasses) { EXPECT_EQ(check(), std::nullopt); }

TEST_F(ModelChecksums, LinesOfTheList) {
  struct Case { const char* what; std::string list; std::optional<std::string> answer; };
  const Case cases[] = {
      {"only other files", wrong_digest + "  model.bin\n" + wrong_digest + "  rec3.onnx\n", std::nullopt},
      {"matching digest", det_digest + "  det.onnx\n", std::nullopt},
      {"upper-case digest", det_digest_upper + "  det.onnx\n", std::nullopt},
      {"tab separator and CR LF", det_digest + "\tdet.onnx\r\n", std::nullopt},
      {"no-break space, leading blanks, further fields", "  " + det_digest + "\u00A0det.onnx extra fields\n",
       std::nullopt},
      {"last line without LF", wrong_digest + "  det.onnx", det_mismatch},
      {"wrong digest", wrong_digest + "  det.onnx\n", det_mismatch},
      {"./*det.onnx checked", wrong_digest + "  ./*det.onnx\n", det_mismatch},
      {"./*det.onnx matching", det_digest + "  ./*det.onnx\n", std::nullopt},
      {"././det.onnx checked", wrong_digest + "  ././det.onnx\n", det_mismatch},
      {"**det.onnx checked", wrong_digest + " **det.onnx\n", det_mismatch},
      {"*./det.onnx ignored", wrong_digest + "  *./det.onnx\n", std::nullopt},
      {"DET.ONNX ignored", wrong_digest + "  DET.ONNX\n", std::nullopt},
      {"one field ignored", "det.onnx\n\n   \n", std::nullopt},
      {"short digest", det_digest.substr(0, 63) + "  det.onnx\n", det_mismatch},
      {"long digest", det_digest + "a  det.onnx\n", det_mismatch},
      {"listed missing rec2.onnx", det_digest + "  det.onnx\n" + wrong_digest + "  rec2.onnx\n",
       (dir_ / "rec2.onnx").string() + ": No such file or directory (os error 2)"},
      {"first failure ends the check", wrong_digest + "  det.onnx\n" + wrong_digest + "  rec2.onnx\n", det_mismatch},
      {"a name listed twice is checked twice", det_digest + "  det.onnx\n" + wrong_digest + "  det.onnx\n",
       det_mismatch},
      {"list not UTF-8", det_digest + "  det.onnx \xff\n",
       (dir_ / "SHA256SUMS").string() + ": the file is not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    write_list(c.list);
    EXPECT_EQ(check(), c.answer) << c.what;
  }
}

TEST_F(ModelChecksums, UnreadableListFailsWithItsPath) {
  // A folder under the list's name exists but cannot be read as a file, which gives the system's
  // error 21.
  fs::create_directory(dir_ / "SHA256SUMS");
  EXPECT_EQ(check(), (dir_ / "SHA256SUMS").string() + ": Is a directory (os error 21)");
}
