// The time `ocr_page` takes for one real page with one engine of one thread, as an OCR worker reads pages:
// an A4 invoice at 200 dpi with thirty lines of Latin text and numbers, and a small till receipt (images made
// by bench/pages/make_pages.sh). The engine is built once, outside the timings; each repetition reads the
// page once, and the median over the repetitions is the figure to quote.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>

#include "common/build_paths.hpp"
#include "doc/image_decode.hpp"
#include "ocr/engine.hpp"
#include "ocr/ort.hpp"
#include "ocr/util.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolvane;

const fs::path staged_dir = build_paths::staged_dir;
const fs::path pages_dir = fs::path(build_paths::source_dir) / "bench" / "pages";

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

void ocr_page_bench(benchmark::State& state, const char* file) {
  auto& engine = shared_engine();
  if (!engine) {
    state.SkipWithError(engine.error().c_str());
    return;
  }
  const auto bytes = ocr::read_file_bytes(pages_dir / file);
  if (!bytes) {
    state.SkipWithError(bytes.error().c_str());
    return;
  }
  const auto page = doc::load_image_rgb(*bytes);
  if (!page) {
    state.SkipWithError(ocr::engine_error_text(page.error()).c_str());
    return;
  }
  std::size_t lines = 0;
  for (auto _ : state) {
    auto read = ocr::ocr_page(*engine, *page);
    if (!read) {
      state.SkipWithError(ocr::engine_error_text(read.error()).c_str());
      return;
    }
    lines = read->lines.size();
    benchmark::DoNotOptimize(read);
  }
  state.counters["lines"] = static_cast<double>(lines);
}

}  // namespace

BENCHMARK_CAPTURE(ocr_page_bench, a4_200dpi, "a4.png")
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(ocr_page_bench, receipt, "receipt.png")
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
