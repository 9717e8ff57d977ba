// The review screen in the window over a seeded job of real page images: the three panes and a red field box
// as the window paints them, a click on a list entry, Ctrl+Enter marking a document in the database (also
// straight after a correction typed into a field), the panes on a full-HD screen, 0 and O in an id field, and
// the zoom key under the Thai keyboard layout.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/page_files.hpp"
#include "support/raw_sqlite.hpp"
#include "support/pictures.hpp"
#include "support/window_fixture.hpp"
#include "support/test_folder.hpp"

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int page_width = 1000;
constexpr int page_height = 1400;

// Where each field stands on every page (left, top, width, height), drawn as a grey bar on the image.
struct FieldPlace {
  const char* name;
  Box box;
};
constexpr std::array<FieldPlace, 8> places{{
    {"seller_name", {80, 80, 520, 44}},
    {"seller_tax_id", {80, 140, 300, 32}},
    {"invoice_no", {640, 200, 260, 32}},
    {"date", {640, 250, 260, 32}},
    {"buyer_tax_id", {80, 330, 300, 32}},
    {"base", {640, 1000, 260, 32}},
    {"vat", {640, 1050, 260, 32}},
    {"total", {640, 1300, 260, 40}},
}};

// The job's client; the tax ids below carry valid check digits.
const char* const client_tax_id = "0105551234567";
const char* const other_buyer_tax_id = "0105559999996";
const std::array<const char*, 4> seller_tax_ids{"0105550000015", "0105550000023", "0105550000031", "0105550000040"};

// A white page (a shade apart for each page) with a grey bar over every field.
jobs::RgbImage page_image(std::uint8_t shade) {
  jobs::RgbImage image = uniform_image(page_width, page_height, shade, shade, shade);
  for (const FieldPlace& place : places) {
    for (int y = place.box.top; y < place.box.top + place.box.height; ++y) {
      for (int x = place.box.left; x < place.box.left + place.box.width; ++x) {
        std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * page_width + x) * 3;
        p[0] = p[1] = p[2] = 90;
      }
    }
  }
  return image;
}

json field(const std::string& name, const json& value, double confidence = 0.99) {
  for (const FieldPlace& place : places) {
    if (name != place.name) continue;
    const Box& b = place.box;
    const json quad = {{b.left, b.top},
                       {b.left + b.width, b.top},
                       {b.left + b.width, b.top + b.height},
                       {b.left, b.top + b.height}};
    return {{"value", value}, {"confidence", confidence}, {"quad", quad}};
  }
  return value;
}

enum class Look { ready, red_vat, yellow_date, other_buyer };

// An analysed tax-invoice page of the client's month; `look` adds what makes it red or review.
json invoice_page(int n, Look look) {
  const std::int64_t base = 100000 + n * 100;
  const std::int64_t vat = look == Look::red_vat ? 9000 : (7 * base + 50) / 100;
  const json fields = {
      {"seller_name", field("seller_name", "บริษัท ผู้ขาย " + std::to_string(n) + " จำกัด")},
      {"seller_tax_id", field("seller_tax_id", seller_tax_ids.at(n - 1))},
      {"seller_branch", "00000"},
      {"buyer_tax_id", field("buyer_tax_id", look == Look::other_buyer ? other_buyer_tax_id : client_tax_id)},
      {"buyer_branch", "00000"},
      {"invoice_no", field("invoice_no", "INV-2567-00" + std::to_string(n))},
      {"date", field("date", "2024-03-05", look == Look::yellow_date ? 0.5 : 0.99)},
      {"base", field("base", base)},
      {"vat", field("vat", vat)},
      {"total", field("total", base + vat)},
  };
  return {{"kind", "tax_invoice"}, {"width", page_width}, {"height", page_height}, {"lines", json::array()},
          {"fields", fields}};
}

// The pages of the job, one PNG file each: red by its VAT, review by a doubtful date, ready, red by the buyer.
constexpr std::array<Look, 4> looks{Look::red_vat, Look::yellow_date, Look::ready, Look::other_buyer};

