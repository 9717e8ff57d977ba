// The frame as the window paints it, with the OCR unavailable: the navy header and the red banner, Thai set
// in Sarabun's own metrics, the modal backdrop over the page and Esc, a success toast, and a toast's close
// button over an open dialog.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

using nlohmann::json;

constexpr std::uint32_t canvas = 0xf4f5f8;
constexpr std::uint32_t navy = 0x1a395a;
// The backdrop of a modal dialog: #12283f at 0x73 of 255.
constexpr std::uint32_t backdrop = 0x12283f;
constexpr int backdrop_alpha = 0x73;

// Stacked marks over upper vowels, a tone mark with sara am, mai han-akat with mai tri, vowels below.
constexpr char thai_line[] = "ภาษาไทย: น้ำใจ ผู้ใหญ่ ปั๊มน้ำมัน ฤๅษี กำลังสั่งซื้อ ที่นี่ เปิ่น ญี่ปุ่น";

class FrameWindowTest : public WindowTest {
 protected:
  // The page is on the jobs screen with the OCR banner, its fonts loaded and painted.
  void wait_for_frame() {
    ASSERT_TRUE(page_holds("document.querySelector('[data-testid=jobs-howto]')"));
    ASSERT_TRUE(page_holds("document.querySelector('[data-testid=ocr-down]')"));
    ASSERT_TRUE(page_holds("document.fonts.status === 'loaded'"));
    settle();
  }

