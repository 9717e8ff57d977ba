// Reads the page images (PNG or JPEG) named on the command line with one engine of one thread, as an OCR
// worker builds it, and prints one JSON object per page, each on a line of its own: the file, the image size, the rotation and
// angle found, the time `ocr_page` took, and the accepted lines with their text, confidence and quad (x0, y0,
// … x3, y3 on the image). A page that cannot be read prints the file and the error instead. A measurement
// tool, not part of the program: it uses the runtime and models that scripts/setup staged.
#include <chrono>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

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

const fs::path staged_dir = build_paths::staged_dir;

std::expected<ocr::Raster, std::string> load_page(const fs::path& file) {
  const auto bytes = ocr::read_file_bytes(file);
  if (!bytes) return std::unexpected(bytes.error());
  auto image = doc::load_image_rgb(*bytes);
  if (!image) return std::unexpected(ocr::engine_error_text(image.error()));
  return std::move(*image);
}

Json line_json(const ocr::OcrLine& line) {
  const ocr::Quad& q = line.quad;
  return Json{{"text", line.text}, {"confidence", line.confidence},
              {"quad", {q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3}}};
}

// The page's object, or its error's; false when the page was not read.
bool read_one(ocr::Engine& engine, const fs::path& file) {
  Json page{{"file", file.string()}};
  auto image = load_page(file);
  if (!image) {
    page["error"] = image.error();
    std::puts(page.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto read = ocr::ocr_page(engine, *image);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (!read) {
    page["error"] = ocr::engine_error_text(read.error());
    std::puts(page.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    return false;
  }
  page["width"] = read->width;
  page["height"] = read->height;
  page["rotation"] = read->rotation;
  page["angle"] = read->angle;
  page["milliseconds"] = took.count();
  Json lines = Json::array();
  for (const ocr::OcrLine& line : read->lines) lines.push_back(line_json(line));
  page["lines"] = std::move(lines);
  std::puts(page.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s IMAGE...\n", argv[0]);
    return 2;
  }
  if (const auto failed = ocr::runtime_load_error(staged_dir / "libonnxruntime.so.1")) {
    std::fprintf(stderr, "%s\n", ocr::engine_error_text(*failed).c_str());
    return 1;
  }
  auto engine = ocr::engine_new(staged_dir / "models" / "vantorel-ocr-text", 1);
  if (!engine) {
    std::fprintf(stderr, "%s\n", ocr::engine_error_text(engine.error()).c_str());
    return 1;
  }
  bool all_read = true;
  for (int i = 1; i < argc; ++i) all_read = read_one(*engine, argv[i]) && all_read;
  return all_read ? 0 : 1;
}
