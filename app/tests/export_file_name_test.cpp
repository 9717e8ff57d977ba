#include "jobs/export_file_name.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "jobs/database.hpp"
#include "jobs/job_export.hpp"
#include "jobs/storage_json.hpp"
#include "jobs/texts.hpp"
#include "ocr/util.hpp"
#include "support/app_errors.hpp"
#include "support/invoice_fields.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

struct SanitizeCase {
  std::string text;
  std::string expected;
};

TEST(SanitizeFileName, ReplacesWhatFileNamesCannotHoldAndKeepsTheRest) {
  const SanitizeCase cases[] = {
      {"A/B: C", "A_B_ C"},
      {"\\/:*?\"<>|", "_________"},
      {"บริษัท ก้าวหน้า (ไทย) จำกัด", "บริษัท ก้าวหน้า (ไทย) จำกัด"},
      {std::string("a\0b", 3), "a_b"},
      {"\x01\t\n\x1f x", "____ x"},
      {"a\x7f" "b\u0080c\u009fd\u00a0e", "a_b_c_d\u00a0e"},
      {"ก\xff" "ข", "ก\ufffdข"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.text), c.expected) << c.text;
}

TEST(SanitizeFileName, KeepsTheFirstSixtyCharactersNotBytes) {
  std::string thai;
  for (int i = 0; i < 70; ++i) thai += "ก";
  const std::string kept = sanitize_file_name(thai);
  EXPECT_EQ(ocr::utf8_length(kept), 60u);
  EXPECT_TRUE(thai.starts_with(kept));

  // The cut comes first: an unsafe character past the sixtieth is dropped, not replaced.
  const std::string ascii = std::string(59, 'x') + "/:";
  EXPECT_EQ(sanitize_file_name(ascii), std::string(59, 'x') + "_");
}

struct NameCase {
  std::string client;
  std::string month;
  std::string expected;
};

TEST(FormatExportFileName, CleansTheNameAndWritesTheBuddhistEraMonth) {
  const NameCase cases[] = {
      {"บริษัท ตัวอย่าง จำกัด", "2024-03", "ภาษีซื้อ-บริษัท ตัวอย่าง จำกัด-256703.xlsx"},
      {"A/B: C", "2024-12", "ภาษีซื้อ-A_B_ C-256712.xlsx"},
      {"1999 Co.", "1999-01", "ภาษีซื้อ-1999 Co-254201.xlsx"},
      // Spaces, then dots at the end, then spaces again.
      {"  Shop. ..  ", "2024-03", "ภาษีซื้อ-Shop-256703.xlsx"},
      {"\u3000ร้าน ก\u00a0", "2024-03", "ภาษีซื้อ-ร้าน ก-256703.xlsx"},
      // A tab is no white space by the time the name is trimmed: it is already '_'.
      {"\tShop", "2024-03", "ภาษีซื้อ-_Shop-256703.xlsx"},
      {" . . .. ", "2024-03", "ภาษีซื้อ-บริษัท-256703.xlsx"},
      {"", "2024-03", "ภาษีซื้อ-บริษัท-256703.xlsx"},
      // A year that cannot be read counts as 0; a month text without a hyphen has no month.
      {"X", "abcd-05", "ภาษีซื้อ-X-005.xlsx"},
      {"X", "2024", "ภาษีซื้อ-X-2567.xlsx"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_export_file_name(c.client, c.month), c.expected) << c.client;
}

TEST(FormatExportFileName, ALongClientNameIsCutToSixtyCharacters) {
  std::string client;
  for (int i = 0; i < 7; ++i) client += "บริษัทกขค ";  // 10 characters each, 70 in all
  const std::string name = format_export_file_name(client, "2024-03");
  const std::string prefix = "ภาษีซื้อ-";
  const std::string suffix = "-256703.xlsx";
  ASSERT_TRUE(name.starts_with(prefix) && name.ends_with(suffix)) << name;
  const std::string part = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // Sixty characters end in a space, which the trimming takes off.
  EXPECT_EQ(ocr::utf8_length(part), 59u) << part;
  EXPECT_TRUE(client.starts_with(part));
}

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The whole file name stays within the 255 bytes a file name may have: sixty characters of four bytes each
// (emoji, CJK Extension B) would make 277. The name is cut in whole characters, never inside one.
TEST(FormatExportFileName, TheWholeNameStaysWithinTheByteLimitOfAFileName) {
  struct Case {
    std::string client;
    std::size_t characters;  // of the client's name that are kept
  };
  const Case cases[] = {
      {repeated("😀", 60), 54},                       // 25 + 216 + 12 = 253 bytes
      {repeated("\U00020000", 70), 54},               // 𠀀, CJK Extension B
      {"a" + repeated("😀", 59), 55},                 // the cut falls inside a character
      {repeated("ก", 20) + repeated("😀", 40), 59},
      {repeated("ก", 60), 60},                        // 180 bytes: sixty characters fit
      {repeated("x", 57) + repeated("\U00020000", 3), 60},
  };
  const std::string prefix = "ภาษีซื้อ-";
  const std::string suffix = "-256703.xlsx";
  for (const Case& c : cases) {
    const std::string name = format_export_file_name(c.client, "2024-03");
    SCOPED_TRACE(name);
    EXPECT_LE(name.size(), 255u);
    ASSERT_TRUE(name.starts_with(prefix) && name.ends_with(suffix));
    const std::string part = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    EXPECT_TRUE(ocr::is_valid_utf8(part));
    EXPECT_TRUE(c.client.starts_with(part));
    EXPECT_EQ(ocr::utf8_length(part), c.characters);
  }
}

class ExportFileNameTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(folder.path() / "tolvane.db");
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
    connection.emplace(std::move(*opened));
    ASSERT_TRUE(connection
                    ->execute_batch(R"(
INSERT INTO clients (id, name, tax_id, branch) VALUES (1, 'บริษัท ตัวอย่าง จำกัด', '0105551234567', '00000'),
  (2, 'A/B: C.', '0105551234568', '00000');
INSERT INTO jobs (id, client_id, month) VALUES (1, 1, '2024-03'), (2, 2, '2023-11');
)")
                    .has_value());
  }

  test::TestFolder folder{"tolvane-export-name"};
  std::optional<Connection> connection;
};

