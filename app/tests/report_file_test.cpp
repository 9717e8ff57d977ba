/*
 * Follows a report from the path the user chose to the finished workbook on disk. The first cases
 * check how the target and temporary paths are derived; the others call write_report_file in a
 * folder of their own and look at what is left there. Fixture and export derive the same temporary
 * name from the target and the process id, which lets a case put an obstacle exactly where the
 * export will work. Failures are judged by the error and by the old contents surviving.
 */
#include "jobs/report_file.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "jobs/texts.hpp"
#include "platform/platform.hpp"
#include "support/app_errors.hpp"
#include "support/test_folder.hpp"
#include "support/workbook.hpp"

namespace tolvane::jobs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

struct TargetCase {
  std::string chosen;
  std::string expected;
};

TEST(ExportTargetPath, AppendsXlsxUnlessTheLastComponentEndsInIt) {
  // The extension is matched without regard to letter case, and a different one is kept rather
  // than swapped: report.xls becomes report.xls.xlsx.
  const TargetCase cases[] = {
      {"/data/report", "/data/report.xlsx"},
      {"/data/REPORT.Xlsx", "/data/REPORT.Xlsx"},
      {"/data/report.xlsx", "/data/report.xlsx"},
      {"/data/report.xls", "/data/report.xls.xlsx"},
      {"/data/report.xlsxx", "/data/report.xlsxx.xlsx"},
      {"/data/report.xlsx.bak", "/data/report.xlsx.bak.xlsx"},
      {"/data/report.", "/data/report..xlsx"},
      // A name whose only dot leads has no extension; only the last component counts.
      {"/data/.xlsx", "/data/.xlsx.xlsx"},
      {"/data.xlsx/report", "/data.xlsx/report.xlsx"},
      {"/data/รายงาน.XLSX", "/data/รายงาน.XLSX"},
      {"report", "report.xlsx"},
  };
  for (const auto& c : cases) EXPECT_EQ(export_target_path(c.chosen), fs::path(c.expected)) << c.chosen;
}

TEST(ExportTemporaryPath, IsTheProcessesNameInTheTargetsFolder) {
  // The process id has to be read at run time, since the name differs from one process to the
  // next. A target without a folder gives a bare relative name.
  const std::string name = ".~tolvane-" + std::to_string(::getpid()) + ".tmp";
  EXPECT_EQ(export_temporary_path("/data/ภาษีซื้อ.xlsx"), fs::path("/data") / name);
  EXPECT_EQ(export_temporary_path("report.xlsx"), fs::path(name));
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary, so the file is flushed and closed before the function returns and the
// export sees the full text.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ReportFileTest : public testing::Test {
 protected:
  // One complete row is enough for a workbook the writer accepts; cases that need a refusal change
  // this input.
  ReportFileTest() {
    doc::ExportRow row;
    row.invoice_no = "IV-0001";
    row.seller_name = "บริษัท ผู้ขาย จำกัด";
    row.seller_tax_id = "0105512345671";
    row.seller_branch = "00000";
    row.base = 100000;
    row.vat = 7000;
    row.total = 107000;
    row.date = 2024y / March / 5d;
    row.confidence = 90;
    input = {"บริษัท ลูกค้า จำกัด", "Tolvane 0.2.1", {row}, 2024y / March / 1d};
  }

  // The names in the test's folder.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.insert(entry.path().filename().string());
    return names;
  }

  // The invoice number of the first data row of the workbook at the path.
  static std::string first_invoice(const fs::path& path) {
    const auto book = test::read_workbook(path);
    // An unreadable workbook gives an empty string, so the caller's comparison with IV-0001 fails
    // instead of the JSON lookup below.
    if (book.is_null()) return {};
    return book["sheets"][0]["cells"]["C6"]["value"].get<std::string>();
  }

  test::TestFolder folder{"tolvane-report-file"};
  // Declaration order matters: target is built from folder, and temporary from target.
  fs::path target = folder.path() / "report.xlsx";
  fs::path temporary = export_temporary_path(target);
  doc::ExportInput input;
};

