// What the window tests of the screens look at: whether a condition holds in the page (polled), where an
// element stands, and how many pixels of a snapshot carry a colour.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "support/window_fixture.hpp"

namespace tolvane::test {

// A rectangle of the view in CSS pixels, which are the view's pixels here (scale 1).
struct Box {
  int left = 0, top = 0, width = 0, height = 0;
};

// Pixels inside the box whose every channel lies within `tolerance` of the colour 0xRRGGBB.
int pixels_near(cairo_surface_t* surface, const Box& box, std::uint32_t colour, int tolerance);

class ScreenWindowTest : public WindowTest {
 protected:
  // Waits (up to 30 s) until the JavaScript expression holds in the page.
  bool page_holds(const std::string& condition);

  // Where the first element that the selector finds stands in the view.
  Box box_of_element(const std::string& selector);
};

}  // namespace tolvane::test
