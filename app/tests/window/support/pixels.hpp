// Colour checks on a snapshot of the view: where an element stands and how many of its pixels are a colour.
#pragma once

#include <cairo.h>
#include <nlohmann/json.hpp>

#include <cstdint>

namespace tolvane::test {

struct Box {
  int left = 0, top = 0, width = 0, height = 0;
};

// A box from a JSON rectangle with left, top, width and height (as getBoundingClientRect gives them).
Box box_of(const nlohmann::json& rect);

// Pixels inside the box whose every channel lies within `tolerance` of the colour 0xRRGGBB.
int pixels_near(cairo_surface_t* surface, const Box& box, std::uint32_t colour, int tolerance);

// The colour 0xRRGGBB that `colour` drawn at `alpha` (0 to 255) over `under` gives, each channel rounded.
std::uint32_t blend(std::uint32_t colour, int alpha, std::uint32_t under);

}  // namespace tolvane::test