TEST_F(ReportFileTest, ReplacesAnExistingTargetAndLeavesNoTemporaryFile) {
  write_text(target, "the old report");
  const auto written = write_report_file(target, input);
  ASSERT_TRUE(written.has_value()) << testing::PrintToString(written.error());
  EXPECT_EQ(first_invoice(target), "IV-0001");
  // Comparing the whole listing catches a leftover under any name, not just the expected temporary
  // one.
  EXPECT_EQ(entries(), std::set<std::string>{"report.xlsx"});
}

// Whatever is found at the temporary name is taken away, never written through.
TEST_F(ReportFileTest, AnEntryAtTheTemporaryNameIsReplacedNotFollowed) {
  const fs::path victim = folder.path() / "victim.txt";
  const fs::path nowhere = folder.path() / "nowhere.txt";
  // Three obstacles are tried: a plain file, a link to an existing file and a link whose target
  // does not exist. Writing through the second would overwrite victim.txt; writing through the
  // third would create nowhere.txt.
  const std::function<void()> plant[] = {
      [&] { write_text(temporary, "left by a crashed export"); },
      [&] { fs::create_symlink(victim, temporary); },
      [&] { fs::create_symlink(nowhere, temporary); },
  };
  for (std::size_t i = 0; i < std::size(plant); ++i) {
    SCOPED_TRACE(i);
    // Without this, the workbook from the previous round could satisfy the check on the target
    // even if this round wrote nothing.
    fs::remove(target);
    write_text(victim, "precious");
    plant[i]();
    const auto written = write_report_file(target, input);
    ASSERT_TRUE(written.has_value()) << testing::PrintToString(written.error());
    EXPECT_EQ(file_text(victim), "precious");
    // symlink_status looks at the entry itself, so even a dangling link at this name would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
    EXPECT_EQ(first_invoice(target), "IV-0001");
    EXPECT_EQ(entries(), (std::set<std::string>{"report.xlsx", "victim.txt"}));
  }
}

TEST_F(ReportFileTest, ATargetThatIsAFolderIsLeftAsItWas) {
  fs::create_directory(target);
  // A file inside shows that the folder was neither emptied nor replaced by a new one.
  write_text(target / "inside.txt", "kept");
  const auto written = write_report_file(target, input);
  ASSERT_FALSE(written.has_value());
  // This failure is reported as a User error, unlike the missing folder and the blocked temporary
  // name below, which are Internal.
  EXPECT_EQ(written.error().kind, AppError::Kind::User);
  EXPECT_TRUE(written.error().message.starts_with(texts::file_io_failed)) << written.error().message;
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(file_text(target / "inside.txt"), "kept");
  EXPECT_EQ(entries(), std::set<std::string>{"report.xlsx"});
}

TEST_F(ReportFileTest, ATargetInAMissingFolderIsAWriteFailure) {
  const auto written = write_report_file(folder.path() / "missing" / "report.xlsx", input);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), AppError::internal("ส่งออก Excel ไม่ได้: " + platform::system_error_text(ENOENT)));
  // The missing folder is not created on the way.
  EXPECT_TRUE(entries().empty());
}

// A folder at the temporary name cannot be claimed: the export fails and leaves the folder alone.
TEST_F(ReportFileTest, AFolderAtTheTemporaryNameIsAWriteFailure) {
  fs::create_directory(temporary);
  write_text(target, "the old report");
  const auto written = write_report_file(target, input);
  ASSERT_FALSE(written.has_value());
  // EEXIST shows that the failure came from creating the temporary file, before the target was
  // touched.
  EXPECT_EQ(written.error(), AppError::internal("ส่งออก Excel ไม่ได้: " + platform::system_error_text(EEXIST)));
  EXPECT_TRUE(fs::is_directory(temporary));
  EXPECT_EQ(file_text(target), "the old report");
}

// A workbook the writer refuses leaves neither a temporary file nor a changed target.
TEST_F(ReportFileTest, AWorkbookTheWriterRefusesLeavesTheTargetAsItWas) {
  write_text(target, "the old report");
  // A report without rows is what the writer refuses here.
  input.rows.clear();
  const auto written = write_report_file(target, input);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, AppError::Kind::Internal);
  EXPECT_TRUE(written.error().message.starts_with("ส่งออก Excel ไม่ได้: ")) << written.error().message;
  EXPECT_EQ(file_text(target), "the old report");
  EXPECT_EQ(entries(), std::set<std::string>{"report.xlsx"});
}

}  // namespace
}  // namespace tolvane::jobs
