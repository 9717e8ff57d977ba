// The page viewer in the window, on its test page over a seeded tax invoice with a real page image: Ctrl with
// the wheel zooms the viewer and not the page, the plain wheel scrolls, a drag on the page pans it, and the
// selected field's box is painted in blue-ink.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/page_files.hpp"
#include "support/pictures.hpp"
#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

using nlohmann::json;

constexpr int page_width = 1000;
constexpr int page_height = 1400;

// Where each field stands on the page: {name, x, y, width, height} in page pixels.
struct FieldBox {
  const char* name;
  int x, y, width, height;
};
constexpr FieldBox field_boxes[] = {
    {"seller_name", 80, 80, 520, 44},   {"seller_tax_id", 80, 140, 300, 32}, {"invoice_no", 640, 200, 260, 32},
    {"date", 640, 250, 260, 32},        {"buyer_tax_id", 80, 330, 300, 32},  {"base", 640, 1000, 260, 32},
    {"vat", 640, 1050, 260, 32},        {"total", 640, 1300, 260, 40},
};

// A white page with a grey bar where each field was read.
jobs::RgbImage page_image() {
  jobs::RgbImage page = uniform_image(page_width, page_height, 250, 250, 250);
  for (const FieldBox& box : field_boxes) {
    for (int y = box.y; y < box.y + box.height; ++y) {
      for (int x = box.x; x < box.x + box.width; ++x) {
        std::uint8_t* pixel = page.pixels.data() + (static_cast<std::size_t>(y) * page_width + x) * 3;
        pixel[0] = pixel[1] = pixel[2] = 90;
      }
    }
  }
  return page;
}

json field(const char* name, json value, double confidence = 0.99) {
  for (const FieldBox& box : field_boxes) {
    if (std::string(box.name) != name) continue;
    const int right = box.x + box.width, bottom = box.y + box.height;
    return {{"value", std::move(value)},
            {"confidence", confidence},
            {"quad", {{box.x, box.y}, {right, box.y}, {right, bottom}, {box.x, bottom}}}};
  }
  return {{"value", std::move(value)}, {"confidence", confidence}};
}

class ViewerWindowTest : public WindowTest {
 protected:
  // One analysed tax invoice with a red flag (VAT that is not 7 % of the base) and a yellow one (the date
  // read unclearly), its page image the PNG file beside the seed.
  std::string seed() const override {
    write_png_file(seed_base() / "page1.png", page_image());
    const json fields = {
        {"seller_name", field("seller_name", "บริษัท ผู้ขาย 1 จำกัด")},
        {"seller_tax_id", field("seller_tax_id", "0105550000015")},
        {"seller_branch", "00000"},
        {"buyer_tax_id", field("buyer_tax_id", "0105551234567")},
        {"buyer_branch", "00000"},
        {"invoice_no", field("invoice_no", "INV-2567-001")},
        {"date", field("date", "2024-03-05", 0.5)},
        {"base", field("base", 100100)},
        {"vat", field("vat", 9000)},
        {"total", field("total", 109100)},
    };
    const json page = {{"kind", "tax_invoice"}, {"width", page_width}, {"height", page_height},
                       {"lines", json::array()}, {"fields", fields}};
    return json{{"clients", {{{"name", "บริษัท ลูกค้า จำกัด"}, {"taxId", "0105551234567"}, {"branch", "00000"}}}},
                {"jobs", {{{"client", 0},
                           {"month", "2024-03"},
                           {"files", {{{"path", "page1.png"}, {"status", "done"}, {"pages", {page}}}}}}}}}
        .dump();
  }

  // The viewer page over the seeded document in a viewer 532 px wide, its image shown and fitted.
  void open_viewer() {
    const auto doc = seeded().jobs.at(0).files.at(0).documents.at(0);
    open_test_page("viewer", {{"doc", std::to_string(doc)}, {"width", "532"}});
    ASSERT_TRUE(page_holds("document.querySelector('.viewer-image')?.complete && "
                           "document.querySelector('.viewer-image').naturalWidth === 1000"));
    ASSERT_TRUE(page_holds("document.querySelector('[data-testid=quad-invoice_no]')"));
    ASSERT_TRUE(page_holds(zoom_shows("50%")));
  }

  static std::string zoom_shows(const std::string& percent) {
    return "document.querySelector('[data-testid=zoom-level]').textContent === " + json(percent).dump();
  }

  json scroll() {
    return js("const pane = document.querySelector('[data-testid=doc-image]');"
              "return {left: pane.scrollLeft, top: pane.scrollTop};");
  }

  // One notch of the wheel (button 4 up, 5 down) with Ctrl held, the pointer at (x, y).
  void ctrl_wheel(int x, int y, const char* button) {
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    xdotool({"keydown", "ctrl", "click", button, "keyup", "ctrl"});
  }
};

