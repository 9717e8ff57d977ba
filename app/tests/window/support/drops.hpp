// Files dragged onto the window from another window through the X server's drag-and-drop protocol, with
// real pointer input, and what the page hears of it.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/window_fixture.hpp"

namespace tolvane::test {

// A window of its own at the right of the screen, beside the main window, that offers the given files as
// text/uri-list when dragged.
class DragSource {
 public:
  explicit DragSource(const std::vector<std::filesystem::path>& files);
  ~DragSource();
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  // Mapped on the X server, so that pointer input reaches it.
  bool shown() const { return mapped_; }
  bool began() const { return began_; }
  bool ended() const { return ended_; }

  static constexpr int left = 1500, top = 100, width = 300, height = 300;

 private:
  GtkWidget* window_;
  std::vector<std::string> uris_;
  bool mapped_ = false;
  bool began_ = false;
  bool ended_ = false;
};

// A window test that records the shell's drag events as the page hears them.
class DropWindowTest : public WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Every drag event the page has heard so far, in order.
  nlohmann::json drags();
  bool heard(const std::string& type);

  // Moves the pointer to (x, y), a pixel further each time, until the page has heard one of `types`.
  bool move_until_heard(int x, int y, const std::vector<std::string>& types);

  // Presses on the source and moves past the toolkit's drag threshold, then over the main window until the
  // page hears the drag. The button stays held.
  void drag_onto_window(DragSource& source);
};

}  // namespace tolvane::test
