/*
 * Stores the readings of scanned pages as document rows and reads them back, together with the
 * job's header data. A row belongs to one page of one file: a later reading updates it and keeps
 * its id, and the user's edits and confirmations outlast every reading shown here. The fixture
 * starts each test with one client, two jobs and three files but no documents. Writes go through
 * the store's functions, while checks and hand-made rows mostly use raw SQL on the same file.
 */
#include "jobs/document_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "jobs/database.hpp"
#include "jobs/storage_json.hpp"
#include "ocr/ocr_output.hpp"
#include "support/app_errors.hpp"
#include "support/raw_sqlite.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

using namespace std::chrono;
using test::query_value;
using test::run_sql;

// Job 1 of client 1 for February 2024 with the files 1 and 2; job 2 of the same client with file 3.
constexpr char two_jobs[] = R"(
INSERT INTO clients (id, name, tax_id, branch) VALUES (1, 'บริษัท ลูกค้า จำกัด', '0105551234567', '00001');
INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-02'), (2, 1, '2024-12');
INSERT INTO files (id, job_id, path, sha256) VALUES (1, 1, '/scans/ใบกำกับ.pdf', 'aa'), (2, 1, '/scans/b.png', 'bb'),
  (3, 2, '/scans/c.jpg', 'cc');
)";

// The invoice number is the only part that varies, so tests can tell one reading of a page from
// another. Calling it again with the same number gives the value to compare stored JSON with.
doc::AnalysedPage tax_invoice_page(std::string invoice_no) {
  doc::AnalysedPage page;
  page.kind = doc::DocKind::tax_invoice;
  page.page = {1654, 2339, {{"ใบกำกับภาษี", {1, 2, 3, 4, 5, 6, 7, 8}, 0.93, std::nullopt}}, doc::PageSource::Ocr, 1};
  page.fields.invoice_no = {std::move(invoice_no), 0.9f, std::nullopt};
  page.fields.total = {107000, 0.8f, std::nullopt};
  page.flags = {{"vat_missing", "ไม่พบ VAT", doc::Severity::red}};
  return page;
}

class DocumentStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(file);
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
    connection.emplace(std::move(*opened));
    ASSERT_TRUE(connection->execute_batch(two_jobs).has_value());
  }

  // One column of a document as text ("NULL" for NULL).
  std::string column(std::int64_t id, const std::string& expression) {
    // The expression goes into the SQL as it stands, so callers can pass json_extract calls or
    // joined columns as well as a column name.
    return query_value(file, "SELECT " + expression + " FROM documents WHERE id = " + std::to_string(id));
  }

  test::TestFolder folder{"tolvane-documents"};
  std::filesystem::path file = folder.path() / "tolvane.db";
  std::optional<Connection> connection;
};

