// Where the pages of a fresh process go: builds one engine of one thread, as an OCR worker does, reads the
// page image named on the command line `--pages N` times (6 unless told) and prints one JSON object per stage
// and page. Each object gives the wall time, the process's CPU time (user and system), and its minor and
// major page faults, split into what the detector's and the recogniser's model runs took and the rest of the
// page (our own code). "engine" is engine_new (the runtime's sessions built from the model files). A
// measurement tool, not part of the program: it uses the runtime and models that scripts/setup staged.
//
//   ocr_page_stages [--pages N] [--each] IMAGE        (--each: one more line for every model run)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

const fs::path staged_dir = build_paths::staged_dir;

// The process's clocks and fault counters at one moment.
struct Sample {
  Clock::time_point wall;
  double user_ms = 0;
  double system_ms = 0;
  long minor_faults = 0;
  long major_faults = 0;
};

double ms_of(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

Sample sample() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Sample{Clock::now(), ms_of(usage.ru_utime), ms_of(usage.ru_stime), usage.ru_minflt, usage.ru_majflt};
}

// What passed between two samples, added up over any number of intervals.
struct Cost {
  double wall_ms = 0;
  double user_ms = 0;
  double system_ms = 0;
  long minor_faults = 0;
  long major_faults = 0;
  int runs = 0;

  void add(const Sample& from, const Sample& to) {
    wall_ms += std::chrono::duration<double, std::milli>(to.wall - from.wall).count();
    user_ms += to.user_ms - from.user_ms;
    system_ms += to.system_ms - from.system_ms;
    minor_faults += to.minor_faults - from.minor_faults;
    major_faults += to.major_faults - from.major_faults;
    ++runs;
  }

  Cost minus(const Cost& a, const Cost& b) const {
    Cost c = *this;
    c.wall_ms -= a.wall_ms + b.wall_ms;
    c.user_ms -= a.user_ms + b.user_ms;
    c.system_ms -= a.system_ms + b.system_ms;
    c.minor_faults -= a.minor_faults + b.minor_faults;
    c.major_faults -= a.major_faults + b.major_faults;
    c.runs = 0;
    return c;
  }

  Json json() const {
    auto round = [](double v) { return static_cast<double>(static_cast<long long>(v * 10.0 + 0.5)) / 10.0; };
    return Json{{"wall_ms", round(wall_ms)},          {"user_ms", round(user_ms)},
                {"system_ms", round(system_ms)},      {"minflt", minor_faults},
                {"majflt", major_faults},             {"runs", runs}};
  }
};

// A model session that adds the cost of each of its runs to a tally.
class TimedSession final : public ocr::InferenceSession {
 public:
  TimedSession(std::unique_ptr<ocr::InferenceSession> inner, Cost& tally, const char* name, bool each)
      : inner_(std::move(inner)), tally_(tally), name_(name), each_(each) {}

  std::expected<ocr::FloatTensor, ocr::EngineError> run(std::span<const float> input,
                                                        std::span<const std::int64_t> shape) override {
    const Sample before = sample();
    auto result = inner_->run(input, shape);
    const Sample after = sample();
    tally_.add(before, after);
    if (each_) {
      Cost one;
      one.add(before, after);
      std::puts(Json{{"run", name_}, {"shape", std::vector<std::int64_t>(shape.begin(), shape.end())},
                     {"cost", one.json()}}.dump().c_str());
    }
    return result;
  }

 private:
  std::unique_ptr<ocr::InferenceSession> inner_;
  Cost& tally_;
  const char* name_;
  bool each_;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int pages = 6;
  bool each = false;
  std::optional<fs::path> file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--pages" && i + 1 < argc) {
      pages = std::atoi(argv[++i]);
    } else if (arg == "--each") {
      each = true;
    } else {
      file = arg;
    }
  }
  if (!file || pages < 1) {
    std::fprintf(stderr, "usage: %s [--pages N] [--each] IMAGE\n", argv[0]);
    return 2;
  }
  const auto bytes = ocr::read_file_bytes(*file);
  if (!bytes) return fail(bytes.error());
  const auto page = doc::load_image_rgb(*bytes);
  if (!page) return fail(ocr::engine_error_text(page.error()));

  const Sample start = sample();
  if (const auto failed = ocr::runtime_load_error(staged_dir / "libonnxruntime.so.1"))
    return fail(ocr::engine_error_text(*failed));
  const Sample loaded = sample();
  auto engine = ocr::engine_new(staged_dir / "models" / "vantorel-ocr-text", 1);
  if (!engine) return fail(ocr::engine_error_text(engine.error()));
  const Sample built = sample();
  Cost runtime, building;
  runtime.add(start, loaded);
  building.add(loaded, built);
  std::puts(Json{{"stage", "runtime"}, {"cost", runtime.json()}}.dump().c_str());
  std::puts(Json{{"stage", "engine"}, {"cost", building.json()}}.dump().c_str());

  Cost detector, recogniser;
  engine->detector.session = std::make_unique<TimedSession>(std::move(engine->detector.session), detector, "detector", each);
  engine->recognizer.session = std::make_unique<TimedSession>(std::move(engine->recognizer.session), recogniser, "recogniser",
                                                           each);
  for (int p = 1; p <= pages; ++p) {
    detector = {};
    recogniser = {};
    Cost whole;
    const Sample before = sample();
    if (const auto read = ocr::ocr_page(*engine, *page); !read) return fail(ocr::engine_error_text(read.error()));
    whole.add(before, sample());
    std::puts(Json{{"stage", "page"},
                   {"page", p},
                   {"whole", whole.json()},
                   {"detector", detector.json()},
                   {"recogniser", recogniser.json()},
                   {"own", whole.minus(detector, recogniser).json()}}
                  .dump()
                  .c_str());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::puts(Json{{"stage", "end"}, {"peak_rss_mb", static_cast<double>(usage.ru_maxrss) / 1024.0}}.dump().c_str());
  return 0;
}
