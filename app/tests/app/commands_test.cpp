// The command interface driven as the page drives it: command names and JSON argument texts in, envelopes'
// worth of answers out, on a real database in a temporary folder. The test thread plays the main thread: it
// drains the queue that the dispatcher posts answers to.
#include "app/commands/dispatch.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/commands.hpp"
#include "app/commands/task_pool.hpp"
#include "jobs/database.hpp"
#include "jobs/review_operations.hpp"
#include "jobs/sql.hpp"
#include "jobs/storage_json.hpp"
#include "jobs/workers.hpp"
#include "support/app_errors.hpp"
#include "support/invoice_fields.hpp"
#include "support/page_files.hpp"
#include "support/raw_sqlite.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/raw_sqlite.hpp"
#include "support/test_folder.hpp"
#include "support/workbook.hpp"
#include "support/worker_fixtures.hpp"

namespace tolvane::app {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr char ocr_missing[] = "ไม่พบไลบรารี ONNX Runtime";

// The work the dispatcher posts to the main thread, run when the test thread drains it.
class MainQueue {
 public:
  PostToMain poster() {
    return [this](std::function<void()> work) {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      posted_.notify_all();
    };
  }

  // Runs posted work until `done` holds, waiting up to a minute for each; false when nothing more came.
  bool run_until(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, 1min, [&] { return !queue_.empty(); })) return false;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
    return true;
  }

  // Whether anything is waiting to run, after giving the pool `grace` to post it.
  bool posts_within(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, grace, [&] { return !queue_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
};

struct Reply {
  bool ok = false;
  std::string text;  // JSON
  json value() const { return json::parse(text); }
};

// The bytes of a PNG data URL; fails the test when it is not one.
std::vector<std::uint8_t> data_url_bytes(const std::string& url) {
  constexpr std::string_view prefix = "data:image/png;base64,";
  EXPECT_TRUE(url.starts_with(prefix)) << url.substr(0, 40);
  if (!url.starts_with(prefix)) return {};
  const std::string base64 = url.substr(prefix.size());
  std::vector<std::uint8_t> bytes(base64.size() / 4 * 3 + 3);
  const int decoded =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
  EXPECT_GE(decoded, 0) << "not Base64";
  std::size_t padding = 0;
  while (padding < 2 && padding < base64.size() && base64[base64.size() - 1 - padding] == '=') ++padding;
  bytes.resize(decoded < 0 ? 0 : static_cast<std::size_t>(decoded) - padding);
  return bytes;
}

jobs::RgbImage data_url_image(const Reply& reply) {
  if (!reply.ok || !reply.value().is_string()) {
    ADD_FAILURE() << "not a data URL: " << reply.text.substr(0, 200);
    return {};
  }
  return test::decode_png(data_url_bytes(reply.value().get<std::string>()));
}

// A user error as the page receives it.
std::string user_error(std::string_view message) { return json{{"User", message}}.dump(); }
std::string internal_error(std::string_view message) { return json{{"Internal", message}}.dump(); }

class CommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = jobs::open_database(database);
    ASSERT_TRUE(opened.has_value()) << testing::PrintToString(opened.error());
    db = std::make_shared<jobs::Database>(std::move(*opened));
  }

  // The state as a start without the OCR side leaves it, and a dispatcher serving it.
  void without_ocr(std::optional<std::string> reason = ocr_missing) {
    state = std::make_unique<AppState>(db, std::nullopt, std::move(reason));
    dispatcher = std::make_unique<CommandDispatcher>(state.get(), main.poster());
  }

  // The state as a start with a running pool leaves it: one worker whose reader finds nothing on a page.
  void with_ocr() {
    setenv("TOLVANE_PDFIUM", test::staged_pdf_library.c_str(), 1);
    auto pool = jobs::start_workers(db, {folder.path() / "models", 1}, log.emit(),
                                    test::scripted_runtime(test::empty_reading));
    ASSERT_TRUE(pool.has_value()) << testing::PrintToString(pool.error());
    state = std::make_unique<AppState>(db, std::move(*pool), std::nullopt);
    dispatcher = std::make_unique<CommandDispatcher>(state.get(), main.poster());
  }

  // Dispatches one request and runs the main thread's work until it is answered.
  Reply call(std::string_view name, std::string_view args = "{}") {
    std::optional<Reply> reply;
    const bool known = dispatcher->dispatch_command(name, args, [&](bool ok, std::string answer) {
      EXPECT_FALSE(reply.has_value()) << name << " answered twice";
      reply = Reply{ok, std::move(answer)};
    });
    EXPECT_TRUE(known) << name;
    if (!known) return {};
    EXPECT_TRUE(main.run_until([&] { return reply.has_value(); })) << name << " was never answered";
    return reply.value_or(Reply{});
  }

  json ok_value(std::string_view name, std::string_view args = "{}") {
    const Reply reply = call(name, args);
    EXPECT_TRUE(reply.ok) << name << " " << args << ": " << reply.text;
    return reply.ok ? reply.value() : json();
  }

  // A client and its March 2024 job; the job's id.
  std::int64_t job() {
    const json client = ok_value("upsert_client", R"({"name":"บริษัท ทอลเวน จำกัด","taxId":"0105551234567","branch":"00000"})");
    return ok_value("create_job", fmt::format(R"({{"clientId":{},"month":"2024-03"}})", client.get<std::int64_t>()))
        .get<std::int64_t>();
  }

  // Adds the image as a file of the job and stores one read page of it with the given fields; the
  // document's id.
  std::int64_t document(std::int64_t job_id, const fs::path& image, const doc::Fields& fields) {
    const json added = ok_value("add_files", json{{"jobId", job_id}, {"paths", {image.string()}}}.dump());
    const std::int64_t file_id = added.at("added").at(0).get<std::int64_t>();
    auto connection = db->lock();
    const auto inserted = connection->execute(
        "INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, edits_json, confirmed_json,"
        " engine) VALUES (?1, ?2, 1, 'tax_invoice', 'null', ?3, '{}', '[]', 'test')",
        {job_id, file_id, jobs::fields_json(fields)});
    EXPECT_TRUE(inserted.has_value()) << testing::PrintToString(inserted.error());
    return connection->last_insert_rowid();
  }

  // A clean tax invoice whose invoice number was read from a line around (10, 8)–(20, 12).
  static doc::Fields invoice_with_a_box() {
    using namespace std::chrono;
    doc::Fields fields = test::clean_invoice_fields("A-1", "0105557654321", year{2024} / 3 / 15);
    fields.invoice_no.quad = ocr::Quad{10, 8, 20, 8, 20, 12, 10, 12};
    return fields;
  }

  // A file row (no file on disk) and one read page of it with the given fields and review columns; the
  // document's id.
  std::int64_t stored_document(std::int64_t job_id, const doc::Fields& fields, std::string_view confirmed,
                               std::optional<std::string> reviewed) {
    auto connection = db->lock();
    const std::string name = fmt::format("stored-{}.png", ++stored_files);
    const auto file = connection->execute("INSERT INTO files (job_id, path, sha256) VALUES (?1, ?2, ?3)",
                                          {job_id, (folder.path() / name).string(), name});
    EXPECT_TRUE(file.has_value()) << testing::PrintToString(file.error());
    const auto inserted = connection->execute(
        "INSERT INTO documents (job_id, file_id, page_no, kind, page_json, fields_json, confirmed_json, engine,"
        " reviewed) VALUES (?1, ?2, 1, 'tax_invoice', ?3, ?4, ?5, 'test', ?6)",
        {job_id, connection->last_insert_rowid(), R"({"width":40.0,"height":30.0,"lines":[],"source":"Ocr","page_no":1})",
         jobs::fields_json(fields), confirmed, reviewed});
    EXPECT_TRUE(inserted.has_value()) << testing::PrintToString(inserted.error());
    return connection->last_insert_rowid();
  }

  // The three review columns of a document as stored, in one text.
  std::string review_columns(std::int64_t id) {
    return count(fmt::format("SELECT edits_json || ' ' || confirmed_json || ' ' || ifnull(reviewed, 'NULL')"
                             " FROM documents WHERE id = {}", id));
  }

  std::string count(const std::string& sql) {
    auto connection = db->lock();
    auto statement = connection->prepare(sql);
    if (!statement || !statement->step().value_or(false)) return "failed";
    return statement->text(0);
  }

  test::TestFolder folder{"tolvane-commands"};
  fs::path database = folder.path() / "tolvane.db";
  std::shared_ptr<jobs::Database> db;
  int stored_files = 0;
  MainQueue main;
  test::EventLog log;  // the events of a pool the state holds
  std::unique_ptr<AppState> state;
  std::unique_ptr<CommandDispatcher> dispatcher;  // last: joined before the state goes
};