// A page's rows through its readings: an error first, then a success, a second success, a failed re-read.
TEST_F(DocumentStoreTest, ReadingsOfOnePageKeepTheRowAndTheUsersWork) {
  // Each reading must write this tag. The updates below set engine to 'older' first, so that a tag
  // left over from the previous reading would be noticed.
  const std::string tag = ocr::engine_build_tag();

  // With no earlier row to keep, an error still creates one, with kind unknown and empty fields,
  // so the failure has a document to be shown on.
  const auto first = store_page_error(*connection, 1, 1, 1, "PDF: หน้า 1 ขนาดไม่ถูกต้อง");
  ASSERT_TRUE(first.has_value()) << testing::PrintToString(first.error());
  EXPECT_EQ(column(*first, "kind"), "unknown");
  // This is the JSON text null, not an SQL NULL. json_extract on it gives an SQL NULL, so queries
  // for the width need no special case.
  EXPECT_EQ(column(*first, "page_json"), "null");
  EXPECT_EQ(column(*first, "json_extract(page_json, '$.width')"), "NULL");
  EXPECT_EQ(column(*first, "fields_json"), fields_json(doc::Fields{}));
  EXPECT_EQ(column(*first, "edits_json"), "{}");
  EXPECT_EQ(column(*first, "confirmed_json"), "[]");
  EXPECT_EQ(column(*first, "reviewed"), "NULL");
  EXPECT_EQ(column(*first, "engine"), tag);
  EXPECT_EQ(column(*first, "error"), "PDF: หน้า 1 ขนาดไม่ถูกต้อง");

  // The user's work on the row, and an older engine, before the page is read again.
  run_sql(file, R"(UPDATE documents SET edits_json = '{"invoice_no":"A-2"}', confirmed_json = '["vat_missing"]',
                   reviewed = '[]', engine = 'older' WHERE id = )" +
                    std::to_string(*first));

  // A success replaces kind, page, fields and engine and clears the error. It also resets reviewed
  // from '[]' to NULL, since that review was of the earlier reading; the user's edits and
  // confirmations stay.
  const auto read = store_page(*connection, 1, 1, 1, tax_invoice_page("A-1"));
  ASSERT_TRUE(read.has_value()) << testing::PrintToString(read.error());
  EXPECT_EQ(*read, *first);
  EXPECT_EQ(column(*read, "kind"), "tax_invoice");
  EXPECT_EQ(column(*read, "page_json"), page_json(tax_invoice_page("A-1").page));
  // The page size is stored as floating point numbers, so 1654 reads back as 1654.0.
  EXPECT_EQ(column(*read, "json_extract(page_json, '$.width') || 'x' || json_extract(page_json, '$.height')"),
            "1654.0x2339.0");
  EXPECT_EQ(column(*read, "fields_json"), fields_json(tax_invoice_page("A-1").fields));
  EXPECT_EQ(column(*read, "error"), "NULL");
  EXPECT_EQ(column(*read, "reviewed"), "NULL");
  EXPECT_EQ(column(*read, "engine"), tag);
  EXPECT_EQ(column(*read, "edits_json"), R"({"invoice_no":"A-2"})");
  EXPECT_EQ(column(*read, "confirmed_json"), R"(["vat_missing"])");

  // No WHERE is needed, as the table holds just this one row.
  run_sql(file, "UPDATE documents SET reviewed = '[\"date_in_future\"]', engine = 'older'");
  // A failure after a success changes only error and engine. The last good page, its fields and
  // the review of them stay, because what the user reviewed is still what is stored.
  const auto failed = store_page_error(*connection, 1, 1, 1, "อ่านไฟล์ไม่ได้: Permission denied (os error 13)");
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(*failed, *first);
  EXPECT_EQ(column(*failed, "kind"), "tax_invoice");
  EXPECT_EQ(column(*failed, "page_json"), page_json(tax_invoice_page("A-1").page));
  EXPECT_EQ(column(*failed, "fields_json"), fields_json(tax_invoice_page("A-1").fields));
  EXPECT_EQ(column(*failed, "error"), "อ่านไฟล์ไม่ได้: Permission denied (os error 13)");
  EXPECT_EQ(column(*failed, "engine"), tag);
  EXPECT_EQ(column(*failed, "reviewed"), R"(["date_in_future"])");
  EXPECT_EQ(column(*failed, "edits_json"), R"({"invoice_no":"A-2"})");
  EXPECT_EQ(column(*failed, "confirmed_json"), R"(["vat_missing"])");

  // A new success clears the error and the review once more, and its own fields take over: A-3 in
  // place of A-1.
  const auto again = store_page(*connection, 1, 1, 1, tax_invoice_page("A-3"));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(column(*again, "json_extract(fields_json, '$.invoice_no.value')"), "A-3");
  EXPECT_EQ(column(*again, "error"), "NULL");
  EXPECT_EQ(column(*again, "reviewed"), "NULL");
  EXPECT_EQ(query_value(file, "SELECT count(*) FROM documents"), "1");
}

TEST_F(DocumentStoreTest, EachPageOfEachFileHasItsOwnRow) {
  // Against the first entry, the second changes the page and the third the file, while the fourth
  // is in another job, with that job's own file.
  const std::tuple<std::int64_t, std::int64_t, std::uint32_t> pages[] = {{1, 1, 1}, {1, 1, 2}, {1, 2, 1}, {2, 3, 1}};
  std::vector<std::int64_t> ids;
  for (const auto& [job, file_id, page_no] : pages) {
    const auto id = store_page(*connection, job, file_id, page_no, tax_invoice_page("X"));
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(document_job_id(*connection, *id), job);
    EXPECT_EQ(column(*id, "file_id || '/' || page_no"), std::to_string(file_id) + "/" + std::to_string(page_no));
    ids.push_back(*id);
  }
  // Sorting puts equal ids next to each other, so finding no equal neighbours proves that all four
  // differ.
  std::ranges::sort(ids);
  EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end());

  // A later reading that stops after the first page leaves the second as it was.
  const std::string second_before =
      query_value(file, "SELECT fields_json FROM documents WHERE file_id = 1 AND page_no = 2");
  ASSERT_TRUE(store_page(*connection, 1, 1, 1, tax_invoice_page("Y")).has_value());
  EXPECT_EQ(query_value(file, "SELECT fields_json FROM documents WHERE file_id = 1 AND page_no = 2"), second_before);
}

