#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/build_paths.hpp"
#include "doc/pdf.hpp"
#include "ocr/util.hpp"
#include "support/errors.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/test_folder.hpp"

extern char** environ;

using namespace tolvane;
using namespace tolvane::test;
using doc::DocError;
using doc::PdfBitmapSize;
using ocr::Raster;

namespace {

namespace fs = std::filesystem;

const fs::path staged = build_paths::staged_dir;

// What a binding probe writes for one attempt: the rendered size of letter.pdf, or the error's text.
std::string bind_and_render() {
  auto pdf = doc::bind_pdfium();
  if (!pdf) return doc::doc_error_text(pdf.error());
  auto image = doc::render_pdf_page(*pdf, pdf_fixture("letter.pdf"), 0);
  if (!image) return doc::doc_error_text(image.error());
  return "ok " + std::to_string(image->cols) + "x" + std::to_string(image->rows);
}

// A binding probe is a copy of this program started in a folder of the test's choosing, so that the
// executable's folder, the binding's last candidate, holds exactly what the test put there. The variable
// TOLVANE_PDF_BIND_PROBE lists, a line each, what TOLVANE_PDFIUM is set to before each attempt ("-" unsets
// it); the outcome of each attempt is written to standard output, a line each.
int run_bind_probe(const std::string& steps) {
  std::istringstream lines(steps);
  for (std::string step; std::getline(lines, step);) {
    if (step == "-")
      unsetenv("TOLVANE_PDFIUM");
    else
      setenv("TOLVANE_PDFIUM", step.c_str(), 1);
    std::printf("%s\n", bind_and_render().c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

[[maybe_unused]] const bool started_as_probe = [] {
  if (const char* steps = std::getenv("TOLVANE_PDF_BIND_PROBE")) std::exit(run_bind_probe(steps));
  return false;
}();

struct ProbeRun {
  int exit_code = -1;
  std::vector<std::string> lines;
};

// Runs a probe from a fresh folder holding a copy of this program and, when asked, the staged library.
ProbeRun run_probe(const std::vector<std::string>& steps, bool library_beside) {
  const TestFolder folder{"pdf-probe"};
  const fs::path& dir = folder.path();
  const fs::path program = dir / "probe";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), program);
  if (library_beside) fs::create_symlink(staged_pdf_library, dir / "libpdfium.so");
  const fs::path output = dir / "out.txt";

  std::string joined;
  for (const auto& step : steps) joined += step + "\n";
  std::vector<std::string> env_text{"TOLVANE_PDF_BIND_PROBE=" + joined};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("TOLVANE_PDFIUM=", 0) != 0) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program_text = program.string();
  std::vector<char*> argv{program_text.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ProbeRun run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (auto text = ocr::read_file_bytes(output)) {
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  }
  return run;
}

bool is_white(const std::uint8_t* bgr) { return bgr[0] == 255 && bgr[1] == 255 && bgr[2] == 255; }
bool is_dark(const std::uint8_t* bgr) { return bgr[0] < 100 && bgr[1] < 100 && bgr[2] < 100; }

// The smallest box holding every dark pixel: top, left, bottom, right (exclusive); zero when none.
struct Box {
  std::size_t top = 0, left = 0, bottom = 0, right = 0;
};
Box dark_box(const Raster& image) {
  Box box{image.rows, image.cols, 0, 0};
  for (std::size_t r = 0; r < image.rows; ++r)
    for (std::size_t c = 0; c < image.cols; ++c)
      if (is_dark(image.pixel(r, c))) {
        box.top = std::min(box.top, r);
        box.left = std::min(box.left, c);
        box.bottom = std::max(box.bottom, r + 1);
        box.right = std::max(box.right, c + 1);
      }
  return box.bottom == 0 ? Box{} : box;
}

}  // namespace

TEST(BindPdfium, FromTheVariableTheFallbacksAndAgainAfterAFailure) {
  const std::string missing = (pdf_fixtures / "no-such-library.so").string();
  const std::string not_pdfium = (staged / "libonnxruntime.so.1").string();
  const std::string none = "PDF: ไม่พบไลบรารี pdfium";
  const std::string bound = "ok 1700x2200";
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    bool library_beside;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"the variable names the library file", {staged_pdf_library.string()}, false, {bound}},
      {"the variable names a folder holding the library", {staged.string()}, false, {bound}},
      {"the executable's folder holds the library", {"-"}, true, {bound}},
      {"a missing file is passed over for the executable's folder", {missing}, true, {bound}},
      // A failure is not remembered; once bound, the library stays bound whatever the variable says.
      {"nothing usable, then the variable is fixed", {missing, "-", staged_pdf_library.string(), missing}, false,
       {none, none, bound, bound}},
      {"a library without the PDF functions", {not_pdfium}, false, {none}},
      {"a folder without the library", {pdf_fixtures.string()}, false, {none}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeRun run = run_probe(c.steps, c.library_beside);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.lines, c.expected);
  }
}

