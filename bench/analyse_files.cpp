// Runs the analysis of source files as an OCR worker does (the real engine on the packaged models, the real
// PDF library) and prints one JSON object per page: its kind, every field with value and confidence, the
// flags and the milliseconds it took. A measurement tool, not a test: nothing is compared here.
//
//   analyse_files [--client-name NAME] [--client-tax-id DIGITS] [--client-branch CODE] [--period YYYY-MM]
//                 [--models DIR] FILE...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/build_paths.hpp"
#include "doc/input.hpp"
#include "doc/pdf.hpp"
#include "ocr/engine.hpp"
#include "ocr/ort.hpp"

namespace {

using namespace tolvane;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Filled by main from the command line. The models folder starts at the staged build directory and
// the period at the current month, so a bare list of files is enough to run.
struct Options {
  doc::JobHeader header;
  fs::path models = fs::path(build_paths::staged_dir) / "models" / "vantorel-ocr-text";
  std::vector<fs::path> files;
};

// Returns 2 so that main can pass it straight on as the exit status, distinct from the 1 of
// `fail`, which means the arguments were fine but the run was not.
int usage(const char* message) {
  std::fprintf(stderr,
               "%s\nusage: analyse_files [--client-name NAME] [--client-tax-id DIGITS] [--client-branch CODE]\n"
               "                     [--period YYYY-MM] [--models DIR] FILE...\n",
               message);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// Gives the first day of the month, as `this_month` does, so both sources of the period have the
// same form.
std::optional<std::chrono::year_month_day> tax_month(std::string_view text) {
  int year = 0;
  unsigned month = 0;
  char tail = 0;
  // `tail` catches anything after the month: "2025-03" fills two fields and passes, while
  // "2025-03x" and "2025-123" fill three and are refused. The string copy is there because sscanf
  // needs a terminating null, which a string_view does not promise.
  if (std::sscanf(std::string(text).c_str(), "%4d-%2u%c", &year, &month, &tail) != 2) return std::nullopt;
  const std::chrono::year_month_day first{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{1}};
  // sscanf checks only digits, so "2025-13" and "2025-00" get this far and are refused here.
  if (!first.ok()) return std::nullopt;
  return first;
}

// The current day is taken in UTC, not local time, then moved back to the 1st.
std::chrono::year_month_day this_month() {
  const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  return today.year() / today.month() / std::chrono::day{1};
}

std::string iso_date(std::chrono::year_month_day date) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

// A field without a value still appears, with a null value beside its confidence, so each page's
// object has the same keys.
template <class T>
Json field_json(const doc::Field<T>& field) {
  Json value = nullptr;
  if (field.value) {
    // Has to be `if constexpr`: the JSON library has no conversion for a calendar date and
    // `iso_date` takes nothing else, so each branch compiles only for its own types.
    if constexpr (std::is_same_v<T, std::chrono::year_month_day>)
      value = iso_date(*field.value);
    else
      value = *field.value;
  }
  return Json{{"value", value}, {"confidence", field.confidence}};
}

// There is no default case, so a compiler that checks enum switches can point out an enumerator
// added later; the empty text covers values outside the list.
std::string_view computed_code(doc::Computed computed) {
  switch (computed) {
    case doc::Computed::base_from_total_minus_vat: return "base_from_total_minus_vat";
    case doc::Computed::base_from_vat_included_total: return "base_from_vat_included_total";
    case doc::Computed::total_from_base_plus_vat: return "total_from_base_plus_vat";
  }
  return "";
}

std::string_view severity_code(doc::Severity severity) {
  switch (severity) {
    case doc::Severity::red: return "red";
    case doc::Severity::yellow: return "yellow";
    case doc::Severity::info: return "info";
  }
  return "";
}

Json page_json(const doc::AnalysedPage& page) {
  const doc::Fields& f = page.fields;
  Json fields{{"seller_name", field_json(f.seller_name)},   {"seller_tax_id", field_json(f.seller_tax_id)},
              {"seller_branch", field_json(f.seller_branch)}, {"buyer_tax_id", field_json(f.buyer_tax_id)},
              {"buyer_branch", field_json(f.buyer_branch)},  {"invoice_no", field_json(f.invoice_no)},
              {"date", field_json(f.date)},                  {"base", field_json(f.base)},
              {"vat", field_json(f.vat)},                    {"total", field_json(f.total)}};
  // Made an array explicitly, so a page without flags prints [] and not null.
  Json flags = Json::array();
  for (const doc::Flag& flag : page.flags)
    flags.push_back({{"code", flag.code}, {"severity", severity_code(flag.severity)}, {"message", flag.message}});
  // Both arms of the `computed` choice are wrapped in Json because the conditional needs one
  // common type; null means no amount was derived.
  return Json{{"kind", doc::doc_kind_code(page.kind)},
              {"source", page.page.source == doc::PageSource::PdfText ? "pdf_text" : "ocr"},
              {"lines", page.page.lines.size()},
              {"fields", fields},
              {"computed", f.computed ? Json(computed_code(*f.computed)) : Json(nullptr)},
              {"seller_is_client", f.seller_is_client},
              {"flags", flags}};
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Reads one file and prints its pages. A page's `ms` is the time from the end of the page before (or the
// start of the file) to the report of its own reading; `file_ms` is the whole file with the analysis.
void analyse_file(const fs::path& file, doc::PageOcr& ocr, const doc::PdfLibrary& pdf, const doc::JobHeader& header) {
  // The first stamp is the start of the file and each progress call adds one, so page i (from 0)
  // lies between stamps[i] and stamps[i + 1].
  std::vector<Clock::time_point> stamps{Clock::now()};
  const doc::PageProgress progress = [&](std::uint32_t, std::uint32_t) {
    stamps.push_back(Clock::now());
    return true;
  };
  auto results = doc::process_source_file(file, ocr, pdf, header, header.period, progress);
  // Taken before anything is printed, so output time is not counted.
  const double file_ms = ms_between(stamps.front(), Clock::now());
  // When the file as a whole fails, one object without a page number stands for it.
  if (!results) {
    const Json out{{"file", file.string()}, {"error", doc::doc_error_text(results.error())}, {"file_ms", file_ms}};
    // A path may hold bytes that are not UTF-8; with the default handler dump would throw on them.
    std::printf("%s\n", out.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    return;
  }
  for (std::size_t i = 0; i < results->size(); ++i) {
    Json out{{"file", file.string()}, {"page", i + 1}};
    // Each page carries its own result, so a failed page prints its error and the pages after it
    // are still printed.
    const doc::PageResult& result = (*results)[i];
    if (result)
      out.update(page_json(*result));
    else
      out["error"] = doc::doc_error_text(result.error());
    // With fewer reports than pages the missing times become 0: two pages and two stamps give page
    // 1 a time, but for page 2 the test 2 < 2 fails.
    out["ms"] = i + 1 < stamps.size() ? ms_between(stamps[i], stamps[i + 1]) : 0.0;
    out["file_ms"] = file_ms;
    std::printf("%s\n", out.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
  }
}

// The engine built when the first page needs OCR: a batch of PDFs with a text layer loads no runtime and
// no models. A runtime or model failure fails that page and every later one needing OCR, and the run.
class LazyEngineOcr final : public doc::PageOcr {
 public:
  LazyEngineOcr(fs::path runtime, fs::path models) : runtime_(std::move(runtime)), models_(std::move(models)) {}

  std::expected<ocr::OcrOutput, ocr::EngineError> ocr_page(const ocr::Raster& image) override {
    // Tried once: after a failed build `failure_` is set and later pages do not try again. The
    // build happens inside the first OCR page's reading, so that page's `ms` includes it.
    if (!engine_ && !failure_) build();
    if (failure_) return std::unexpected(*failure_);
    // An error from reading a single page is returned but not kept in `failure_`, so it does not
    // change the exit status.
    return ocr::ocr_page(*engine_, image);
  }

  // Empty also when no page needed OCR and nothing was built.
  std::optional<std::string> failure() const {
    if (!failure_) return std::nullopt;
    return ocr::engine_error_text(*failure_);
  }

 private:
  // Leaves exactly one of `engine_` and `failure_` set.
  void build() {
    if (auto error = ocr::runtime_load_error(runtime_)) {
      failure_ = std::move(*error);
      return;
    }
    // Started after the runtime check, so the reported time covers building the engine alone.
    const auto load_start = Clock::now();
    auto engine = ocr::engine_new(models_, 1);  // one inference thread, as every OCR worker has
    if (!engine) {
      failure_ = std::move(engine.error());
      return;
    }
    // Goes to stderr to keep stdout pure JSON lines.
    std::fprintf(stderr, "engine loaded in %.0f ms\n", ms_between(load_start, Clock::now()));
    engine_.emplace(std::move(*engine));
  }

  fs::path runtime_;
  fs::path models_;
  std::optional<ocr::Engine> engine_;
  std::optional<ocr::EngineError> failure_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.header.period = this_month();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option given last without its value matches none of the branches that need one and ends
    // in the usage message.
    const bool has_value = i + 1 < argc;
    if (arg == "--client-name" && has_value) {
      options.header.client_name = argv[++i];
    } else if (arg == "--client-tax-id" && has_value) {
      options.header.client_tax_id = argv[++i];
    } else if (arg == "--client-branch" && has_value) {
      options.header.client_branch = argv[++i];
    } else if (arg == "--period" && has_value) {
      const auto period = tax_month(argv[++i]);
      if (!period) return usage("--period takes a tax month as YYYY-MM");
      options.header.period = *period;
    } else if (arg == "--models" && has_value) {
      options.models = argv[++i];
    } else if (arg.starts_with("--")) {
      return usage(fmt::format("unknown option or missing value: {}", arg).c_str());
    } else {
      // Anything not starting with "--" is a file; one whose name does can be given as ./--name.
      options.files.emplace_back(arg);
    }
  }
  if (options.files.empty()) return usage("no files given");

  const fs::path staged = build_paths::staged_dir;
  // A path already in the environment wins over the staged library; set before the binding below.
  if (!std::getenv("TOLVANE_PDFIUM")) setenv("TOLVANE_PDFIUM", (staged / "libpdfium.so").c_str(), 1);
  auto pdf = doc::bind_pdfium();
  if (!pdf) return fail(doc::doc_error_text(pdf.error()));
  const char* runtime = std::getenv("TOLVANE_ORT_DYLIB");
  // Stores paths only. The one object serves all files, so the engine is built at most once per
  // run.
  LazyEngineOcr ocr(runtime ? fs::path(runtime) : staged / "libonnxruntime.so.1", options.models);
  for (const fs::path& file : options.files) analyse_file(file, ocr, *pdf, options.header);
  // Errors of single files or pages appear in the JSON and leave the status at 0; a runtime or
  // model failure makes it 1, after all files have been tried.
  if (const auto failed = ocr.failure()) return fail(*failed);
  return 0;
}