// A refusal of the command layer is a JSON string naming the key and the command, never an AppError.
void expect_refused(const Reply& reply, std::string_view key, std::string_view command, std::string_view args) {
  EXPECT_FALSE(reply.ok) << args;
  const json error = json::parse(reply.text, nullptr, false);
  ASSERT_TRUE(error.is_string()) << args << ": " << reply.text;
  const std::string text = error.get<std::string>();
  EXPECT_NE(text.find(fmt::format("`{}`", key)), std::string::npos) << args << ": " << text;
  EXPECT_NE(text.find(command), std::string::npos) << args << ": " << text;
}

TEST_F(CommandsTest, IdsAreSignedIntegersWithoutFractionOrExponent) {
  without_ocr();
  struct Case {
    const char* args;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"jobId":3})", true},
      {R"({"jobId":-3})", true},
      {R"({"jobId":9223372036854775807})", true},
      {R"({"jobId":-9223372036854775808})", true},
      {R"({"jobId":3,"unknown":[1,{"x":null}]})", true},  // keys the command does not declare are ignored
      {R"({"jobId":3.0})", false},
      {R"({"jobId":1e3})", false},
      {R"({"jobId":"3"})", false},
      {R"({"jobId":9223372036854775808})", false},
      {R"({"jobId":-9223372036854775809})", false},
      {R"({"jobId":18446744073709551616})", false},
      {R"({"jobId":null})", false},
      {R"({"jobId":true})", false},
      {R"({"jobid":3})", false},  // a misspelt key is a missing one
      {R"({})", false},
      {R"([3])", false},
      {R"(3)", false},
      {R"("{\"jobId\":3}")", false},
      {R"({"jobId":3)", false},  // not JSON at all
      {"", false},
  };
  for (const Case& c : cases) {
    const Reply reply = call("list_files", c.args);
    if (c.accepted) {
      EXPECT_TRUE(reply.ok) << c.args << ": " << reply.text;
      EXPECT_EQ(reply.text, "[]") << c.args;
    } else {
      expect_refused(reply, "jobId", "list_files", c.args);
    }
  }
}

TEST_F(CommandsTest, OtherArgumentKindsAndTheFirstFailingArgument) {
  without_ocr();
  struct Case {
    const char* command;
    const char* args;
    const char* refused_key;
  };
  const Case cases[] = {
      {"set_reviewed", R"({"id":1,"on":1})", "on"},
      {"set_reviewed", R"({"id":1,"on":"true"})", "on"},
      {"set_reviewed", R"({"id":1})", "on"},
      {"page_image", R"({"id":1,"maxWidth":1.5})", "maxWidth"},
      {"page_image", R"({"id":1,"maxWidth":-1})", "maxWidth"},
      {"page_image", R"({"id":1,"maxWidth":4294967296})", "maxWidth"},
      {"page_image", R"({"id":1,"maxWidth":"800"})", "maxWidth"},
      {"upsert_client", R"({"name":1,"taxId":"0105561098763","branch":"00000"})", "name"},
      {"add_files", R"({"jobId":1,"paths":"/tmp/a.pdf"})", "paths"},
      {"add_files", R"({"jobId":1,"paths":["/tmp/a.pdf",1]})", "paths"},
      {"add_files", R"({"jobId":1})", "paths"},
      {"set_edit", R"({"id":1,"field":"invoice_no","value":5})", "value"},
      {"export_job", R"({"jobId":1,"path":null})", "path"},
      {"open_folder", R"({"path":["/tmp"]})", "path"},
      // Arguments are decoded in their declared order: the first failing one is named.
      {"create_job", R"({"clientId":"x","month":5})", "clientId"},
      {"set_edit", R"({"field":"invoice_no"})", "id"},
      {"confirm_flag", R"({"id":1.5,"code":7})", "id"},
  };
  for (const Case& c : cases) expect_refused(call(c.command, c.args), c.refused_key, c.command, c.args);

  // Accepted kinds reach the body, whose own errors are AppErrors.
  const std::string no_document = user_error("ไม่พบเอกสาร");
  for (const auto& [command, args] : std::vector<std::pair<const char*, const char*>>{
           {"set_reviewed", R"({"id":1,"on":false})"},
           {"page_image", R"({"id":1,"maxWidth":4294967295})"},
           {"page_image", R"({"id":1,"maxWidth":0})"},
           {"set_edit", R"({"id":1,"field":"invoice_no"})"},
           {"set_edit", R"({"id":1,"field":"invoice_no","value":null})"},
           {"field_crop", R"({"id":1,"field":"date"})"},
       }) {
    const Reply reply = call(command, args);
    EXPECT_FALSE(reply.ok) << command << " " << args;
    EXPECT_EQ(reply.text, no_document) << command << " " << args;
  }
  // An empty list is a list; the answer keeps its keys in their order.
  EXPECT_EQ(call("add_files", R"({"jobId":1,"paths":[]})").text,
            R"({"added":[],"duplicates":[],"unsupported":[],"unreadable":[]})");
}

