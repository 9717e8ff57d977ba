/*
 * Each test stores documents in a freshly created database and compares what document_rows and
 * document_detail give back. The fixture opens the database and seeds it with one client, two jobs
 * and two files; tests describe a document as a Row, and add writes it under job 1 with its
 * fields, edits and page as JSON text. The views are then called on the same connection, so what
 * they show comes from the stored text and not from the objects a test built. Details are compared
 * as whole JSON texts, where a changed member order or number format fails as surely as a wrong
 * value.
 */
#include "jobs/review_views.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "jobs/database.hpp"
#include "jobs/storage_json.hpp"
#include "jobs/texts.hpp"
#include "support/app_errors.hpp"
#include "support/invoice_fields.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

using namespace std::chrono;

// Job 2 has no files or documents, which makes it the case of a job that exists but is empty. The
// client's tax ID is the buyer's tax ID in the invoices below, and job 1's month holds their date,
// 31 December 2023.
constexpr char job_and_files[] = R"(
INSERT INTO clients (id, name, tax_id, branch) VALUES (1, 'บริษัท ลูกค้า จำกัด', '0105551234567', '00000');
INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2023-12'), (2, 1, '2024-01');
INSERT INTO files (id, job_id, path, sha256) VALUES (1, 1, '/scans/ใบกำกับ.pdf', 'aa'), (2, 1, '/scans/b.png', 'bb');
)";

// A full tax invoice of the client's December 2023 that raises no flag.
doc::Fields invoice(std::string invoice_no) {
  // The second argument is the seller's tax ID, and the date is the last day that still falls in
  // job 1's month.
  doc::Fields f = test::clean_invoice_fields(std::move(invoice_no), "0105557654321", year{2023} / 12 / 31);
  // Amounts are whole satang and must agree with each other: 115380177 + 8076612 = 123456789, and
  // 7% of the base is 8076612.39, which rounds to the VAT given. Changing one of them alone breaks
  // the sum.
  f.base.value = 115380177;
  f.vat.value = 8076612;
  f.total.value = 123456789;
  return f;
}

// What a test wants to store for one page; the defaults stand for a tax invoice without page text,
// edits or error. Tests fill it with designated initializers, which C++ accepts only in the order
// the members are declared, so reordering the members breaks the calls.
struct Row {
  std::string kind = "tax_invoice";
  doc::Fields fields;
  std::string page = "null";
  std::string edits = "{}";
  std::optional<std::string> error = std::nullopt;
};

// A golden detail written readably, in the compact form the views give.
std::string golden(std::string_view text) { return nlohmann::ordered_json::parse(text).dump(); }

// GoogleTest builds a new fixture object for each test, so ids start over and the expected texts
// can name the first document as id 1.
class ReviewViewsTest : public testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so tests may use the connection
    // without checking it again.
    auto opened = open_database(folder.path() / "tolvane.db");
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
    connection.emplace(std::move(*opened));
    ASSERT_TRUE(connection->execute_batch(job_and_files).has_value());
  }

  std::int64_t add(const Row& row, std::int64_t file_id, std::int64_t page_no) {
    // The values in the braces bind to ?1 to ?7 by position, so the two lists must change
    // together. No warning is ever stored as confirmed here, since confirmed_json is fixed to an
    // empty list.
    const auto added = connection->execute(
        "INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, edits_json, confirmed_json,"
        " engine, error) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, '[]', 'test', ?7)",
        {file_id, page_no, row.kind, row.page, fields_json(row.fields), row.edits, row.error});
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. The streamed text is evaluated only on failure, so error() is called only
    // when there is an error.
    EXPECT_TRUE(added.has_value()) << testing::PrintToString(added.error());
    return connection->last_insert_rowid();
  }

  // Serializes through ordered_json, as golden does, so that both sides keep their member order. A
  // failed lookup is reported here and then gives an empty text, which lets the caller's
  // comparison fail without reading a missing detail.
  std::string detail_json(std::int64_t id) {
    const auto detail = document_detail(*connection, id);
    EXPECT_TRUE(detail.has_value()) << testing::PrintToString(detail.error());
    return detail ? nlohmann::ordered_json(*detail).dump() : std::string();
  }

  test::TestFolder folder{"review"};
  // Empty until SetUp has opened the database. Declared after folder, it is destroyed first, so
  // the connection is gone before the folder object that holds its file.
  std::optional<Connection> connection;
};

