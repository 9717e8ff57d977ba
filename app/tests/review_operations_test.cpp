/*
 * Runs the operations behind the review of a document: editing a field, confirming or unconfirming
 * a flag, and setting or removing the reviewed mark. Documents are inserted straight into a fresh
 * database, an operation is applied by id, and the result is read back in two ways: as the raw
 * edits, confirmed and reviewed columns, and as the evaluated document with its flags and status.
 * A large table covers the single operations, and the later cases follow sequences whose effect
 * shows only on evaluation, including two documents that influence each other's flags.
 */
#include "jobs/review_operations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "jobs/database.hpp"
#include "jobs/evaluation.hpp"
#include "jobs/field_flags.hpp"
#include "jobs/storage_json.hpp"
#include "jobs/texts.hpp"
#include "support/app_errors.hpp"
#include "support/invoice_fields.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

using namespace std::chrono;

constexpr char seller[] = "0105557654321";

// The rows that documents refer to. Two files belong to the same job, so that a pair of duplicates
// can come from different files of it.
constexpr char job_and_files[] = R"(
INSERT INTO clients (id, name, tax_id, branch) VALUES (1, 'บริษัท ลูกค้า จำกัด', '0105551234567', '00000');
INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-02');
INSERT INTO files (id, job_id, path, sha256) VALUES (1, 1, '/scans/a.pdf', 'aa'), (2, 1, '/scans/b.pdf', 'bb');
)";

// A full tax invoice of the client's February that raises no flag.
doc::Fields invoice(std::string invoice_no) {
  return test::clean_invoice_fields(std::move(invoice_no), seller, year{2024} / 2 / 10);
}

doc::Fields yellow(std::string invoice_no) {  // invoice_no_low_confidence
  // Starting from a clean invoice leaves the lowered confidence as the one reason for a flag.
  doc::Fields f = invoice(std::move(invoice_no));
  f.invoice_no.confidence = 0.5f;
  return f;
}

doc::Fields vat_off(std::string invoice_no) {  // vat_rate, red
  doc::Fields f = invoice(std::move(invoice_no));
  // VAT and total are changed together: 109000 less 9000 leaves 100000, so the amounts still add
  // up and VAT is 9 percent of the net amount.
  f.vat.value = 9000;
  f.total.value = 109000;
  return f;
}

// Builds the expected column text for a confirmation tied to the field values it was given for.
// The result is an array with one element; a case that expects another entry in front drops the
// leading bracket with substr(1) and joins the rest on.
std::string bound(std::string_view code, const doc::Fields& fields) {
  return confirmed_json({Confirmation{std::string(code), flag_values(code, fields)}});
}

// The defaults describe a document nobody has reviewed: no edits, no confirmations and a NULL
// mark. With designated initializers a case names just the columns that matter to it.
struct Row {
  std::string kind = "tax_invoice";
  doc::Fields fields;
  std::string edits = "{}";
  std::string confirmed = "[]";
  std::optional<std::string> reviewed = std::nullopt;
};

// The three review columns of a document.
struct ReviewColumns {
  std::string edits;
  std::string confirmed;
  std::optional<std::string> reviewed;
  bool operator==(const ReviewColumns&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print mismatches. A NULL mark
// is printed as NULL to set it apart from an empty text.
void PrintTo(const ReviewColumns& c, std::ostream* os) {
  *os << "edits " << c.edits << ", confirmed " << c.confirmed << ", reviewed " << c.reviewed.value_or("NULL");
}

template <class T>
AppError error_of(const std::expected<T, AppError>& result) {
  // Success becomes a default AppError, so accepted and refused operations can share one table
  // column and one comparison.
  return result ? AppError{} : result.error();
}

class ReviewOperationsTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(folder.path() / "tolvane.db");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the cases can dereference
    // connection without checking it.
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
    connection.emplace(std::move(*opened));
    ASSERT_TRUE(connection->execute_batch(job_and_files).has_value());
  }

