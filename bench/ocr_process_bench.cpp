// What an OCR worker pays beyond a warm page: the first and second page of a fresh process, its peak memory,
// and pages per second with 1, 2, 4 and 8 engines reading side by side. Each repetition runs in a child
// process of its own (forked before the runtime is ever loaded), so the first page meets the memory and the
// runtime state of a process that has read nothing yet. Pages: the benchmark's A4 invoice and till receipt
// (bench/pages), and a scan-like Thai invoice page made by core/tests/ocr/fixtures/make_line_pages.py.
//
// Counters of the first-page benchmarks: engine_ms (the engine built), first_ms (its first page), second_ms,
// warm_ms (the median of four more pages), peak_rss_mb (the child's high-water mark after all six pages)
// and twelve_rss_mb (after twelve pages). The parallel benchmarks count pages_per_s over all engines (each
// engine has read one page before the clock starts) and efficiency (pages per second per engine, against
// one engine alone in the same run). On a machine that other work loads, pages per second only show what
// was left over; cpu_ms_per_page (user and system time of the process over the timed pages) and
// cpu_efficiency (one engine's CPU time per page over this one's) show what running side by side costs.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/build_paths.hpp"
#include "doc/image_decode.hpp"
#include "ocr/engine.hpp"
#include "ocr/ort.hpp"
#include "ocr/util.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolvane;
using Clock = std::chrono::steady_clock;

const fs::path staged_dir = build_paths::staged_dir;
const fs::path source_dir = build_paths::source_dir;

// The figures a child sends back through its pipe.
struct Figures {
  bool ok = false;
  double engine_ms = 0;
  double first_ms = 0;
  double second_ms = 0;
  double warm_ms = 0;
  double peak_rss_mb = 0;
  double twelve_rss_mb = 0;
  double pages_per_s = 0;
  double cpu_ms_per_page = 0;
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User and system time of the whole process so far.
double cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::optional<ocr::Raster> load_page(const fs::path& file) {
  const auto bytes = ocr::read_file_bytes(file);
  if (!bytes) return std::nullopt;
  auto page = doc::load_image_rgb(*bytes);
  if (!page) return std::nullopt;
  return std::move(*page);
}

std::optional<ocr::Engine> build_engine() {
  if (ocr::runtime_load_error(staged_dir / "libonnxruntime.so.1")) return std::nullopt;
  auto built = ocr::engine_new(staged_dir / "models" / "vantorel-ocr-text", 1);
  if (!built) return std::nullopt;
  return std::move(*built);
}

// In the child: the engine built, its first page, the second, four warm ones and six more for the memory of
// twelve pages.
Figures first_pages(const fs::path& file) {
  Figures f;
  auto page = load_page(file);
  if (!page) return f;
  const auto start = Clock::now();
  auto engine = build_engine();
  if (!engine) return f;
  f.engine_ms = ms_since(start);
  const auto first = Clock::now();
  if (!ocr::ocr_page(*engine, *page)) return f;
  f.first_ms = ms_since(first);
  auto timed = [&]() -> std::optional<double> {
    const auto t = Clock::now();
    if (!ocr::ocr_page(*engine, *page)) return std::nullopt;
    return ms_since(t);
  };
  const auto second = timed();
  if (!second) return f;
  f.second_ms = *second;
  std::array<double, 4> warm{};
  for (double& w : warm) {
    const auto t = timed();
    if (!t) return f;
    w = *t;
  }
  std::sort(warm.begin(), warm.end());
  f.warm_ms = (warm[1] + warm[2]) / 2.0;
  f.peak_rss_mb = peak_rss_mb();
  for (int i = 0; i < 6; ++i) {
    if (!timed()) return f;
  }
  f.twelve_rss_mb = peak_rss_mb();
  f.ok = true;
  return f;
}

// In the child: `engines` engines on threads of their own, each reading the page once untimed, then `pages`
// times between two barriers.
Figures parallel_pages(const fs::path& file, std::size_t engines, std::size_t pages) {
  Figures f;
  auto page = load_page(file);
  if (!page) return f;
  std::vector<ocr::Engine> built;
  for (std::size_t i = 0; i < engines; ++i) {
    auto engine = build_engine();
    if (!engine) return f;
    built.push_back(std::move(*engine));
  }
  std::barrier sync(static_cast<std::ptrdiff_t>(engines) + 1);
  std::vector<char> failed(engines, 0);
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < engines; ++i) {
    threads.emplace_back([&, i] {
      failed[i] = !ocr::ocr_page(built[i], *page);
      sync.arrive_and_wait();
      for (std::size_t p = 0; p < pages && !failed[i]; ++p) failed[i] = !ocr::ocr_page(built[i], *page);
      sync.arrive_and_wait();
    });
  }
  sync.arrive_and_wait();
  const auto start = Clock::now();
  const double cpu_start = cpu_ms();
  sync.arrive_and_wait();
  const double seconds = ms_since(start) / 1000.0;
  const double cpu_spent = cpu_ms() - cpu_start;
  threads.clear();
  if (std::any_of(failed.begin(), failed.end(), [](char x) { return x != 0; })) return f;
  f.pages_per_s = static_cast<double>(engines * pages) / seconds;
  f.cpu_ms_per_page = cpu_spent / static_cast<double>(engines * pages);
  f.ok = true;
  return f;
}