// A NUL inside a text would cut it short where the operating system or the database's C side reads it: the
// request is refused before its body runs, and nothing is written, stored or opened.
TEST_F(CommandsTest, TextsAndPathsHoldingNulAreRefusedAndNothingIsWritten) {
  without_ocr();
  const fs::path empty_bin = folder.path() / "bin";
  fs::create_directory(empty_bin);
  setenv("PATH", empty_bin.c_str(), 1);  // no file manager can start, whatever open_folder decides
  const fs::path page = folder.path() / "page.png";
  const fs::path other = folder.path() / "other.png";
  test::write_png_file(page, test::coordinate_image(40, 30));
  test::write_png_file(other, test::coordinate_image(30, 20));
  const std::int64_t job_id = job();
  const std::int64_t id = document(job_id, page, invoice_with_a_box());
  const fs::path report = folder.path() / "report";
  std::ofstream(report) << "the old report";
  const std::string client_id = count("SELECT id FROM clients");
  const auto stored = [&] {
    return count("SELECT (SELECT count(*) FROM clients) || '/' || (SELECT count(*) FROM jobs) || '/' || "
                 "(SELECT count(*) FROM files) || '/' || (SELECT group_concat(edits_json || confirmed_json || "
                 "coalesce(reviewed, '-')) FROM documents) || '/' || coalesce((SELECT exported_at FROM jobs), '-')");
  };
  const std::string before = stored();
  // The path, a NUL and more, as a JSON string (the NUL written as its escape).
  const auto with_nul = [](const fs::path& path, std::string_view after) {
    return json(path.string() + '\0' + std::string(after)).dump();
  };
  struct Case {
    const char* command;
    std::string args;
    const char* key;
  };
  const Case cases[] = {
      {"upsert_client", R"({"name":"บริษัท\u0000 ใหม่","taxId":"0105561098763","branch":"00000"})", "name"},
      {"upsert_client", R"({"name":"บริษัท ใหม่","taxId":"0105561098763\u0000","branch":"00000"})", "taxId"},
      {"upsert_client", R"({"name":"บริษัท ใหม่","taxId":"0105561098763","branch":"\u000000000"})", "branch"},
      {"create_job", fmt::format(R"({{"clientId":{},"month":"2024-04\u0000"}})", client_id), "month"},
      {"set_edit", fmt::format(R"({{"id":{},"field":"invoice_no\u0000","value":"B-2"}})", id), "field"},
      {"set_edit", fmt::format(R"({{"id":{},"field":"invoice_no","value":"B-2\u0000C"}})", id), "value"},
      {"confirm_flag", fmt::format(R"({{"id":{},"code":"vat_mismatch\u0000"}})", id), "code"},
      {"unconfirm_flag", fmt::format(R"({{"id":{},"code":"\u0000"}})", id), "code"},
      {"field_crop", fmt::format(R"({{"id":{},"field":"invoice_no\u0000"}})", id), "field"},
      {"export_job", fmt::format(R"({{"jobId":{},"path":{}}})", job_id, with_nul(report, ".pdf")), "path"},
      {"open_folder", fmt::format(R"({{"path":{}}})", with_nul(folder.path(), "/elsewhere")), "path"},
      {"add_files", fmt::format(R"({{"jobId":{},"paths":[{}]}})", job_id, with_nul(other, ".pdf")), "paths"},
      // One spoilt element refuses the whole list: the good path before it is not added either.
      {"add_files",
       fmt::format(R"({{"jobId":{},"paths":[{},{}]}})", job_id, json(other.string()).dump(), with_nul(other, ".pdf")),
       "paths"},
  };
  for (const Case& c : cases) {
    const Reply reply = call(c.command, c.args);
    expect_refused(reply, c.key, c.command, c.args);
    EXPECT_NE(reply.text.find("U+0000"), std::string::npos) << c.args << ": " << reply.text;
  }
  EXPECT_EQ(stored(), before);
  std::ifstream kept(report);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == "the old report") << "the report was replaced";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"bin", "other.png", "page.png", "report", "tolvane.db", "tolvane.db-shm",
                                             "tolvane.db-wal"}));
}

