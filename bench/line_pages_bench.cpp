// Lines found against lines drawn on whole pages of Thai invoice lines: the pages that
// core/tests/ocr/fixtures/make_line_pages.py makes in five office fonts, clean and scan-like, seeds 1 to 3,
// and the Sarabun page on which a line once went missing. One engine of one thread, as an OCR worker builds
// it, reads every page once; the counters are `drawn` (lines on the page), `found` (drawn lines on whose row
// the engine accepted a line), `lost` (drawn − found) and `read` (lines the engine accepted). A drawn
// line's row is its logical rectangle's height; an accepted line is on it when the middle of its left
// edge is. Needs the generator's tools (python3 with Pango and Cairo, ImageMagick, the fonts).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/build_paths.hpp"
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

// The top and bottom of every drawn line's logical rectangle.
std::expected<std::vector<std::pair<double, double>>, std::string> drawn_rows(const fs::path& truth_file) {
  std::ifstream in(truth_file);
  const nlohmann::json truth = nlohmann::json::parse(in, nullptr, false);
  if (truth.is_discarded() || !truth.contains("lines")) return std::unexpected("unreadable " + truth_file.string());
  std::vector<std::pair<double, double>> rows;
  for (const auto& line : truth["lines"]) {
    const auto& box = line.at("bbox_xywh");
    rows.emplace_back(box.at(1).get<double>(), box.at(1).get<double>() + box.at(3).get<double>());
  }
  return rows;
}

void line_pages_bench(benchmark::State& state, fs::path image, fs::path truth_file) {
  auto& engine = shared_engine();
  if (!engine) {
    state.SkipWithError(engine.error().c_str());
    return;
  }
  const auto rows = drawn_rows(truth_file);
  const auto bytes = ocr::read_file_bytes(image);
  if (!rows || !bytes) {
    state.SkipWithError(rows ? bytes.error().c_str() : rows.error().c_str());
    return;
  }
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
    for (const auto& [top, bottom] : *rows) {
      for (const ocr::OcrLine& line : read->lines) {
        const double middle = (static_cast<double>(line.quad.y0) + static_cast<double>(line.quad.y3)) / 2.0;
        if (middle >= top && middle <= bottom) {
          ++found;
          break;
        }
      }
    }
    read_lines = read->lines.size();
  }
  state.counters["drawn"] = static_cast<double>(rows->size());
  state.counters["found"] = static_cast<double>(found);
  state.counters["lost"] = static_cast<double>(rows->size() - found);
  state.counters["read"] = static_cast<double>(read_lines);
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (fs::temp_directory_path() / "tolvane-line-pages-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string command = "/usr/bin/python3 '" + (fixtures / "make_line_pages.py").string() + "' '" + folder + "'";
  std::vector<std::string> names;
  for (const char* font : fonts) {
    for (int seed = 1; seed <= seeds; ++seed) {
      for (const char* look : looks) names.push_back(std::string(font) + "-" + std::to_string(seed) + "-" + look);
    }
  }
  for (const std::string& name : names) command += " " + name;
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
  } else {
    std::fprintf(stderr, "the page generator failed: %s\n", command.c_str());
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return made == 0 ? 0 : 1;
}