// Runs `work` in a forked child and reads its figures back.
template <typename Work>
Figures in_child(Work work) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    close(ends[0]);
    const Figures f = work();
    const ssize_t written = write(ends[1], &f, sizeof f);
    _exit(written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
  }
  close(ends[1]);
  Figures f;
  const ssize_t got = read(ends[0], &f, sizeof f);
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof f) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return f;
}

void first_pages_bench(benchmark::State& state, fs::path file) {
  std::vector<Figures> runs;
  for (auto _ : state) {
    const Figures f = in_child([&file] { return first_pages(file); });
    if (!f.ok) {
      state.SkipWithError("the child could not read the page");
      return;
    }
    state.SetIterationTime(f.first_ms / 1000.0);
    runs.push_back(f);
  }
  const Figures& f = runs.back();
  state.counters["engine_ms"] = f.engine_ms;
  state.counters["first_ms"] = f.first_ms;
  state.counters["second_ms"] = f.second_ms;
  state.counters["warm_ms"] = f.warm_ms;
  state.counters["peak_rss_mb"] = f.peak_rss_mb;
  state.counters["twelve_rss_mb"] = f.twelve_rss_mb;
}

// Pages per second and CPU time per page of one engine, measured once per run as the base of the efficiency.
double single_engine_rate = 0;
double single_engine_cpu_ms = 0;

void parallel_bench(benchmark::State& state, fs::path file) {
  const auto engines = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t pages = 4;
  Figures f;
  for (auto _ : state) {
    f = in_child([&] { return parallel_pages(file, engines, pages); });
    if (!f.ok) {
      state.SkipWithError("the child could not read the pages");
      return;
    }
    state.SetIterationTime(static_cast<double>(engines * pages) / f.pages_per_s);
  }
  if (engines == 1) {
    single_engine_rate = f.pages_per_s;
    single_engine_cpu_ms = f.cpu_ms_per_page;
  }
  state.counters["pages_per_s"] = f.pages_per_s;
  state.counters["cpu_ms_per_page"] = f.cpu_ms_per_page;
  if (single_engine_rate > 0) {
    state.counters["efficiency"] = f.pages_per_s / (static_cast<double>(engines) * single_engine_rate);
    state.counters["cpu_efficiency"] = single_engine_cpu_ms / f.cpu_ms_per_page;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (fs::temp_directory_path() / "tolvane-process-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  // One thread of ImageMagick draws the same scan noise for the same seed.
  const std::string command = "MAGICK_THREAD_LIMIT=1 /usr/bin/python3 '" +
                              (source_dir / "core/tests/ocr/fixtures/make_line_pages.py").string() + "' '" + folder +
                              "' sarabun-1-scan";
  const bool made = std::system(command.c_str()) == 0;
  if (!made) std::fprintf(stderr, "the page generator failed: %s\n", command.c_str());

  std::vector<std::pair<std::string, fs::path>> pages = {{"a4_200dpi", source_dir / "bench/pages/a4.png"},
                                                         {"receipt", source_dir / "bench/pages/receipt.png"}};
  if (made) pages.emplace_back("thai_scan", fs::path(folder) / "sarabun-1-scan.jpg");
  for (const auto& [name, file] : pages) {
    benchmark::RegisterBenchmark(("first_pages/" + name).c_str(), first_pages_bench, file)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
  }
  for (const auto& [name, file] : pages) {
    if (name == "receipt") continue;
    benchmark::RegisterBenchmark(("parallel/" + name).c_str(), parallel_bench, file)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1)->Arg(2)->Arg(4)->Arg(8);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