TEST_F(CommandsTest, AnswersAreJsonValuesAndEmptyAnswersNull) {
  without_ocr();
  const Reply client = call("upsert_client", R"({"name":"บริษัท ทอลเวน จำกัด","taxId":"0105561098763","branch":"00000"})");
  ASSERT_TRUE(client.ok) << client.text;
  EXPECT_TRUE(client.value().is_number_integer()) << client.text;
  const Reply job = call("create_job", fmt::format(R"({{"clientId":{},"month":"2024-03"}})", client.text));
  ASSERT_TRUE(job.ok) << job.text;
  EXPECT_TRUE(job.value().is_number_integer()) << job.text;

  EXPECT_EQ(ok_value("list_clients"),
            json::parse(fmt::format(R"([{{"id":{},"name":"บริษัท ทอลเวน จำกัด","tax_id":"0105561098763","branch":"00000"}}])",
                                    client.text)));
  const json jobs = ok_value("list_jobs");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].at("month"), "2024-03");
  EXPECT_EQ(ok_value("suggested_export_name", fmt::format(R"({{"jobId":{}}})", job.text)),
            "ภาษีซื้อ-บริษัท ทอลเวน จำกัด-256703.xlsx");
  EXPECT_EQ(ok_value("list_documents", fmt::format(R"({{"jobId":{}}})", job.text)), json::array());

  // Operations' failures travel unchanged as AppErrors.
  const Reply twice = call("create_job", fmt::format(R"({{"clientId":{},"month":"2024-03"}})", client.text));
  EXPECT_FALSE(twice.ok);
  EXPECT_EQ(twice.text, user_error("มีงานของบริษัทนี้เดือนนี้แล้ว"));

  // The main-thread commands; they need no arguments and ignore whatever came.
  EXPECT_EQ(call("app_version", "not json").text, "\"0.2.1\"");
  EXPECT_EQ(call("e2e_pick").text, "null");
  EXPECT_EQ(call("e2e_save", "[1]").text, "null");
  EXPECT_EQ(call("ocr_status").text, nlohmann::ordered_json({{"ready", false}, {"error", ocr_missing}}).dump());
  const json flags = ok_value("field_flags");
  EXPECT_TRUE(flags.is_object());
  EXPECT_TRUE(flags.contains("invoice_no"));
  EXPECT_FALSE(flags.contains("seller_name"));

  // delete_job answers null, also for an id of no job.
  for (const std::string& id : {job.text, std::string("987654")}) {
    const Reply deleted = call("delete_job", fmt::format(R"({{"jobId":{}}})", id));
    EXPECT_TRUE(deleted.ok) << deleted.text;
    EXPECT_EQ(deleted.text, "null");
  }
  EXPECT_EQ(ok_value("list_jobs"), json::array());
}

TEST_F(CommandsTest, UnknownNamesAreLeftToTheTransport) {
  without_ocr();
  bool replied = false;
  for (const char* name : {"List_jobs", "list_jobs ", "", "dispatch_command", "explorer"})
    EXPECT_FALSE(dispatcher->dispatch_command(name, "{}", [&](bool, std::string) { replied = true; })) << name;
  EXPECT_FALSE(replied);
  EXPECT_FALSE(main.posts_within(50ms));
  const json text = json::parse(unknown_command_text("List_jobs"));
  ASSERT_TRUE(text.is_string());
  EXPECT_NE(text.get<std::string>().find("List_jobs"), std::string::npos);
  // A name that is not UTF-8 still gives a JSON text that reads back.
  EXPECT_TRUE(json::parse(unknown_command_text("bad\xff name"), nullptr, false).is_string());

  EXPECT_EQ(command_envelope(true, "[1,2]"), R"({"ok":true,"value":[1,2]})");
  EXPECT_EQ(command_envelope(false, R"({"User":"ไม่พบโฟลเดอร์"})"), R"({"ok":false,"error":{"User":"ไม่พบโฟลเดอร์"}})");
}

TEST_F(CommandsTest, WithoutStateOnlyTheStatelessCommandsRun) {
  dispatcher = std::make_unique<CommandDispatcher>(nullptr, main.poster());
  for (const char* name : {"list_jobs", "ocr_status", "create_job", "page_image"}) {
    // The state is checked before any argument.
    const Reply reply = call(name, "not json");
    EXPECT_FALSE(reply.ok) << name;
    const json error = json::parse(reply.text);
    ASSERT_TRUE(error.is_string()) << name;
    EXPECT_NE(error.get<std::string>().find("`s`"), std::string::npos) << error;
    EXPECT_NE(error.get<std::string>().find(name), std::string::npos) << error;
  }
  EXPECT_EQ(call("app_version").text, "\"0.2.1\"");
  EXPECT_TRUE(call("field_flags").ok);
}

TEST_F(CommandsTest, WithoutOcrFilesWaitAndTheWorkerCommandsSayWhy) {
  without_ocr();
  const std::int64_t job_id = job();
  const fs::path page = folder.path() / "page.png";
  test::write_png_file(page, test::coordinate_image(40, 30));
  const fs::path notes = folder.path() / "notes.txt";
  std::ofstream(notes) << "not a scan";
  const json added = ok_value("add_files", json{{"jobId", job_id}, {"paths", {page.string(), notes.string()}}}.dump());
  ASSERT_EQ(added.at("added").size(), 1u) << added;
  EXPECT_EQ(added.at("unsupported").size(), 1u) << added;
  const json files = ok_value("list_files", fmt::format(R"({{"jobId":{}}})", job_id));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].at("status"), "queued");

  const std::string unavailable = user_error(std::string("โปรแกรมอ่านเอกสาร (OCR) ใช้งานไม่ได้: ") + ocr_missing);
  EXPECT_EQ(call("cancel_job", fmt::format(R"({{"jobId":{}}})", job_id)).text, unavailable);
  EXPECT_EQ(call("requeue_file", fmt::format(R"({{"fileId":{}}})", files[0].at("id").get<std::int64_t>())).text,
            unavailable);
  EXPECT_EQ(count("SELECT status FROM files"), "queued");

  // delete_job deletes without a pool to cancel, the job's files and documents with it.
  const fs::path read_page = folder.path() / "read.png";
  test::write_png_file(read_page, test::coordinate_image(20, 10));
  document(job_id, read_page, invoice_with_a_box());
  EXPECT_EQ(count("SELECT count(*) FROM documents"), "1");
  EXPECT_EQ(call("delete_job", fmt::format(R"({{"jobId":{}}})", job_id)).text, "null");
  EXPECT_EQ(count("SELECT count(*) FROM jobs"), "0");
  EXPECT_EQ(count("SELECT count(*) FROM files"), "0");
  EXPECT_EQ(count("SELECT count(*) FROM documents"), "0");
}

// A scan named in an old single-byte Thai encoding (TIS-620 "สแกน"), in the folder the user adds: the
// answer tells the user to rename it, and nothing of it is stored or queued.
TEST_F(CommandsTest, AFileWhoseNameIsNotUtf8IsReportedAndNotAdded) {
  without_ocr();
  const std::int64_t job_id = job();
  const fs::path scans = folder.path() / "scans";
  fs::create_directory(scans);
  const fs::path misnamed = scans / "\xca\xe1\xa1\xb9.pdf";
  std::ofstream(misnamed, std::ios::binary) << test::blank_pdf(1, 1);
  ASSERT_TRUE(fs::is_regular_file(misnamed));

  const json added = ok_value("add_files", json{{"jobId", job_id}, {"paths", {scans.string()}}}.dump());
  const json reason = "ชื่อไฟล์หรือโฟลเดอร์มีตัวอักษรที่โปรแกรมอ่านไม่ได้ — เปลี่ยนชื่อแล้วเพิ่มเข้างานใหม่";
  EXPECT_EQ(added, (json{{"added", json::array()},
                         {"duplicates", json::array()},
                         {"unsupported", json::array()},
                         {"unreadable", {{{"path", (scans / "\ufffd\u1879.pdf").string()}, {"reason", reason}}}}}));
  EXPECT_EQ(ok_value("list_files", fmt::format(R"({{"jobId":{}}})", job_id)), json::array());
  EXPECT_EQ(count("SELECT count(*) FROM files"), "0");
  EXPECT_EQ(count("SELECT count(*) FROM documents"), "0");
}