// Red first, then review, ready, not_exported, unsupported and error; file and page order within a status.
TEST_F(ReviewViewsTest, ListOrderByStatus) {
  doc::Fields red = invoice("R-1");
  // 90.00 of VAT fits neither the base of 1,153,801.77 nor the total.
  red.vat.value = 9000;
  doc::Fields yellow = invoice("Y-1");
  // Only the confidence drops, from 0.95 to 0.5; the value itself stays, and that is enough for
  // review.
  yellow.invoice_no.confidence = 0.5f;
  doc::Fields second_red = invoice("R-2");
  second_red.date = {};
  // Documents go in almost in reverse of the expected order, so a list sorted by id would fail:
  // the ids expected are 7, 6, 5, 4, 8, 3, 2, 1.
  const std::int64_t error = add({.fields = invoice("E-1"), .error = "PDF: x"}, 1, 1);
  const std::int64_t unsupported = add({.kind = "quotation", .fields = invoice("U-1")}, 1, 2);
  const std::int64_t not_exported = add({.kind = "abbr_tax_invoice", .fields = invoice("A-1")}, 1, 3);
  const std::int64_t ready = add({.fields = invoice("OK-1")}, 1, 4);
  const std::int64_t review = add({.fields = yellow}, 1, 5);
  const std::int64_t red_later = add({.fields = red}, 2, 1);       // file 2 comes after file 1
  // Page 9 of file 1 must still precede page 1 of file 2, which shows that the file is compared
  // before the page. Sorting by path would turn the two around, as b.png comes before the Thai
  // name.
  const std::int64_t red_earlier = add({.fields = second_red}, 1, 9);
  const std::int64_t ready_later = add({.fields = invoice("OK-2")}, 1, 6);

  const auto rows = document_rows(*connection, 1);
  ASSERT_TRUE(rows.has_value()) << testing::PrintToString(rows.error());
  std::vector<std::int64_t> ids;
  std::vector<std::string> statuses;
  for (const DocumentRow& row : *rows) {
    ids.push_back(row.id);
    statuses.push_back(row.status);
  }
  EXPECT_EQ(ids, (std::vector<std::int64_t>{red_earlier, red_later, review, ready, ready_later, not_exported,
                                            unsupported, error}));
  EXPECT_EQ(statuses, (std::vector<std::string>{"red", "red", "review", "ready", "ready", "not_exported",
                                                "unsupported", "error"}));

  // The fallback holds one default row, so an error cannot pass for the empty list that is
  // expected.
  EXPECT_EQ(document_rows(*connection, 2).value_or(std::vector<DocumentRow>{{}}), std::vector<DocumentRow>{});
  EXPECT_EQ(document_rows(*connection, 9).error(), AppError::user(texts::job_not_found));
}

TEST_F(ReviewViewsTest, RowOfAnEditedDocument) {
  // The spaces around T-9 must be gone in the row, and the total typed with thousands separators
  // must be read as the same 123456789 satang, or the status would not stay ready.
  const std::int64_t id =
      add({.fields = invoice("T-1"), .edits = R"({"invoice_no":" T-9 ","total":"1,234,567.89"})"}, 1, 1);
  const auto rows = document_rows(*connection, 1);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  // The id is spliced in, and the rest is compared literally. An edit alone does not make the
  // document reviewed.
  EXPECT_EQ(nlohmann::ordered_json(rows->front()).dump(),
            R"({"id":)" + std::to_string(id) +
                R"(,"file_name":"ใบกำกับ.pdf","page_no":1,"kind_label":"ใบกำกับภาษี","seller_name":"บริษัท ผู้ขาย จำกัด",)"
                R"("invoice_no":"T-9","seller_branch":"00000","total_display":"1,234,567.89","status":"ready",)"
                R"("exportable":true,"reviewed":false})");
}

