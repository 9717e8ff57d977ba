// Whole pages of printed Thai invoice lines read by the engine on the real models: no drawn line may go
// missing. One page is a fixture on which a line once vanished without a trace; the others are made by
// fixtures/make_line_pages.py in several office fonts, clean and scan-like, from fixed seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/build_paths.hpp"
#include "doc/classify.hpp"
#include "ocr/engine.hpp"
#include "ocr/ort.hpp"
#include "ocr/util.hpp"
#include "support/images.hpp"
#include "support/staged.hpp"
#include "support/test_folder.hpp"

using namespace tolvane::ocr;
using namespace tolvane::test;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(tolvane::build_paths::source_dir) / "core" / "tests" / "ocr" / "fixtures";

// A line as it was drawn: its text and its logical rectangle on the page.
struct DrawnLine {
  std::string text;
  double top = 0;
  double bottom = 0;
};

std::vector<DrawnLine> drawn_lines(const fs::path& truth_file) {
  std::ifstream in(truth_file);
  const nlohmann::json truth = nlohmann::json::parse(in, nullptr, false);
  std::vector<DrawnLine> lines;
  if (truth.is_discarded()) {
    ADD_FAILURE() << "unreadable " << truth_file;
    return lines;
  }
  for (const auto& line : truth.at("lines")) {
    const auto& box = line.at("bbox_xywh");
    const double top = box.at(1).get<double>();
    lines.push_back({line.at("text").get<std::string>(), top, top + box.at(3).get<double>()});
  }
  return lines;
}

// What the engine read on a drawn line's row: the accepted lines whose left edge has its middle inside the
// drawn rectangle's height, left to right, joined by a space; empty when there is none.
std::string row_read(const OcrOutput& out, const DrawnLine& drawn) {
  std::vector<const OcrLine*> row;
  for (const OcrLine& line : out.lines) {
    const double middle = (static_cast<double>(line.quad.y0) + static_cast<double>(line.quad.y3)) / 2.0;
    if (middle >= drawn.top && middle <= drawn.bottom) row.push_back(&line);
  }
  std::stable_sort(row.begin(), row.end(), [](const OcrLine* a, const OcrLine* b) { return a->quad.x0 < b->quad.x0; });
  std::string text;
  for (const OcrLine* line : row) text += (text.empty() ? "" : " ") + line->text;
  return text;
}

// Edits (insertions, deletions, substitutions of Unicode scalar values) that turn one text into the other.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  const std::u32string x = decode_utf8_lossy(a), y = decode_utf8_lossy(b);
  std::vector<std::size_t> previous(y.size() + 1), current(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
    }
    std::swap(previous, current);
  }
  return previous[y.size()];
}

std::size_t length(const std::string& text) { return decode_utf8_lossy(text).size(); }

// Every drawn line is read on its row within one edit in `per` characters of its text.
void expect_every_line_read(const OcrOutput& out, const std::vector<DrawnLine>& drawn, std::size_t per) {
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const std::string read = row_read(out, drawn[i]);
    SCOPED_TRACE(fmt::format("line {}: {}", i, drawn[i].text));
    EXPECT_FALSE(read.empty()) << "the line was lost";
    EXPECT_LE(edit_distance(read, drawn[i].text) * per, length(drawn[i].text)) << read;
  }
}

class PageLines : public StagedEngine {};

}  // namespace

TEST_F(PageLines, EveryLineOfTheSarabunPageThatOnceLostALineIsRead) {
  // Thirty lines in Sarabun 12 pt at 200 dpi. The rectangle of line 22 (a tax id) scores under
  // det.box_thresh because its tall marks join its region; the region itself is confidently text.
  const auto read = ocr_page(*engine_, load_image_fixture(fixtures / "lost-line" / "page.png"));
  ASSERT_TRUE(read.has_value()) << engine_error_text(read.error());
  const std::vector<DrawnLine> drawn = drawn_lines(fixtures / "lost-line" / "truth.json");
  ASSERT_EQ(drawn.size(), 30u);
  EXPECT_EQ(read->lines.size(), 30u) << read->text;
  expect_every_line_read(*read, drawn, 8);
  EXPECT_NE(row_read(*read, drawn[22]).find("0840903831492"), std::string::npos) << "the tax id of line 22";
}

