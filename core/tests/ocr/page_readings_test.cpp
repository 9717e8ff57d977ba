// The engine's whole answer on every test and benchmark page, compared bit for bit with the answer it gave
// when the recorded files in fixtures/readings/ were made: texts, raw texts, character spans, confidences,
// quads, blocks, rejected lines, rotation and angle. Work on the engine's speed must leave every reading as
// it was; a deliberate change of results records the files again with TOLVANE_RECORD_READINGS=1 (and the
// change shows in the diff).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/build_paths.hpp"
#include "ocr/engine.hpp"
#include "ocr/ort.hpp"
#include "support/images.hpp"
#include "support/staged.hpp"
#include "support/test_folder.hpp"

using namespace tolvane::ocr;
using namespace tolvane::test;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const fs::path source = tolvane::build_paths::source_dir;
const fs::path fixtures = source / "core" / "tests" / "ocr" / "fixtures";
const fs::path recorded = fixtures / "readings";

Json quad_json(const Quad& q) { return Json::array({q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3}); }

// FNV-1a over the character spans' shapes: every text with its length, then the bits of start and end. A
// digest keeps the recordings small; the texts and confidences beside it show where a difference lies.
std::string spans_digest(const std::vector<CharSpan>& spans) {
  std::uint64_t h = 0xcbf29ce484222325u;
  const auto mix = [&h](const void* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      h ^= static_cast<const unsigned char*>(bytes)[i];
      h *= 0x100000001b3u;
    }
  };
  for (const CharSpan& c : spans) {
    const std::uint64_t length = c.text.size();
    mix(&length, sizeof length);
    mix(c.text.data(), c.text.size());
    for (const float v : {c.start, c.end}) {
      const auto bits = std::bit_cast<std::uint32_t>(v);
      mix(&bits, sizeof bits);
    }
  }
  return fmt::format("{}:{:016x}", spans.size(), h);
}

// The spans' scores to four places. They come out of the recogniser's last layers, whose low bits depend on
// which vector instructions the runtime picks on this processor, so they are compared within a tolerance
// rather than bit for bit; everything else of a reading is the same on every machine.
Json span_scores(const std::vector<CharSpan>& spans) {
  Json scores = Json::array();
  for (const CharSpan& c : spans) scores.push_back(std::nearbyint(double(c.score) * 1e4) / 1e4);
  return scores;
}

// Two recorded lines agree when their scores are within two steps of the fourth place and all else is equal.
bool same_reading(const std::string& want, const std::string& got) {
  Json a = Json::parse(want, nullptr, false);
  Json b = Json::parse(got, nullptr, false);
  if (a.is_discarded() || b.is_discarded()) return want == got;
  // A line read without character spans has no scores on either side: those compare as they are.
  if (a.contains("scores") && b.contains("scores") && (a["scores"].is_array() || b["scores"].is_array())) {
    const Json& sa = a["scores"];
    const Json& sb = b["scores"];
    if (!sa.is_array() || !sb.is_array() || sa.size() != sb.size()) return false;
    for (std::size_t i = 0; i < sa.size(); ++i) {
      if (std::fabs(sa[i].get<double>() - sb[i].get<double>()) > 2e-4) return false;
    }
    a.erase("scores");
    b.erase("scores");
  }
  return a == b;
}

// Everything of the answer but the engine's build tag (which names the source revision), one line of text
// per line read, so that a difference shows where it is.
std::string output_text(const OcrOutput& out) {
  const auto dump = [](const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::strict) + "\n"; };
  std::string text = dump(Json{{"width", out.width}, {"height", out.height}, {"rotation", out.rotation},
                               {"angle", out.angle}, {"text", out.text}});
  for (const OcrLine& line : out.lines) {
    text += dump(Json{{"text", line.text}, {"raw", line.raw_text}, {"confidence", line.confidence},
                      {"block", line.block}, {"quad", quad_json(line.quad)},
                      {"chars", line.chars ? Json(spans_digest(*line.chars)) : Json(nullptr)},
                      {"scores", line.chars ? span_scores(*line.chars) : Json(nullptr)}});
  }
  for (const RejectedLine& line : out.rejected) {
    text += dump(Json{{"rejected", line.text}, {"code", line.code}, {"confidence", line.confidence},
                      {"block", line.block}, {"quad", quad_json(line.quad)}});
  }
  return text;
}

// A page by the name its recording goes under, and where its image comes from: a file of the repository, or
// a page that fixtures/make_line_pages.py makes from a fixed seed.
struct PageCase {
  const char* name;
  const char* file;       // under the source folder; empty for a generated page
  const char* generated;  // the generator's page name
};

