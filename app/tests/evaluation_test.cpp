/*
 * Stores document rows in a fresh database and checks the flags, status, exportability and
 * reviewed mark that evaluation gives them, along with the job's counters. The fixture seeds one
 * client with three jobs and three files. Tests add pages to these as JSON columns, then evaluate
 * a whole job or one document. Nothing evaluated is kept between calls, so a test can rewrite a
 * column and evaluate the same row again to see how confirmations follow the values. The last
 * tests cover the loader itself, missing jobs and documents, and a database without its table.
 */
#include "jobs/evaluation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "jobs/database.hpp"
#include "jobs/field_flags.hpp"
#include "jobs/storage_json.hpp"
#include "support/app_errors.hpp"
#include "support/invoice_fields.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

using namespace std::chrono;

constexpr char seller_a[] = "0105557654321";  // valid check digits
constexpr char seller_b[] = "3101001112222";

// Job 1 (February 2024) with the files 1 and 2, job 2 (March 2024) with file 3, job 3 with no document.
constexpr char jobs_and_files[] = R"(
INSERT INTO clients (id, name, tax_id, branch) VALUES (1, 'บริษัท ลูกค้า จำกัด', '0105551234567', '00000');
INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-02'), (2, 1, '2024-03'), (3, 1, '2024-04');
INSERT INTO files (id, job_id, path, sha256) VALUES (1, 1, '/scans/a.pdf', 'aa'), (2, 1, '/scans/ข.png', 'bb'),
  (3, 2, '/scans/c.pdf', 'cc');
)";

// A full tax invoice of the client's February that raises no flag.
doc::Fields clean_invoice(std::string invoice_no = "TX-2024-0057", std::string seller = seller_a) {
  // 10 February 2024 lies in the month of job 1, so the date raises no flag there.
  return test::clean_invoice_fields(std::move(invoice_no), std::move(seller), year{2024} / 2 / 10);
}

// What a document row holds besides its place; the defaults are those of a new row.
struct Row {
  std::string kind = "tax_invoice";
  // Default rows share one invoice number and seller, so two of them in one job raise
  // duplicate_in_job on both. Tests that look at the status give each row a number of its own.
  std::string fields = fields_json(clean_invoice());
  std::string edits = "{}";
  std::string confirmed = "[]";
  std::optional<std::string> error = std::nullopt;
  // Absent is stored as NULL: nobody marked the page. That differs from "[]", a mark that names no
  // flag.
  std::optional<std::string> reviewed = std::nullopt;
};

// GoogleTest builds a new fixture for each test, so every test starts from the seeded rows, with
// page numbers counted from 1 again.
class EvaluationTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(folder.path() / "tolvane.db");
    // A fatal failure here keeps the test body from running, so the bodies may dereference
    // connection without checking it.
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
    connection.emplace(std::move(*opened));
    ASSERT_TRUE(connection->execute_batch(jobs_and_files).has_value());
  }

  // Adds a page of file 1 (job 1) or of the given file; gives its id.
  std::int64_t add(const Row& row, std::int64_t file_id = 1, std::int64_t job_id = 1) {
    // The page number rises with every row, whatever its file. Rows of one file therefore come
    // back in the order they were added, which StatusMatrix relies on.
    const auto added = connection->execute(
        "INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, edits_json, confirmed_json,"
        " engine, error, reviewed) VALUES (?1, ?2, ?3, ?4, 'null', ?5, ?6, ?7, 'test', ?8, ?9)",
        {job_id, file_id, ++page_no, row.kind, row.fields, row.edits, row.confirmed, row.error, row.reviewed});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and works only in
    // functions returning void. The same holds in evaluate and evaluated.
    EXPECT_TRUE(added.has_value()) << testing::PrintToString(added.error());
    return connection->last_insert_rowid();
  }

  void set_column(std::int64_t id, const std::string& column, const std::string& value) {
    // A column name cannot be bound as a parameter, so it is joined into the text; pass only
    // literals from the tests. The numbered parameters let the id come first in the list although
    // it stands last in the statement.
    const auto changed = connection->execute("UPDATE documents SET " + column + " = ?2 WHERE id = ?1", {id, value});
    ASSERT_TRUE(changed.has_value()) << testing::PrintToString(changed.error());
  }

  std::vector<EvaluatedDocument> evaluate(std::int64_t job_id = 1) {
    auto documents = evaluate_job_documents(*connection, job_id);
    EXPECT_TRUE(documents.has_value()) << testing::PrintToString(documents.error());
    // After a failure the caller gets an empty list, so callers check the size before they index
    // into it.
    return documents.value_or(std::vector<EvaluatedDocument>{});
  }

  EvaluatedDocument evaluated(std::int64_t id) {
    auto document = evaluated_document(*connection, id);
    EXPECT_TRUE(document.has_value()) << testing::PrintToString(document.error());
    // After a failure this is a default document. Callers that look for a flag in it stop at their
    // ASSERT_NE on the null pointer.
    return document.value_or(EvaluatedDocument{});
  }

  test::TestFolder folder{"tolvane-evaluation"};
  // Declared after folder and so destroyed before it: the connection goes while the folder object
  // that holds its database still exists.
  std::optional<Connection> connection;
  std::int64_t page_no = 0;
};