TEST_F(CommandsTest, OcrCheckWithoutAKnownReason) {
  without_ocr(std::nullopt);
  EXPECT_EQ(call("cancel_job", R"({"jobId":1})").text,
            user_error("โปรแกรมอ่านเอกสาร (OCR) ใช้งานไม่ได้: ไม่ทราบสาเหตุ"));
  EXPECT_EQ(call("ocr_status").text, R"({"ready":false,"error":null})");
}

TEST_F(CommandsTest, WithOcrFilesAreReadAndTheWorkerCommandsSteerThePool) {
  ASSERT_NO_FATAL_FAILURE(with_ocr());
  EXPECT_EQ(call("ocr_status").text, R"({"ready":true,"error":null})");

  const std::int64_t job_id = job();
  const fs::path pdf = folder.path() / "two-pages.pdf";
  std::ofstream(pdf, std::ios::binary) << test::blank_pdf(1, 2);
  const json added = ok_value("add_files", json{{"jobId", job_id}, {"paths", {pdf.string()}}}.dump());
  const std::int64_t file_id = added.at("added").at(0).get<std::int64_t>();
  // add_files woke the workers: the file is read to its end.
  ASSERT_TRUE(log.wait_until([&](const auto& events) {
    return std::ranges::find(events, jobs::WorkerEvent{jobs::FileDone{file_id, job_id}}) != events.end();
  }));
  EXPECT_EQ(ok_value("list_documents", fmt::format(R"({{"jobId":{}}})", job_id)).size(), 2u);

  EXPECT_EQ(call("requeue_file", fmt::format(R"({{"fileId":{}}})", file_id)).text, "null");
  EXPECT_EQ(call("requeue_file", R"({"fileId":987654})").text, user_error("ไม่พบไฟล์"));
  EXPECT_EQ(call("cancel_job", fmt::format(R"({{"jobId":{}}})", job_id)).text, "null");
  EXPECT_EQ(call("delete_job", fmt::format(R"({{"jobId":{}}})", job_id)).text, "null");
  EXPECT_EQ(count("SELECT count(*) FROM files"), "0");
}

TEST_F(CommandsTest, SetEditWithoutValueOrWithNullRemovesTheEdit) {
  without_ocr();
  const fs::path page = folder.path() / "page.png";
  test::write_png_file(page, test::coordinate_image(40, 30));
  const std::int64_t id = document(job(), page, invoice_with_a_box());
  for (const char* removal : {R"({{"id":{},"field":"invoice_no"}})", R"({{"id":{},"field":"invoice_no","value":null}})"}) {
    const json edited = ok_value("set_edit", fmt::format(R"({{"id":{},"field":"invoice_no","value":" B-2 "}})", id));
    EXPECT_EQ(edited.at("edited"), json::array({"invoice_no"}));
    EXPECT_EQ(edited.at("fields").at("invoice_no").at("value"), "B-2");
    const json removed = ok_value("set_edit", fmt::format(fmt::runtime(removal), id));
    EXPECT_EQ(removed.at("edited"), json::array()) << removal;
    EXPECT_EQ(removed.at("fields").at("invoice_no").at("value"), "A-1") << removal;
  }
  // The review operations answer the document's detail; their refusals are the operations' own.
  EXPECT_EQ(ok_value("set_reviewed", fmt::format(R"({{"id":{},"on":false}})", id)).at("id"), id);
  EXPECT_EQ(ok_value("get_document", fmt::format(R"({{"id":{}}})", id)).at("status"), "ready");
  EXPECT_EQ(call("confirm_flag", fmt::format(R"({{"id":{},"code":"vat_mismatch"}})", id)).text,
            user_error("ยืนยันได้เฉพาะธงแดงที่ยังมีอยู่ในใบนี้"));
  EXPECT_EQ(ok_value("unconfirm_flag", fmt::format(R"({{"id":{},"code":"vat_mismatch"}})", id)).at("id"), id);
}

// A clean invoice whose number was read with little confidence: its one flag is yellow.
doc::Fields yellow_invoice(std::int64_t number) {
  doc::Fields fields = test::clean_invoice_fields(fmt::format("Y-{}", number), "0105557654321",
                                                  std::chrono::year{2024} / 3 / 15);
  fields.invoice_no.confidence = 0.5f;
  return fields;
}

// A clean invoice whose VAT is not 7 % of its base: the red flag vat_rate.
doc::Fields red_invoice(std::int64_t number) {
  doc::Fields fields = yellow_invoice(number);
  fields.invoice_no.confidence = 0.95f;
  fields.vat.value = 9000;
  fields.total.value = 109000;
  return fields;
}

// Whether the document's flag vat_rate is confirmed; null when it has none.
json vat_rate_confirmed(const json& detail) {
  for (const json& flag : detail.at("flags"))
    if (flag.at("code") == "vat_rate") return flag.at("confirmed");
  return nullptr;
}

