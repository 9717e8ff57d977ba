/*
 * Saves clients to a real SQLite file and checks which input is refused, what gets stored and in
 * what order the rows are listed. The fixture opens a new database for each test; saving and
 * listing use its connection, while stored names and counts are read back by the file's path. Tax
 * id and branch together identify a client, and a repeated save under that pair replaces the name.
 */
#include "jobs/clients.hpp"

#include <gtest/gtest.h>

#include <string>

#include "jobs/database.hpp"
#include "support/app_errors.hpp"
#include "support/raw_sqlite.hpp"
#include "support/test_folder.hpp"

namespace tolvane::jobs {
namespace {

using test::query_value;

// Both ids need a correct last digit or each save below would be refused. With weights 13 down to
// 2 the first twelve digits here sum to 224; 224 mod 11 is 4, and 11 - 4 gives the final 7.
constexpr char tax_id_a[] = "0105551234567";
constexpr char tax_id_b[] = "0107537000017";

class ClientsTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(file);
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
    connection.emplace(std::move(*opened));
  }

  test::TestFolder folder{"tolvane-clients"};
  std::filesystem::path file = folder.path() / "tolvane.db";
  // Empty until SetUp has opened the file. Members are destroyed in reverse order, so the
  // connection closes before the folder object goes.
  std::optional<Connection> connection;
};

// Each rule in its order: the first broken one gives its text, and nothing is written.
TEST_F(ClientsTest, InvalidClientIsRefusedWithTheTextOfItsFirstFault) {
  constexpr char name_text[] = "กรอกชื่อบริษัท";
  constexpr char tax_id_text[] = "เลขประจำตัวผู้เสียภาษีไม่ถูกต้อง (13 หลัก ตรวจหลักสุดท้ายไม่ผ่าน)";
  constexpr char branch_text[] = "รหัสสาขาต้องเป็นตัวเลข 5 หลัก";
  struct Case {
    const char* name;
    const char* tax_id;
    const char* branch;
    const char* message;
  };
  const Case cases[] = {
      {"", tax_id_a, "00000", name_text},
      {" \t\n", tax_id_a, "00000", name_text},
      {"\u3000\u00a0", tax_id_a, "00000", name_text},  // Unicode white space only
      {"", "123", "x", name_text},                      // the name is checked first
      {"บริษัท ก", "0105551234568", "00000", tax_id_text},  // wrong check digit
      {"บริษัท ก", "010555123456", "00000", tax_id_text},   // 12 digits
      {"บริษัท ก", " 0105551234567", "00000", tax_id_text},  // not trimmed
      {"บริษัท ก", "๐๑๐๕๕๕๑๒๓๔๕๖๗", "00000", tax_id_text},  // Thai digits
      {"บริษัท ก", "0105551234568", "abc", tax_id_text},  // the tax id before the branch
      {"บริษัท ก", tax_id_a, "abcde", branch_text},
      {"บริษัท ก", tax_id_a, "0000", branch_text},
      {"บริษัท ก", tax_id_a, "000001", branch_text},
      {"บริษัท ก", tax_id_a, "00000 ", branch_text},
      {"บริษัท ก", tax_id_a, "๐๐๐๐๐", branch_text},
      {"บริษัท ก", tax_id_a, "", branch_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " | " << c.tax_id << " | " << c.branch);
    EXPECT_EQ(save_client(*connection, c.name, c.tax_id, c.branch), std::unexpected(AppError::user(c.message)));
  }
  // One count after the loop covers all cases, as they share one database.
  EXPECT_EQ(query_value(file, "SELECT count(*) FROM clients"), "0");
}

TEST_F(ClientsTest, SavingAgainUnderTheSameTaxIdAndBranchKeepsTheIdAndTakesTheNewName) {
  const auto first = save_client(*connection, "  บริษัท เก่า จำกัด\t", tax_id_a, "00000");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(query_value(file, "SELECT name FROM clients"), "บริษัท เก่า จำกัด");

  // Each of these two differs from the first client in one half of the key only, so each must get
  // a row of its own.
  const auto other_branch = save_client(*connection, "สาขา 1", tax_id_a, "00001");
  const auto other_tax_id = save_client(*connection, "บริษัท อื่น", tax_id_b, "00000");
  const auto again = save_client(*connection, "บริษัท ใหม่ จำกัด ", tax_id_a, "00000");
  ASSERT_TRUE(other_branch && other_tax_id && again);
  EXPECT_EQ(*again, *first);
  EXPECT_NE(*other_branch, *first);
  EXPECT_NE(*other_tax_id, *first);
  EXPECT_EQ(client_id_by_key(*connection, tax_id_a, "00001"), *other_branch);

  // The rows come back by name in code point order, not in the order of saving: อ (U+0E2D) sorts
  // before ใ (U+0E43), and บ before ส.
  EXPECT_EQ(query_clients(*connection),
            (std::vector<ClientRow>{{*other_tax_id, "บริษัท อื่น", tax_id_b, "00000"},
                                    {*again, "บริษัท ใหม่ จำกัด", tax_id_a, "00000"},
                                    {*other_branch, "สาขา 1", tax_id_a, "00001"}}));
}

TEST_F(ClientsTest, ClientRowJsonKeepsItsKeyOrder) {
  const ClientRow row{7, "บริษัท \"ก\"", tax_id_a, "00000"};
  // A plain nlohmann::json would sort the keys and put branch first; ordered_json keeps the order
  // in which they were added.
  EXPECT_EQ(nlohmann::ordered_json(row).dump(),
            R"({"id":7,"name":"บริษัท \"ก\"","tax_id":"0105551234567","branch":"00000"})");
}

}  // namespace
}  // namespace tolvane::jobs