// The unknown kind has a label of its own too, so a page that could not be classified still shows
// a text.
TEST_F(ReviewViewsTest, KindLabels) {
  const struct {
    doc::DocKind kind;
    const char* label;
  } cases[] = {
      {doc::DocKind::tax_invoice, "ใบกำกับภาษี"},
      {doc::DocKind::abbr_tax_invoice, "ใบกำกับภาษีอย่างย่อ"},
      {doc::DocKind::credit_debit_note, "ใบลดหนี้ / ใบเพิ่มหนี้"},
      {doc::DocKind::billing_note, "ใบวางบิล"},
      {doc::DocKind::invoice, "ใบแจ้งหนี้"},
      {doc::DocKind::delivery_note, "ใบส่งของ"},
      {doc::DocKind::purchase_order, "ใบสั่งซื้อ"},
      {doc::DocKind::quotation, "ใบเสนอราคา"},
      {doc::DocKind::unknown, "ไม่ทราบชนิดเอกสาร"},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_label(c.kind), c.label);
}

TEST_F(ReviewViewsTest, DetailOfANormalDocument) {
  doc::Fields fields = invoice("INV-7");
  // Eight numbers, x before y for each corner, come out as four [x, y] points. 10.5 and 110.25 are
  // exact in binary, so they print without rounding digits.
  fields.invoice_no.quad = ocr::Quad{10.5f, 20, 110.25f, 20, 110.25f, 40, 10.5f, 40};
  fields.seller_branch = {};
  // The edit repeats the amount that was read, yet the field must count as edited and its
  // confidence rise from 0.95 to 1.0.
  const std::int64_t id =
      add({.fields = fields,
           .page = R"({"width":1654.0,"height":2339.5,"lines":[],"source":"Image","page_no":1})",
           .edits = R"({"vat":"80,766.12"})"},
          2, 3);
  // The missing seller branch is a yellow flag: it moves the status to review but leaves the
  // document exportable. The date shows the Buddhist year, 2023 + 543 = 2566. Confidences must
  // print as 0.95, not as the 0.949999988… that a float widened to double would give.
  EXPECT_EQ(detail_json(id), golden(R"({
    "id": 1, "job_id": 1, "file_path": "/scans/b.png", "file_name": "b.png", "page_no": 3,
    "page_width": 1654.0, "page_height": 2339.5, "kind": "tax_invoice", "kind_label": "ใบกำกับภาษี",
    "fields": {
      "seller_name": {"value": "บริษัท ผู้ขาย จำกัด", "satang": null, "confidence": 0.95, "quad": null},
      "seller_tax_id": {"value": "0105557654321", "satang": null, "confidence": 0.95, "quad": null},
      "seller_branch": {"value": null, "satang": null, "confidence": 0.0, "quad": null},
      "buyer_tax_id": {"value": "0105551234567", "satang": null, "confidence": 0.95, "quad": null},
      "buyer_branch": {"value": "00000", "satang": null, "confidence": 0.95, "quad": null},
      "invoice_no": {"value": "INV-7", "satang": null, "confidence": 0.95,
                     "quad": [[10.5, 20.0], [110.25, 20.0], [110.25, 40.0], [10.5, 40.0]]},
      "date": {"value": "31/12/2566", "satang": null, "confidence": 0.95, "quad": null},
      "base": {"value": "1,153,801.77", "satang": 115380177, "confidence": 0.95, "quad": null},
      "vat": {"value": "80,766.12", "satang": 8076612, "confidence": 1.0, "quad": null},
      "total": {"value": "1,234,567.89", "satang": 123456789, "confidence": 0.95, "quad": null}
    },
    "edited": ["vat"],
    "flags": [{"code": "seller_branch_missing", "severity": "yellow",
               "message": "ไม่พบสาขาของผู้ขาย (สำนักงานใหญ่ / สาขาที่) — ตรวจกับเอกสาร", "confirmed": false}],
    "exportable": true, "status": "review", "reviewed": false, "error": null
  })"));
}