  // Two frames, so that what the page changed is on screen.
  void settle() { js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"); }

  // Keys go to the window under the pointer: a click on the heading first, away from every button.
  void focus_page() {
    const Box title = box_of_element(".jobs-head__title");
    click(title.left + title.width / 2, title.top + title.height / 2);
  }

  // A strip at the left edge of the main area, where the jobs screen shows only the page background.
  Box canvas_strip() {
    const Box main = box_of_element(".app-main");
    return {main.left + 2, main.top + 8, 14, std::min(200, main.height - 16)};
  }
};

TEST_F(FrameWindowTest, HeaderIsNavyAndTheOcrBannerRed) {
  wait_for_frame();
  EXPECT_EQ(js("return document.querySelector('[data-testid=ocr-status]').textContent;"), "OCR ใช้งานไม่ได้");
  const Box header = box_of_element(".app-header");
  const Box banner = box_of_element("[data-testid=ocr-down]");
  ASSERT_EQ(header.height, 44);
  ASSERT_GT(banner.width * banner.height, 0);
  EXPECT_EQ(banner.top, header.top + header.height);

  Surface shot = snapshot();
  keep_picture(shot.get(), "frame-ocr-down.png");
  // Text, icons and the pill stand on both; the rest is the background.
  EXPECT_GT(pixels_near(shot.get(), header, navy, 2), header.width * header.height * 3 / 4);
  EXPECT_GT(pixels_near(shot.get(), banner, 0xfef3f2, 2), banner.width * banner.height * 3 / 4);
  EXPECT_EQ(pixels_near(shot.get(), canvas_strip(), canvas, 2), canvas_strip().width * canvas_strip().height);
}

TEST_F(FrameWindowTest, ThaiLineIsMeasuredInSarabun) {
  wait_for_frame();
  // The Thai line and a Latin probe, in Sarabun and in each Thai font a system may fall back to.
  const json widths = js(std::string(R"(
    const line = )") + json(thai_line).dump() + R"(;
    const probe = 'Tolvane 0123456789 ABCDEFG';
    await document.fonts.load('100px Sarabun', line);
    const context = document.createElement('canvas').getContext('2d');
    const measure = (font) => {
      context.font = font;
      return [context.measureText(line).width, context.measureText(probe).width];
    };
    const fallbacks = ['Loma', 'Garuda', 'Norasi', 'Kinnari', 'Waree', 'Umpush', 'Sawasdee', 'Laksaman',
                       'Noto Sans Thai', 'Noto Serif Thai', 'Tahoma', 'sans-serif', 'serif'];
    return {sarabun: measure('100px Sarabun'),
            fallbacks: Object.fromEntries(fallbacks.map((f) => [f, measure(`100px "${f}"`)]))};)");
  const double line = widths["sarabun"][0].get<double>();
  const double probe = widths["sarabun"][1].get<double>();
  // Sarabun's advances set the line 2508 wide here (Chromium shapes it to 2514.9).
  EXPECT_NEAR(line, 2508.0, 4.0) << widths;
  // Fallbacks set the line from 2442 to 2688 wide, around Sarabun's width, and one of them (Sawasdee) within
  // a fraction of a pixel of it: the line's width alone cannot tell Sarabun from a fallback. With the Latin
  // probe beside it, every fallback differs from Sarabun in one of the two.
  for (const auto& [font, width] : widths["fallbacks"].items()) {
    const double apart = std::max(std::abs(width[0].get<double>() - line), std::abs(width[1].get<double>() - probe));
    EXPECT_GT(apart, 4.0) << font << ": " << widths;
  }
}

TEST_F(FrameWindowTest, ModalBackdropDimsThePageAndEscClosesIt) {
  wait_for_frame();
  const Box strip = canvas_strip();
  const Box header = box_of_element(".app-header");
  const Box header_strip{header.left + 2, header.top + 2, 8, header.height - 4};
  const int strip_area = strip.width * strip.height;
  Surface before = snapshot();
  ASSERT_EQ(pixels_near(before.get(), strip, canvas, 2), strip_area);
  ASSERT_EQ(pixels_near(before.get(), header_strip, navy, 2), header_strip.width * header_strip.height);

  // The jobs screen's Ctrl+N opens the new-job dialog modally.
  focus_page();
  xdotool({"key", "ctrl+n"});
  ASSERT_TRUE(page_holds("document.querySelector('[data-testid=new-job-dialog]:modal')"));
  settle();
  Surface open = snapshot();
  keep_picture(open.get(), "frame-modal-backdrop.png");
  // The backdrop lies over the page background and over the header alike.
  EXPECT_EQ(pixels_near(open.get(), strip, blend(backdrop, backdrop_alpha, canvas), 2), strip_area);
  EXPECT_EQ(pixels_near(open.get(), header_strip, blend(backdrop, backdrop_alpha, navy), 2),
            header_strip.width * header_strip.height);

  xdotool({"key", "Escape"});
  ASSERT_TRUE(page_holds("!document.querySelector('dialog[open]')"));
  settle();
  Surface closed = snapshot();
  keep_picture(closed.get(), "frame-modal-closed.png");
  EXPECT_EQ(pixels_near(closed.get(), strip, canvas, 2), strip_area);
}

TEST_F(FrameWindowTest, SuccessToastIsGreen) {
  wait_for_frame();
  // The toast stays until it is looked at: its 5 s expiry is held back, whatever the machine's pace.
  js("const realSetTimeout = window.setTimeout.bind(window);"
     "window.setTimeout = (callback, delay, ...args) => delay === 5000 ? 0 : realSetTimeout(callback, delay, ...args);");
  focus_page();
  xdotool({"key", "ctrl+n"});
  ASSERT_TRUE(page_holds("document.activeElement?.dataset.testid === 'client-new-name'"));
  xdotool({"type", "--delay", "30", "Siam Paper"});
  xdotool({"key", "Tab"});
  xdotool({"type", "--delay", "30", "0105555000005"});
  ASSERT_TRUE(page_holds("document.querySelector('[data-testid=client-new-taxid]').value === '0105555000005'"));
  xdotool({"key", "Return"});

  ASSERT_TRUE(page_holds("document.querySelector('[data-testid=toast-success]')"));
  EXPECT_EQ(js("return document.querySelector('[data-testid=toast-success]').textContent;"), "สร้างงานแล้ว");
  settle();
  const Box toast = box_of_element("[data-testid=toast-success]");
  ASSERT_GT(toast.width * toast.height, 0);
  Surface shot = snapshot();
  keep_picture(shot.get(), "frame-success-toast.png");
  // The text, the icon, the close button and the rounded corners take a little of it.
  EXPECT_GT(pixels_near(shot.get(), toast, 0xecfdf3, 2), toast.width * toast.height * 2 / 3);
}

TEST_F(FrameWindowTest, AToastsCloseButtonWorksOverAnOpenDialog) {
  // The component test page: a demo dialog and the toasts, their expiry held back.
  open_test_page("components");
  ASSERT_TRUE(page_holds("document.querySelector('[data-testid=badge-red]')"));
  js("window.__components.openModal();");
  ASSERT_TRUE(page_holds("document.querySelector('[data-testid=demo-modal]:modal')"));
  js("window.__components.toast.warning('เหนือหน้าต่าง');");
  ASSERT_TRUE(page_holds("document.querySelector('[data-testid=toast-warning]')"));
  settle();

  // A real click on the toast's body leaves both; one on its close button closes the toast alone.
  click_element("[data-testid=toast-warning] .toast-text");
  settle();
  EXPECT_TRUE(js("return !!document.querySelector('[data-testid=toast-warning]');").get<bool>());
  click_element("[data-testid=toast-warning] .toast-close");
  EXPECT_TRUE(page_holds("!document.querySelector('[data-testid=toast-warning]')"));
  EXPECT_TRUE(js("return document.querySelector('[data-testid=demo-modal]').open;").get<bool>());
  EXPECT_EQ(js("return window.__components.closes;").get<int>(), 0);
}

}  // namespace
}  // namespace tolvane::test