// Keeps the order of the flags, so comparing the result with a list also checks the order in which
// flags are raised.
std::vector<std::string> codes(const EvaluatedDocument& document) {
  std::vector<std::string> out;
  for (const FlagView& flag : document.flags) out.push_back(flag.code);
  return out;
}

// The pointer leads into document.flags, so the document must outlive it; never pass a temporary.
// DuplicatesAcrossTheJob also compares this address with that of the last flag.
const FlagView* flag(const EvaluatedDocument& document, std::string_view code) {
  const auto found = std::ranges::find(document.flags, code, &FlagView::code);
  return found == document.flags.end() ? nullptr : &*found;
}

// The failure of an operation; none (an empty Internal error) when it succeeded.
template <class T>
AppError error_of(const std::expected<T, AppError>& result) {
  return result ? AppError{} : result.error();
}

// Stored confirmation of one flag, tied to the text that flag_values gives for these fields. It
// covers the flag only while evaluation arrives at exactly the same text.
std::string bound(std::string_view code, const doc::Fields& fields) {
  return confirmed_json({Confirmation{std::string(code), flag_values(code, fields)}});
}

// Status, exportability and the reviewed mark of every kind of page, with the counters of its job.
TEST_F(EvaluationTest, StatusMatrix) {
  // All cases sit in job 1, so each takes its own number n, giving M-1, M-2 and so on. A repeated
  // n would add duplicate_in_job, a red flag, to two cases at once.
  const auto invoice = [](int n) { return clean_invoice("M-" + std::to_string(n)); };
  const auto yellow = [&](int n) {  // invoice_no_low_confidence
    doc::Fields f = invoice(n);
    f.invoice_no.confidence = 0.5f;
    return f;
  };
  const auto two_yellows = [&](int n) {  // and date_low_confidence
    doc::Fields f = yellow(n);
    f.date.confidence = 0.5f;
    return f;
  };
  const auto without_date = [&](int n) {
    doc::Fields f = invoice(n);
    f.date = {};
    return f;
  };
  // Amounts are whole hundredths: 9000 is 90.00 and 109000 is 1,090.00. That leaves a base of
  // 1,000.00, so the sum still adds up and only the rate, 9%, is wrong. Changing the VAT alone
  // would raise sum_mismatch as well.
  const auto vat_off = [&](int n) {  // vat_rate
    doc::Fields f = invoice(n);
    f.vat.value = 9000;
    f.total.value = 109000;
    return f;
  };
  // Its case mends the gap with the edit " 0-1055-51234-56-7 ". Without hyphens and outer spaces
  // that is 0105551234567, the client's own tax id, so no flag is left.
  const auto without_buyer = [&](int n) {
    doc::Fields f = invoice(n);
    f.buyer_tax_id = {};
    return f;
  };
  using Codes = std::vector<std::string>;
  const Codes none;
  // Fields that cannot be read count as empty ones, not as a page error: the row is still judged
  // and raises a flag for each thing it lacks.
  const Codes empty_invoice{"seller_tax_id_missing", "invoice_no_missing", "date_missing",
                            "total_missing",         "amounts_missing",    "buyer_not_client"};
  // The cases show which state wins. A page error or an unsupported kind gives no flags at all,
  // and an abbreviated invoice is not_exported even with an open red flag. Otherwise an open red
  // flag makes the page red, and a yellow flag left out of the mark makes it review. Codes in a
  // mark must match exactly, letter case included; codes that match no flag do no harm.
  const struct {
    const char* name;
    Row row;
    Codes codes;
    const char* status;
    // A page in review can still be exported, as yellow flags do not hold it back. A missing date
    // does, even when its red flag is confirmed.
    bool exportable;
    // True only where the page is ready, has at least one yellow flag and the mark names every
    // yellow flag. A stored mark on a page without flags is not reported.
    bool reviewed;
  } cases[] = {
      {"no flag", {.fields = fields_json(invoice(1))}, none, "ready", true, false},
      {"no flag, a stored mark", {.fields = fields_json(invoice(2)), .reviewed = R"(["invoice_no_low_confidence"])"},
       none, "ready", true, false},
      {"yellow, not marked", {.fields = fields_json(yellow(3))}, {"invoice_no_low_confidence"}, "review", true, false},
      {"yellow, marked", {.fields = fields_json(yellow(4)), .reviewed = R"(["invoice_no_low_confidence"])"},
       {"invoice_no_low_confidence"}, "ready", true, true},
      {"two yellows, all marked",
       {.fields = fields_json(two_yellows(5)),
        .reviewed = R"(["date_low_confidence","x","invoice_no_low_confidence"])"},
       {"invoice_no_low_confidence", "date_low_confidence"}, "ready", true, true},
      {"two yellows, one marked", {.fields = fields_json(two_yellows(6)), .reviewed = R"(["date_low_confidence"])"},
       {"invoice_no_low_confidence", "date_low_confidence"}, "review", true, false},
      {"yellow, an empty mark", {.fields = fields_json(yellow(7)), .reviewed = "[]"}, {"invoice_no_low_confidence"},
       "review", true, false},
      {"yellow, a mark of another case",
       {.fields = fields_json(yellow(8)), .reviewed = R"(["INVOICE_NO_LOW_CONFIDENCE"])"},
       {"invoice_no_low_confidence"}, "review", true, false},
      {"yellow, an unreadable mark", {.fields = fields_json(yellow(9)), .reviewed = "null"},
       {"invoice_no_low_confidence"}, "review", true, false},
      {"yellow confirmed as if red",
       {.fields = fields_json(yellow(10)), .confirmed = R"(["invoice_no_low_confidence"])"},
       {"invoice_no_low_confidence"}, "review", true, false},
      {"red", {.fields = fields_json(vat_off(11))}, {"vat_rate"}, "red", false, false},
      {"red confirmed", {.fields = fields_json(vat_off(12)), .confirmed = R"(["vat_rate"])"}, {"vat_rate"}, "ready",
       true, false},
      {"red confirmed, yellow marked",
       {.fields = fields_json([&] {
          // The lambda is called in place to put a yellow flag on top of the red one. Such a page
          // needs both answers to be ready: a confirmation for the red flag and a mark for the
          // yellow.
          doc::Fields f = vat_off(13);
          f.invoice_no.confidence = 0.5f;
          return f;
        }()),
        .confirmed = R"(["vat_rate"])",
        .reviewed = R"(["invoice_no_low_confidence"])"},
       {"vat_rate", "invoice_no_low_confidence"}, "ready", true, true},
      {"red open, yellow marked",
       {.fields = fields_json([&] {
          // The same two flags, but with the red one open: the page stays red and its stored mark
          // does not show as reviewed.
          doc::Fields f = vat_off(14);
          f.invoice_no.confidence = 0.5f;
          return f;
        }()),
        .reviewed = R"(["invoice_no_low_confidence"])"},
       {"vat_rate", "invoice_no_low_confidence"}, "red", false, false},
      {"red confirmed, unreadable confirmations",
       {.fields = fields_json(vat_off(15)), .confirmed = R"(["vat_rate",5])"},
       {"vat_rate"}, "red", false, false},
      {"reds confirmed, no date",
       {.fields = fields_json(without_date(16)), .confirmed = R"(["date_missing"])"}, {"date_missing"}, "review", false,
       false},
      {"red mended by an edit",
       {.fields = fields_json(without_buyer(17)), .edits = R"({"buyer_tax_id":" 0-1055-51234-56-7 "})"}, none,
       "ready", true, false},
      {"abbreviated, info only", {.kind = "abbr_tax_invoice", .fields = fields_json(invoice(18))},
       {"abbr_not_creditable"}, "not_exported", false, false},
      {"abbreviated, red",
       {.kind = "abbr_tax_invoice", .fields = fields_json(without_date(19))},
       {"date_missing", "abbr_not_creditable"}, "not_exported", false, false},
      {"another kind", {.kind = "quotation", .fields = fields_json(without_date(20))}, none, "unsupported", false,
       false},
      {"an unknown kind code", {.kind = "receipt", .fields = fields_json(invoice(21))}, none, "unsupported", false,
       false},
      {"a kind code of another case", {.kind = "TAX_INVOICE", .fields = fields_json(invoice(22))}, none,
       "unsupported", false, false},
      {"page error", {.fields = fields_json(invoice(23)), .error = "อ่านไม่ได้", .reviewed = "[]"}, none, "error",
       false, false},
      {"unreadable fields", {.fields = "{\"seller_name\":"}, empty_invoice, "red", false, false},
  };
  std::vector<std::int64_t> ids;
  // All rows go to file 1 in table order, so documents[i] below belongs to cases[i]; the check of
  // the ids guards this pairing.
  for (const auto& c : cases) ids.push_back(add(c.row));

  const std::vector<EvaluatedDocument> documents = evaluate();
  ASSERT_EQ(documents.size(), std::size(cases));
  JobCounts expected_counts;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const auto& c = cases[i];
    const EvaluatedDocument& d = documents[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(d.doc.id, ids[i]);
    EXPECT_EQ(codes(d), c.codes);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.exportable, c.exportable);
    EXPECT_EQ(d.reviewed, c.reviewed);
    // Both review and red count as needing review; error, unsupported and not_exported do not.
    if (d.status == std::string("review") || d.status == std::string("red")) ++expected_counts.needs_review;
    if (c.exportable) ++expected_counts.exportable;
  }
  const auto counts = job_counts(*connection, 1);
  ASSERT_TRUE(counts.has_value()) << testing::PrintToString(counts.error());
  EXPECT_EQ(*counts, expected_counts);
  // Written out as well, so that a slip in the table cannot pass unseen. 7 review and 4 red pages
  // make 11; 7 ready pages and the 6 review pages that have a date make 13. Update both numbers
  // when adding a case.
  EXPECT_EQ(*counts, (JobCounts{.needs_review = 11, .exportable = 13}));
}

