/*
 * Turns a JSON script into a worker runtime whose page readers give prepared answers. The text is
 * checked in full and held in one Script, and the load_reader installed here hands that Script to
 * a new ScriptedReader for each worker. Each ocr_page call takes one reading under the script's
 * lock, then waits, fails or answers outside it. Since parsing ends before a runtime is returned,
 * a malformed script is reported at start-up and not in the middle of a job.
 */
#include "loopback/scripted_ocr.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace tolvane::loopback {

namespace {

using Json = nlohmann::json;

// How long a reading waits at most for its file to appear, so that a pool told to stop still ends.
constexpr auto longest_wait = std::chrono::seconds(60);

// Takes effect in field order: wait for the file, sleep for the delay, then fail or give the
// lines, so an `error` wins over `lines`. A default one answers at once with empty text and no
// lines.
struct Reading {
  std::optional<std::filesystem::path> until_file;
  std::chrono::milliseconds delay{0};
  std::optional<std::string> error;
  std::vector<ocr::OcrLine> lines;
};

// The readings still to give, shared by every worker's reader.
struct Script {
  std::mutex lock;
  std::deque<Reading> readings;
  Reading otherwise;

  Reading next() {
    // Held only for the taking, so one worker's long wait never delays another's turn. A queued
    // reading is moved out and given once; `otherwise` is copied because it is given again and
    // again.
    std::lock_guard hold(lock);
    if (readings.empty()) return otherwise;
    Reading r = std::move(readings.front());
    readings.pop_front();
    return r;
  }
};

std::expected<ocr::Quad, std::string> parse_quad(const Json& json) {
  // Sizes are checked before indexing because a const JSON array has no bounds check of its own.
  // Points are flattened x first: [[0,1],[2,3],…] fills v with 0, 1, 2, 3, ….
  if (!json.is_array() || json.size() != 4) return std::unexpected("a quad is four [x, y] points");
  float v[8];
  for (std::size_t i = 0; i < 4; ++i) {
    const Json& p = json[i];
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
      return std::unexpected("a quad is four [x, y] points");
    v[2 * i] = p[0].get<float>();
    v[2 * i + 1] = p[1].get<float>();
  }
  return ocr::Quad{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

std::expected<Reading, std::string> parse_reading(const Json& json) {
  if (!json.is_object()) return std::unexpected("a reading is an object");
  Reading r;
  if (json.contains("delay_ms")) {
    // Refuses -5 and 1.5, and also 20.0, which parses as a floating-point number.
    if (!json["delay_ms"].is_number_unsigned()) return std::unexpected("delay_ms is a whole number of milliseconds");
    r.delay = std::chrono::milliseconds(json["delay_ms"].get<std::uint64_t>());
  }
  if (json.contains("until_file")) {
    if (!json["until_file"].is_string()) return std::unexpected("until_file is a path");
    r.until_file = std::filesystem::path(json["until_file"].get<std::string>());
  }
  if (json.contains("error")) {
    if (!json["error"].is_string()) return std::unexpected("error is a text");
    r.error = json["error"].get<std::string>();
  }
  if (json.contains("lines")) {
    if (!json["lines"].is_array()) return std::unexpected("lines is a list");
    for (const Json& l : json["lines"]) {
      if (!l.is_object() || !l.contains("text") || !l["text"].is_string())
        return std::unexpected("a line has a text");
      ocr::OcrLine line;
      // Both texts get the same value. A line without "quad" keeps the default quad of OcrLine.
      line.text = line.raw_text = l["text"].get<std::string>();
      line.confidence = 0.99;
      if (l.contains("confidence")) {
        if (!l["confidence"].is_number()) return std::unexpected("a line's confidence is a number");
        line.confidence = l["confidence"].get<double>();
      }
      if (l.contains("quad")) {
        auto quad = parse_quad(l["quad"]);
        if (!quad) return std::unexpected(quad.error());
        line.quad = *quad;
      }
      r.lines.push_back(std::move(line));
    }
  }
  return r;
}

class ScriptedReader final : public doc::PageOcr {
 public:
  explicit ScriptedReader(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  std::expected<ocr::OcrOutput, ocr::EngineError> ocr_page(const ocr::Raster& image) override {
    Reading reading = script_->next();
    if (reading.until_file) {
      // The steady clock keeps the limit at 60 seconds even if the system time is changed. A
      // failed lookup sets `ec` and counts as "not there yet" instead of throwing. When the limit
      // passes, the reading carries on as if the file had appeared.
      const auto deadline = std::chrono::steady_clock::now() + longest_wait;
      std::error_code ec;
      while (!std::filesystem::exists(*reading.until_file, ec) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(reading.delay);
    if (reading.error) return std::unexpected(ocr::EngineError::image(*reading.error));
    ocr::OcrOutput out;
    // The text is joined before the lines are moved out below. "a" and "b" give "a\nb", but a
    // leading empty line adds no newline: "" and "b" give just "b".
    for (const auto& line : reading.lines) {
      if (!out.text.empty()) out.text += '\n';
      out.text += line.text;
    }
    out.lines = std::move(reading.lines);
    out.engine = "scripted";
    out.width = static_cast<std::uint32_t>(image.cols);
    out.height = static_cast<std::uint32_t>(image.rows);
    return out;
  }

 private:
  std::shared_ptr<Script> script_;
};

}  // namespace

std::expected<jobs::WorkerRuntime, std::string> scripted_runtime(std::string_view script_json) {
  // With exceptions off, a syntax error yields a discarded value, which the next line turns into
  // an error text.
  const Json json = Json::parse(script_json, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::unexpected("the script is not a JSON object");
  auto script = std::make_shared<Script>();
  if (json.contains("readings")) {
    if (!json["readings"].is_array()) return std::unexpected("readings is a list");
    for (const Json& r : json["readings"]) {
      auto reading = parse_reading(r);
      if (!reading) return std::unexpected("readings: " + reading.error());
      script->readings.push_back(std::move(*reading));
    }
  }
  if (json.contains("otherwise")) {
    auto reading = parse_reading(json["otherwise"]);
    if (!reading) return std::unexpected("otherwise: " + reading.error());
    script->otherwise = std::move(*reading);
  }
  std::optional<std::string> load_error;
  if (json.contains("load_error")) {
    if (!json["load_error"].is_string()) return std::unexpected("load_error is a text");
    load_error = json["load_error"].get<std::string>();
  }
  jobs::WorkerRuntime runtime = jobs::engine_runtime();
  // The captured pointer keeps the script alive as long as any copy of the runtime or any reader.
  // The model folder is ignored, so none has to exist.
  runtime.load_reader = [script, load_error](const std::filesystem::path&)
      -> std::expected<std::unique_ptr<doc::PageOcr>, std::string> {
    if (load_error) return std::unexpected(*load_error);
    return std::make_unique<ScriptedReader>(script);
  };
  return runtime;
}

std::expected<jobs::WorkerRuntime, std::string> scripted_runtime_file(const std::filesystem::path& path) {
  auto text = platform::read_whole_file(path);
  // Errors gain their context layer by layer, for example "s.json: readings: a line has a text".
  if (!text) return std::unexpected(path.string() + ": " + text.error());
  auto runtime = scripted_runtime(*text);
  if (!runtime) return std::unexpected(path.string() + ": " + runtime.error());
  return runtime;
}

}  // namespace tolvane::loopback