TEST_F(ReviewViewsTest, DetailOfAPageThatWasNeverRead) {
  // With an error and no fields, the ten fields are still listed with null values, and no flags
  // are raised for what is missing.
  const std::int64_t id = add({.kind = "unknown", .fields = {}, .error = "อ่านไฟล์ไม่ได้: No such file"}, 1, 2);
  EXPECT_EQ(detail_json(id), golden(R"({
    "id": 1, "job_id": 1, "file_path": "/scans/ใบกำกับ.pdf", "file_name": "ใบกำกับ.pdf", "page_no": 2,
    "page_width": 0.0, "page_height": 0.0, "kind": "unknown", "kind_label": "ไม่ทราบชนิดเอกสาร",
    "fields": {
      "seller_name": {"value": null, "satang": null, "confidence": 0.0, "quad": null},
      "seller_tax_id": {"value": null, "satang": null, "confidence": 0.0, "quad": null},
      "seller_branch": {"value": null, "satang": null, "confidence": 0.0, "quad": null},
      "buyer_tax_id": {"value": null, "satang": null, "confidence": 0.0, "quad": null},
      "buyer_branch": {"value": null, "satang": null, "confidence": 0.0, "quad": null},
      "invoice_no": {"value": null, "satang": null, "confidence": 0.0, "quad": null},
      "date": {"value": null, "satang": null, "confidence": 0.0, "quad": null},
      "base": {"value": null, "satang": null, "confidence": 0.0, "quad": null},
      "vat": {"value": null, "satang": null, "confidence": 0.0, "quad": null},
      "total": {"value": null, "satang": null, "confidence": 0.0, "quad": null}
    },
    "edited": [], "flags": [], "exportable": false, "status": "error", "reviewed": false,
    "error": "อ่านไฟล์ไม่ได้: No such file"
  })"));
  EXPECT_EQ(document_detail(*connection, 404).error(), AppError::user(texts::document_not_found));
}

// A page read well once whose later reading failed keeps what the first reading gave, beside the error.
TEST_F(ReviewViewsTest, DetailOfAPageThatFailedLater) {
  const std::int64_t id = add({.fields = invoice("L-1"),
                               .page = R"({"width":800.0,"height":600.0,"lines":[],"source":"Image","page_no":1})",
                               .error = "PDF: broken"},
                              1, 1);
  const auto detail = document_detail(*connection, id);
  ASSERT_TRUE(detail.has_value()) << testing::PrintToString(detail.error());
  EXPECT_EQ(detail->page_width, 800.0f);
  EXPECT_EQ(detail->page_height, 600.0f);
  // Fields are pairs in the order of the detail's JSON, where index 5 is invoice_no.
  EXPECT_EQ(detail->fields[5].second.value, "L-1");
  EXPECT_EQ(detail->status, "error");
  EXPECT_EQ(detail->error, "PDF: broken");
}

// A page text that cannot be read, or holds no size a 32-bit float can take, shows no size; the rest of the
// detail is there as ever.
TEST_F(ReviewViewsTest, APageTextWithoutAReadableSizeShowsSizeZero) {
  // Width and height are judged separately once the text parses: 1e999 exceeds even a double, yet
  // the 12.5 beside it must survive. A text cut off after a complete width gives neither. Numbers
  // inside strings, arrays or objects are not converted, and 1e39 is a valid double but lies
  // beyond the float limit of about 3.4e38.
  const struct {
    const char* page;
    float width;
    float height;
  } cases[] = {
      {R"({"width":1654.0,"height":2339.5,"lines":[],"source":"Ocr","page_no":1})", 1654.0f, 2339.5f},
      {R"({"width":800,"height":600})", 800.0f, 600.0f},
      {"not json", 0, 0},
      {R"({"width":1654.0,"height":)", 0, 0},
      {"", 0, 0},
      {"[1654.0, 2339.5]", 0, 0},
      {"42", 0, 0},
      {R"({"width":"1654","height":[2339.5]})", 0, 0},
      {R"({"width":{"px":1654},"height":true})", 0, 0},
      {R"({"width":1e39,"height":-1e39})", 0, 0},
      {R"({"width":1e999,"height":12.5})", 0, 12.5f},
  };
  std::int64_t page_no = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::int64_t id = add({.fields = invoice("P-" + std::to_string(++page_no)), .page = c.page}, 1, page_no);
    const auto detail = document_detail(*connection, id);
    ASSERT_TRUE(detail.has_value()) << testing::PrintToString(detail.error());
    EXPECT_EQ(detail->page_width, c.width);
    EXPECT_EQ(detail->page_height, c.height);
    // An unreadable size is no reason for a flag or an error, so the status stays that of a clean
    // invoice.
    EXPECT_EQ(detail->status, "ready");
  }
}

}  // namespace
}  // namespace tolvane::jobs