// Which documents of a job repeat another's invoice; both tax-invoice kinds meet, other pages take no part.
TEST_F(EvaluationTest, DuplicatesAcrossTheJob) {
  const auto page = [](std::string invoice_no, std::string seller = seller_a) {
    return fields_json(clean_invoice(std::move(invoice_no), std::move(seller)));
  };
  // Numbers meet once hyphens, spaces and letter case are set aside: "B-7", "b7" and "B 7" form
  // one group. "- -" and "--" have nothing left after that and form none. The pairs are spread
  // over files 1 and 2, since the search covers the whole job and not one file.
  const struct {
    const char* name;
    Row row;
    std::int64_t file_id;
    bool duplicate;
  } cases[] = {
      {"two spellings of one number", {.fields = page("INV-001")}, 1, true},
      {"two spellings of one number", {.fields = page("inv 001")}, 2, true},
      {"the number of another seller", {.fields = page("INV001", seller_b)}, 1, false},
      {"three in a group", {.fields = page("B-7")}, 1, true},
      {"three in a group", {.fields = page("b7")}, 2, true},
      {"three in a group, abbreviated", {.kind = "abbr_tax_invoice", .fields = page("B 7")}, 2, true},
      {"a page error", {.fields = page("C-1"), .error = "อ่านไม่ได้"}, 1, false},
      {"the other of a page error", {.fields = page("C-1")}, 2, false},
      {"another kind", {.kind = "invoice", .fields = page("D-1")}, 1, false},
      {"the other of another kind", {.fields = page("D-1")}, 2, false},
      {"only hyphens and spaces", {.fields = page("- -")}, 1, false},
      {"only hyphens and spaces", {.fields = page("--")}, 2, false},
      {"no seller", {.fields = fields_json([] {
                       doc::Fields f = clean_invoice("E-1");
                       f.seller_tax_id = {};
                       return f;
                     }())},
       1, false},
      {"the other of no seller", {.fields = page("E-1")}, 2, false},
      // Seller tax ids are compared as they are.
      {"a seller id with a space", {.fields = page("F-1", " 0105557654321")}, 1, false},
      {"the other of a seller id with a space", {.fields = page("F-1")}, 2, false},
  };
  std::vector<std::int64_t> ids;
  for (const auto& c : cases) ids.push_back(add(c.row, c.file_id));
  // Another job's page with the same key makes no group here.
  add({.fields = page("G-1")}, 3, 2);
  // Same seller and number as the page in job 2. Being the last page of file 2 it comes last in
  // the job, which is why documents.back() is checked at the end.
  add({.fields = page("G-1")}, 2);

  const std::vector<EvaluatedDocument> documents = evaluate();
  ASSERT_EQ(documents.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Documents come file by file, while the table mixes files 1 and 2, so each one is found by
    // its id and not by its index.
    const auto d = std::ranges::find(documents, ids[i], [](const EvaluatedDocument& e) { return e.doc.id; });
    ASSERT_NE(d, documents.end());
    const FlagView* duplicate = flag(*d, "duplicate_in_job");
    EXPECT_EQ(duplicate != nullptr, cases[i].duplicate);
    if (!duplicate) continue;
    // The duplicate flag is added after the document's own flags; for the abbreviated page that
    // means after abbr_not_creditable.
    EXPECT_EQ(duplicate, &d->flags.back());
    EXPECT_EQ(*duplicate, (FlagView{"duplicate_in_job",
                                    "เลขที่ใบกำกับนี้ซ้ำกับใบอื่นของผู้ขายเดียวกันในงานนี้ — ตรวจว่าสแกนซ้ำหรือไม่ "
                                    "ถ้าเป็นคนละใบจริงกดยืนยัน",
                                    "red", false}));
  }
  EXPECT_EQ(flag(documents.back(), "duplicate_in_job"), nullptr);
}

