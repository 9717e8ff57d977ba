/*
 * Fills a database from a JSON seed through the job store's own operations. Clients are saved
 * first, then the jobs that name them by index, with their files. Once the files of all jobs are
 * in, they are claimed from the queue one by one, and a map from file id leads each back to its
 * part of the seed and its slot in the result. Pages are converted and stored while their file is
 * claimed, then its outcome is set. Failures travel up as text that gains its place in the seed on
 * the way; JSON values of the wrong kind throw and become text at the outermost call.
 */
#include "seed/seed.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "doc/records.hpp"
#include "jobs/clients.hpp"
#include "jobs/database.hpp"
#include "jobs/document_store.hpp"
#include "jobs/file_queue.hpp"
#include "jobs/input_paths.hpp"
#include "jobs/jobs.hpp"
#include "jobs/source_files.hpp"
#include "jobs/storage_json.hpp"

namespace tolvane::seed {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Used for a bare field value, a field object without a confidence and a line without a numeric
// one.
constexpr double bare_confidence = 0.99;
// Other names in a seed's fields are ignored, apart from "computed" and "seller_is_client", which
// are handled on their own.
constexpr const char* field_names[] = {"seller_name", "seller_tax_id", "seller_branch", "buyer_tax_id",
                                       "buyer_branch", "invoice_no",    "date",          "base",
                                       "vat",          "total"};

// A missing key, a value that is no text and a `json` that is no object all give an empty string,
// so a mistake shows up only where the receiving operation refuses empty text.
std::string text_of(const Json& json, const char* key) {
  return json.contains(key) && json[key].is_string() ? json[key].get<std::string>() : std::string();
}

// Flattens the points in the order given: [[1,2],[3,4],[5,6],[7,8]] becomes 1, 2, 3, 4, 5, 6, 7,
// 8. The order of the corners is not checked.
std::expected<ocr::Quad, std::string> read_quad(const Json& json) {
  const auto bad = std::unexpected(std::string("a quad is four [x, y] points"));
  if (!json.is_array() || json.size() != 4) return bad;
  float v[8];
  for (std::size_t i = 0; i < 4; ++i) {
    if (!json[i].is_array() || json[i].size() != 2 || !json[i][0].is_number() || !json[i][1].is_number()) return bad;
    v[2 * i] = json[i][0].get<float>();
    v[2 * i + 1] = json[i][1].get<float>();
  }
  return ocr::Quad{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

// The seed's fields in the stored form, read back by the stored form's own reader (which checks dates and
// amounts).
std::expected<doc::Fields, std::string> read_fields(const Json& json) {
  if (!json.is_object()) return std::unexpected("fields is an object");
  Json stored = Json::object();
  // Every known name gets an entry: one the seed leaves out stays a null value with confidence 0.
  for (const char* name : field_names) {
    Json entry = {{"value", nullptr}, {"confidence", 0}, {"quad", nullptr}};
    if (json.contains(name)) {
      const Json& given = json[name];
      // Tells the long form from the bare one: "total": 10700 becomes value 10700, confidence 0.99
      // and no quad, while {"value": 10700, "confidence": 0.5} keeps its 0.5.
      if (given.is_object()) {
        entry["value"] = given.value("value", Json(nullptr));
        entry["confidence"] = given.value("confidence", Json(bare_confidence));
        entry["quad"] = given.value("quad", Json(nullptr));
      } else {
        entry["value"] = given;
        entry["confidence"] = bare_confidence;
      }
    }
    stored[name] = std::move(entry);
  }
  stored["computed"] = json.value("computed", Json(nullptr));
  stored["seller_is_client"] = json.value("seller_is_client", Json(false));
  // Going through text lets the reader of stored fields do the checking, so the seed needs no
  // rules of its own for dates and amounts. The error shows the whole stored form, as the reader's
  // result is not looked into here.
  auto fields = jobs::read_fields_json(stored.dump());
  if (!fields) return std::unexpected("fields do not read: " + stored.dump());
  return *fields;
}

std::expected<doc::AnalysedPage, std::string> read_page(const Json& json, std::uint32_t page_no) {
  doc::AnalysedPage page;
  auto kind = doc::doc_kind_from_code(text_of(json, "kind"));
  if (!kind) return std::unexpected(kind.error());
  page.kind = *kind;
  // `contains` has to come first: indexing a const Json with a missing key is undefined.
  if (!json.contains("width") || !json["width"].is_number() || !json.contains("height") ||
      !json["height"].is_number())
    return std::unexpected("a page read has its width and height");
  page.page.width = json["width"].get<float>();
  page.page.height = json["height"].get<float>();
  page.page.page_no = page_no;
  for (const Json& l : json.value("lines", Json::array())) {
    if (!l.is_object() || !l.contains("text") || !l["text"].is_string()) return std::unexpected("a line has a text");
    doc::PageLine line{.text = l["text"].get<std::string>(), .quad = {}, .confidence = bare_confidence,
                       .char_p = std::nullopt};
    // A confidence that is no number is passed over and 0.99 stays. A quad is stricter: once the
    // key is there, even a null is an error.
    if (l.contains("confidence") && l["confidence"].is_number()) line.confidence = l["confidence"].get<double>();
    if (l.contains("quad")) {
      auto quad = read_quad(l["quad"]);
      if (!quad) return std::unexpected(quad.error());
      line.quad = *quad;
    }
    page.page.lines.push_back(std::move(line));
  }
  if (json.contains("fields")) {
    auto fields = read_fields(json["fields"]);
    if (!fields) return std::unexpected(fields.error());
    page.fields = std::move(*fields);
  }
  return page;
}

// Borrows both pointers: `json` points into the parsed seed and `out` into the result, so neither
// may move or be resized while these exist.
struct FileSeed {
  const Json* json;
  std::int64_t job_id;
  SeededFile* out;
};

std::string context(std::size_t job, std::size_t file) { return fmt::format("jobs[{}].files[{}]", job, file); }

// Writes the pages of a claimed file and sets its outcome.
std::expected<void, std::string> finish_seeded_file(jobs::Connection& connection, const jobs::ClaimedFile& claimed,
                                                    const FileSeed& seed, const std::string& where) {
  const Json& json = *seed.json;
  const std::string status = json.value("status", std::string("queued"));
  const Json pages = json.value("pages", Json::array());
  if (!pages.is_array()) return std::unexpected(where + ": pages is a list");
  std::uint32_t page_no = 0;
  for (const Json& p : pages) {
    // Stored page numbers start at 1 and places in messages at 0: the second page is stored as 2
    // and reported as pages[1].
    ++page_no;
    const std::string at = fmt::format("{}.pages[{}]", where, page_no - 1);
    if (!p.is_object()) return std::unexpected(at + ": a page is an object");
    std::expected<std::int64_t, jobs::AppError> id;
    // The key alone decides: a page with "error" is stored as unreadable, whatever else it holds.
    if (p.contains("error")) {
      id = jobs::store_page_error(connection, claimed.job_id, claimed.id, page_no, text_of(p, "error"));
    } else {
      auto page = read_page(p, page_no);
      if (!page) return std::unexpected(at + ": " + page.error());
      id = jobs::store_page(connection, claimed.job_id, claimed.id, page_no, *page);
    }
    if (!id) return std::unexpected(at + ": " + id.error().message);
    // Pages with an error get an id here too, so the entry at index n belongs to page n + 1.
    seed.out->documents.push_back(*id);
  }
  std::optional<std::string> error;
  // An "error" text beside another status is dropped; status "error" without a text passes an
  // empty one.
  if (status == "error") error = text_of(json, "error");
  // A file without pages passes no count rather than 0.
  const std::optional<std::int64_t> count =
      pages.empty() ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(pages.size()));
  if (auto done = jobs::finish_file(connection, claimed, status, error, count); !done)
    return std::unexpected(where + ": " + done.error().message);
  return {};
}

}  // namespace

// Lists keep the seed's order, but nlohmann sorts object keys, so a file prints as
// {"documents":[…],"id":…}. Readers should go by key.
std::string seeded_json(const Seeded& seeded) {
  Json jobs = Json::array();
  for (const auto& job : seeded.jobs) {
    Json files = Json::array();
    for (const auto& file : job.files) files.push_back({{"id", file.id}, {"documents", file.documents}});
    jobs.push_back({{"id", job.id}, {"files", std::move(files)}});
  }
  return Json{{"clients", seeded.clients}, {"jobs", std::move(jobs)}}.dump();
}

namespace {

std::expected<Seeded, std::string> write_seed(const fs::path& data_dir, std::string_view seed_json,
                                              const fs::path& base_dir) {
  // With exceptions turned off, malformed text gives a discarded value, which the next line
  // refuses.
  const Json seed = Json::parse(seed_json, nullptr, false);
  if (seed.is_discarded() || !seed.is_object()) return std::unexpected("the seed is not a JSON object");
  std::error_code ec;
  // A folder that already exists is no error.
  fs::create_directories(data_dir, ec);
  if (ec) return std::unexpected(data_dir.string() + ": " + ec.message());
  auto connection = jobs::open_database(data_dir / "tolvane.db");
  if (!connection) return std::unexpected(connection.error().message);

  Seeded seeded;
  const Json clients = seed.value("clients", Json::array());
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const Json& c = clients[i];
    auto id = jobs::save_client(*connection, text_of(c, "name"), text_of(c, "taxId"), text_of(c, "branch"));
    if (!id) return std::unexpected(fmt::format("clients[{}]: {}", i, id.error().message));
    // The position in this list is the index that a job's "client" refers to, so it must follow
    // the seed's order without gaps.
    seeded.clients.push_back(*id);
  }

