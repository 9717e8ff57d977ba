// Files dragged onto the window from another window through the X server's drag-and-drop protocol: the
// page hears enter and over while the drag moves, leave when it goes, and a drop with the files' paths.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/drops.hpp"

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DropTest : public DropWindowTest {
 protected:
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
