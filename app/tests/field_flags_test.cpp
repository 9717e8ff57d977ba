/*
 * Pins the table of flag codes per field and the text flag_values builds from it. For a code, that
 * text holds name=value for each field listing the code, joined by '|', and it is empty for a code
 * no field lists. The last test walks the whole table and looks for each piece in the output of
 * fields_json, so both must write values alike.
 */
#include "jobs/field_flags.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

#include "jobs/storage_json.hpp"

namespace tolvane::jobs {
namespace {

using namespace std::chrono;

// The answer of the command that gives the table to the review screen.
TEST(FieldFlagsTest, TableAsTheReviewScreenGetsIt) {
  // Comparing the dumped text also pins the order of the codes within each field. A code may stand
  // under several fields, as sum_mismatch does under base, total and vat.
  EXPECT_EQ(
      nlohmann::json(field_flags()).dump(),
      R"({"base":["amounts_missing","vat_rate","sum_mismatch","base_low_confidence","base_derived"],)"
      R"("buyer_branch":["buyer_branch_mismatch"],"buyer_tax_id":["buyer_not_client"],)"
      R"("date":["date_missing","date_out_of_range","date_low_confidence"],)"
      R"("invoice_no":["invoice_no_missing","invoice_no_low_confidence","invoice_no_ambiguous","duplicate_in_job"],)"
      R"("seller_branch":["seller_branch_missing","seller_is_client"],)"
      R"("seller_tax_id":["seller_tax_id_missing","seller_tax_id_checksum","seller_tax_id_low_confidence",)"
      R"("seller_is_client","duplicate_in_job"],)"
      R"("total":["total_missing","amounts_missing","vat_rate","sum_mismatch","total_low_confidence",)"
      R"("total_computed"],)"
      R"("vat":["amounts_missing","vat_rate","sum_mismatch","vat_low_confidence","base_derived"]})");
}

// The quotes and the backslash force JSON escaping, the negative vat tests the sign (100000 - 7000
// = 93000), and buyer_branch is left without a value.
doc::Fields invoice_fields() {
  doc::Fields f;
  f.seller_name = {"ร้าน \"ดี\" จำกัด", 0.9f, std::nullopt};
  f.seller_tax_id = {"0105557654321", 0.9f, std::nullopt};
  f.seller_branch = {"00000", 0.9f, std::nullopt};
  f.buyer_tax_id = {"0105551234567", 0.9f, std::nullopt};
  f.invoice_no = {"ก-\"7\"\\1", 0.9f, std::nullopt};
  f.date = {year{2024} / 2 / 5, 0.9f, std::nullopt};
  f.base = {100000, 0.9f, std::nullopt};
  f.vat = {-7000, 0.9f, std::nullopt};
  f.total = {93000, 0.9f, std::nullopt};
  return f;
}

TEST(FieldFlagsTest, FlagValuesTakeTheFieldsOfTheCodeInFieldNameOrder) {
  const doc::Fields f = invoice_fields();
  const struct {
    const char* code;
    std::string values;
  } cases[] = {
      {"sum_mismatch", "base=100000|total=93000|vat=-7000"},
      {"duplicate_in_job", R"(invoice_no="ก-\"7\"\\1"|seller_tax_id="0105557654321")"},
      {"seller_is_client", R"(seller_branch="00000"|seller_tax_id="0105557654321")"},
      {"date_out_of_range", R"(date="2024-02-05")"},
      {"buyer_branch_mismatch", "buyer_branch=null"},  // no value
      {"total_computed", "total=93000"},
      {"abbr_not_creditable", ""},  // concerns no field
      {"no_such_code", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(flag_values(c.code, f), c.values) << c.code;
}

// A bound confirmation compares what the stored fields hold; each piece must be the value exactly as the
// stored fields text writes it, or a confirmation would silently stop counting.
TEST(FieldFlagsTest, FlagValuesAreTheStoredValueTexts) {
  doc::Fields f = invoice_fields();
  // Two ways to have no value, an untouched field and one that still carries a confidence; both
  // must read as null.
  f.seller_branch = {};
  f.total = {std::nullopt, 0.4f, std::nullopt};
  const std::string stored = fields_json(f);
  for (const auto& [field, codes] : field_flags()) {
    for (const std::string& code : codes) {
      std::string values = flag_values(code, f);
      std::size_t start = 0;
      // The last piece has no bar after it, so bar becomes the size and start ends one past it,
      // which stops the loop. An empty text would still give one piece and fail the '=' check, so
      // each code in the table must yield something.
      while (start <= values.size()) {
        const std::size_t bar = std::min(values.find('|', start), values.size());
        const std::string piece = values.substr(start, bar - start);
        const std::size_t equals = piece.find('=');
        ASSERT_NE(equals, std::string::npos) << code;
        // For vat this gives "vat":{"value":-7000,"confidence". Ending on the next key makes the
        // whole value match, not just its beginning.
        const std::string member =
            "\"" + piece.substr(0, equals) + "\":{\"value\":" + piece.substr(equals + 1) + ",\"confidence\"";
        EXPECT_NE(stored.find(member), std::string::npos) << code << ": " << member;
        start = bar + 1;
      }
    }
  }
}

}  // namespace
}  // namespace tolvane::jobs