// A bare confirmation covers its code whatever the values; a bound one only while the flag's fields still
// hold the values it was given.
TEST_F(EvaluationTest, ConfirmationsAcrossValueChanges) {
  doc::Fields fields = clean_invoice("V-1");
  fields.vat.value = 9000;  // vat_rate
  fields.total.value = 109000;
  const std::int64_t bound_one = add({.fields = fields_json(fields), .confirmed = bound("vat_rate", fields)});
  // A second number keeps the two rows from being duplicates of each other. That red flag would
  // stay open and spoil the status checks below.
  fields.invoice_no.value = "V-2";
  const std::int64_t bare_one = add({.fields = fields_json(fields), .confirmed = R"(["vat_rate"])"});

  // Each stage replaces the edits of the one before, on top of the same stored fields. "1,090.01"
  // reads as 109001 and no longer matches the bound 109000, while " 1090 " reads as 109000 again,
  // so the confirmation holds once more without being given anew.
  const struct {
    const char* edits;
    bool bound_confirmed;
  } stages[] = {
      {"{}", true},
      {R"({"total":"1,090.01"})", false},  // a value of the flag's fields changed
      {R"({"total":" 1090 "})", true},     // and back, typed otherwise
      {R"({"seller_name":"ร้านอื่น"})", true},  // a field the flag does not concern
      {R"({"total":"1095","vat":"95"})", false},
      {"{}", true},
  };
  for (const auto& stage : stages) {
    SCOPED_TRACE(stage.edits);
    set_column(bound_one, "edits_json", stage.edits);
    set_column(bare_one, "edits_json", stage.edits);
    for (const auto& [id, confirmed] : {std::pair{bound_one, stage.bound_confirmed}, std::pair{bare_one, true}}) {
      const EvaluatedDocument d = evaluated(id);
      const FlagView* vat_rate = flag(d, "vat_rate");
      ASSERT_NE(vat_rate, nullptr);
      EXPECT_EQ(vat_rate->confirmed, confirmed) << id;
      // vat_rate alone decides the status here. The bare row is ready at a total of 1,090.01 too,
      // so a difference of 0.01 leaves no other flag open.
      EXPECT_EQ(d.status, confirmed ? "ready" : "red") << id;
    }
  }
}