TEST(BindPdfium, LaterCallsGiveTheSameLibrary) {
  const doc::PdfLibrary& first = staged_pdf();
  unsetenv("TOLVANE_PDFIUM");
  auto again = doc::bind_pdfium();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(&again->get(), &first);
}

TEST(PdfBitmapSize, ScaleTable) {
  struct Case {
    float width, height;
    PdfBitmapSize size;
  };
  const Case cases[] = {
      {595.28f, 841.89f, {1654, 2339}},  // A4
      {612, 792, {1700, 2200}},          // letter
      {200, 100, {556, 278}},
      {3600, 3600, {10000, 10000}},  // exactly the pixel cap: not scaled down
      {5000, 5000, {9990, 9990}},    // over the cap: scaled to 1.998
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(doc::pdf_bitmap_size(c.width, c.height), c.size);
  }
  EXPECT_EQ(doc::pdf_render_scale(3600, 3600), doc::pdf_scale);
  EXPECT_NEAR(doc::pdf_render_scale(5000, 5000), 1.998f, 1e-4f);
  EXPECT_FLOAT_EQ(doc::pdf_scale, 2.7777777f);
}

TEST(PdfBitmapSize, NoBitmapForSizesThatCannotBeDrawn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, float> sizes[] = {
      {0, 0}, {0, 792}, {-612, 792}, {nan, 792}, {612, inf}, {inf, inf},
      {0.1f, 792},    // under half a pixel wide
      {1e12f, 1e-6f}, // a few million pixels, but too wide for any bitmap
  };
  for (const auto& [w, h] : sizes) EXPECT_EQ(doc::pdf_bitmap_size(w, h), std::nullopt) << w << " x " << h;
}

TEST(PdfPageSize, PositiveAndFiniteOnly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(doc::pdf_page_size_valid(612, 792));
  EXPECT_TRUE(doc::pdf_page_size_valid(std::numeric_limits<float>::denorm_min(), 1));
  for (const auto& [w, h] : {std::pair{0.0f, 792.0f}, {612.0f, -0.0f}, {-1.0f, 1.0f}, {nan, 1.0f}, {1.0f, inf}})
    EXPECT_FALSE(doc::pdf_page_size_valid(w, h)) << w << " x " << h;
}

TEST(RenderPdfPage, A4ThaiTextPageIsWhiteWithDarkTextWhereTheTextIs) {
  auto image = doc::render_pdf_page(staged_pdf(), pdf_fixture("thai-a4.pdf"), 0);
  ASSERT_TRUE(image.has_value()) << doc::doc_error_text(image.error());
  ASSERT_EQ(image->rows, 2339u);
  ASSERT_EQ(image->cols, 1654u);
  ASSERT_EQ(image->channels, 3u);
  for (auto [r, c] : {std::pair<std::size_t, std::size_t>{0, 0}, {0, 1653}, {2338, 0}, {2338, 1653}})
    EXPECT_TRUE(is_white(image->pixel(r, c))) << r << ", " << c;
  // Five lines of 12 pt text from (40, 40) pt at the top left: 111 pixels in, about 400 pixels down.
  const Box text = dark_box(*image);
  EXPECT_GE(text.top, 105u);
  EXPECT_GE(text.left, 105u);
  EXPECT_GT(text.bottom, 350u);
  EXPECT_LE(text.bottom, 450u);
  EXPECT_GT(text.right, 700u);
  EXPECT_LE(text.right, 1100u);
}

