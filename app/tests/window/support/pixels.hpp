// Pixel checks on what the view shows (a snapshot of the window).
#pragma once

#include <cairo.h>
#include <nlohmann/json.hpp>

#include <cstdint>

namespace tolvane::test {

// A rectangle of the view in whole pixels.
struct Box {
  int left = 0, top = 0, width = 0, height = 0;
};

// The box of a page rectangle given as JSON {left, top, width, height}, cut to whole pixels.
Box box_of(const nlohmann::json& rect);

// Pixels inside the box whose every channel lies within `tolerance` of the colour 0xRRGGBB.
int pixels_near(cairo_surface_t* surface, const Box& box, std::uint32_t colour, int tolerance);

}  // namespace tolvane::test
