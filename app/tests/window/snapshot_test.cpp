// Thai text as the window shows it: set in Sarabun (its metrics, not a system font's) and painted.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/build_paths.hpp"
#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

using nlohmann::json;

// Stacked marks over upper vowels, a tone mark with sara am, mai han-akat with mai tri, vowels below.
constexpr char thai_line[] = "ภาษาไทย: น้ำใจ ผู้ใหญ่ ปั๊มน้ำมัน ฤๅษี กำลังสั่งซื้อ ที่นี่ เปิ่น ญี่ปุ่น";

// Pixels darker than mid grey inside a rectangle of an image surface.
int dark_pixels(cairo_surface_t* surface, int left, int top, int width, int height) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int right = std::min(left + width, cairo_image_surface_get_width(surface));
  const int bottom = std::min(top + height, cairo_image_surface_get_height(surface));
  int dark = 0;
  for (int y = std::max(top, 0); y < bottom; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = std::max(left, 0); x < right; ++x) {
      const std::uint32_t p = row[x];
      const int luma = (((p >> 16) & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + (p & 0xff)) / 10;
      if (luma < 128) ++dark;
    }
  }
  return dark;
}

TEST_F(WindowTest, ThaiTextIsSetInSarabunAndPainted) {
  const json box = js(std::string(R"(
    // On a white sheet of its own above the page, so that nothing the page draws meets the line.
    const sheet = document.createElement('div');
    sheet.style.cssText = 'position:fixed;left:0;top:120px;width:100vw;height:200px;background:#fff;z-index:2147483647;';
    const line = document.createElement('span');
    line.id = 'thai';
    line.style.cssText = 'display:inline-block;margin:40px;font-size:40px;white-space:nowrap;color:#000;';
    line.textContent = )") + json(thai_line).dump() + R"(;
    sheet.append(line);
    document.body.append(sheet);
    await document.fonts.ready;
    await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
    const measure = font => {
      const context = document.createElement('canvas').getContext('2d');
      context.font = font;
      return context.measureText(line.textContent).width;
    };
    const r = line.getBoundingClientRect();
    return {left: r.left, top: r.top, width: r.width, height: r.height,
            sarabun: measure('40px Sarabun'), fallback: measure('40px sans-serif')};)");
  // The line is as wide as Sarabun sets it, which a fallback font does not match.
  EXPECT_NEAR(box["width"].get<double>(), box["sarabun"].get<double>(), 1.0) << box;
  EXPECT_GT(std::abs(box["sarabun"].get<double>() - box["fallback"].get<double>()), 20.0) << box;

  Surface shot = snapshot();
  ASSERT_NE(shot, nullptr);
  const std::filesystem::path shots = std::filesystem::path(build_paths::bin_dir).parent_path() / "window-shots";
  std::filesystem::create_directories(shots);
  EXPECT_EQ(cairo_surface_write_to_png(shot.get(), (shots / "thai-text.png").c_str()), CAIRO_STATUS_SUCCESS);

  const int left = box["left"].get<int>(), top = box["top"].get<int>();
  const int width = box["width"].get<int>(), height = box["height"].get<int>();
  // Ink where the line is, none in a strip of the same height beyond its end.
  EXPECT_GT(dark_pixels(shot.get(), left, top, width, height), width * height / 50);
  EXPECT_EQ(dark_pixels(shot.get(), left + width + 20, top, 100, height), 0);
}

}  // namespace
}  // namespace tolvane::test