const PageCase pages[] = {
    {"bench_a4", "bench/pages/a4.png", ""},
    {"bench_receipt", "bench/pages/receipt.png", ""},
    {"engine_page", "core/tests/ocr/fixtures/engine/page.png", ""},
    {"engine_page_180", "core/tests/ocr/fixtures/engine/page_180.png", ""},
    {"engine_page_cw", "core/tests/ocr/fixtures/engine/page_cw.png", ""},
    {"engine_page_ccw", "core/tests/ocr/fixtures/engine/page_ccw.png", ""},
    {"engine_page_tilt4", "core/tests/ocr/fixtures/engine/page_tilt4.png", ""},
    {"engine_digits", "core/tests/ocr/fixtures/engine/digits.png", ""},
    {"engine_thai_title", "core/tests/ocr/fixtures/engine/thai_title.png", ""},
    {"engine_thai_address", "core/tests/ocr/fixtures/engine/thai_address.png", ""},
    {"detect_digits", "core/tests/ocr/fixtures/detect/digits.png", ""},
    {"rec_digits", "core/tests/ocr/fixtures/rec_digits.png", ""},
    {"lost_line", "core/tests/ocr/fixtures/lost-line/page.png", ""},
    {"invoice_a", "core/tests/doc/fixtures/invoices/invoice-a.jpg", ""},
    {"invoice_b", "core/tests/doc/fixtures/invoices/invoice-b.jpg", ""},
    {"invoice_c", "core/tests/doc/fixtures/invoices/invoice-c.jpg", ""},
    {"invoice_c_turned_180", "core/tests/doc/fixtures/invoices/invoice-c-turned-180.jpg", ""},
    {"invoice_d", "core/tests/doc/fixtures/invoices/invoice-d.jpg", ""},
    {"invoice_d_turned_90", "core/tests/doc/fixtures/invoices/invoice-d-turned-90.jpg", ""},
    {"invoice_e", "core/tests/doc/fixtures/invoices/invoice-e.jpg", ""},
    {"invoice_e_turned_270", "core/tests/doc/fixtures/invoices/invoice-e-turned-270.jpg", ""},
    {"invoice_f", "core/tests/doc/fixtures/invoices/invoice-f.jpg", ""},
    {"sarabun_1_clean", "", "sarabun-1-clean"},
    {"sarabun_1_scan", "", "sarabun-1-scan"},
    {"noto_sans_thai_1_scan", "", "noto-sans-thai-1-scan"},
    {"loma_1_scan", "", "loma-1-scan"},
};

// Shown by name in test listings.
void PrintTo(const PageCase& page, std::ostream* out) { *out << page.name; }

class PageReadings : public StagedEngine, public ::testing::WithParamInterface<PageCase> {};

// The page's image; a generated one is made in `folder`.
Raster page_image(const PageCase& page, const TestFolder& folder) {
  if (*page.file != '\0') return load_image_fixture(source / page.file);
  // The scan noise is the same for the same seed only when ImageMagick draws it on one thread.
  const std::string command =
      fmt::format("MAGICK_THREAD_LIMIT=1 /usr/bin/python3 '{}' '{}' '{}'", (fixtures / "make_line_pages.py").string(),
                  folder.path().string(), page.generated);
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << command;
    return {};
  }
  fs::path image = folder.path() / (std::string(page.generated) + ".png");
  if (!fs::exists(image)) image.replace_extension(".jpg");
  return load_image_fixture(image);
}

}  // namespace

TEST_P(PageReadings, SameAsRecorded) {
  const PageCase& page = GetParam();
  const TestFolder folder("tolvane-page-readings");
  const Raster image = page_image(page, folder);
  ASSERT_GT(image.data.size(), 0u);
  const auto read = ocr_page(*engine_, image);
  ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
  const std::string actual = output_text(*read);

  const fs::path file = recorded / (std::string(page.name) + ".jsonl");
  if (const char* record = std::getenv("TOLVANE_RECORD_READINGS"); record != nullptr && *record != '\0') {
    std::ofstream(file, std::ios::binary) << actual;
    GTEST_SKIP() << "recorded " << file;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "no recording " << file;
  std::ostringstream expected;
  expected << in.rdbuf();
  // Numbers are written to round trip, so equal texts are equal bits (the scores aside); line by line, a
  // difference shows where it is.
  std::istringstream want(expected.str()), got(actual);
  std::string a, b;
  for (std::size_t n = 1; std::getline(want, a); ++n) {
    ASSERT_TRUE(std::getline(got, b)) << "answer ends before line " << n;
    ASSERT_TRUE(same_reading(a, b)) << "line " << n << " of " << file << "\nrecorded: " << a << "\nread:     " << b;
  }
  EXPECT_FALSE(std::getline(got, b)) << "answer longer than the recording: " << b;
}

INSTANTIATE_TEST_SUITE_P(Pages, PageReadings, ::testing::ValuesIn(pages),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });
