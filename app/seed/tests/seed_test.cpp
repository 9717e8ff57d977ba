// Seeds written into real database files and read back through the operations behind the commands.
#include "seed/seed.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "jobs/database.hpp"
#include "jobs/jobs.hpp"
#include "jobs/review_views.hpp"
#include "jobs/source_files.hpp"
#include "support/page_files.hpp"
#include "support/test_folder.hpp"
#include "support/worker_fixtures.hpp"

namespace tolvane::seed {
namespace {

namespace fs = std::filesystem;

// Binary mode writes the bytes as given, which a PDF needs because its inner offsets count bytes.
// The folder must already exist, since the stream creates only the file.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A tax invoice to the client that raises no flag, with `extra` members laid over it.
std::string invoice(const std::string& kind, const std::string& extra = "") {
  // The text stops after "total" with both objects still open, so `extra` must be empty or start
  // with a comma; the closing braces then end "fields" and the page. A name repeated in `extra`
  // has to win over the earlier one, or the null tax id and the low confidence below would change
  // nothing. The amounts agree (100000 + 7000 = 107000), and the buyer's number is the taxId of
  // the test's client.
  return R"({"kind":")" + kind + R"(","width":944,"height":1000,
    "lines":[{"text":"ใบกำกับภาษี","quad":[[10,10],[300,10],[300,50],[10,50]]}],
    "fields":{"seller_name":"บริษัท ผู้ขาย จำกัด","seller_tax_id":"0105557654321","seller_branch":"00000",
              "buyer_tax_id":"0105551234567","buyer_branch":"00000",
              "invoice_no":{"value":"INV-1","confidence":0.95,"quad":[[10,60],[200,60],[200,90],[10,90]]},
              "date":"2026-11-05","base":100000,"vat":7000,"total":107000)" +
         extra + "}}";
}

class SeedTest : public ::testing::Test {
 protected:
  // The PDF needs six pages to match the six page entries of the first test. The two images swap
  // their measures, so they are different pictures and not one file under two names.
  void SetUp() override {
    write_text(folder_.path() / "six.pdf", test::blank_pdf(1, 6));
    test::write_png_file(folder_.path() / "scan.png", test::coordinate_image(40, 30));
    test::write_png_file(folder_.path() / "other.png", test::coordinate_image(30, 40));
  }
  // SetUp does not create this folder: the seed has to make it with its parents before the test
  // can open the database in it.
  fs::path data_dir() const { return folder_.path() / "data" / "com.marvek.tolvane"; }

  test::TestFolder folder_{"seed"};
};

// Seeds one job with three files, then compares every document status through the ids the seed
// returned, so the order of the rows read back does not matter.
TEST_F(SeedTest, DocumentsInEverySixStatusesReadBackSo) {
  // Each page differs from the first in what decides its status: page 2 has no seller tax id
  // (red), page 3 a confidence of 0.3 where the base has 0.95 (review), page 4 another kind
  // (not_exported). The fifth is a quotation and the sixth carries only an error. A field may be a
  // bare value or an object with a confidence, as the two forms of invoice_no show.
  const std::string seed = R"({
    "clients": [{"name": "บริษัท ลูกค้า จำกัด", "taxId": "0105551234567", "branch": "00000"}],
    "jobs": [{"client": 0, "month": "2026-11", "files": [
      {"path": "six.pdf", "status": "done", "pages": [
        )" + invoice("tax_invoice") + R"(,
        )" + invoice("tax_invoice", R"(,"seller_tax_id":null)") + R"(,
        )" + invoice("tax_invoice", R"(,"invoice_no":{"value":"INV-3","confidence":0.3})") + R"(,
        )" + invoice("abbr_tax_invoice", R"(,"invoice_no":"ABB-4")") + R"(,
        {"kind": "quotation", "width": 944, "height": 1005},
        {"error": "อ่านหน้านี้ไม่ได้"}
      ]},
      {"path": "scan.png"},
      {"path": "other.png", "status": "error", "error": "ไฟล์เสีย"}
    ]}]
  })";
  const auto seeded = seed_database(data_dir(), seed, folder_.path());
  // The error is streamed only when the assertion fails, so error() is not read on a result that
  // holds a value. An ASSERT also ends the test here, before the value is used.
  ASSERT_TRUE(seeded.has_value()) << seeded.error();
  ASSERT_EQ(seeded->jobs.size(), 1u);
  ASSERT_EQ(seeded->jobs[0].files.size(), 3u);
  EXPECT_EQ(seeded->jobs[0].files[0].documents.size(), 6u);

  // Opens the database anew, so the checks see what the seed left in the file and not only what it
  // returned.
  auto connection = jobs::open_database(data_dir() / "tolvane.db");
  ASSERT_TRUE(connection.has_value());
  const std::int64_t job = seeded->jobs[0].id;
  const auto rows = jobs::document_rows(*connection, job);
  ASSERT_TRUE(rows.has_value());
  std::map<std::int64_t, std::string> status_by_id;
  for (const auto& row : *rows) status_by_id[row.id] = row.status;
  const std::vector<std::string> expected = {"ready", "red", "review", "not_exported", "unsupported", "error"};
  // Exactly six rows also proves that the queued file and the broken file have no documents. The
  // loop below looks up with operator[], which gives an empty status for an unknown id, so a wrong
  // id shows as a mismatch.
  ASSERT_EQ(status_by_id.size(), expected.size());
  for (std::size_t page = 0; page < expected.size(); ++page)
    EXPECT_EQ(status_by_id[seeded->jobs[0].files[0].documents[page]], expected[page]) << "page " << page + 1;

  const auto files = jobs::query_files(*connection, job);
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->size(), 3u);
  EXPECT_EQ((*files)[0].status, "done");
  EXPECT_EQ((*files)[0].pages, 6);
  // scan.png was given without a status, and such a file is queued.
  EXPECT_EQ((*files)[1].status, "queued");
  EXPECT_EQ((*files)[2].status, "error");
  EXPECT_EQ((*files)[2].error, "ไฟล์เสีย");

  // The stored position of a field comes back with the document.
  const auto detail = jobs::document_detail(*connection, seeded->jobs[0].files[0].documents[0]);
  ASSERT_TRUE(detail.has_value());
  EXPECT_EQ(detail->page_width, 944.0f);
  EXPECT_EQ(seeded_json(*seeded).front(), '{');
}

// Every case must fail with a text that holds its `reason`, which names either the place in the
// seed or what is wrong there.
TEST_F(SeedTest, RefusesASeedItCannotWriteWithTheReason) {
  // A valid client without the outer braces: the cases about jobs and files build on it, so only
  // the part under test can cause the refusal.
  const std::string client = R"("clients":[{"name":"ลูกค้า","taxId":"0105551234567","branch":"00000"}])";
  struct Case {
    const char* what;
    std::string seed;
    std::string reason;
  };
  // Each seed breaks one rule. The wrong tax id differs from the accepted 0105551234567 only in
  // its last digit, client 3 is asked for where only index 0 exists, and 2026-02-30 has the form
  // of a date but February 2026 ends on the 28th.
  const std::vector<Case> cases = {
      {"not JSON", "{", "not a JSON object"},
      {"a client of a wrong tax id", R"({"clients":[{"name":"x","taxId":"0105551234568","branch":"00000"}]})",
       "clients[0]"},
      {"a job of no client", "{" + client + R"(,"jobs":[{"client":3,"month":"2026-11"}]})", "jobs[0]: no client 3"},
      {"a client index of the wrong kind", "{" + client + R"(,"jobs":[{"client":"first","month":"2026-11"}]})",
       "wrong kind"},
      {"a missing file", "{" + client + R"(,"jobs":[{"client":0,"month":"2026-11","files":[{"path":"gone.pdf"}]}]})",
       "jobs[0]: every file"},
      {"one file twice",
       "{" + client + R"(,"jobs":[{"client":0,"month":"2026-11","files":[{"path":"scan.png"},{"path":"scan.png"}]}]})",
       "given twice"},
      {"an unknown status",
       "{" + client + R"(,"jobs":[{"client":0,"month":"2026-11","files":[{"path":"scan.png","status":"read"}]}]})",
       "jobs[0].files[0]: status"},
      {"an unknown kind",
       "{" + client + R"(,"jobs":[{"client":0,"month":"2026-11","files":[{"path":"scan.png","status":"done",
          "pages":[{"kind":"receipt","width":1,"height":1}]}]}]})",
       "jobs[0].files[0].pages[0]"},
      {"a date the calendar lacks",
       "{" + client + R"(,"jobs":[{"client":0,"month":"2026-11","files":[{"path":"scan.png","status":"done",
          "pages":[{"kind":"tax_invoice","width":1,"height":1,"fields":{"date":"2026-02-30"}}]}]}]})",
       "fields do not read"},
      {"a page without its size",
       "{" + client + R"(,"jobs":[{"client":0,"month":"2026-11","files":[{"path":"scan.png","status":"done",
          "pages":[{"kind":"tax_invoice"}]}]}]})",
       "width and height"},
  };
  for (const auto& c : cases) {
    // `what` also names the data folder, so no case meets a database left by another. Keep these
    // texts distinct and usable as folder names.
    const auto seeded = seed_database(folder_.path() / c.what, c.seed, folder_.path());
    ASSERT_FALSE(seeded.has_value()) << c.what;
    // Searches for a fragment, so the wording around it may change without breaking the test.
    EXPECT_NE(seeded.error().find(c.reason), std::string::npos) << c.what << ": " << seeded.error();
  }
}

}  // namespace
}  // namespace tolvane::seed
