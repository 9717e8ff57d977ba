// Where the open and save dialogs open: the home folder first, then, for each kind of choice on its own, the
// folder where the last choice of that kind was made.
#include "app/shell/dialog_folders.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tolvane::app {
namespace {

namespace fs = std::filesystem;

class DialogFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* made = g_dir_make_tmp("dialog-folders-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    root_ = made;
    g_free(made);
    for (const char* folder : {"home", "scans/2568-01", "scans/2568-02", "reports"})
      fs::create_directories(root_ / folder);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string at(const std::string& relative) const { return (root_ / relative).string(); }

  fs::path root_;
};

TEST_F(DialogFoldersTest, EachKindOpensWhereItsLastChoiceWasMade) {
  DialogFolders folders(at("home"));
  for (const DialogKind kind : {DialogKind::files, DialogKind::folder, DialogKind::save})
    EXPECT_EQ(folders.start_folder(kind), at("home"));

  struct Case {
    const char* what;
    DialogKind kind;
    std::string chosen;
    std::string then;  // where that kind opens next
  };
  const Case cases[] = {
      {"files: their folder", DialogKind::files, at("scans/2568-01/ใบกำกับ 1.pdf"), at("scans/2568-01")},
      {"a folder: the folder it was chosen in", DialogKind::folder, at("scans/2568-02"), at("scans")},
      {"a folder given with a trailing slash", DialogKind::folder, at("scans/2568-02/"), at("scans")},
      {"a saved workbook: its folder", DialogKind::save, at("reports/ภาษีซื้อ 2568-01.xlsx"), at("reports")},
  };
  for (const Case& c : cases) {
    folders.remember(c.kind, c.chosen);
    EXPECT_EQ(folders.start_folder(c.kind), c.then) << c.what;
  }
  // Each kind kept its own.
  EXPECT_EQ(folders.start_folder(DialogKind::files), at("scans/2568-01"));
  EXPECT_EQ(folders.start_folder(DialogKind::folder), at("scans"));
  EXPECT_EQ(folders.start_folder(DialogKind::save), at("reports"));
}

TEST_F(DialogFoldersTest, AFolderGoneSinceOpensTheHomeFolder) {
  DialogFolders folders(at("home"));
  folders.remember(DialogKind::files, at("scans/2568-01/a.pdf"));
  fs::remove_all(root_ / "scans");
  EXPECT_EQ(folders.start_folder(DialogKind::files), at("home"));
}

}  // namespace
}  // namespace tolvane::app
