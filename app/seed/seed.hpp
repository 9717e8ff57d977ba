// Builds a test database from a seed file through the same operations the program uses: clients, jobs, the
// files of a job (real files, fingerprinted, so page images verify) and the pages read from them, as
// analysed pages or page errors. For the browser journeys and the window smoke; never part of the program.
//
// The seed is a JSON object (paths relative to the seed file's folder):
// {
//   "clients": [{"name": t, "taxId": t, "branch": t}…],
//   "jobs": [{
//     "client": i,                      index into "clients"
//     "month": "YYYY-MM",
//     "files": [{
//       "path": t,
//       "status": "queued"|"done"|"error"|"cancelled",   default "queued"
//       "error": t,                     the file's error (status "error")
//       "pages": [page…]                the documents read from it, pages 1, 2, …
//     }…]
//   }…]
// }
// A page is {"error": t} (a page that could not be read) or an analysed page:
//   {"kind": code, "width": w, "height": h, "lines": [{"text": t, "quad": [[x,y]×4], "confidence": c}…],
//    "fields": {name: value | {"value": v, "confidence": c, "quad": [[x,y]×4]}…, "computed": t,
//               "seller_is_client": b}}
// where a field's value is a text, an ISO date ("date") or satang ("base", "vat", "total"); a bare value has
// confidence 0.99 and a field left out was not found.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::seed {

// The ids the seed produced, in the seed's order.
struct SeededFile {
  std::int64_t id = 0;
  std::vector<std::int64_t> documents;  // by page
};
struct SeededJob {
  std::int64_t id = 0;
  std::vector<SeededFile> files;
};
struct Seeded {
  std::vector<std::int64_t> clients;
  std::vector<SeededJob> jobs;
};

// {"clients":[ids],"jobs":[{"id":…,"files":[{"id":…,"documents":[ids]}]}]}
std::string seeded_json(const Seeded& seeded);

// Opens (or creates) `data_dir`/tolvane.db and writes the seed into it. `base_dir` anchors relative paths.
// The error names the part of the seed at fault.
std::expected<Seeded, std::string> seed_database(const std::filesystem::path& data_dir, std::string_view seed_json,
                                                 const std::filesystem::path& base_dir);

}  // namespace tolvane::seed