// Each stored text of a document spoiled in turn (a kind code no kind has, texts that are no JSON) under
// each review command: an unreadable text counts as empty and fails no command, and what a command answers
// is what it left stored. A refusal is the one the document's state gives and changes nothing.
TEST_F(CommandsTest, UnreadableStoredTextsFailNoReviewCommand) {
  without_ocr();
  const std::int64_t job_id = job();
  const std::string only_red = user_error("ยืนยันได้เฉพาะธงแดงที่ยังมีอยู่ในใบนี้");
  const std::string only_yellow =
      user_error("กดตรวจแล้วได้เฉพาะใบที่เหลือแค่ธงเหลือง — ธงแดง / ช่องที่ขาดต้องแก้หรือยืนยันก่อน");
  struct Command {
    const char* label;
    const char* name;
    const char* args;  // {0}: the document's id
    bool red;          // on a red invoice, else on a yellow one
    const char* confirmed;
    std::optional<std::string> reviewed;
    std::function<void(const json&)> shows;  // what the answer shows of the command's work
  };
  const Command commands[] = {
      {"get", "get_document", R"({{"id":{0}}})", false, "[]", std::nullopt, [](const json&) {}},
      {"edit", "set_edit", R"({{"id":{0},"field":"invoice_no","value":" E-{0} "}})", false, "[]", std::nullopt,
       [](const json& d) {
         EXPECT_EQ(d.at("edited"), json::array({"invoice_no"}));
         EXPECT_EQ(d.at("fields").at("invoice_no").at("value"), fmt::format("E-{}", d.at("id").get<int>()));
       }},
      {"confirm", "confirm_flag", R"({{"id":{0},"code":"vat_rate"}})", true, "[]", std::nullopt,
       [](const json& d) { EXPECT_EQ(vat_rate_confirmed(d), true) << d.at("flags"); }},
      {"unconfirm", "unconfirm_flag", R"({{"id":{0},"code":"vat_rate"}})", true, R"(["vat_rate"])", std::nullopt,
       [](const json& d) { EXPECT_NE(vat_rate_confirmed(d), true) << d.at("flags"); }},
      {"mark", "set_reviewed", R"({{"id":{0},"on":true}})", false, "[]", std::nullopt,
       [](const json& d) { EXPECT_EQ(d.at("reviewed"), true); }},
      {"unmark", "set_reviewed", R"({{"id":{0},"on":false}})", false, "[]", R"(["invoice_no_low_confidence"])",
       [](const json& d) { EXPECT_EQ(d.at("reviewed"), false); }},
  };
  struct Spoiled {
    const char* column;
    const char* text;
    std::vector<std::pair<std::string, std::string>> refused;  // command label → answer
  };
  const Spoiled spoiled[] = {
      {"kind", "no_such_kind", {{"confirm", only_red}, {"mark", only_yellow}}},
      {"page_json", "not json", {}},
      {"fields_json", "not json", {{"confirm", only_red}, {"mark", only_yellow}}},
      {"edits_json", "not json", {}},
      {"confirmed_json", "not json", {}},
      {"reviewed", "not json", {}},
  };
  std::int64_t made = 0;
  for (const Spoiled& column : spoiled) {
    for (const Command& command : commands) {
      const std::int64_t id = stored_document(job_id, command.red ? red_invoice(++made) : yellow_invoice(++made),
                                              command.confirmed, command.reviewed);
      test::run_sql(database, fmt::format("UPDATE documents SET {} = '{}' WHERE id = {}", column.column, column.text, id));
      const std::string args = fmt::format(fmt::runtime(command.args), id);
      SCOPED_TRACE(fmt::format("{} spoiled, {} {}", column.column, command.name, args));
      const auto refusal = std::ranges::find(column.refused, command.label, &std::pair<std::string, std::string>::first);
      const std::string before = review_columns(id);
      const Reply reply = call(command.name, args);
      if (refusal != column.refused.end()) {
        EXPECT_EQ(reply.text, refusal->second);
        EXPECT_EQ(review_columns(id), before);
        continue;
      }
      ASSERT_TRUE(reply.ok) << reply.text;
      const json answer = reply.value();
      command.shows(answer);
      EXPECT_EQ(answer.at("page_width"), std::string_view(column.column) == "page_json" ? 0.0 : 40.0);
      EXPECT_EQ(ok_value("get_document", fmt::format(R"({{"id":{}}})", id)), answer) << "stored differs from answered";
    }
  }

  // The job's list and its export take the spoiled documents as they are read.
  const json rows = ok_value("list_documents", fmt::format(R"({{"jobId":{}}})", job_id));
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(made));
  const auto exportable = std::ranges::count_if(rows, [](const json& row) { return row.at("exportable") == true; });
  const json summary =
      ok_value("export_job", json{{"jobId", job_id}, {"path", (folder.path() / "report.xlsx").string()}}.dump());
  EXPECT_EQ(summary.at("rows"), exportable);
}

// The page image and the crops of a document come from its file whatever stored text cannot be read.
TEST_F(CommandsTest, PageImagesOfDocumentsWithUnreadableStoredTexts) {
  without_ocr();
  const std::int64_t job_id = job();
  std::size_t width = 40;
  for (const char* column : {"kind", "page_json", "fields_json", "edits_json", "confirmed_json", "reviewed"}) {
    SCOPED_TRACE(column);
    const fs::path page = folder.path() / fmt::format("{}.png", column);
    test::write_png_file(page, test::coordinate_image(++width, 30));
    const std::int64_t id = document(job_id, page, invoice_with_a_box());
    test::run_sql(database, fmt::format("UPDATE documents SET {} = 'not json' WHERE id = {}", column, id));
    EXPECT_EQ(data_url_image(call("page_image", fmt::format(R"({{"id":{},"maxWidth":4000}})", id))).width, width);
    const Reply crop = call("field_crop", fmt::format(R"({{"id":{},"field":"invoice_no"}})", id));
    EXPECT_TRUE(crop.ok) << crop.text;
  }
}

// A command whose work fails midway answers the failure and leaves nothing of its change: here the database
// refuses the clean-up of a confirmation after the edit itself was written.
TEST_F(CommandsTest, AReviewCommandThatFailsLeavesNothingOfItsChange) {
  without_ocr();
  const std::int64_t id = stored_document(job(), red_invoice(1), R"(["vat_rate"])", std::nullopt);
  test::run_sql(database,
                "CREATE TRIGGER refuse_confirmations BEFORE UPDATE OF confirmed_json ON documents"
                " BEGIN SELECT RAISE(ABORT, 'confirmations refused'); END");
  const std::string before = review_columns(id);
  // A VAT of 7 % ends the flag vat_rate, whose confirmation the edit then drops.
  const Reply reply = call("set_edit", fmt::format(R"({{"id":{},"field":"vat","value":"70.00"}})", id));
  const json refused = {{"Internal", "ฐานข้อมูลผิดพลาด: confirmations refused"}};
  EXPECT_EQ(reply.text, refused.dump());
  EXPECT_EQ(review_columns(id), before);
  EXPECT_EQ(ok_value("get_document", fmt::format(R"({{"id":{}}})", id)).at("edited"), json::array());
}

