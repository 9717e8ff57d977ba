// Lines found against lines drawn on whole pages of Thai invoice lines: the pages that
// core/tests/ocr/fixtures/make_line_pages.py makes in five office fonts, clean and scan-like, seeds 1 to 3,
// and the Sarabun page on which a line once went missing. One engine of one thread, as an OCR worker builds
// it, reads every page once; the counters are `drawn` (lines on the page), `found` (drawn lines on whose row
// the engine accepted a line), `lost` (drawn − found) and `read` (lines the engine accepted). A drawn
// line's row is its logical rectangle's height; an accepted line is on it when the middle of its left
// edge is. Needs the generator's tools (python3 with Pango and Cairo, ImageMagick, the fonts).
//
// The title pages (title-1 to title-180, clean and scan) hold one large document title over an invoice body.
// Their counters add `title_found` (1 when an accepted line is on the title's row) and `title_whole` (1 when
// the title is in what was read on its row, both compared as the classifier compares them: Thai marks and
// white space dropped); after the run a table gives both per factor of the title (size, weight, colour,
// alignment, font, title, look).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstddef>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/build_paths.hpp"
#include "doc/classify.hpp"
#include "doc/image_decode.hpp"
#include "ocr/engine.hpp"
#include "ocr/ort.hpp"
#include "ocr/util.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolvane;

const fs::path staged_dir = build_paths::staged_dir;
const fs::path fixtures = fs::path(build_paths::source_dir) / "core" / "tests" / "ocr" / "fixtures";
const char* const fonts[] = {"sarabun", "noto-sans-thai", "waree", "loma", "norasi"};
const char* const looks[] = {"clean", "scan"};
constexpr int seeds = 3;
constexpr int title_pages = 180;
const char* const title_factors[] = {"size", "weight", "colour", "align", "font", "text", "look"};

// Titles found and whole per level of each factor: [factor][level] = {pages, found, whole}.
struct Tally {
  int pages = 0;
  int found = 0;
  int whole = 0;
};
std::map<std::string, std::map<std::string, Tally>> title_tallies;

// The one engine of the run, built on first use; its error text when it cannot be built.
std::expected<ocr::Engine, std::string>& shared_engine() {
  static std::expected<ocr::Engine, std::string> engine = []() -> std::expected<ocr::Engine, std::string> {
    if (const auto failed = ocr::runtime_load_error(staged_dir / "libonnxruntime.so.1")) {
      return std::unexpected(ocr::engine_error_text(*failed));
    }
    auto built = ocr::engine_new(staged_dir / "models" / "vantorel-ocr-text", 1);
    if (!built) return std::unexpected(ocr::engine_error_text(built.error()));
    return std::move(*built);
  }();
  return engine;
}

std::expected<nlohmann::json, std::string> read_truth(const fs::path& truth_file) {
  std::ifstream in(truth_file);
  nlohmann::json truth = nlohmann::json::parse(in, nullptr, false);
  if (truth.is_discarded() || !truth.contains("lines")) return std::unexpected("unreadable " + truth_file.string());
  return truth;
}

// The top and bottom of every drawn line's logical rectangle.
std::vector<std::pair<double, double>> drawn_rows(const nlohmann::json& truth) {
  std::vector<std::pair<double, double>> rows;
  for (const auto& line : truth["lines"]) {
    const auto& box = line.at("bbox_xywh");
    rows.emplace_back(box.at(1).get<double>(), box.at(1).get<double>() + box.at(3).get<double>());
  }
  return rows;
}

// The accepted lines whose left edge has its middle inside [top, bottom], left to right.
std::vector<const ocr::OcrLine*> lines_on_row(const ocr::OcrOutput& out, double top, double bottom) {
  std::vector<const ocr::OcrLine*> row;
  for (const ocr::OcrLine& line : out.lines) {
    const double middle = (static_cast<double>(line.quad.y0) + static_cast<double>(line.quad.y3)) / 2.0;
    if (middle >= top && middle <= bottom) row.push_back(&line);
  }
  std::stable_sort(row.begin(), row.end(),
                   [](const ocr::OcrLine* a, const ocr::OcrLine* b) { return a->quad.x0 < b->quad.x0; });
  return row;
}