namespace {

// Makes the generated page `name` (see fixtures/make_line_pages.py) and reads it; the lines drawn on it go
// to `drawn`. None, after a failure is recorded, when the page cannot be made or read.
std::optional<OcrOutput> read_generated_page(Engine& engine, const std::string& name, std::vector<DrawnLine>& drawn) {
  const TestFolder folder("tolvane-line-pages");
  const std::string command = fmt::format("/usr/bin/python3 '{}' '{}' '{}'",
                                          (fixtures / "make_line_pages.py").string(), folder.path().string(), name);
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << command;
    return std::nullopt;
  }
  fs::path image = folder.path() / (name + ".png");
  if (!fs::exists(image)) image.replace_extension(".jpg");
  drawn = drawn_lines(folder.path() / (name + ".json"));
  auto read = ocr_page(engine, load_image_fixture(image));
  if (!read) {
    ADD_FAILURE() << engine_error_text(read.error());
    return std::nullopt;
  }
  return std::move(*read);
}

}  // namespace

class GeneratedPage : public PageLines, public ::testing::WithParamInterface<const char*> {};

TEST_P(GeneratedPage, NoDrawnLineIsLost) {
  std::vector<DrawnLine> drawn;
  const auto read = read_generated_page(*engine_, GetParam(), drawn);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(drawn.size(), 30u);
  expect_every_line_read(*read, drawn, 4);
}

// The pages on which the detector once dropped a whole line (most of them in Sarabun), and pages of the
// other fonts, clean and scan-like.
INSTANTIATE_TEST_SUITE_P(LinePages, GeneratedPage,
                         ::testing::Values("sarabun-1-clean", "sarabun-1-scan", "sarabun-2-scan", "sarabun-5-clean",
                                           "norasi-4-clean", "norasi-5-clean", "waree-4-clean",
                                           "noto-sans-thai-1-clean", "noto-sans-thai-1-scan", "loma-1-scan"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Sarabun sets its tone marks above its ascenders, higher than the detector's box reaches: words whose
// marks stand there, and symbols that once read as others, read right wherever a page draws them.
class SarabunMarksPage : public PageLines, public ::testing::WithParamInterface<const char*> {};

TEST_P(SarabunMarksPage, HighMarksAndSymbolsReadRight) {
  std::vector<DrawnLine> drawn;
  const auto read = read_generated_page(*engine_, GetParam(), drawn);
  ASSERT_TRUE(read.has_value());
  for (const std::string word : {"น้ำดื่ม", "3%", "แฟกซ์"}) {
    std::size_t drawn_with = 0;
    for (const DrawnLine& line : drawn) {
      if (line.text.find(word) == std::string::npos) continue;
      ++drawn_with;
      const std::string row = row_read(*read, line);
      EXPECT_NE(row.find(word), std::string::npos) << word << " in " << line.text << "\nread " << row;
    }
    EXPECT_GT(drawn_with, 0u) << "the page draws no " << word;
  }
}

INSTANTIATE_TEST_SUITE_P(LinePages, SarabunMarksPage, ::testing::Values("sarabun-15-clean", "sarabun-15-scan"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A large document title over an invoice body, read whole as the classifier compares titles (Thai marks
// and white space dropped): the page's kind hangs on it.
class TitlePage : public PageLines, public ::testing::WithParamInterface<const char*> {};

TEST_P(TitlePage, TheTitleIsReadWhole) {
  std::vector<DrawnLine> drawn;
  const auto read = read_generated_page(*engine_, GetParam(), drawn);
  ASSERT_TRUE(read.has_value());
  ASSERT_FALSE(drawn.empty());
  const DrawnLine& title = drawn.front();
  const std::string row = row_read(*read, title);
  EXPECT_NE(tolvane::doc::cleaned_header_text(row).find(tolvane::doc::cleaned_header_text(title.text)),
            std::string::npos)
      << title.text << " read " << row;
}

// The loop of the leading 'ใ' stands above the detector's box: at 22 pt with a vowel and a tone mark
// stacked beside it (Sarabun), and at 36 pt, where the loop is boxed on its own.
INSTANTIATE_TEST_SUITE_P(TitlePages, TitlePage, ::testing::Values("title-21-clean", "title-45-clean"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