// A review command's work that throws (out of memory, say) inside its transaction leaves none open behind
// it: the dispatcher goes on with the same connection, and later commands write and commit as before.
TEST_F(CommandsTest, AfterAReviewTransactionThrowsLaterCommandsCommitTheirWrites) {
  without_ocr();
  const std::int64_t job_id = job();
  const std::int64_t id = stored_document(job_id, red_invoice(1), "[]", std::nullopt);
  {
    auto connection = db->lock();
    EXPECT_THROW((void)jobs::run_in_transaction(*connection,
                                                [&]() -> std::expected<void, jobs::DbFailure> {
                                                  (void)jobs::store_edit(*connection, id, "invoice_no", "lost");
                                                  throw std::bad_alloc();
                                                }),
                 std::bad_alloc);
  }

  ok_value("set_edit", fmt::format(R"({{"id":{},"field":"invoice_no","value":"B-2"}})", id));
  const fs::path page = folder.path() / "page.png";
  test::write_png_file(page, test::coordinate_image(40, 30));
  EXPECT_EQ(ok_value("add_files", json{{"jobId", job_id}, {"paths", {page.string()}}}.dump())["added"].size(), 1u);
  // A connection of its own sees only what was committed.
  EXPECT_EQ(test::query_value(database, fmt::format("SELECT edits_json FROM documents WHERE id = {}", id)),
            R"({"invoice_no":"B-2"})");
  EXPECT_EQ(test::query_value(database, "SELECT count(*) FROM files"), "2");
}

TEST_F(CommandsTest, PageImageWidths) {
  without_ocr();
  const std::int64_t job_id = job();
  const fs::path small = folder.path() / "small.png";
  const fs::path wide = folder.path() / "wide.png";
  test::write_png_file(small, test::coordinate_image(40, 30));
  test::write_png_file(wide, test::uniform_image(4100, 3, 10, 20, 30));
  const std::int64_t small_id = document(job_id, small, invoice_with_a_box());
  const std::int64_t wide_id = document(job_id, wide, invoice_with_a_box());
  struct Case {
    std::int64_t id;
    const char* max_width;
    std::size_t width;
  };
  const Case cases[] = {
      {small_id, "0", 1},    {small_id, "1", 1},       {small_id, "40", 40},   {small_id, "5000", 40},
      {wide_id, "5000", 4000}, {wide_id, "4294967295", 4000}, {wide_id, "4000", 4000}, {wide_id, "2050", 2050},
  };
  for (const Case& c : cases) {
    const Reply reply = call("page_image", fmt::format(R"({{"id":{},"maxWidth":{}}})", c.id, c.max_width));
    EXPECT_EQ(data_url_image(reply).width, c.width) << c.id << " at " << c.max_width;
  }
  EXPECT_EQ(data_url_image(call("page_image", fmt::format(R"({{"id":{},"maxWidth":40}})", small_id))),
            test::coordinate_image(40, 30));
  // The page_source error comes first.
  EXPECT_EQ(call("page_image", R"({"id":987654,"maxWidth":40})").text, user_error("ไม่พบเอกสาร"));
}

TEST_F(CommandsTest, FieldCrops) {
  without_ocr();
  const fs::path page = folder.path() / "page.png";
  test::write_png_file(page, test::coordinate_image(40, 30));
  const std::int64_t id = document(job(), page, invoice_with_a_box());

  // The invoice number's box (10, 8)–(20, 12) widened by 10 pixels and cut to the page.
  const jobs::RgbImage crop = data_url_image(call("field_crop", fmt::format(R"({{"id":{},"field":"invoice_no"}})", id)));
  EXPECT_EQ(crop.width, 30u);
  EXPECT_EQ(crop.height, 22u);
  ASSERT_FALSE(crop.pixels.empty());
  EXPECT_EQ(crop.pixel(0, 0)[0], 0);
  EXPECT_EQ(crop.pixel(0, 0)[1], 0);

  // An edit does not move the crop: it shows what was read.
  ok_value("set_edit", fmt::format(R"({{"id":{},"field":"invoice_no","value":"Z-9"}})", id));
  EXPECT_EQ(data_url_image(call("field_crop", fmt::format(R"({{"id":{},"field":"invoice_no"}})", id))), crop);

  struct Case {
    std::int64_t id;
    const char* field;
    std::string answer;
  };
  const Case cases[] = {
      {id, "total", "null"},  // a field without a position
      {id, "Invoice_no", user_error("ไม่มีช่องนี้")},
      {id, "computed", user_error("ไม่มีช่องนี้")},
      {id, "", user_error("ไม่มีช่องนี้")},
      {987654, "Invoice_no", user_error("ไม่พบเอกสาร")},  // the document is read first
  };
  for (const Case& c : cases)
    EXPECT_EQ(call("field_crop", fmt::format(R"({{"id":{},"field":"{}"}})", c.id, c.field)).text, c.answer)
        << c.id << " " << c.field;
}

TEST_F(CommandsTest, ExportWritesTheReportAndNamesItsProducer) {
  without_ocr();
  const fs::path page = folder.path() / "page.png";
  test::write_png_file(page, test::coordinate_image(40, 30));
  const std::int64_t job_id = job();
  document(job_id, page, invoice_with_a_box());
  const fs::path report = folder.path() / "report";
  EXPECT_EQ(call("export_job", json{{"jobId", job_id}, {"path", report.string()}}.dump()).text,
            R"({"rows":1,"skipped_red":0,"not_exported":0,"errors":0})");
  EXPECT_TRUE(fs::exists(folder.path() / "report.xlsx"));
  EXPECT_NE(ok_value("list_jobs").at(0).at("exported_at"), nullptr);

  // The hidden sheet that tells which program wrote the report, read back by another reader.
  const json workbook = test::read_workbook(folder.path() / "report.xlsx");
  const auto meta = std::ranges::find_if(workbook.at("sheets"), [](const json& sheet) { return sheet.at("name") == "_meta"; });
  ASSERT_NE(meta, workbook.at("sheets").end()) << workbook;
  EXPECT_EQ(meta->at("state"), "hidden");
  EXPECT_EQ(meta->at("cells").at("A4").at("value"), "producer");
  EXPECT_EQ(meta->at("cells").at("B4").at("value"), "Tolvane 0.2.1");
}

