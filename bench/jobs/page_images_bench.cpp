// What the review screen waits for when it shows a page: a 200-dpi A4 page (1654 × 2339) at the viewer's
// width of 1600, as a scanned PNG and as a rendered PDF page. "held" runs find the page in the cache and
// measure scaling and PNG encoding; "fresh" runs start from an empty cache and add hashing the file and
// decoding or rendering the page. A colour scan narrower than the viewer (a 150-dpi JPEG) is shown at its
// own size, so only encoded; "scale" and "encode" time the two steps of the held A4 scan apart. The PNG
// size is reported as a counter.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/build_paths.hpp"
#include "jobs/fingerprint.hpp"
#include "jobs/page_cache.hpp"
#include "jobs/page_images.hpp"
#include "jobs/png_encode.hpp"
#include "jobs/rgb_image.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolvane;

const fs::path scanned_a4 = fs::path(build_paths::source_dir) / "bench/pages/a4.png";
const fs::path rendered_a4 = fs::path(build_paths::source_dir) / "core/tests/doc/fixtures/pdf/thai-a4.pdf";
const fs::path scanned_invoice = fs::path(build_paths::source_dir) / "core/tests/doc/fixtures/invoices/invoice-a.jpg";
constexpr std::uint32_t viewer_width = 1600;

// Runs the page at the viewer's width with a cache made by `make_cache` before each run.
template <class MakeCache>
void show_page(benchmark::State& state, const fs::path& page, MakeCache make_cache) {
  setenv("TOLVANE_PDFIUM", (fs::path(build_paths::staged_dir) / "libpdfium.so").c_str(), 0);
  const auto fingerprint = jobs::sha256_file(page);
  if (!fingerprint) {
    state.SkipWithError(fingerprint.error().message.c_str());
    return;
  }
  jobs::PageCache held(8);
  std::size_t png_bytes = 0;
  for (auto _ : state) {
    jobs::PageCache& cache = make_cache(held);
    const auto png = jobs::scaled_page_png(cache, page, 1, *fingerprint, viewer_width);
    if (!png) {
      state.SkipWithError(png.error().message.c_str());
      return;
    }
    png_bytes = png->size();
  }
  state.counters["png_bytes"] = static_cast<double>(png_bytes);
}

jobs::PageCache& keep(jobs::PageCache& cache) { return cache; }

jobs::PageCache& empty(jobs::PageCache& cache) {
  cache = jobs::PageCache(8);
  return cache;
}

// The two steps of a held page apart: scaling the scanned page to the viewer's width, and encoding it.
void BM_scanned_a4_steps(benchmark::State& state, bool encode) {
  const auto fingerprint = jobs::sha256_file(scanned_a4);
  jobs::PageCache cache(1);
  const auto page = fingerprint ? jobs::page_image_cache(cache, scanned_a4, 1, *fingerprint)
                                : std::unexpected(fingerprint.error());
  if (!page) {
    state.SkipWithError(page.error().message.c_str());
    return;
  }
  const auto size = jobs::scaled_page_size((*page)->width, (*page)->height, viewer_width);
  const jobs::RgbImage scaled = jobs::resize_triangle(**page, size.width, size.height);
  for (auto _ : state) {
    if (encode)
      benchmark::DoNotOptimize(jobs::encode_png(scaled));
    else
      benchmark::DoNotOptimize(jobs::resize_triangle(**page, size.width, size.height));
  }
}
void BM_scanned_a4_scale(benchmark::State& state) { BM_scanned_a4_steps(state, false); }
void BM_scanned_a4_encode(benchmark::State& state) { BM_scanned_a4_steps(state, true); }

void BM_scanned_a4_held(benchmark::State& state) { show_page(state, scanned_a4, keep); }
void BM_scanned_a4_fresh(benchmark::State& state) { show_page(state, scanned_a4, empty); }
void BM_colour_scan_held(benchmark::State& state) { show_page(state, scanned_invoice, keep); }
void BM_rendered_a4_held(benchmark::State& state) { show_page(state, rendered_a4, keep); }
void BM_rendered_a4_fresh(benchmark::State& state) { show_page(state, rendered_a4, empty); }

BENCHMARK(BM_scanned_a4_held)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scanned_a4_fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_colour_scan_held)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rendered_a4_held)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rendered_a4_fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scanned_a4_scale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scanned_a4_encode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
