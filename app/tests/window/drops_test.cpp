// Files dragged onto the window from another window through the X server's drag-and-drop protocol: the
// page hears enter and over while the drag moves, leave when it goes, and a drop with the files' paths.
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A window of its own at the right of the screen, beside the main window, that offers the given files as
// text/uri-list when dragged.
class DragSource {
 public:
  explicit DragSource(const std::vector<fs::path>& files) {
    for (const fs::path& file : files) {
      gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
      uris_.emplace_back(uri);
      g_free(uri);
    }
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    gtk_window_move(GTK_WINDOW(window_), left, top);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
    gtk_container_add(GTK_CONTAINER(window_), box);
    static const GtkTargetEntry uri_list[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, uri_list, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
                       auto& source = *static_cast<DragSource*>(self);
                       std::vector<gchar*> list;
                       for (std::string& uri : source.uris_) list.push_back(uri.data());
                       list.push_back(nullptr);
                       gtk_selection_data_set_uris(data, list.data());
                     }),
                     this);
    g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                       static_cast<DragSource*>(self)->ended_ = true;
                     }),
                     this);
    gtk_widget_show_all(window_);
  }
  ~DragSource() { gtk_widget_destroy(window_); }
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;

  bool shown() const { return gtk_widget_get_mapped(window_); }
  bool ended() const { return ended_; }

  static constexpr int left = 1500, top = 100, width = 300, height = 300;

 private:
  GtkWidget* window_;
  std::vector<std::string> uris_;
  bool ended_ = false;
};

class DropTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    js("window.drags = []; window.addEventListener('tolvane-event', e => {"
       " if (e.detail.name === 'drag') window.drags.push(e.detail.payload); });");
  }

  void TearDown() override {
    xdotool({"mouseup", "1"});  // never leave the button held for the next test
    WindowTest::TearDown();
  }

  json drags() { return js("return window.drags;"); }

  bool heard(const std::string& type) {
    for (const json& drag : drags())
      if (drag["type"] == type) return true;
    return false;
  }

  // Moves the pointer to (x, y), a pixel further each time, until the page has heard one of `types`.
  bool move_until_heard(int x, int y, const std::vector<std::string>& types) {
    int nudge = 0;
    return spin_until(
        [&] {
          for (const std::string& type : types)
            if (heard(type)) return true;
          xdotool({"mousemove", std::to_string(x + nudge % 20), std::to_string(y)});
          ++nudge;
          return false;
        },
        std::chrono::minutes(2));
  }

  // Presses on the source and moves past the toolkit's drag threshold, then over the main window until the
  // page hears the drag.
  void drag_onto_window(DragSource& source) {
    ASSERT_TRUE(spin_until([&] { return source.shown(); })) << "the source window did not show";
    const int x = DragSource::left + DragSource::width / 2, y = DragSource::top + DragSource::height / 2;
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
    for (int step = 1; step <= 3; ++step) xdotool({"mousemove", std::to_string(x - 15 * step), std::to_string(y)});
    ASSERT_TRUE(move_until_heard(700, 400, {"enter", "over"})) << "the page never heard the drag: " << drags();
  }

  fs::path file(const std::string& name) {
    std::ofstream(data_home() / name) << "x";
    return data_home() / name;
  }
};

TEST_F(DropTest, DroppedFilesReachThePageWithTheirExactPaths) {
  const std::vector<fs::path> files = {file("ไฟล์ ทดสอบ.pdf"), file("scan 2.JPG")};
  DragSource source(files);
  drag_onto_window(source);
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(spin_until([&] { return heard("drop"); })) << drags();
  const json heard_drags = drags();
  EXPECT_EQ(heard_drags.front()["type"], "enter") << heard_drags;
  EXPECT_EQ(heard_drags.back(), (json{{"type", "drop"}, {"paths", {files[0].string(), files[1].string()}}}));
  for (std::size_t i = 0; i + 1 < heard_drags.size(); ++i) {
    EXPECT_NE(heard_drags[i]["type"], "drop") << heard_drags;
    EXPECT_EQ(heard_drags[i]["paths"], json::array()) << heard_drags;
  }
  EXPECT_TRUE(spin_until([&] { return source.ended(); }));
}

TEST_F(DropTest, ADragThatLeavesDropsNothing) {
  DragSource source({file("a.pdf")});
  drag_onto_window(source);
  // Back over the source window, which takes no drops, and let go there.
  ASSERT_TRUE(move_until_heard(DragSource::left + 100, DragSource::top + 100, {"leave"})) << drags();
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(spin_until([&] { return source.ended(); })) << "the drag did not end";
  const json heard_drags = drags();  // after every event the shell sent before it
  EXPECT_EQ(heard_drags.front()["type"], "enter") << heard_drags;
  EXPECT_EQ(heard_drags.back(), (json{{"type", "leave"}, {"paths", json::array()}})) << heard_drags;
  EXPECT_FALSE(heard("drop")) << heard_drags;
}

}  // namespace
}  // namespace tolvane::test