// How dark each pixel of a box of the picture is (0 white to 255 black), row by row.
std::vector<int> darkness(cairo_surface_t* surface, const Box& box) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<int> dark;
  for (int y = box.top; y < box.top + box.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = box.left; x < box.left + box.width; ++x) {
      const std::uint32_t p = row[x];
      dark.push_back(255 - static_cast<int>((((p >> 16) & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + (p & 0xff)) / 10));
    }
  }
  return dark;
}

class ReviewWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    pages_ = std::make_unique<TestFolder>("review-pages");
    for (std::size_t k = 0; k < looks.size(); ++k)
      write_png_file(pages_->path() / page_file(k), page_image(static_cast<std::uint8_t>(250 - k)));
    WindowTest::SetUp();
  }

  void TearDown() override {
    run_x_tool({"setxkbmap", "us"});  // the layout belongs to the display, not to this test
    WindowTest::TearDown();
  }

  std::string seed() const override {
    json files = json::array();
    for (std::size_t k = 0; k < looks.size(); ++k) {
      files.push_back({{"path", page_file(k)},
                       {"status", "done"},
                       {"pages", json::array({invoice_page(static_cast<int>(k) + 1, looks[k])})}});
    }
    return json{{"clients", {{{"name", "บริษัท ลูกค้า จำกัด"}, {"taxId", client_tax_id}, {"branch", "00000"}}}},
                {"jobs", {{{"client", 0}, {"month", "2024-03"}, {"files", files}}}}}
        .dump();
  }
  fs::path seed_base() const override { return pages_->path(); }

  static std::string page_file(std::size_t k) { return "page" + std::to_string(k + 1) + ".png"; }

  std::int64_t document(std::size_t k) const { return seeded().jobs.at(0).files.at(k).documents.at(0); }

  json command(const std::string& name, const json& args) {
    return request({{"kind", "cmd"}, {"name", name}, {"args", args}});
  }

  // A real click in the middle of the element.
  void click_on(const std::string& selector) {
    ASSERT_TRUE(page_holds("document.querySelector(" + json(selector).dump() + ")")) << selector;
    const Box box = box_of_element(selector);
    ASSERT_GT(box.width * box.height, 0) << selector;
    click(box.left + box.width / 2, box.top + box.height / 2);
  }

  // The review screen stands on the document with its detail and page image, the web fonts loaded and
  // painted.
  bool shows_document(std::int64_t id) {
    const std::string doc = json(std::to_string(id)).dump();
    return page_holds("document.querySelector('section.review')?.dataset.docId === " + doc +
                      " && document.querySelector('.review-flags') !== null"
                      " && document.querySelector('.viewer-image')?.complete") &&
           page_holds("document.fonts.status === 'loaded'") &&
           js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;") ==
               json(true);
  }

  double zoom_level() {
    return std::atof(js("return document.querySelector('[data-testid=zoom-level]').textContent;")
                         .get<std::string>()
                         .c_str());
  }

 private:
  std::unique_ptr<TestFolder> pages_;
};

