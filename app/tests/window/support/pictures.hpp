// What a window check looks at in a picture of the screen, and the pictures it keeps for a person to look at.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace tolvane::test {

struct Box {
  int left = 0, top = 0, width = 0, height = 0;
};

// A box from a page rectangle {left, top, width, height}, cut to whole pixels.
Box box_of(const nlohmann::json& rect);

// Pixels inside the box whose every channel lies within `tolerance` of the colour 0xRRGGBB.
int pixels_near(cairo_surface_t* surface, const Box& box, std::uint32_t colour, int tolerance);

// The colour 0xRRGGBB that `colour` drawn at `alpha` (0 to 255) over `under` gives, each channel rounded.
std::uint32_t blend(std::uint32_t colour, int alpha, std::uint32_t under);

// Keeps the picture beside the build, as test-output/`name`.
void keep_picture(cairo_surface_t* surface, const std::string& name);

// Keeps what the top-level `window` shows, as keep_picture does.
void keep_window_picture(GtkWidget* window, const std::string& name);

}  // namespace tolvane::test