// Whether the title of a title page was found and read whole; counted into the factor table.
void count_title(benchmark::State& state, const nlohmann::json& title, const ocr::OcrOutput& out) {
  const auto& box = title.at("bbox_xywh");
  const double top = box.at(1).get<double>();
  const auto row = lines_on_row(out, top, top + box.at(3).get<double>());
  std::string read;
  for (const ocr::OcrLine* line : row) read += line->text;
  const bool found = !row.empty();
  const bool whole = doc::cleaned_header_text(read).find(doc::cleaned_header_text(title.at("text").get<std::string>())) !=
                     std::string::npos;
  state.counters["title_found"] = found ? 1 : 0;
  state.counters["title_whole"] = whole ? 1 : 0;
  for (const char* factor : title_factors) {
    const auto& value = title.at(factor);
    Tally& t = title_tallies[factor][value.is_string() ? value.get<std::string>() : value.dump()];
    ++t.pages;
    t.found += found ? 1 : 0;
    t.whole += whole ? 1 : 0;
  }
}

void print_title_table() {
  if (title_tallies.empty()) return;
  // The level last: printf pads by bytes, and a Thai title is three bytes a character.
  std::printf("\n%-8s %6s %6s %6s  %s\n", "factor", "pages", "found", "whole", "level");
  for (const char* factor : title_factors) {
    for (const auto& [level, t] : title_tallies[factor]) {
      std::printf("%-8s %6d %6d %6d  %s\n", factor, t.pages, t.found, t.whole, level.c_str());
    }
  }
}

void line_pages_bench(benchmark::State& state, fs::path image, fs::path truth_file) {
  auto& engine = shared_engine();
  if (!engine) {
    state.SkipWithError(engine.error().c_str());
    return;
  }
  const auto truth = read_truth(truth_file);
  const auto bytes = ocr::read_file_bytes(image);
  if (!truth || !bytes) {
    state.SkipWithError(truth ? bytes.error().c_str() : truth.error().c_str());
    return;
  }
  const auto rows = drawn_rows(*truth);
  const auto page = doc::load_image_rgb(*bytes);
  if (!page) {
    state.SkipWithError(ocr::engine_error_text(page.error()).c_str());
    return;
  }
  std::size_t found = 0, read_lines = 0;
  for (auto _ : state) {
    auto read = ocr::ocr_page(*engine, *page);
    if (!read) {
      state.SkipWithError(ocr::engine_error_text(read.error()).c_str());
      return;
    }
    found = 0;
    for (const auto& [top, bottom] : rows) {
      if (!lines_on_row(*read, top, bottom).empty()) ++found;
    }
    read_lines = read->lines.size();
    if (truth->contains("title")) count_title(state, truth->at("title"), *read);
  }
  state.counters["drawn"] = static_cast<double>(rows.size());
  state.counters["found"] = static_cast<double>(found);
  state.counters["lost"] = static_cast<double>(rows.size() - found);
  state.counters["read"] = static_cast<double>(read_lines);
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (fs::temp_directory_path() / "tolvane-line-pages-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::vector<std::string> names;
  for (const char* font : fonts) {
    for (int seed = 1; seed <= seeds; ++seed) {
      for (const char* look : looks) names.push_back(std::string(font) + "-" + std::to_string(seed) + "-" + look);
    }
  }
  for (int seed = 1; seed <= title_pages; ++seed) {
    for (const char* look : looks) names.push_back("title-" + std::to_string(seed) + "-" + look);
  }
  // Four generators side by side, each making every fourth page; the shell answers 0 only when all did.
  constexpr std::size_t generators = 4;
  std::string command;
  for (std::size_t g = 0; g < generators; ++g) {
    command += "/usr/bin/python3 '" + (fixtures / "make_line_pages.py").string() + "' '" + folder + "'";
    for (std::size_t i = g; i < names.size(); i += generators) command += " " + names[i];
    command += " & p" + std::to_string(g) + "=$!; ";
  }
  for (std::size_t g = 0; g < generators; ++g) command += (g == 0 ? "wait $p" : " && wait $p") + std::to_string(g);
  const int made = std::system(command.c_str());

  if (made == 0) {
    for (const std::string& name : names) {
      const fs::path base = fs::path(folder) / name;
      const fs::path image = fs::exists(base.string() + ".png") ? base.string() + ".png" : base.string() + ".jpg";
      benchmark::RegisterBenchmark(name.c_str(), line_pages_bench, image, base.string() + ".json")
          ->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    benchmark::RegisterBenchmark("lost-line-fixture", line_pages_bench, fixtures / "lost-line" / "page.png",
                                 fixtures / "lost-line" / "truth.json")
        ->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_title_table();
  } else {
    std::fprintf(stderr, "the page generator failed: %s\n", command.c_str());
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return made == 0 ? 0 : 1;
}