// A failed step before the deletion leaves the job whole: a cancel that the database refuses deletes nothing.
TEST_F(CommandsTest, DeleteJobWhoseCancelFailsDeletesNothing) {
  ASSERT_NO_FATAL_FAILURE(with_ocr());
  const std::int64_t job_id = job();
  // Every change of a file row is refused: the worker's claim too, so the file stays queued for the cancel.
  test::run_sql(folder.path() / "tolvane.db",
                "CREATE TRIGGER files_held BEFORE UPDATE ON files BEGIN SELECT RAISE(ABORT, 'files are held'); END");
  const fs::path page = folder.path() / "page.png";
  test::write_png_file(page, test::coordinate_image(40, 30));
  ASSERT_EQ(ok_value("add_files", json{{"jobId", job_id}, {"paths", {page.string()}}}.dump()).at("added").size(), 1u);

  EXPECT_EQ(call("delete_job", fmt::format(R"({{"jobId":{}}})", job_id)).text,
            internal_error("ฐานข้อมูลผิดพลาด: files are held"));
  EXPECT_EQ(count("SELECT (SELECT count(*) FROM jobs) || '/' || (SELECT group_concat(status) FROM files)"), "1/queued");
}

// Only files that were added wake the workers: a failed insert leaves a cancelled job cancelled.
TEST_F(CommandsTest, AddFilesWhoseInsertFailsWakesNoWorker) {
  ASSERT_NO_FATAL_FAILURE(with_ocr());
  const std::int64_t job_id = job();
  ASSERT_EQ(call("cancel_job", fmt::format(R"({{"jobId":{}}})", job_id)).text, "null");
  jobs::WorkerShared& pool = *state->workers->shared;
  ASSERT_TRUE(jobs::is_job_cancelled(pool, job_id));
  const fs::path page = folder.path() / "page.png";
  test::write_png_file(page, test::coordinate_image(40, 30));
  const std::string args = json{{"jobId", job_id}, {"paths", {page.string()}}}.dump();

  test::run_sql(folder.path() / "tolvane.db",
                "CREATE TRIGGER files_held BEFORE INSERT ON files BEGIN SELECT RAISE(ABORT, 'files are held'); END");
  EXPECT_EQ(call("add_files", args).text, internal_error("ฐานข้อมูลผิดพลาด: files are held"));
  EXPECT_TRUE(jobs::is_job_cancelled(pool, job_id));

  // Once the insert goes through, the job is woken and its file read.
  test::run_sql(folder.path() / "tolvane.db", "DROP TRIGGER files_held");
  const std::int64_t file_id = ok_value("add_files", args).at("added").at(0).get<std::int64_t>();
  EXPECT_FALSE(jobs::is_job_cancelled(pool, job_id));
  EXPECT_TRUE(log.wait_until([&](const auto& events) {
    return std::ranges::find(events, jobs::WorkerEvent{jobs::FileDone{file_id, job_id}}) != events.end();
  }));
}

// A command waiting for the database waits on the pool, never on the main thread.
TEST_F(CommandsTest, WhileTheDatabaseIsHeldQuickCommandsAnswerAndOthersWait) {
  without_ocr();
  std::optional<Reply> listed;
  {
    auto held = db->lock();
    ASSERT_TRUE(dispatcher->dispatch_command("list_jobs", "{}", [&](bool ok, std::string answer) {
      listed = Reply{ok, std::move(answer)};
    }));
    std::optional<Reply> status;
    ASSERT_TRUE(dispatcher->dispatch_command("ocr_status", "{}", [&](bool ok, std::string answer) {
      status = Reply{ok, std::move(answer)};
    }));
    ASSERT_TRUE(status.has_value()) << "ocr_status is answered inside the dispatch";
    EXPECT_TRUE(status->ok);
    EXPECT_FALSE(main.posts_within(200ms)) << "list_jobs answered while the database was held";
    EXPECT_FALSE(listed.has_value());
  }
  ASSERT_TRUE(main.run_until([&] { return listed.has_value(); }));
  EXPECT_TRUE(listed->ok);
  EXPECT_EQ(listed->text, "[]");
}

// Many requests at once, more than the pool has threads: each is answered exactly once, on the main thread.
TEST_F(CommandsTest, OverlappingRequestsAreEachAnsweredOnce) {
  without_ocr();
  const std::thread::id main_thread = std::this_thread::get_id();
  constexpr int requests = 64;
  std::vector<int> answers(requests, 0);
  for (int i = 0; i < requests; ++i)
    ASSERT_TRUE(dispatcher->dispatch_command(i % 2 == 0 ? "list_clients" : "suggested_export_name",
                                             fmt::format(R"({{"jobId":{}}})", i), [&, i](bool, std::string) {
                                               EXPECT_EQ(std::this_thread::get_id(), main_thread);
                                               ++answers[i];
                                             }));
  ASSERT_TRUE(main.run_until([&] { return std::ranges::count(answers, 0) == 0; }));
  EXPECT_EQ(std::ranges::count(answers, 1), requests);
}

TEST(PngDataUrl, StandardBase64WithPaddingAndNoLineBreaks) {
  const auto url = [](std::string_view bytes) {
    return png_data_url({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  };
  EXPECT_EQ(url(""), "data:image/png;base64,");
  EXPECT_EQ(url("f"), "data:image/png;base64,Zg==");
  EXPECT_EQ(url("fo"), "data:image/png;base64,Zm8=");
  EXPECT_EQ(url("foo"), "data:image/png;base64,Zm9v");
  EXPECT_EQ(url("\xfb\xff\xbf"), "data:image/png;base64,+/+/");

  // Long enough to cross the encoder's blocks and where a line-breaking encoder would break.
  std::vector<std::uint8_t> bytes(3 * (1u << 20) + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const std::string encoded = png_data_url(bytes);
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
  EXPECT_EQ(encoded.size(), std::string_view("data:image/png;base64,").size() + (bytes.size() + 2) / 3 * 4);
  EXPECT_EQ(data_url_bytes(encoded), bytes);
}

TEST(TaskPool, ATaskThatThrowsLeavesItsThreadServing) {
  std::atomic<int> ran{0};
  {
    TaskPool pool(1);
    pool.submit([] { throw std::runtime_error("body failed"); });
    for (int i = 0; i < 10; ++i) pool.submit([&] { ++ran; });
  }  // joining runs what is still queued
  EXPECT_EQ(ran, 10);
}

}  // namespace
}  // namespace tolvane::app