TEST_F(EvaluationTest, BoundConfirmationsAreSearchedInStoredOrder) {
  doc::Fields fields = clean_invoice();
  // The total is left as it was, so the sum no longer adds up and sum_mismatch is raised beside
  // vat_rate.
  fields.vat.value = 9000;
  const std::string current = flag_values("vat_rate", fields);
  // With an empty text the case that binds vat_rate to "" would match, and its expected result
  // would be wrong.
  ASSERT_FALSE(current.empty());
  // An earlier entry with the same code but other values does not end the search: the first case
  // is confirmed by its third entry. Values must match as a whole, so one added "|" fails, and an
  // empty text is not the same as a bare confirmation.
  const struct {
    std::vector<Confirmation> confirmations;
    bool confirmed;
  } cases[] = {
      {{{"vat_rate", "base=100000"}, {"sum_mismatch", std::nullopt}, {"vat_rate", current}}, true},
      {{{"vat_rate", current + "|"}}, false},
      {{{"vat_rate", ""}}, false},
      {{{"sum_mismatch", current}}, false},
      {{{"VAT_RATE", std::nullopt}}, false},
      {{}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(confirmed_json(c.confirmations));
    // The value text was taken before this change and still matches, so the invoice number is no
    // part of what vat_rate is bound to.
    fields.invoice_no.value = "V-" + std::to_string(++n);  // no duplicates
    const EvaluatedDocument d =
        evaluated(add({.fields = fields_json(fields), .confirmed = confirmed_json(c.confirmations)}));
    // sum_mismatch is a red flag too, and stays open: only the vat_rate confirmation is looked at here.
    const FlagView* vat_rate = flag(d, "vat_rate");
    ASSERT_NE(vat_rate, nullptr);
    EXPECT_EQ(vat_rate->confirmed, c.confirmed);
  }
}

// A confirmed duplicate stays confirmed while its own number and seller are unchanged, whatever the other
// document of the pair does; a new spelling of its own number opens it again.
TEST_F(EvaluationTest, ConfirmedDuplicateFollowsItsOwnValues) {
  const doc::Fields first_fields = clean_invoice("INV-001");
  const std::int64_t first =
      add({.fields = fields_json(first_fields), .confirmed = bound("duplicate_in_job", first_fields)});
  const std::int64_t second = add({.fields = fields_json(clean_invoice("inv 001"))}, 2);

  // Only the first document carries a confirmation, so the second is red whenever the two meet.
  // With INV-002 the flag vanishes from both, and when the number meets again the stored
  // confirmation still covers it. Typing "inv-001" keeps the group but changes the first
  // document's own value, which opens its flag.
  const struct {
    const char* first_edits;
    const char* second_edits;
    std::optional<bool> first_confirmed;  // absent: no duplicate flag
    const char* first_status;
    const char* second_status;
  } stages[] = {
      {"{}", "{}", true, "ready", "red"},
      {"{}", R"({"invoice_no":"INV-002"})", std::nullopt, "ready", "ready"},
      {"{}", R"({"invoice_no":"INV 001"})", true, "ready", "red"},
      {R"({"invoice_no":"inv-001"})", "{}", false, "red", "red"},
      {R"({"invoice_no":"INV-001"})", "{}", true, "ready", "red"},
  };
  for (const auto& stage : stages) {
    SCOPED_TRACE(std::string(stage.first_edits) + " " + stage.second_edits);
    set_column(first, "edits_json", stage.first_edits);
    set_column(second, "edits_json", stage.second_edits);
    const std::vector<EvaluatedDocument> documents = evaluate();
    ASSERT_EQ(documents.size(), 2u);
    const FlagView* duplicate = flag(documents[0], "duplicate_in_job");
    // Tells three outcomes apart: no flag, an open flag and a confirmed one.
    EXPECT_EQ(duplicate ? std::optional(duplicate->confirmed) : std::nullopt, stage.first_confirmed);
    EXPECT_EQ(documents[0].status, stage.first_status);
    EXPECT_EQ(documents[1].status, stage.second_status);
  }
}

TEST_F(EvaluationTest, LoadReadsTheRowsOfTheJobWithTheEditsLaidOver) {
  doc::Fields extracted = clean_invoice("H-1");
  extracted.total = {std::nullopt, 0.0f, std::nullopt};
  // Added first but placed in file 2, so it comes last in the result. The edit x_unknown touches
  // no field yet is listed among the edited names, which come back sorted and not in stored order.
  // The extra key "n" in a confirmation is ignored.
  const std::int64_t edited = add({.kind = "abbr_tax_invoice",
                                   .fields = fields_json(extracted),
                                   .edits = R"({"total":"1,070.00","seller_name":" ร้านใหม่ ","x_unknown":"1"})",
                                   .confirmed = R"(["vat_rate",{"code":"date_missing","values":"date=null","n":1}])",
                                   .reviewed = R"(["date_low_confidence"])"},
                                  2);
  // Every column is unusable in its own way, yet the row loads and falls back to empty values. One
  // malformed confirmation, here an object without "values", discards the whole list, the good
  // "vat_rate" included.
  const std::int64_t broken = add({.kind = "receipt",
                                   .fields = "[]",
                                   .edits = "[]",
                                   .confirmed = R"(["vat_rate",{"code":"date_missing"}])",
                                   .error = "หน้าเสีย",
                                   .reviewed = "null"},
                                  1);
  const std::int64_t plain = add({}, 1);
  add({}, 3, 2);  // another job's

  const auto documents = load_job_documents(*connection, 1);
  ASSERT_TRUE(documents.has_value()) << testing::PrintToString(documents.error());
  ASSERT_EQ(documents->size(), 3u);

  // File 1's pages come first, by page number.
  EXPECT_EQ((*documents)[0], (StoredDocument{.id = broken, .path = "/scans/a.pdf", .page_no = 2,
                                             .kind = doc::DocKind::unknown, .fields = {}, .edited = {},
                                             .confirmations = {}, .error = "หน้าเสีย", .reviewed = std::nullopt}));
  EXPECT_EQ((*documents)[1].id, plain);
  EXPECT_EQ((*documents)[1].fields, clean_invoice());
  EXPECT_EQ((*documents)[1].reviewed, std::nullopt);

  doc::Fields expected = extracted;
  // An edited value takes full confidence, so no low-confidence flag remains on it. "1,070.00"
  // becomes 107000, and the seller's name loses its outer spaces.
  expected.total = {107000, 1.0f, std::nullopt};
  expected.seller_name = {"ร้านใหม่", 1.0f, std::nullopt};
  EXPECT_EQ((*documents)[2],
            (StoredDocument{.id = edited, .path = "/scans/ข.png", .page_no = 1, .kind = doc::DocKind::abbr_tax_invoice,
                            .fields = expected, .edited = {"seller_name", "total", "x_unknown"},
                            .confirmations = {{"vat_rate", std::nullopt}, {"date_missing", "date=null"}},
                            .error = std::nullopt, .reviewed = std::vector<std::string>{"date_low_confidence"}}));
}

TEST_F(EvaluationTest, JobsWithoutDocumentsAndMissingOnes) {
  const auto empty = evaluate_job_documents(*connection, 3);
  ASSERT_TRUE(empty.has_value()) << testing::PrintToString(empty.error());
  EXPECT_TRUE(empty->empty());
  // A std::expected equals a plain value only when it holds one, so this also checks that the call
  // succeeded. A job without documents is a valid result, unlike job 99, which does not exist.
  EXPECT_EQ(job_counts(*connection, 3), (JobCounts{0, 0}));

  const AppError no_job = AppError::user("ไม่พบงานนี้");
  EXPECT_EQ(error_of(evaluate_job_documents(*connection, 99)), no_job);
  EXPECT_EQ(error_of(job_counts(*connection, 99)), no_job);

  const AppError no_document = AppError::user("ไม่พบเอกสาร");
  EXPECT_EQ(error_of(evaluated_document(*connection, 99)), no_document);

  // A row whose file is gone (written while the database did not enforce its links) is not among its job's.
  const std::int64_t kept = add({}, 1);
  const std::int64_t orphan = add({}, 2);
  ASSERT_TRUE(connection->execute_batch("PRAGMA foreign_keys=OFF; DELETE FROM files WHERE id = 2;").has_value());
  EXPECT_EQ(evaluated(kept).doc.id, kept);
  EXPECT_EQ(error_of(evaluated_document(*connection, orphan)), no_document);
}

TEST_F(EvaluationTest, DatabaseFailures) {
  add({});
  // The jobs table is still there, so the failure comes from reading the documents and not from
  // looking up the job. All three calls pass on the same internal error with SQLite's own message
  // in it.
  ASSERT_TRUE(connection->execute_batch("DROP TABLE documents").has_value());
  const AppError failure = AppError::internal("ฐานข้อมูลผิดพลาด: no such table: documents");
  EXPECT_EQ(error_of(load_job_documents(*connection, 1)), failure);
  EXPECT_EQ(error_of(evaluate_job_documents(*connection, 1)), failure);
  EXPECT_EQ(error_of(job_counts(*connection, 1)), failure);
}

}  // namespace
}  // namespace tolvane::jobs