// A client named in emoji: the suggested name is one a file can have, and the report is written under it.
TEST_F(ExportFileNameTest, AReportIsWrittenUnderTheNameOfAClientWithFourByteCharacters) {
  ASSERT_TRUE(connection->execute("UPDATE clients SET name = ?1 WHERE id = 1", {repeated("😀", 60)}).has_value());
  ASSERT_TRUE(connection->execute_batch("INSERT INTO files (id, job_id, path, sha256) VALUES (1, 1, '/scans/a.pdf', 'aa')")
                  .has_value());
  const doc::Fields invoice = test::clean_invoice_fields("INV-1", "0105557654321", std::chrono::year{2024} / 3 / 15);
  ASSERT_TRUE(connection
                  ->execute("INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, engine)"
                            " VALUES (1, 1, 1, 'tax_invoice', 'null', ?1, 'test')",
                            {fields_json(invoice)})
                  .has_value());

  const auto name = export_file_name(*connection, 1);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "ภาษีซื้อ-" + repeated("😀", 54) + "-256703.xlsx");
  const auto summary = export_job_to_file(*connection, 1, (folder.path() / *name).string(), "Tolvane 0.2.1");
  ASSERT_TRUE(summary.has_value()) << testing::PrintToString(summary.error());
  EXPECT_EQ(summary->rows, 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / *name));
}

TEST_F(ExportFileNameTest, NamesTheJobsClientAndMonth) {
  EXPECT_EQ(export_file_name(*connection, 1), "ภาษีซื้อ-บริษัท ตัวอย่าง จำกัด-256703.xlsx");
  EXPECT_EQ(export_file_name(*connection, 2), "ภาษีซื้อ-A_B_ C-256611.xlsx");
  const auto missing = export_file_name(*connection, 3);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), AppError::user(texts::job_not_found));
}

}  // namespace
}  // namespace tolvane::jobs
