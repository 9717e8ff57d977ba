/*
 * Exercises the export of a job to an Excel workbook against a real database file and a real
 * reports folder. The fixture opens the database, inserts two jobs, and lets a test add documents
 * to job 1; the test then calls export_job_to_file and checks what came of it in three places: the
 * returned counts or error, the folder's contents with the workbook read back, and the job's
 * exported_at. Refused and failed exports must leave both the folder and exported_at untouched.
 * The last test needs none of this and only pins the JSON form of the counts.
 */
#include "jobs/job_export.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "jobs/database.hpp"
#include "jobs/evaluation.hpp"
#include "jobs/report_file.hpp"
#include "jobs/review_operations.hpp"
#include "jobs/storage_json.hpp"
#include "jobs/texts.hpp"
#include "support/app_errors.hpp"
#include "support/invoice_fields.hpp"
#include "support/raw_sqlite.hpp"
#include "support/test_folder.hpp"
#include "support/workbook.hpp"

namespace tolvane::jobs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using nlohmann::json;

// Passed to each export and expected back in cell B4 of the workbook's third sheet.
constexpr char producer[] = "Tolvane 0.2.1";

// Job 1 of March 2024 with three source files, the last one's name not UTF-8; job 2 with no document.
constexpr char jobs_and_files[] = R"(
INSERT INTO clients (id, name, tax_id, branch) VALUES (1, 'บริษัท ลูกค้า จำกัด', '0105551234567', '00000');
INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-03'), (2, 1, '2024-04');
INSERT INTO files (id, job_id, path, sha256) VALUES (1, 1, '/scans/ใบกำกับ มีนาคม.pdf', 'aa'),
  (2, 1, '/scans/b.png', 'bb'), (3, 1, CAST(X'2F7363616E732F63FF2E6A7067' AS TEXT), 'cc');
)";

// A full tax invoice of the client's March that raises no flag.
doc::Fields invoice(std::string invoice_no, year_month_day date) {
  return test::clean_invoice_fields(std::move(invoice_no), "0105557654321", date);
}

// The same invoice with a VAT that is not 7 % of its base: an open red flag.
doc::Fields wrong_vat(std::string invoice_no) {
  // The total moves together with the VAT, so the sum still fits: 109000 - 9000 leaves a base of
  // 100000, whose 7 % would be 7000, not 9000.
  doc::Fields f = invoice(std::move(invoice_no), 2024y / March / 1d);
  f.vat.value = 9000;
  f.total.value = 109000;
  return f;
}

// One document to insert. The defaults describe a readable tax invoice in file 1 with nothing
// confirmed, so a test names only what differs. confirmed is a JSON array of flag names, and a set
// error marks a page that could not be read.
struct Row {
  std::int64_t file_id = 1;
  std::string kind = "tax_invoice";
  doc::Fields fields = {};
  std::string confirmed = "[]";
  std::optional<std::string> error = std::nullopt;
};

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which is why callers compare with text that is not empty.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class JobExportTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so tests may dereference connection
  // without checking it.
  void SetUp() override {
    auto opened = open_database(database);
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
    connection.emplace(std::move(*opened));
    ASSERT_TRUE(connection->execute_batch(jobs_and_files).has_value());
  }

  void add(const Row& row) {
    // Documents always go to job 1. The page number rises across all files rather than per file,
    // so no two documents share a page and their order of insertion is also their page order.
    const auto added = connection->execute(
        "INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, confirmed_json, engine, error)"
        " VALUES (1, ?1, ?2, ?3, 'null', ?4, ?5, 'test', ?6)",
        {row.file_id, ++page_no, row.kind, fields_json(row.fields), row.confirmed, row.error});
    ASSERT_TRUE(added.has_value()) << testing::PrintToString(added.error());
  }

  // Reads through the database file, not through the fixture's connection; an SQL NULL comes back
  // as the text "NULL".
  std::string exported_at(std::int64_t job_id = 1) {
    return test::query_value(database, "SELECT exported_at FROM jobs WHERE id = " + std::to_string(job_id));
  }

  // A set, because a directory is iterated in no fixed order. Comparing the whole set also catches
  // a temporary file left behind by an export.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(reports)) names.insert(entry.path().filename().string());
    return names;
  }

  // The order of these members matters: database and reports are initialised from folder, and
  // connection, declared after them, is closed before folder is destroyed.
  test::TestFolder folder{"tolvane-job-export"};
  fs::path database = folder.path() / "tolvane.db";
  fs::path reports = [this] {
    fs::create_directory(folder.path() / "reports");
    return folder.path() / "reports";
  }();
  std::optional<Connection> connection;
  std::int64_t page_no = 0;
};