  const Json job_seeds = seed.value("jobs", Json::array());
  // Sized once, before pointers to the entries are taken; growing the list later would leave them
  // dangling.
  seeded.jobs.resize(job_seeds.size());
  std::map<std::int64_t, std::pair<FileSeed, std::string>> files_by_id;
  for (std::size_t j = 0; j < job_seeds.size(); ++j) {
    const Json& job = job_seeds[j];
    const auto client = job.value("client", std::size_t{0});
    // A job without "client" takes index 0, so a seed with jobs but no clients ends here with "no
    // client 0".
    if (client >= seeded.clients.size()) return std::unexpected(fmt::format("jobs[{}]: no client {}", j, client));
    auto job_id = jobs::insert_job(*connection, seeded.clients[client], text_of(job, "month"));
    if (!job_id) return std::unexpected(fmt::format("jobs[{}]: {}", j, job_id.error().message));
    seeded.jobs[j].id = *job_id;

    static const Json no_files = Json::array();
    // Both branches are const lvalues, so this binds to the seed itself without a copy, and the
    // pointers to `files[k]` taken below last as long as `seed`. A temporary empty list here would
    // force a copy that dies with this pass.
    const Json& files = job.contains("files") && job["files"].is_array() ? job["files"] : no_files;
    std::vector<fs::path> paths;
    // An absolute path replaces `base_dir`, as the path operator does.
    for (const Json& f : files) paths.push_back(base_dir / text_of(f, "path"));
    const jobs::CollectedInputs inputs = jobs::collect_input_paths(paths);
    // The counts must agree because ids are matched to the seed by position below.
    if (inputs.files.size() != paths.size())
      return std::unexpected(fmt::format("jobs[{}]: every file must be a readable PDF, JPEG or PNG file", j));
    auto added = jobs::insert_files(*connection, *job_id, inputs);
    if (!added) return std::unexpected(fmt::format("jobs[{}]: {}", j, added.error().message));
    if (added->added.size() != paths.size())
      return std::unexpected(fmt::format("jobs[{}]: a file is given twice", j));
    // Given its full size before the addresses of its entries go into the map, for the same reason
    // as the list of jobs.
    seeded.jobs[j].files.resize(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
      seeded.jobs[j].files[k].id = added->added[k];
      files_by_id.emplace(added->added[k],
                          std::pair{FileSeed{&files[k], *job_id, &seeded.jobs[j].files[k]}, context(j, k)});
    }
  }