TEST_F(DocumentStoreTest, DatabaseFailuresBecomeTheDatabaseText) {
  // File 99 does not exist, and below it is job 99 that is missing. Both are caught by the foreign
  // keys and not by a lookup beforehand, so they come back as internal errors with SQLite's own
  // message.
  const auto no_file = store_page(*connection, 1, 99, 1, tax_invoice_page("X"));
  EXPECT_EQ(no_file, std::unexpected(AppError::internal("ฐานข้อมูลผิดพลาด: FOREIGN KEY constraint failed")));
  const auto no_job = store_page_error(*connection, 99, 1, 1, "x");
  EXPECT_EQ(no_job, std::unexpected(AppError::internal("ฐานข้อมูลผิดพลาด: FOREIGN KEY constraint failed")));
  EXPECT_EQ(query_value(file, "SELECT count(*) FROM documents"), "0");
}

TEST_F(DocumentStoreTest, PageSourceOfADocument) {
  doc::AnalysedPage page = tax_invoice_page("A-1");
  // A leap day and an all-zero quad, which must come back as a quad and not as nullopt. The whole
  // of fields is compared, so the confidences have to survive the trip through JSON exactly too.
  page.fields.date = {2024y / February / 29, 1.0f, ocr::Quad{}};
  const auto stored = store_page(*connection, 1, 1, 3, page);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(page_source(*connection, *stored), (PageSourceRow{"/scans/ใบกำกับ.pdf", 3, "aa", page.fields}));

  struct Case {
    const char* what;
    std::int64_t page_no;
    const char* fields;
    std::uint32_t expected_page;
    doc::Fields expected_fields;
  };
  // Page numbers are clamped, not wrapped: 5000000000 becomes 4294967295, where cutting it to 32
  // bits would give 705032704. Fields that cannot be read, such as an amount of 1.5, do not fail
  // the call but give empty fields.
  const Case cases[] = {
      {"page 0 counts as the first", 0, "null", 1, {}},
      {"a negative page counts as the first", -4, "{}", 1, {}},
      {"unreadable fields read as empty", 2, R"({"base":{"value":1.5,"confidence":1,"quad":null}})", 2, {}},
      {"page beyond 32 bits", 5000000000, "null", 4294967295u, {}},
  };
  for (const auto& c : cases) {
    // Raw SQL, because store_page takes the page number as 32 bits unsigned and could not write
    // these values.
    run_sql(file,
            "INSERT INTO documents (id, job_id, file_id, page_no, kind, page_json, fields_json, engine) "
            "VALUES (50, 1, 2, " +
                std::to_string(c.page_no) + ", 'tax_invoice', 'null', '" + c.fields + "', 'e')");
    EXPECT_EQ(page_source(*connection, 50), (PageSourceRow{"/scans/b.png", c.expected_page, "bb", c.expected_fields}))
        << c.what;
    // Id 50 has to be free again for the next case.
    run_sql(file, "DELETE FROM documents WHERE id = 50");
  }
}

TEST_F(DocumentStoreTest, MissingDocumentsAndJobs) {
  // No document is stored here and the jobs are 1 and 2, so 7 matches nothing. A missing row is
  // reported as a user error, unlike the database failures above.
  EXPECT_EQ(page_source(*connection, 7), std::unexpected(AppError::user("ไม่พบเอกสาร")));
  EXPECT_EQ(document_job_id(*connection, 7), std::unexpected(AppError::user("ไม่พบเอกสาร")));
  EXPECT_EQ(job_header(*connection, 7), std::unexpected(AppError::user("ไม่พบงานนี้")));
}

TEST_F(DocumentStoreTest, JobHeaderTakesTheClientAndTheFirstDayOfTheMonth) {
  // The job stores only '2024-02'; the period adds day 1. The branch is the client's own 00001.
  EXPECT_EQ(job_header(*connection, 1),
            (doc::JobHeader{"บริษัท ลูกค้า จำกัด", "0105551234567", "00001", 2024y / February / 1}));
  EXPECT_EQ(job_header(*connection, 2)->period, 2024y / December / 1);

  // The schema lets through months that the calendar does not have.
  run_sql(file, "UPDATE jobs SET month = '2024-13' WHERE id = 2");
  // Month 13 is refused and not carried over into January 2025. The error is an internal one, as
  // the bad value comes from the database.
  EXPECT_EQ(job_header(*connection, 2), std::unexpected(AppError::internal("เดือนต้องอยู่ในรูป ปปปป-ดด")));
}

}  // namespace
}  // namespace tolvane::jobs