// Every kind of document lands in one counter; the rows come out by date, then invoice number bytes,
// whatever their order in the job, and the workbook replaces the file that was at the target.
TEST_F(JobExportTest, AMixedJobWritesItsExportableInvoicesInDateAndNumberOrder) {
  add({.fields = invoice("INV-9", 2024y / March / 20d)});
  add({.fields = wrong_vat("R-1")});
  add({.kind = "abbr_tax_invoice", .fields = invoice("A-1", 2024y / March / 2d)});
  add({.file_id = 2, .fields = invoice("INV-10", 2024y / March / 20d)});
  add({.file_id = 2, .kind = "quotation"});
  add({.file_id = 2, .error = "อ่านหน้านี้ไม่ได้"});
  doc::Fields yellow = invoice("B-7", 2024y / February / 28d);  // unreviewed invoice_no_low_confidence
  yellow.invoice_no.confidence = 0.5f;
  add({.file_id = 3, .fields = yellow});
  doc::Fields undated = invoice("U-1", 2024y / March / 1d);  // its red date_missing confirmed
  undated.date = {};
  add({.file_id = 3, .fields = undated, .confirmed = R"(["date_missing"])"});
  add({.file_id = 3, .fields = invoice("INV-1", 2024y / March / 20d)});

  // The premises: the yellow invoice awaits review and is exportable, the undated one has no open red flag.
  const auto evaluated = evaluate_job_documents(*connection, 1);
  // The index follows the order of the add calls: 6 is B-7 and 7 is U-1. Confirming date_missing
  // takes U-1 out of red, but without a date it still cannot be exported.
  ASSERT_TRUE(evaluated.has_value());
  ASSERT_EQ(evaluated->size(), 9u);
  EXPECT_EQ((*evaluated)[6].status, "review");
  EXPECT_TRUE((*evaluated)[6].exportable);
  EXPECT_EQ((*evaluated)[7].status, "review");
  EXPECT_FALSE((*evaluated)[7].exportable);

  std::ofstream(reports / "report.xlsx") << "the old report";
  // An old export time shows that exporting again overwrites the value instead of only filling in
  // a NULL.
  test::run_sql(database, "UPDATE jobs SET exported_at = '2000-01-01 00:00:00' WHERE id = 1");
  // The target is given without an extension, yet report.xlsx is the file that gets replaced.
  const auto summary = export_job_to_file(*connection, 1, (reports / "report").string(), producer);
  ASSERT_TRUE(summary.has_value()) << testing::PrintToString(summary.error());
  // The counts add up to the nine documents: four rows; R-1 and the undated U-1 under skipped_red;
  // the abbreviated invoice and the quotation under not_exported; one failed page.
  EXPECT_EQ(*summary, (ExportSummary{.rows = 4, .skipped_red = 2, .not_exported = 2, .errors = 1}));

  EXPECT_EQ(entries(), std::set<std::string>{"report.xlsx"});
  const json book = test::read_workbook(reports / "report.xlsx");
  ASSERT_FALSE(book.is_null());
  const json& cells = book["sheets"][0]["cells"];
  EXPECT_EQ(cells["A2"]["value"], "บริษัท ลูกค้า จำกัด");
  // The heading gives the year in the Buddhist era: 2024 + 543 = 2567.
  EXPECT_EQ(cells["A3"]["value"], "เดือนภาษี มีนาคม 2567");
  // INV-10 comes before INV-9 because the numbers compare as bytes and '1' is below '9'. The
  // February invoice is still part of the March report, and a file name that is not UTF-8 shows
  // U+FFFD.
  const std::vector<std::vector<std::string>> expected = {
      {"B-7", "2024-02-28", "c\ufffd.jpg"},
      {"INV-1", "2024-03-20", "c\ufffd.jpg"},
      {"INV-10", "2024-03-20", "b.png"},
      {"INV-9", "2024-03-20", "ใบกำกับ มีนาคม.pdf"},
  };
  // Invoice rows start at sheet row 6, so four of them fill rows 6 to 9 and row 10 must be absent.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string row = std::to_string(i + 6);
    SCOPED_TRACE(row);
    EXPECT_EQ(cells["C" + row]["value"], expected[i][0]);
    EXPECT_EQ(cells["B" + row]["value"]["date"], expected[i][1]);
    EXPECT_EQ(cells["K" + row]["value"], expected[i][2]);
  }
  EXPECT_FALSE(cells.contains("C10"));
  EXPECT_EQ(book["sheets"][2]["cells"]["B4"]["value"], producer);

  // Bounded on both sides: the time must be later than a minute ago, which the value from 2000 is
  // not, and must not lie in the future.
  EXPECT_EQ(test::query_value(database,
                              "SELECT exported_at > datetime('now', '-1 minute') AND exported_at <= datetime('now')"
                              " FROM jobs WHERE id = 1"),
            "1");
  EXPECT_EQ(exported_at(2), "NULL");
}

