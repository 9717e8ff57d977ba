#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "doc/extract/party.hpp"

namespace tolvane::doc {
void PrintTo(const BranchNear& b, std::ostream* os) { *os << "{" << b.branch << " on line " << b.line << "}"; }
void PrintTo(const CompanyName& c, std::ostream* os) { *os << "{" << c.name << " on line " << c.line << "}"; }
}  // namespace tolvane::doc

using namespace tolvane::doc;

namespace {

std::vector<PageLine> lines_of(const std::vector<std::string>& texts) {
  std::vector<PageLine> lines;
  for (const auto& t : texts) lines.push_back(PageLine{t, {}, 1.0, std::nullopt});
  return lines;
}

Page page_of(const std::vector<std::string>& texts) {
  Page page;
  page.lines = lines_of(texts);
  return page;
}

struct BranchCase {
  const char* text;
  std::optional<std::string> branch;
};

TEST(ReadBranch, Table) {
  const std::vector<BranchCase> cases = {
      {"สาขา 3", "00003"},
      {"Branch No. 12345", "12345"},
      {"สาขาที่ 00012", "00012"},
      {"สาขา 123456", "12345"},  // at most five digits are read
      {"branch: 7", "00007"},
      {"BRANCH NO 42", "00042"},
      {"สาขา ๑๒", "00012"},  // Thai digits
      {"สำนักงานใหญ่", "00000"},
      {"สนญ.", "00000"},
      {"HEAD  OFFICE", "00000"},
      {"Head Office / Branch 2", "00002"},  // a number wins over the head-office word
      {"Branch ３", "0000３"},              // a digit of another script pads as one character
      {"HO", std::nullopt},
      {"สาขา", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_branch(c.text), c.branch) << c.text;
}

TEST(FindBranchNear, LooksAtTheLineThenTwoAboveThenOneAboveThenOneBelow) {
  const Page page = page_of({"สาขา 1", "สาขา 2", "ไม่มี", "สาขา 4", "สาขา 5"});
  EXPECT_EQ(find_branch_near(page, 3), (BranchNear{"00004", 3}));
  EXPECT_EQ(find_branch_near(page, 2), (BranchNear{"00001", 0}));  // k − 2 before k − 1
  EXPECT_EQ(find_branch_near(page, 0), (BranchNear{"00001", 0}));

  const Page below = page_of({"ไม่มี", "ไม่มี", "สำนักงานใหญ่"});
  EXPECT_EQ(find_branch_near(below, 1), (BranchNear{"00000", 2}));
  EXPECT_EQ(find_branch_near(below, 0), std::nullopt);  // line 1 is never looked at from line 0
  const Page above = page_of({"ไม่มี", "สาขา 9", "ไม่มี"});
  EXPECT_EQ(find_branch_near(above, 2), (BranchNear{"00009", 1}));
  EXPECT_EQ(find_branch_near(above, 3), (BranchNear{"00009", 1}));  // lines that do not exist are passed over
  EXPECT_EQ(find_branch_near(Page{}, 0), std::nullopt);
}

struct LabelCase {
  const char* text;
  bool buyer;
};

TEST(IsBuyerLabelLine, BuyerLabelsAgainstServiceLines) {
  const std::vector<LabelCase> cases = {
      {"ลูกค้า: บริษัท ตัวอย่าง จำกัด", true},
      {"ชื่อลูกค้า", true},
      {"ผู้ซื้อ / Buyer", true},
      {"Bill To: ABC", true},
      {"SOLD  TO", true},
      {"ขายให้ ร้านดี", true},
      {"Customer Service 02-123-4567", false},
      {"customer care: 1234", false},
      {"Customer copy", false},
      {"ลูกค้าสัมพันธ์ 1234", false},
      {"ลูกค้า ฉบับ 2", false},
      {"ฝ่ายบริการลูกค้า", false},
      {"ศูนย์บริการ ลูกค้า", false},
      {"ฝ่ายสมาชิก ลูกค้า", false},
      {"Customer Service / Sold to: ABC", true},  // a later label still counts
      {"บริการลูกค้า: ลูกค้า: ABC", true},
      {"ใบกำกับภาษี", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_buyer_label_line(c.text), c.buyer) << c.text;
}

struct CompanyCase {
  const char* text;
  bool company;
};

TEST(IsCompanyText, Table) {
  const std::vector<CompanyCase> cases = {
      {"บริษัท ตัวอย่าง จำกัด", true},
      {"ABCD", true},
      {"ABC", false},           // three letters are not enough
      {"AB 12 C", false},
      {"A1B2C3D4", true},
      {"ใบกำกับภาษี", false},   // document words
      {"ABC Tax Invoice", false},
      {"Receipt Co., Ltd.", false},
      {"0105512345671", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_company_text(c.text), c.company) << c.text;
}

struct StripCase {
  const char* text;
  const char* stripped;
};

TEST(StripBranchSuffix, Table) {
  const std::vector<StripCase> cases = {
      {"บริษัท ตัวอย่าง จำกัด (สำนักงานใหญ่)", "บริษัท ตัวอย่าง จำกัด"},
      {"ABC Co., Ltd. Branch No. 00012", "ABC Co., Ltd."},
      {"ร้านดี [สาขา 3]", "ร้านดี"},
      {"บริษัท เอ จำกัด สาขาที่ ๐๐๐๑๒", "บริษัท เอ จำกัด"},
      {"ABC Head Office", "ABC"},
      {"\u3000 ABC จำกัด สนญ.\u00A0\n", "ABC จำกัด"},
      {"Head Office Supplies Co.", "Head Office Supplies Co."},  // only a trailing wording goes
      {"  สำนักงานใหญ่  ", "สำนักงานใหญ่"},                      // nothing else: the trimmed text stays
      {"(สาขา 1)", "(สาขา 1)"},
      {"  ", ""},
      {"ABC \xA0", "ABC \xA0"},  // a stray continuation byte is no white space
  };
  for (const auto& c : cases) EXPECT_EQ(strip_branch_suffix(c.text), c.stripped) << c.text;
}

TEST(CompanyNameCandidate, CompanyWordsFirstWithinTheSellerLines) {
  const auto lines = lines_of({
      "ใบกำกับภาษี",
      "Thai Food Market",
      "บริษัท ตัวอย่าง จำกัด (สำนักงานใหญ่)",
      "เลขประจำตัวผู้เสียภาษี 0105512345671",
      "ร้านดี สาขา 2",
  });
  // A line with a company word wins over an earlier plain name.
  EXPECT_EQ(company_name_candidate(lines, true, 3), (CompanyName{"บริษัท ตัวอย่าง จำกัด", 2}));
  // Only the lines down to the seller's id are searched; without company words, any company text.
  EXPECT_EQ(company_name_candidate(lines, true, 1), (CompanyName{"Thai Food Market", 1}));
  EXPECT_EQ(company_name_candidate(lines, true, 0), std::nullopt);
  // Without a seller id every line is searched; a seller line past the end searches them all too.
  EXPECT_EQ(company_name_candidate(lines, false, 0), (CompanyName{"บริษัท ตัวอย่าง จำกัด", 2}));
  EXPECT_EQ(company_name_candidate(lines_of({"ใบเสร็จ", "ร้านดี สาขา 2"}), true, 9),
            (CompanyName{"ร้านดี", 1}));
  EXPECT_EQ(company_name_candidate(lines_of({"ใบกำกับภาษี", "ABC", "12345"}), false, 0), std::nullopt);
  EXPECT_EQ(company_name_candidate({}, false, 0), std::nullopt);
}

}  // namespace