TEST_F(ReviewWindowTest, PanesListClickCtrlEnterIdFaceAndThaiZoomOnTheReviewScreen) {
  const std::int64_t red = document(0), review = document(1), ready = document(2), red_buyer = document(3);
  const std::int64_t job = seeded().jobs.at(0).id;

  // From the jobs list to the job, and from its first red row to the review screen.
  click_on("[data-testid=job-row-" + std::to_string(job) + "]");
  click_on("[data-testid=doc-row-" + std::to_string(red) + "]");
  ASSERT_TRUE(shows_document(red));
  EXPECT_EQ(js("return [...document.querySelectorAll('.review-doc')].map((b) => Number(b.dataset.testid.slice(11)));"),
            json::array({red, red_buyer, review, ready}));

  // The three panes side by side under the top bar, down to the bottom of the window.
  const Box list = box_of_element(".review-list");
  const Box viewer = box_of_element(".review-viewer");
  const Box side = box_of_element(".review-side");
  const int view_height = js("return window.innerHeight;").get<int>();
  EXPECT_EQ(list.left, 0);
  EXPECT_EQ(list.width, 256);
  EXPECT_EQ(side.width, 420);
  EXPECT_NEAR(viewer.left, list.left + list.width, 1);
  EXPECT_NEAR(side.left, viewer.left + viewer.width, 1);
  EXPECT_GT(viewer.width, 400);
  for (const Box& pane : {list, viewer, side}) {
    EXPECT_GE(pane.top, 48);
    EXPECT_NEAR(pane.top + pane.height, view_height, 1);
  }

  // The VAT does not fit the base: the document opens on the base, whose box is drawn as the selected one,
  // and the VAT's box beneath it in the red flag's colour (#b42318 at 90 % over the page). Both stand in
  // the viewer's sight, scrolled there to show the selected box.
  const Box vat = box_of_element("[data-testid=quad-vat]");
  const Box base = box_of_element("[data-testid=quad-base]");
  for (const Box& quad : {vat, base}) {
    EXPECT_GE(quad.left, viewer.left);
    EXPECT_GE(quad.top, viewer.top + 36);  // under the zoom bar
    EXPECT_LE(quad.left + quad.width, viewer.left + viewer.width);
    EXPECT_LE(quad.top + quad.height, viewer.top + viewer.height);
  }
  const auto around = [](const Box& b) { return Box{b.left - 3, b.top - 3, b.width + 6, b.height + 6}; };
  Surface shot = snapshot();
  keep_picture(shot.get(), "review-red.png");
  constexpr std::uint32_t red_stroke = 0xbb382f;
  EXPECT_GT(pixels_near(shot.get(), around(vat), red_stroke, 40), vat.width / 2);
  EXPECT_EQ(pixels_near(shot.get(), around(base), red_stroke, 40), 0);
  EXPECT_GT(pixels_near(shot.get(), around(base), 0x1f6fb2, 24), base.width / 2);
  // Each pane shows its part: the current entry in blue-soft, the page's grey bars, the open red flag.
  EXPECT_GT(pixels_near(shot.get(), list, 0xe8f2fc, 3), 1000);
  EXPECT_GT(pixels_near(shot.get(), viewer, 0x5a5a5a, 6), 5000);
  EXPECT_GT(pixels_near(shot.get(), side, 0xfef3f2, 2), 1000);
  EXPECT_EQ(pixels_near(shot.get(), viewer, 0xfef3f2, 2), 0);

  // A click on a list entry opens its document.
  const json detail = command("get_document", {{"id", review}});
  ASSERT_EQ(detail["ok"], true) << detail;
  ASSERT_EQ(detail["value"]["status"], "review");
  ASSERT_EQ(detail["value"]["exportable"], true);
  json yellow = json::array();
  for (const json& flag : detail["value"]["flags"])
    if (flag["severity"] == "yellow") yellow.push_back(flag["code"]);
  ASSERT_FALSE(yellow.empty());
  click_on("[data-testid=review-doc-" + std::to_string(review) + "]");
  ASSERT_TRUE(shows_document(review));

  // Ctrl+Enter marks it reviewed in the database and moves on to the next entry.
  const fs::path database = data_dir() / "tolvane.db";
  const std::string reviewed_of = "SELECT ifnull(reviewed, 'NULL') FROM documents WHERE id = " + std::to_string(review);
  EXPECT_EQ(query_value(database, reviewed_of), "NULL");
  xdotool({"key", "ctrl+Return"});
  ASSERT_TRUE(shows_document(ready));
  EXPECT_EQ(json::parse(query_value(database, reviewed_of)), yellow);

  // Back on it, a correction clears the mark; Ctrl+Enter pressed in the field straight after typing marks it
  // again, as the saved document asks, before moving on.
  xdotool({"key", "ctrl+Up"});
  ASSERT_TRUE(shows_document(review));
  click_on("[data-testid=field-invoice_no]");
  ASSERT_TRUE(page_holds("document.activeElement?.id === 'field-input-invoice_no'"));
  xdotool({"key", "ctrl+a"});
  xdotool({"type", "INV-2567-102"});
  ASSERT_TRUE(page_holds("document.activeElement?.value === 'INV-2567-102'"));
  xdotool({"key", "ctrl+Return"});
  ASSERT_TRUE(shows_document(ready));
  EXPECT_EQ(query_value(database, "SELECT edits_json FROM documents WHERE id = " + std::to_string(review)),
            R"({"invoice_no":"INV-2567-102"})");
  EXPECT_EQ(query_value(database, reviewed_of), yellow.dump());

  // On a full-HD screen the list and the side pane keep their widths and the page takes the rest.
  gtk_window_resize(shell().window(), 1920, 1080);
  ASSERT_TRUE(page_holds("innerWidth === 1920 && innerHeight === 1080"));
  ASSERT_TRUE(shows_document(ready));
  EXPECT_EQ(box_of_element(".review-list").width, 256);
  EXPECT_EQ(box_of_element(".review-side").width, 420);
  EXPECT_NEAR(box_of_element(".review-viewer").width, 1920 - 256 - 420, 2);
  keep_picture(snapshot().get(), "review-1920x1080.png");

  // 0 and O are set apart in an id field: copies of the seller's tax id field, one holding a zero and one the
  // letter O, on a white sheet above the page; the field's own classes set them as the screen does.
  const json measured = js(R"(
    const field = document.querySelector('[data-testid=field-seller_tax_id]');
    const sheet = document.createElement('div');
    sheet.id = 'zero-and-o';
    sheet.style.cssText = 'position:fixed;left:0;top:100px;width:400px;height:200px;background:#fff;z-index:2147483647;';
    const copies = ['0', 'O'].map((text, k) => {
      const copy = field.cloneNode();
      copy.removeAttribute('data-testid');
      copy.value = text;
      copy.style.cssText = `position:absolute;left:20px;top:${20 + 60 * k}px;width:200px;border-color:#fff;color:#000;`;
      sheet.append(copy);
      return copy;
    });
    document.body.append(sheet);
    await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return {faces: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replaceAll('"', '')),
            boxes: copies.map((copy) => {
              const r = copy.getBoundingClientRect();
              return {left: r.left + 2, top: r.top + 2, width: 40, height: r.height - 4};
            })};)");
  // The stack's own second choice is there and set the field.
  EXPECT_TRUE(std::ranges::find(measured["faces"], json("Cascadia Mono")) != measured["faces"].end()) << measured;

  Surface set = snapshot();
  keep_picture(set.get(), "zero-and-o.png");
  js("document.getElementById('zero-and-o').remove(); return null;");
  const std::vector<int> zero = darkness(set.get(), box_of(measured["boxes"][0]));
  const std::vector<int> letter = darkness(set.get(), box_of(measured["boxes"][1]));
  ASSERT_EQ(zero.size(), letter.size());
  int differ = 0, letter_ink = 0;
  for (std::size_t i = 0; i < zero.size(); ++i) {
    differ += std::abs(zero[i] - letter[i]);
    letter_ink += letter[i];
  }
  ASSERT_GT(letter_ink, 255 * 10) << measured;
  // Apart in more than their marks: in Cascadia Mono the zero is narrower than the round O and dotted, so they
  // differ by about a third of the letter's ink (0.34 here); DejaVu Sans Mono's O has the zero's own outline
  // and only the dot sets them apart (0.24).
  EXPECT_GT(static_cast<double>(differ) / letter_ink, 0.3) << differ << " of " << letter_ink;

  // Under the Thai layout the "=" key gives "ช"; with Ctrl it still zooms in. Keycode 21 is that key: naming
  // it "equal" would make xdotool map the sign onto a spare key, since the Thai layout has none.
  const double before = zoom_level();
  ASSERT_GT(before, 0);
  run_x_tool({"setxkbmap", "th"});
  js("window.keysSeen = []; window.addEventListener('keydown', (e) => window.keysSeen.push(e.key), true);");
  xdotool({"key", "--clearmodifiers", "ctrl+21"});
  ASSERT_TRUE(page_holds("window.keysSeen.includes('ช')")) << js("return window.keysSeen;");
  ASSERT_TRUE(page_holds("parseFloat(document.querySelector('[data-testid=zoom-level]').textContent) > " +
                         std::to_string(before)));
  Surface zoomed = snapshot();
  keep_picture(zoomed.get(), "review-zoomed.png");
}

}  // namespace
}  // namespace tolvane::test