TEST(RenderPdfPage, MarksLandWhereThePageHasThemInBlueGreenRed) {
  // letter.pdf has a black box at x 72–216 and a red one at x 300–400, both at y 72–144 points from the
  // bottom left: rows 1800–2000 of the image, columns 200–600 and 833–1111. Turned by 90° clockwise the
  // page is 2200 wide and the boxes lie at columns 200–400, rows 200–600 and 833–1111.
  using Bgr = std::array<std::uint8_t, 3>;
  const Bgr black{0, 0, 0}, red{0, 0, 255}, white{255, 255, 255};
  struct Mark {
    std::size_t row, col;
    Bgr colour;
  };
  struct Case {
    const char* file;
    std::size_t rows, cols;
    std::vector<Mark> marks;
  };
  const Case cases[] = {
      {"letter.pdf", 2200, 1700, {{1900, 400, black}, {1900, 972, red}, {300, 400, white}, {1900, 1400, white}}},
      {"rotated.pdf", 1700, 2200, {{400, 300, black}, {972, 300, red}, {400, 1900, white}, {1400, 300, white}}},
      // Annotations are drawn, as any PDF viewer shows them (filled-in form fields are annotations):
      // annotation.pdf has only a black square annotation at x 100–300, y 400–500 points, which is
      // rows 811–1089, columns 278–833.
      {"annotation.pdf", 2200, 1700, {{950, 555, black}, {700, 555, white}, {950, 900, white}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto image = doc::render_pdf_page(staged_pdf(), pdf_fixture(c.file), 0);
    ASSERT_TRUE(image.has_value()) << doc::doc_error_text(image.error());
    ASSERT_EQ(image->rows, c.rows);
    ASSERT_EQ(image->cols, c.cols);
    ASSERT_EQ(image->channels, 3u);
    for (const auto& mark : c.marks) {
      const std::uint8_t* p = image->pixel(mark.row, mark.col);
      EXPECT_EQ((Bgr{p[0], p[1], p[2]}), mark.colour) << mark.row << ", " << mark.col;
    }
  }
}

TEST(RenderPdfPage, FailuresAreTextsAfterThePdfLeadIn) {
  struct Case {
    const char* file;
    std::uint32_t index;
    const char* text;
  };
  const Case cases[] = {
      {"encrypted.pdf", 0,
       "PDF: ไฟล์ตั้งรหัสผ่านไว้ — เปิดด้วยรหัสผ่านแล้วบันทึกเป็นไฟล์ใหม่แบบไม่มีรหัสผ่าน แล้วเพิ่มไฟล์นั้นแทน"},
      {"truncated.pdf", 0, "PDF: ไฟล์ไม่ใช่ PDF หรือไฟล์เสีย — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนเอกสารแทน"},
      {"no-such-file.pdf", 0, "PDF: ไม่พบไฟล์หรืออ่านไฟล์ไม่ได้ — ตรวจว่าไฟล์ยังอยู่และเปิดได้ แล้วเพิ่มไฟล์อีกครั้ง"},
      // the fixture folder itself
      {"", 0, "PDF: ไม่พบไฟล์หรืออ่านไฟล์ไม่ได้ — ตรวจว่าไฟล์ยังอยู่และเปิดได้ แล้วเพิ่มไฟล์อีกครั้ง"},
      {"sizes.pdf", 2, "PDF: หน้า 3 ขนาดไม่ถูกต้อง"},        // a crop box outside the media box: 0 × 0
      {"sizes.pdf", 4, "PDF: เปิดหน้านี้ไม่ได้ — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนหน้านี้แทน"},
      {"sizes.pdf", UINT32_MAX, "PDF: เปิดหน้านี้ไม่ได้ — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนหน้านี้แทน"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " page " << c.index);
    auto image = doc::render_pdf_page(staged_pdf(), pdf_fixture(c.file), c.index);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().kind, DocError::Kind::Pdf);
    EXPECT_EQ(doc::doc_error_text(image.error()), c.text);
  }
}

TEST(RenderPdfPage, PagesAfterABadPageStillRender) {
  const doc::PdfLibrary& pdf = staged_pdf();
  auto document = doc::PdfDocument::open(pdf, pdf_fixture("sizes.pdf"));
  ASSERT_TRUE(document.has_value()) << doc::doc_error_text(document.error());
  EXPECT_EQ(document->page_count(), 4u);
  const std::pair<std::size_t, std::size_t> sizes[] = {{2339, 1654}, {2200, 1700}, {0, 0}, {278, 556}};
  for (std::uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto page = doc::PdfPage::load(*document, i);
    ASSERT_TRUE(page.has_value());
    const float width = page->width(), height = page->height();
    if (sizes[i].first == 0) {
      EXPECT_FALSE(doc::pdf_page_size_valid(width, height));
      EXPECT_EQ(doc::render_page(*page, width, height).error(),
                DocError::pdf("สร้างภาพของหน้านี้ไม่ได้ — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนหน้านี้แทน"));
      continue;
    }
    auto image = doc::render_page(*page, width, height);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(std::pair(image->rows, image->cols), sizes[i]);
  }
}

TEST(RenderPdfPage, ThreadsRenderDifferentPdfsAtOnce) {
  const doc::PdfLibrary& pdf = staged_pdf();
  struct Job {
    const char* file;
    std::uint32_t index;
  };
  const Job renders[] = {{"thai-a4.pdf", 0}, {"letter.pdf", 0}, {"rotated.pdf", 0}, {"sizes.pdf", 3}};
  std::vector<Raster> expected;
  for (const auto& job : renders) {
    auto image = doc::render_pdf_page(pdf, pdf_fixture(job.file), job.index);
    ASSERT_TRUE(image.has_value()) << job.file;
    expected.push_back(std::move(*image));
  }
  // Documents that fail to open beside them, for as long as the renders run: each failure must get its own
  // error code, never one that another thread's call left behind.
  const std::pair<const char*, const char*> failures[] = {
      {"encrypted.pdf",
       "ไฟล์ตั้งรหัสผ่านไว้ — เปิดด้วยรหัสผ่านแล้วบันทึกเป็นไฟล์ใหม่แบบไม่มีรหัสผ่าน แล้วเพิ่มไฟล์นั้นแทน"},
      {"truncated.pdf", "ไฟล์ไม่ใช่ PDF หรือไฟล์เสีย — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนเอกสารแทน"},
  };
  constexpr int rounds = 3;
  std::vector<int> same(std::size(renders), 0), tries(std::size(failures), 0), wrong(std::size(failures), 0);
  std::atomic<std::size_t> rendering{std::size(renders)};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < std::size(renders); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < rounds; ++i) {
        auto image = doc::render_pdf_page(pdf, pdf_fixture(renders[t].file), renders[t].index);
        same[t] += image.has_value() && *image == expected[t];
      }
      --rendering;
    });
  for (std::size_t t = 0; t < std::size(failures); ++t)
    threads.emplace_back([&, t] {
      do {
        auto document = doc::PdfDocument::open(pdf, pdf_fixture(failures[t].first));
        ++tries[t];
        wrong[t] += document.has_value() || document.error().text != failures[t].second;
      } while (rendering > 0);
    });
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < std::size(renders); ++t) EXPECT_EQ(same[t], rounds) << renders[t].file;
  for (std::size_t t = 0; t < std::size(failures); ++t)
    EXPECT_EQ(wrong[t], 0) << failures[t].first << " in " << tries[t] << " tries";
}
