/*
 * Counts and mixes colours channel by channel in Cairo pictures, and writes pictures as PNG files
 * for a person to look at. Both savers get their target from one helper that creates the folder
 * first, and a failed write is recorded as a test failure.
 */
#include "support/pictures.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "common/build_paths.hpp"

namespace tolvane::test {

namespace {

std::filesystem::path picture_path(const std::string& name) {
  const std::filesystem::path out = std::filesystem::path(build_paths::bin_dir).parent_path() / "test-output" / name;
  std::filesystem::create_directories(out.parent_path());
  return out;
}

}  // namespace

Box box_of(const nlohmann::json& rect) {
  // The casts drop the fraction of each number on its own: left 10.6 with width 20.6 gives 10 and
  // 20, so the box ends at 30 and not at 31.
  return {static_cast<int>(rect["left"].get<double>()), static_cast<int>(rect["top"].get<double>()),
          static_cast<int>(rect["width"].get<double>()), static_cast<int>(rect["height"].get<double>())};
}

int pixels_near(cairo_surface_t* surface, const Box& box, std::uint32_t colour, int tolerance) {
  // Finishes pending drawing, since the pixels are read straight from memory below.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Clipped to the surface, so a box partly outside counts only its overlap and one wholly outside
  // gives 0.
  const int right = std::min(box.left + box.width, cairo_image_surface_get_width(surface));
  const int bottom = std::min(box.top + box.height, cairo_image_surface_get_height(surface));
  int near = 0;
  for (int y = std::max(box.top, 0); y < bottom; ++y) {
    // Rows lie `stride` bytes apart, which may be more than the width needs. Reading whole 32-bit
    // words with red in bits 16 to 23 suits Cairo's RGB24 and ARGB32 formats only.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = std::max(box.left, 0); x < right; ++x) {
      bool close = true;
      for (int shift : {16, 8, 0}) {
        const int got = static_cast<int>((row[x] >> shift) & 0xff);
        const int want = static_cast<int>((colour >> shift) & 0xff);
        close = close && std::abs(got - want) <= tolerance;
      }
      if (close) ++near;
    }
  }
  return near;
}

std::uint32_t blend(std::uint32_t colour, int alpha, std::uint32_t under) {
  std::uint32_t mixed = 0;
  for (int shift : {16, 8, 0}) {
    const double top = static_cast<double>((colour >> shift) & 0xff);
    const double bottom = static_cast<double>((under >> shift) & 0xff);
    // For 0x1f6fb2 at alpha 51 over white, red is (31 * 51 + 255 * 204) / 255 = 210.2, so 210; the
    // whole result is 0xd2e2f0.
    const double channel = std::nearbyint((top * alpha + bottom * (255 - alpha)) / 255.0);
    mixed |= static_cast<std::uint32_t>(channel) << shift;
  }
  return mixed;
}

void keep_picture(cairo_surface_t* surface, const std::string& name) {
  EXPECT_EQ(cairo_surface_write_to_png(surface, picture_path(name).c_str()), CAIRO_STATUS_SUCCESS) << name;
}

void keep_window_picture(GtkWidget* window, const std::string& name) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(window), 0, 0, gtk_widget_get_allocated_width(window),
                                               gtk_widget_get_allocated_height(window));
  ASSERT_NE(shot, nullptr) << name;
  EXPECT_TRUE(gdk_pixbuf_save(shot, picture_path(name).c_str(), "png", nullptr, nullptr)) << name;
  g_object_unref(shot);
}

}  // namespace tolvane::test