  // Inserts a document directly, bypassing the operations, so that a case can begin with states
  // such as unreadable JSON in a column. The returned id is the handle for everything that
  // follows.
  std::int64_t add(const Row& row, std::int64_t file_id = 1) {
    const auto added = connection->execute(
        "INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, edits_json, confirmed_json,"
        " engine, reviewed) VALUES (1, ?1, ?2, ?3, 'null', ?4, ?5, ?6, 'test', ?7)",
        {file_id, ++page_no, row.kind, fields_json(row.fields), row.edits, row.confirmed, row.reviewed});
    EXPECT_TRUE(added.has_value()) << testing::PrintToString(added.error());
    return connection->last_insert_rowid();
  }

  // Reads the stored text as it is, without evaluation, so that exact JSON and untouched columns
  // can be compared.
  ReviewColumns columns(std::int64_t id) {
    auto statement = connection->prepare("SELECT edits_json, confirmed_json, reviewed FROM documents WHERE id = ?1");
    EXPECT_TRUE(statement.has_value());
    EXPECT_TRUE(statement->bind({id}).has_value());
    EXPECT_TRUE(statement->step().value_or(false));
    // The mark is read as optional because NULL, meaning not marked, differs from a stored empty
    // list "[]".
    return {statement->text(0), statement->text(1), statement->optional_text(2)};
  }

  // Evaluates afresh on each call, so a result taken before an operation does not show its effect.
  // On failure the test is marked failed and an empty document is returned, which lets the
  // remaining checks run.
  EvaluatedDocument evaluated(std::int64_t id) {
    auto document = evaluated_document(*connection, id);
    EXPECT_TRUE(document.has_value()) << testing::PrintToString(document.error());
    return document.value_or(EvaluatedDocument{});
  }

  // Members are destroyed in reverse order, so the connection closes before the folder that holds
  // the database goes away.
  test::TestFolder folder{"review"};
  std::optional<Connection> connection;
  std::int64_t page_no = 0;
};

// Returns a pointer into the document's own flags, or null when the code is not raised. With a
// temporary document the pointer is valid only until the end of that full expression; keep the
// document in a variable to use it longer.
const FlagView* flag(const EvaluatedDocument& document, std::string_view code) {
  const auto found = std::ranges::find(document.flags, code, &FlagView::code);
  return found == document.flags.end() ? nullptr : &*found;
}

using Operation = std::function<std::expected<void, AppError>(Connection&, std::int64_t)>;

// The lambda copies its arguments, since the operation runs long after this call has returned. A
// value of nullopt stands for removing the edit, which differs from storing an empty text.
Operation edit(std::string field, std::optional<std::string> value) {
  return [=](Connection& c, std::int64_t id) { return store_edit(c, id, field, value); };
}
Operation confirm(std::string code) {
  return [=](Connection& c, std::int64_t id) { return store_confirmation(c, id, code); };
}
Operation unconfirm(std::string code) {
  return [=](Connection& c, std::int64_t id) { return remove_confirmation(c, id, code); };
}
Operation mark(bool on) {
  return [=](Connection& c, std::int64_t id) { return store_reviewed(c, id, on); };
}