  // Files leave the queue the way a worker takes them, oldest first; those meant to wait go back after.
  while (true) {
    auto claimed = jobs::claim_next_file(*connection);
    if (!claimed) return std::unexpected(claimed.error().message);
    if (!*claimed) break;
    // Each claimed id must come from this seed, as `at` throws on any other and the handler in
    // `seed_database` takes JSON exceptions alone.
    const auto& [file_seed, where] = files_by_id.at((*claimed)->id);
    const std::string status = file_seed.json->value("status", std::string("queued"));
    // Left claimed for now: putting it back here would let the next claim hand it out again, and
    // the loop would not end.
    if (status == "queued") continue;
    if (status != "done" && status != "error" && status != "cancelled")
      return std::unexpected(where + ": status is queued, done, error or cancelled");
    if (auto done = finish_seeded_file(*connection, **claimed, file_seed, where); !done)
      return std::unexpected(done.error());
  }
  // Returns the files that were left claimed to the queue, so it has to follow the loop.
  if (auto back = jobs::requeue_interrupted(*connection); !back) return std::unexpected(back.error().message);
  return seeded;
}

}  // namespace

std::expected<Seeded, std::string> seed_database(const fs::path& data_dir, std::string_view seed_json,
                                                 const fs::path& base_dir) {
  // Catches what `value` and `get` throw on a wrong kind, such as "client": "first" or a job that
  // is a number; this text does not say which entry was at fault.
  try {
    return write_seed(data_dir, seed_json, base_dir);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("the seed has a value of the wrong kind: ") + e.what());
  }
}

}  // namespace tolvane::seed
