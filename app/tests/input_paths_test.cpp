#include "jobs/input_paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

using Path = std::filesystem::path;

constexpr char sha256_of_nothing[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(SupportedSource, PdfJpegAndPngByExtensionInAnyCase) {
  struct Case {
    const char* path;
    bool supported;
  };
  const Case cases[] = {
      {"/s/scan.pdf", true},   {"/s/scan.PDF", true},    {"/s/photo.JPEG", true}, {"/s/photo.jpg", true},
      {"/s/a.Png", true},      {"/s/a.b.pdf", true},     {"/s/scan.tif", false},  {"/s/scan", false},
      {"/s/scan.", false},     {"/s/.pdf", false},       {"/s/pdf", false},       {"/s/scan.pdf.txt", false},
      {"/s/scan.pdf/", false}, {"/s/scan.p\xff", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_supported_source(c.path), c.supported);
  }
}

TEST(PathText, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(path_text("/สแกน/ใบกำกับ.pdf"), "/สแกน/ใบกำกับ.pdf");
  EXPECT_EQ(path_text("/s/a\xff" "b.pdf"), "/s/a\uFFFDb.pdf");
}

class InputPathsTest : public testing::Test {
 protected:
  test::TestFolder folder{"tolvane-input-paths"};

  Path write(const Path& relative, const std::string& bytes) {
    const Path path = folder.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

// A path that is not a regular file is never read: a FIFO would wait for a writer forever.
TEST_F(InputPathsTest, FilesThatCannotBeFingerprintedAreUnreadableWithTheReason) {
  const Path fifo = folder.path() / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Path missing = folder.path() / "gone.pdf";
  const CollectedInputs inputs = collect_input_paths({fifo, missing});
  EXPECT_TRUE(inputs.files.empty());
  EXPECT_TRUE(inputs.unsupported.empty());
  using Unreadable = std::vector<std::pair<Path, std::string>>;
  EXPECT_EQ(inputs.unreadable,
            (Unreadable{{fifo, "อ่าน / เขียนไฟล์ไม่สำเร็จ (Invalid argument (os error 22))"},
                        {missing, "ไม่พบไฟล์หรือโฟลเดอร์ — อาจถูกย้ายหรือลบ (No such file or directory (os error 2))"}}));
}

// Names in an old single-byte Thai encoding (TIS-620 "สแกน" and "งาน") are no UTF-8: stored as text they
// would name files that are not there, so the user is told to rename them, whether a file is given itself,
// found in a given folder or below a folder so named; a file that is not supported stays unsupported.
TEST_F(InputPathsTest, PathsThatAreNotUtf8AreUnreadableAndNeverFingerprinted) {
  const std::string scan = "\xca\xe1\xa1\xb9";
  const std::string work = "\xa7\xd2\xb9";
  const Path given = write("given/" + scan + ".pdf", "given");
  const Path found = write("folder/" + scan + ".png", "found");
  const Path kept = write("folder/kept.jpg", "");
  const Path notes = write("folder/" + scan + ".txt", "notes");
  const Path below = write("folder/" + work + "/below.pdf", "below");
  const Path named = write(work + "/inside.pdf", "inside");

  const CollectedInputs inputs = collect_input_paths({given, folder.path() / "folder", folder.path() / work});
  const std::string reason = "ชื่อไฟล์หรือโฟลเดอร์มีตัวอักษรที่โปรแกรมอ่านไม่ได้ — เปลี่ยนชื่อแล้วเพิ่มเข้างานใหม่";
  using Unreadable = std::vector<std::pair<Path, std::string>>;
  EXPECT_EQ(inputs.unreadable, (Unreadable{{given, reason}, {below, reason}, {found, reason}, {named, reason}}));
  using Files = std::vector<std::pair<Path, std::string>>;
  EXPECT_EQ(inputs.files, (Files{{kept, sha256_of_nothing}}));
  EXPECT_EQ(inputs.unsupported, std::vector<Path>{notes});
}

// The window shell hands chosen and dropped paths over as text: a name that is not UTF-8 (TIS-620 "สแกน")
// arrives with U+FFFD in place of its bytes and names nothing. File and folder alike get the reason of such
// names, not "not found" or "unsupported"; a file whose name really holds U+FFFD is taken.
TEST_F(InputPathsTest, ANameTheShellCouldNotGiveAsTextIsToldToBeRenamed) {
  const std::string scan = "\xca\xe1\xa1\xb9";
  write(scan + ".pdf", "file");
  write(scan + "/inside.pdf", "inside");
  const Path real = write("\uFFFD.pdf", "");
  const Path file_text = path_text(folder.path() / (scan + ".pdf"));
  const Path folder_text = path_text(folder.path() / scan);
  ASSERT_NE(file_text.native().find("\uFFFD"), std::string::npos);

  const CollectedInputs inputs = collect_input_paths({file_text, folder_text, real});
  const std::string reason = "ชื่อไฟล์หรือโฟลเดอร์มีตัวอักษรที่โปรแกรมอ่านไม่ได้ — เปลี่ยนชื่อแล้วเพิ่มเข้างานใหม่";
  using Unreadable = std::vector<std::pair<Path, std::string>>;
  EXPECT_EQ(inputs.unreadable, (Unreadable{{file_text, reason}, {folder_text, reason}}));
  using Files = std::vector<std::pair<Path, std::string>>;
  EXPECT_EQ(inputs.files, (Files{{real, sha256_of_nothing}}));
  EXPECT_TRUE(inputs.unsupported.empty());
}

// An empty path is no path: it must not become the current folder and be walked.
TEST_F(InputPathsTest, EmptyPathIsUnsupportedAndRelativePathsAreMadeAbsolute) {
  write("here.pdf", "");
  std::filesystem::current_path(folder.path());
  const CollectedInputs inputs = collect_input_paths({"", "here.pdf", "."});
  using Files = std::vector<std::pair<Path, std::string>>;
  // "." is the folder itself, walked: the same file once more.
  EXPECT_EQ(inputs.files, (Files{{folder.path() / "here.pdf", sha256_of_nothing},
                                 {folder.path() / "." / "here.pdf", sha256_of_nothing}}));
  EXPECT_EQ(inputs.unsupported, std::vector<Path>{Path()});
  EXPECT_TRUE(inputs.unreadable.empty());
}

TEST_F(InputPathsTest, WalkStopsAtFoldersThreeLevelsDownAndFollowsPathOrder) {
  for (const char* name : {"b", "B", "a/2", "a/1/x", "a/1/deep/y", "a/1/deep/deeper/z", "a-", "a0"}) write(name, name);
  std::vector<Path> list;
  walk_input_path(folder.path(), 0, list);
  std::vector<Path> expected;
  // a/1/deep is a folder three levels down: neither y nor z is found.
  for (const char* name : {"B", "a/1/x", "a/2", "a-", "a0", "b"}) expected.push_back(folder.path() / name);
  EXPECT_EQ(list, expected);

  // The depth counts from where the walk starts.
  list.clear();
  walk_input_path(folder.path() / "a", 1, list);
  EXPECT_EQ(list, (std::vector<Path>{folder.path() / "a/1/x", folder.path() / "a/2"}));
}

}  // namespace
}  // namespace tolvane::jobs