TEST_F(ViewerWindowTest, CtrlWheelZoomsTheViewerOnlyAndADragOnThePagePans) {
  ASSERT_NO_FATAL_FAILURE(open_viewer());
  const Box pane = box_of_element("[data-testid=doc-image]");
  const int x = pane.left + 200, y = pane.top + 200;

  // What became of each wheel event once the page had it: whether Ctrl was held and whether the default
  // (scrolling) was prevented.
  js("window.wheels = []; window.addEventListener('wheel', (e) => "
     "window.wheels.push({ctrl: e.ctrlKey, prevented: e.defaultPrevented}));");

  // Wheel up with Ctrl zooms in one step, down zooms out; neither the page nor the view is zoomed.
  ctrl_wheel(x, y, "4");
  ASSERT_TRUE(page_holds(zoom_shows("63%")));
  ctrl_wheel(x, y, "4");
  ASSERT_TRUE(page_holds(zoom_shows("78%")));
  ctrl_wheel(x, y, "4");
  ASSERT_TRUE(page_holds(zoom_shows("98%")));
  ctrl_wheel(x, y, "5");
  ASSERT_TRUE(page_holds(zoom_shows("78%")));
  EXPECT_EQ(js("return window.visualViewport.scale;"), json(1));
  EXPECT_EQ(webkit_web_view_get_zoom_level(shell().web_view()), 1.0);
  const json prevented = {{"ctrl", true}, {"prevented", true}};
  EXPECT_EQ(js("return window.wheels;"), json::array({prevented, prevented, prevented, prevented}));
  // 1,000 page pixels at 0.78125.
  EXPECT_EQ(js("return Math.round(document.querySelector('.viewer-image').getBoundingClientRect().width);"),
            json(781));

  // Half way along both scroll ranges, a press on the page away from every box (the page point 500, 700),
  // moved 40 right and 50 down, scrolls the pane back by as much.
  const json start = js(R"(const pane = document.querySelector('[data-testid=doc-image]');
    pane.scrollLeft = Math.round((pane.scrollWidth - pane.clientWidth) / 2);
    pane.scrollTop = Math.round((pane.scrollHeight - pane.clientHeight) / 2);
    const image = document.querySelector('.viewer-image').getBoundingClientRect();
    const zoom = image.width / 1000;
    return {left: pane.scrollLeft, top: pane.scrollTop,
            x: Math.round(image.left + 500 * zoom), y: Math.round(image.top + 700 * zoom)};)");
  ASSERT_GE(start["left"].get<int>(), 40) << start;
  ASSERT_GE(start["top"].get<int>(), 50) << start;
  const int from_x = start["x"].get<int>(), from_y = start["y"].get<int>();
  ASSERT_TRUE(from_x > pane.left && from_x + 40 < pane.left + pane.width) << start;
  ASSERT_TRUE(from_y > pane.top && from_y + 50 < pane.top + pane.height) << start;
  ASSERT_EQ(js("const at = document.elementFromPoint(" + std::to_string(from_x) + ", " + std::to_string(from_y) +
               ");"
               "return !at.closest('[data-quad]') && ['viewer-image', 'viewer-boxes'].includes(at.getAttribute('class'));"),
            json(true));
  xdotool({"mousemove", std::to_string(from_x), std::to_string(from_y), "mousedown", "1"});
  for (int step = 1; step <= 5; ++step) {
    xdotool({"mousemove", std::to_string(from_x + 8 * step), std::to_string(from_y + 10 * step)});
  }
  xdotool({"mouseup", "1"});
  const json panned = {{"left", start["left"].get<int>() - 40}, {"top", start["top"].get<int>() - 50}};
  EXPECT_TRUE(page_holds("document.querySelector('[data-testid=doc-image]').scrollTop === " +
                         panned["top"].dump()))
      << scroll();
  EXPECT_EQ(scroll(), panned);
  // The drag selected nothing and left the zoom alone.
  EXPECT_EQ(js("return window.__viewer.selected;"), json::array());

  // The wheel without Ctrl scrolls the pane and leaves the zoom alone.
  xdotool({"click", "5"});
  EXPECT_TRUE(page_holds("document.querySelector('[data-testid=doc-image]').scrollTop > " + panned["top"].dump()))
      << scroll();
  EXPECT_TRUE(page_holds(zoom_shows("78%")));
  EXPECT_EQ(js("return window.wheels.at(-1);"), (json{{"ctrl", false}, {"prevented", false}}));
}

TEST_F(ViewerWindowTest, TheSelectedBoxIsStrokedInBlueInk) {
  ASSERT_NO_FATAL_FAILURE(open_viewer());
  ASSERT_TRUE(page_holds("document.fonts.status === 'loaded'"));
  js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
  const Box selected = box_of_element("[data-testid=quad-invoice_no]");
  const Box other = box_of_element("[data-testid=quad-seller_name]");
  ASSERT_GT(selected.width, 100);
  ASSERT_GT(selected.height, 10);

  Surface shot = snapshot();
  ASSERT_NE(shot, nullptr);
  keep_picture(shot.get(), "viewer-selected-box.png");

  // The stroke, 3 px over the box's edge, in blue-ink: counted in a band around the edge, none inside.
  constexpr std::uint32_t blue_ink = 0x1f6fb2;
  const Box outer{selected.left - 3, selected.top - 3, selected.width + 6, selected.height + 6};
  const Box inner{selected.left + 3, selected.top + 3, selected.width - 6, selected.height - 6};
  const int perimeter = 2 * (selected.width + selected.height);
  EXPECT_GT(pixels_near(shot.get(), outer, blue_ink, 16), perimeter);
  EXPECT_EQ(pixels_near(shot.get(), inner, blue_ink, 16), 0);
  // Every edge has it, not merely one.
  const Box edges[] = {
      {selected.left, selected.top - 3, selected.width, 6},
      {selected.left, selected.top + selected.height - 3, selected.width, 6},
      {selected.left - 3, selected.top, 6, selected.height},
      {selected.left + selected.width - 3, selected.top, 6, selected.height},
  };
  for (const Box& edge : edges) {
    EXPECT_GE(pixels_near(shot.get(), edge, blue_ink, 16), std::max(edge.width, edge.height)) << edge.left;
  }
  // A box that is not selected is drawn otherwise.
  const Box around_other{other.left - 3, other.top - 3, other.width + 6, other.height + 6};
  EXPECT_EQ(pixels_near(shot.get(), around_other, blue_ink, 16), 0);
}

}  // namespace
}  // namespace tolvane::test
