#include "jobs/jobs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "jobs/database.hpp"
#include "jobs/storage_json.hpp"
#include "support/app_errors.hpp"
#include "support/invoice_fields.hpp"
#include "support/raw_sqlite.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

using test::query_value;
using test::run_sql;

// A tax invoice to client ข (0105551234567, head office) of February 2024 that raises no flag.
doc::Fields clean_invoice() {
  using namespace std::chrono;
  return test::clean_invoice_fields("TX-2024-0057", "0105557654321", year{2024} / 2 / 10);
}

class JobsTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(file);
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
    connection.emplace(std::move(*opened));
    run_sql(file,
            "INSERT INTO clients (id, name, tax_id) VALUES (1, 'ข บริษัท', '0105551234567'), "
            "(2, 'ก บริษัท', '0107537000017')");
  }

  test::TestFolder folder{"tolvane-jobs"};
  std::filesystem::path file = folder.path() / "tolvane.db";
  std::optional<Connection> connection;
};

TEST_F(JobsTest, MonthMustBeFourDigitsHyphenAndAMonthNumber) {
  const char* refused[] = {"2024-00", "2024-13", "2024-1", "24-01",   "2024/01", "2024-+1", "+024-01",
                           "2024-1 ", " 2024-01", "2024-01 ", "2024-๐๑", "202４-01", "",       "2024--1"};
  for (const char* month : refused) {
    SCOPED_TRACE(month);
    EXPECT_EQ(insert_job(*connection, 1, month), std::unexpected(AppError::user("เดือนต้องอยู่ในรูป ปปปป-ดด")));
  }
  EXPECT_EQ(query_value(file, "SELECT count(*) FROM jobs"), "0");

  for (const char* month : {"2024-01", "2024-12", "0000-10"}) {
    SCOPED_TRACE(month);
    const auto id = insert_job(*connection, 1, month);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(query_value(file, "SELECT month FROM jobs WHERE id = " + std::to_string(*id)), month);
  }
}

TEST_F(JobsTest, SecondJobOfAClientForAMonthIsRefused) {
  const auto first = insert_job(*connection, 1, "2024-03");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(insert_job(*connection, 1, "2024-03"), std::unexpected(AppError::user("มีงานของบริษัทนี้เดือนนี้แล้ว")));
  // Another client, or another month, is a job of its own.
  EXPECT_TRUE(insert_job(*connection, 2, "2024-03").has_value());
  EXPECT_TRUE(insert_job(*connection, 1, "2024-04").has_value());
  EXPECT_EQ(query_value(file, "SELECT count(*) FROM jobs"), "3");
}

// Job 1 (client ข, February) holds one clean invoice, one tax invoice of which nothing was read, a
// failed page and a page of another kind; job 3 (client ข, March) the same invoice twice; job 2
// (client ก, February) nothing.
TEST_F(JobsTest, JobListNewestMonthFirstThenClientNameWithItsCounts) {
  run_sql(file, R"(
    INSERT INTO jobs (id, client_id, month, exported_at) VALUES
      (1, 1, '2024-02', NULL), (2, 2, '2024-02', '2024-03-05 10:00:00'), (3, 1, '2024-03', NULL);
    INSERT INTO files (id, job_id, path, sha256) VALUES
      (1, 1, '/s/a.pdf', 'a'), (2, 1, '/s/b.pdf', 'b'), (3, 3, '/s/c.pdf', 'c');
  )");
  const std::string clean = fields_json(clean_invoice());
  struct Document {
    std::int64_t job_id;
    std::int64_t file_id;
    const char* kind;
    std::string fields;
    std::optional<std::string> error;
  };
  const Document documents[] = {
      {1, 1, "tax_invoice", clean, std::nullopt},     // ready and exportable
      {1, 1, "tax_invoice", "{}", std::nullopt},      // nothing read: needs review
      {1, 2, "tax_invoice", clean, "อ่านไม่ได้"},     // a failed page: neither
      {1, 2, "invoice", clean, std::nullopt},         // not a tax invoice: neither
      {3, 3, "tax_invoice", clean, std::nullopt},     // the same invoice twice: both red
      {3, 3, "tax_invoice", clean, std::nullopt},
  };
  std::int64_t page_no = 0;
  for (const Document& d : documents)
    ASSERT_TRUE(connection
                    ->execute("INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, engine,"
                              " error) VALUES (?1, ?2, ?3, ?4, 'null', ?5, 'test', ?6)",
                              {d.job_id, d.file_id, ++page_no, d.kind, d.fields, d.error})
                    .has_value());

  EXPECT_EQ(query_jobs(*connection),
            (std::vector<JobRow>{
                {3, 1, "ข บริษัท", "0105551234567", "2024-03", 1, 2, 2, 0, std::nullopt},
                {2, 2, "ก บริษัท", "0107537000017", "2024-02", 0, 0, 0, 0, "2024-03-05 10:00:00"},
                {1, 1, "ข บริษัท", "0105551234567", "2024-02", 2, 4, 1, 1, std::nullopt},
            }));
}

// The schema lets through months that no calendar has. A job holding one is listed with its month as stored
// and its files and documents counted, but nothing of it is evaluated; the other jobs are listed whole.
TEST_F(JobsTest, AJobWhoseMonthIsNoCalendarMonthIsListedWithoutEvaluatedCounts) {
  run_sql(file, R"(
    INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-13'), (2, 1, '2024-02'), (3, 2, '2024-00');
    INSERT INTO files (id, job_id, path, sha256) VALUES (1, 1, '/s/a.pdf', 'a'), (2, 2, '/s/a.pdf', 'a'),
      (3, 3, '/s/a.pdf', 'a');
  )");
  // In every job a clean invoice of February 2024 and a tax invoice of which nothing was read.
  for (const std::int64_t job : {1, 2, 3})
    for (const std::string& fields : {fields_json(clean_invoice()), std::string("{}")})
      ASSERT_TRUE(connection
                      ->execute("INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, engine)"
                                " VALUES (?1, ?1, (SELECT count(*) + 1 FROM documents WHERE job_id = ?1),"
                                " 'tax_invoice', 'null', ?2, 'test')",
                                {job, fields})
                      .has_value());

  EXPECT_EQ(query_jobs(*connection),
            (std::vector<JobRow>{
                {1, 1, "ข บริษัท", "0105551234567", "2024-13", 1, 2, 0, 0, std::nullopt},
                {2, 1, "ข บริษัท", "0105551234567", "2024-02", 1, 2, 1, 1, std::nullopt},
                {3, 2, "ก บริษัท", "0107537000017", "2024-00", 1, 2, 0, 0, std::nullopt},
            }));
}

TEST_F(JobsTest, JobRowJsonKeepsItsKeyOrder) {
  JobRow row{4, 1, "ก", "0105551234567", "2024-01", 2, 3, 1, 2, std::nullopt};
  EXPECT_EQ(nlohmann::ordered_json(row).dump(),
            R"({"id":4,"client_id":1,"client_name":"ก","client_tax_id":"0105551234567","month":"2024-01",)"
            R"("files":2,"documents":3,"needs_review":1,"exportable":2,"exported_at":null})");
  row.exported_at = "2024-02-05 10:00:00";
  EXPECT_EQ(nlohmann::ordered_json(row)["exported_at"], "2024-02-05 10:00:00");
}

}  // namespace
}  // namespace tolvane::jobs