// What each operation accepts and refuses, and what it leaves in the three review columns.
TEST_F(ReviewOperationsTest, RulesOfTheOperations) {
  const AppError ok{};
  const AppError not_editable = AppError::user(texts::field_not_editable);
  const AppError only_red = AppError::user(texts::confirm_only_red);
  const AppError only_yellow = AppError::user(texts::reviewed_only_yellow);
  // The mark is stored as the list of yellow codes it covers, not as a plain yes or no.
  const std::string yellow_mark = R"(["invoice_no_low_confidence"])";
  // A confirmed list may hold bare codes as well as objects that bind a code to values. Confirming
  // replaces both kinds for its code by one bound entry, withdrawing removes both, and an edit
  // keeps the entries whose flag is still raised: ["x_gone","vat_rate"] becomes ["vat_rate"].
  // Refused operations expect their starting columns back unchanged. All rows go into the same
  // job, so a new case needs an invoice number of its own, or duplicate flags would appear on it
  // and on its twin.
  const struct {
    const char* name;
    Row row;
    Operation operation;
    AppError error;
    ReviewColumns after;
  } cases[] = {
      {"an edit is stored trimmed and clears the mark",
       {.fields = yellow("E-1"), .reviewed = yellow_mark},
       edit("seller_name", "\u3000 บริษัท ใหม่ จำกัด \t"),
       ok,
       {R"({"seller_name":"บริษัท ใหม่ จำกัด"})", "[]", std::nullopt}},
      {"an edit that changes nothing still clears the mark",
       {.fields = yellow("E-2"), .reviewed = yellow_mark},
       edit("seller_name", "บริษัท ผู้ขาย จำกัด"),
       ok,
       {R"({"seller_name":"บริษัท ผู้ขาย จำกัด"})", "[]", std::nullopt}},
      {"an empty edit is kept as the empty text",
       {.fields = invoice("E-3")},
       edit("invoice_no", "  "),
       ok,
       {R"({"invoice_no":""})", "[]", std::nullopt}},
      {"null removes the edit, the others stay",
       {.fields = invoice("E-4"), .edits = R"({"base":"1,000","invoice_no":"X-1"})"},
       edit("invoice_no", std::nullopt),
       ok,
       {R"({"base":"1,000"})", "[]", std::nullopt}},
      {"null for a field without edit, over an unreadable map",
       {.fields = invoice("E-5"), .edits = "{oops", .reviewed = "[]"},
       edit("date", std::nullopt),
       ok,
       {"{}", "[]", std::nullopt}},
      {"null for the buyer branch",
       {.fields = invoice("E-6"), .reviewed = "[]"},
       edit("buyer_branch", std::nullopt),
       not_editable,
       {"{}", "[]", "[]"}},
      {"a text for the buyer branch",
       {.fields = invoice("E-7")},
       edit("buyer_branch", "00001"),
       not_editable,
       {"{}", "[]", std::nullopt}},
      {"an amount that does not read writes nothing",
       {.fields = invoice("E-8"), .edits = R"({"vat":"70"})", .reviewed = "[]"},
       edit("base", "12x"),
       AppError::user(texts::edit_amount_invalid),
       {R"({"vat":"70"})", "[]", "[]"}},
      {"an edit keeps the confirmation of a flag still raised",
       {.fields = vat_off("E-9"), .confirmed = R"(["vat_rate"])"},
       edit("seller_name", "ร้าน ก"),
       ok,
       {R"({"seller_name":"ร้าน ก"})", R"(["vat_rate"])", std::nullopt}},
      {"an edit drops the confirmations of codes no longer raised",
       {.fields = vat_off("E-10"), .confirmed = R"(["x_gone","vat_rate"])"},
       edit("base", "100000"),
       ok,
       {R"({"base":"100000"})", R"(["vat_rate"])", std::nullopt}},
      {"confirming a red flag binds it to the values",
       {.fields = vat_off("C-1"), .confirmed = R"(["other"])"},
       confirm("vat_rate"),
       ok,
       {"{}", R"(["other",)" + bound("vat_rate", vat_off("C-1")).substr(1), std::nullopt}},
      {"confirming twice leaves one bound entry",
       {.fields = vat_off("C-2"), .confirmed = R"(["vat_rate",{"code":"vat_rate","values":"old"}])"},
       confirm("vat_rate"),
       ok,
       {"{}", bound("vat_rate", vat_off("C-2")), std::nullopt}},
      {"confirming a yellow flag", {.fields = yellow("C-3")}, confirm("invoice_no_low_confidence"), only_red,
       {"{}", "[]", std::nullopt}},
      {"confirming an info flag",
       {.kind = "abbr_tax_invoice", .fields = invoice("C-4")},
       confirm("abbr_not_creditable"),
       only_red,
       {"{}", "[]", std::nullopt}},
      {"confirming a code the document lacks", {.fields = invoice("C-5")}, confirm("vat_rate"), only_red,
       {"{}", "[]", std::nullopt}},
      {"withdrawing removes bare and bound entries",
       {.fields = vat_off("W-1"), .confirmed = R"(["vat_rate","a",{"code":"vat_rate","values":"v"}])"},
       unconfirm("vat_rate"),
       ok,
       {"{}", R"(["a"])", std::nullopt}},
      {"withdrawing what is not there rewrites an unreadable list",
       {.fields = invoice("W-2"), .confirmed = "[1"},
       unconfirm("vat_rate"),
       ok,
       {"{}", "[]", std::nullopt}},
      {"marking a review document with only yellow flags", {.fields = yellow("M-1")}, mark(true), ok,
       {"{}", "[]", yellow_mark}},
      {"marking a ready document stores nothing", {.fields = invoice("M-2")}, mark(true), ok,
       {"{}", "[]", std::nullopt}},
      {"marking an open red flag", {.fields = vat_off("M-3")}, mark(true), only_yellow, {"{}", "[]", std::nullopt}},
      {"marking a confirmed red flag with a yellow one",
       {.fields = [] {
          doc::Fields f = vat_off("M-4");
          // Gives the document a yellow flag beside its red one. The red flag is already confirmed
          // and does not block the mark, which then lists the yellow code alone.
          f.invoice_no.confidence = 0.5f;
          return f;
        }(),
        .confirmed = R"(["vat_rate"])"},
       mark(true),
       ok,
       {"{}", R"(["vat_rate"])", yellow_mark}},
      {"marking an abbreviated tax invoice", {.kind = "abbr_tax_invoice", .fields = invoice("M-5")}, mark(true),
       only_yellow, {"{}", "[]", std::nullopt}},
      {"marking a document that misses its date",
       {.fields = [] {
          doc::Fields f = invoice("M-6");
          // Clears the whole field, not just its value. The mark is refused because it cannot
          // stand in for a missing date.
          f.date = {};
          return f;
        }()},
       mark(true),
       only_yellow,
       {"{}", "[]", std::nullopt}},
      {"removing the mark", {.fields = yellow("M-7"), .reviewed = yellow_mark}, mark(false), ok,
       {"{}", "[]", std::nullopt}},
      {"removing a mark that is not there", {.fields = invoice("M-8")}, mark(false), ok, {"{}", "[]", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier rows stay in the database, so each case is checked by the id of its own document.
    const std::int64_t id = add(c.row);
    EXPECT_EQ(error_of(c.operation(*connection, id)), c.error);
    // Checked after refusals too, since an operation that reports an error must not have written
    // part of its change.
    EXPECT_EQ(columns(id), c.after);
  }
}

TEST_F(ReviewOperationsTest, MarkingMakesTheDocumentReadyAndAnEditUndoesIt) {
  const std::int64_t id = add({.fields = yellow("R-1")});
  // Confirms the starting point, so that the ready status below can be credited to the mark.
  ASSERT_EQ(evaluated(id).status, "review");
  ASSERT_TRUE(store_reviewed(*connection, id, true).has_value());
  EXPECT_EQ(evaluated(id).status, "ready");
  EXPECT_TRUE(evaluated(id).reviewed);
  // The text equals the extracted seller name, so no value changes and the return to review comes
  // purely from the cleared mark.
  ASSERT_TRUE(store_edit(*connection, id, "seller_name", "บริษัท ผู้ขาย จำกัด").has_value());
  EXPECT_EQ(evaluated(id).status, "review");
  EXPECT_FALSE(evaluated(id).reviewed);
}

TEST_F(ReviewOperationsTest, NullShowsTheExtractedValueAgain) {
  const std::int64_t id = add({.fields = invoice("N-1")});
  // The surrounding spaces are trimmed before storing, so the evaluated number is N-2.
  ASSERT_TRUE(store_edit(*connection, id, "invoice_no", " N-2 ").has_value());
  EXPECT_EQ(evaluated(id).doc.fields.invoice_no.value, "N-2");
  ASSERT_TRUE(store_edit(*connection, id, "invoice_no", std::nullopt).has_value());
  EXPECT_EQ(evaluated(id).doc.fields.invoice_no.value, "N-1");
  // The field must also leave the list of edited fields. Storing the extracted value as an edit
  // would show the same number but still count as edited.
  EXPECT_EQ(evaluated(id).doc.edited, std::vector<std::string>{});
}

// Confirmed on both, A's number edited away and back: the flag leaves both and A's confirmation goes, then
// it returns open on A and still confirmed on B, whose values never changed.
TEST_F(ReviewOperationsTest, DuplicatePairAcrossEdits) {
  // Both documents carry the number D-1 but come from different files; the flag is raised across
  // the job.
  const std::int64_t a = add({.fields = invoice("D-1")}, 1);
  const std::int64_t b = add({.fields = invoice("D-1")}, 2);
  for (const std::int64_t id : {a, b}) {
    ASSERT_NE(flag(evaluated(id), "duplicate_in_job"), nullptr);
    // Confirming A does not take the flag off B, so each document needs its own confirmation.
    ASSERT_TRUE(store_confirmation(*connection, id, "duplicate_in_job").has_value());
    EXPECT_TRUE(flag(evaluated(id), "duplicate_in_job")->confirmed);
  }
  // Kept so that B's stored text can be compared after an operation that names only A.
  const std::string b_confirmed = columns(b).confirmed;

  // A becomes D-2 while B stays D-1, so the pair dissolves and neither is flagged.
  ASSERT_TRUE(store_edit(*connection, a, "invoice_no", "D-2").has_value());
  EXPECT_EQ(flag(evaluated(a), "duplicate_in_job"), nullptr);
  EXPECT_EQ(flag(evaluated(b), "duplicate_in_job"), nullptr);
  EXPECT_EQ(columns(a).confirmed, "[]");
  // An edit rewrites the confirmations of the edited document alone. B's entry outlives its flag
  // and applies again once the flag returns.
  EXPECT_EQ(columns(b).confirmed, b_confirmed);
  EXPECT_EQ(evaluated(b).status, "ready");

  // Removing the edit brings back D-1 on A, and with it the pair.
  ASSERT_TRUE(store_edit(*connection, a, "invoice_no", std::nullopt).has_value());
  // The documents are held in variables because flag returns pointers into them.
  const EvaluatedDocument again_a = evaluated(a), again_b = evaluated(b);
  ASSERT_NE(flag(again_a, "duplicate_in_job"), nullptr);
  EXPECT_FALSE(flag(again_a, "duplicate_in_job")->confirmed);
  // A's confirmation was dropped while the flag was absent, so the flag counts as open and has to
  // be confirmed again.
  EXPECT_EQ(again_a.status, "red");
  ASSERT_NE(flag(again_b, "duplicate_in_job"), nullptr);
  EXPECT_TRUE(flag(again_b, "duplicate_in_job")->confirmed);
  EXPECT_EQ(again_b.status, "ready");
}

TEST_F(ReviewOperationsTest, EveryOperationRefusesAMissingDocument) {
  const AppError missing = AppError::user(texts::document_not_found);
  // Both forms of edit and of mark are listed, since removing something must also fail when there
  // is no document. For confirm, the missing document has to be reported in place of the refusal
  // for a flag that is not red.
  const Operation operations[] = {edit("invoice_no", "X"), edit("invoice_no", std::nullopt), confirm("vat_rate"),
                                  unconfirm("vat_rate"), mark(true), mark(false)};
  // The test adds no documents, so the id 404 cannot exist.
  for (const Operation& operation : operations) EXPECT_EQ(error_of(operation(*connection, 404)), missing);
}

}  // namespace
}  // namespace tolvane::jobs