// Nothing to write is the user's to fix: the counts say why, and neither a file nor the job changes.
TEST_F(JobExportTest, NoExportableRowNamesBothCountsAndWritesNothing) {
  add({.kind = "abbr_tax_invoice", .fields = invoice("A-1", 2024y / March / 2d)});
  add({.kind = "abbr_tax_invoice", .fields = invoice("A-2", 2024y / March / 3d)});
  add({.fields = wrong_vat("R-1")});
  // A failed page appears in neither count of the message, which names only the one red invoice
  // and the two of another kind.
  add({.error = "อ่านหน้านี้ไม่ได้"});
  const auto summary = export_job_to_file(*connection, 1, (reports / "report.xlsx").string(), producer);
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error(),
            AppError::user("ยังไม่มีใบที่พร้อมส่งออก — ใบกำกับที่ติดธงแดง 1 ใบ ต้องแก้หรือกดยืนยันก่อน "
                           "(ใบอย่างย่อ / ชนิดอื่น 2 ใบ ไม่ส่งออกเป็นภาษีซื้อ)"));
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(exported_at(), "NULL");

  // Job 2 exists but holds no documents, so it gets the same message with zeros and not the error
  // for an unknown job.
  const auto empty_job = export_job_to_file(*connection, 2, (reports / "report.xlsx").string(), producer);
  ASSERT_FALSE(empty_job.has_value());
  EXPECT_EQ(empty_job.error(),
            AppError::user("ยังไม่มีใบที่พร้อมส่งออก — ใบกำกับที่ติดธงแดง 0 ใบ ต้องแก้หรือกดยืนยันก่อน "
                           "(ใบอย่างย่อ / ชนิดอื่น 0 ใบ ไม่ส่งออกเป็นภาษีซื้อ)"));
}

// The two failures differ in kind: a folder standing at the target is reported as a User error, a
// missing parent folder as an Internal one with the export prefix. exported_at is checked after
// both.
TEST_F(JobExportTest, AFailedWriteLeavesTheTargetAndTheJobAsTheyWere) {
  add({.fields = invoice("INV-1", 2024y / March / 20d)});
  fs::create_directory(reports / "report.xlsx");
  std::ofstream(reports / "report.xlsx" / "inside.txt") << "kept";

  const auto into_folder = export_job_to_file(*connection, 1, (reports / "report.xlsx").string(), producer);
  ASSERT_FALSE(into_folder.has_value());
  EXPECT_EQ(into_folder.error().kind, AppError::Kind::User);
  EXPECT_EQ(entries(), std::set<std::string>{"report.xlsx"});
  EXPECT_EQ(file_text(reports / "report.xlsx" / "inside.txt"), "kept");

  const auto missing_folder = export_job_to_file(*connection, 1, (reports / "gone" / "r.xlsx").string(), producer);
  ASSERT_FALSE(missing_folder.has_value());
  EXPECT_EQ(missing_folder.error().kind, AppError::Kind::Internal);
  EXPECT_TRUE(missing_folder.error().message.starts_with("ส่งออก Excel ไม่ได้: ")) << missing_folder.error().message;
  EXPECT_EQ(exported_at(), "NULL");
}

// The PDF of an invoice and its scan, whose OCR read the letter O as 0: both are held back as one
// invoice, and once the user lets one of them through, the report claims its VAT once.
TEST_F(JobExportTest, AnInvoiceAddedAsPdfAndAsScanIsWrittenOnce) {
  add({.file_id = 1, .fields = invoice("DO2402-0457", 2024y / March / 5d)});
  add({.file_id = 2, .fields = invoice("D02402-0457", 2024y / March / 5d)});
  const auto evaluated = evaluate_job_documents(*connection, 1);
  ASSERT_TRUE(evaluated.has_value());
  for (const EvaluatedDocument& document : *evaluated) {
    EXPECT_EQ(document.status, "red") << document.doc.fields.invoice_no.value.value_or("");
    EXPECT_FALSE(document.exportable);
  }
  // Only the first document's duplicate flag is confirmed. The second stays red, hence one row
  // written and one skipped.
  const auto confirmed = store_confirmation(*connection, (*evaluated)[0].doc.id, "duplicate_in_job");
  ASSERT_TRUE(confirmed.has_value()) << testing::PrintToString(confirmed.error());

  const auto summary = export_job_to_file(*connection, 1, (reports / "report.xlsx").string(), producer);
  ASSERT_TRUE(summary.has_value()) << testing::PrintToString(summary.error());
  EXPECT_EQ(*summary, (ExportSummary{.rows = 1, .skipped_red = 1, .not_exported = 0, .errors = 0}));
  const json book = test::read_workbook(reports / "report.xlsx");
  ASSERT_FALSE(book.is_null());
  const json& cells = book["sheets"][0]["cells"];
  EXPECT_EQ(cells["C6"]["value"], "DO2402-0457");
  EXPECT_FALSE(cells.contains("C7"));
}

TEST_F(JobExportTest, AJobThatDoesNotExistIsNotFound) {
  const auto summary = export_job_to_file(*connection, 9, (reports / "report.xlsx").string(), producer);
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error(), AppError::user(texts::job_not_found));
  EXPECT_TRUE(entries().empty());
}

// Compares the dumped text rather than parsed values, so a renamed or reordered key fails the
// test.
TEST(ExportSummaryJson, KeepsTheMembersOrder) {
  const nlohmann::ordered_json summary = ExportSummary{.rows = 2, .skipped_red = 1, .not_exported = 3, .errors = 4};
  EXPECT_EQ(summary.dump(), R"({"rows":2,"skipped_red":1,"not_exported":3,"errors":4})");
}

}  // namespace
}  // namespace tolvane::jobs
