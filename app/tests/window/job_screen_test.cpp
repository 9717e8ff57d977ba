// The job screen in the window: invoices dragged onto it from another window, the drop zone lit while the
// drag is over the window, a file added by a path typed into the real open dialog after Ctrl+O on the
// Thai layout, and names that are not UTF-8, dropped or chosen in the dialog. The window's OCR is down, so
// the added files wait in the queue.
#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/drops.hpp"
#include "support/file_dialogs.hpp"
#include "support/invoice_seed.hpp"

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uint32_t blue_soft = 0xe8f2fc, blue_ink = 0x1f6fb2;

class JobScreenWindowTest : public DropWindowTest {
 protected:
  // One job of the invoices' client and month, with no file yet.
  std::string seed() const override {
    const json job = {{"client", 0}, {"month", invoice_month()}};
    return json{{"clients", json::array({invoice_client()})}, {"jobs", json::array({job})}}.dump();
  }

  void TearDown() override {
    steps_.clear();
    DropWindowTest::TearDown();
  }

  std::int64_t job_id() const { return seeded().jobs.at(0).id; }

  // A copy of a fixture invoice PDF, named `name`, in `folder` under the test's folder.
  fs::path invoice(char letter, const std::string& folder, const std::string& name) {
    fs::create_directories(data_home() / folder);
    const fs::path copy = data_home() / folder / name;
    fs::copy_file(invoice_fixtures() / (std::string("invoice-") + letter + ".pdf"), copy);
    return copy;
  }

  // Opens the job from the jobs list with a click, and waits for its screen.
  void open_job() {
    const std::string row = "[data-testid=job-row-" + std::to_string(job_id()) + "]";
    ASSERT_TRUE(page_holds("document.querySelector('" + row + "')"));
    click_element(row);
    ASSERT_TRUE(page_holds("document.querySelector('[data-screen=job] [data-testid=drop-zone]')"));
    ASSERT_TRUE(page_holds("document.querySelector('h1.job-title')"));
    ASSERT_TRUE(page_holds("document.fonts.status === 'loaded'"));
  }

  // The paths and statuses of the job's files, as the backend lists them.
  json listed_files() {
    const json listed = request({{"kind", "cmd"}, {"name", "list_files"}, {"args", {{"jobId", job_id()}}}});
    EXPECT_EQ(listed["ok"], true) << listed;
    json files = json::array();
    for (const json& file : listed["value"]) files.push_back(json::array({file["path"], file["status"]}));
    return files;
  }

  // Whether a toast of the kind shows exactly `text`.
  bool toast_shows(const std::string& kind, const std::string& text) {
    return page_holds("[...document.querySelectorAll('[data-testid=toast-" + kind + "] .toast-text')].some((t) => t.textContent === " +
                      json(text).dump() + ")");
  }

  Surface painted_snapshot() {
    js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
    return snapshot();
  }

  DialogSteps steps_;
};

const std::string drop_zone = "[data-testid=drop-zone]";
const std::string zone_title = "document.querySelector('[data-testid=drop-zone] .drop-zone__title').textContent";
const std::string waiting_two = "2 ไฟล์รออยู่ในคิว — จะถูกอ่านเมื่อโปรแกรมอ่านเอกสารพร้อม";

TEST_F(JobScreenWindowTest, DroppedInvoicesLightTheZoneMidDragAndJoinTheQueue) {
  const std::vector<fs::path> files = {invoice('a', "ลาก", "ไฟล์ ทดสอบ.pdf"), invoice('b', "ลาก", "invoice-b.pdf")};
  open_job();
  ASSERT_TRUE(page_holds(zone_title + " === 'ลากไฟล์ หรือโฟลเดอร์มาวางที่นี่'"));

  DragSource source(files);
  drag_onto_window(source);
  ASSERT_FALSE(HasFatalFailure());
  // Held over the window: the zone turns blue-soft with a blue-ink dashed border (once its colour has eased).
  ASSERT_TRUE(page_holds(zone_title + " === 'ปล่อยเพื่อเพิ่มไฟล์'")) << drags();
  ASSERT_TRUE(page_holds("getComputedStyle(document.querySelector('" + drop_zone +
                         "')).backgroundColor === 'rgb(232, 242, 252)'"));
  const Box zone = box_of_element(drop_zone);
  ASSERT_GT(zone.width * zone.height, 0);
  Surface dragging = painted_snapshot();
  keep_picture(dragging.get(), "job-screen-mid-drag.png");
  EXPECT_GT(pixels_near(dragging.get(), zone, blue_soft, 2), zone.width * zone.height / 2);
  const Box left_edge{zone.left, zone.top, 3, zone.height};
  EXPECT_GT(pixels_near(dragging.get(), left_edge, blue_ink, 24), zone.height / 3);

  xdotool({"mouseup", "1"});
  ASSERT_TRUE(spin_until([&] { return heard("drop"); })) << drags();
  EXPECT_TRUE(toast_shows("success", "เพิ่ม 2 ไฟล์"));
  // Both files wait for the reader, in the order they were dropped, under their exact names.
  EXPECT_TRUE(page_holds("document.querySelector('[data-testid=progress] .job-progress__main')?.textContent === " +
                         json(waiting_two).dump()));
  EXPECT_EQ(listed_files(), json::array({json::array({files[0].string(), "queued"}),
                                         json::array({files[1].string(), "queued"})}));
  EXPECT_TRUE(page_holds(zone_title + " === 'ลากไฟล์ หรือโฟลเดอร์มาวางที่นี่'"));
  EXPECT_TRUE(spin_until([&] { return source.ended(); }));

  // The zone is plain again once the drop is over.
  Surface after = painted_snapshot();
  keep_picture(after.get(), "job-screen-after-drop.png");
  const Box plain = box_of_element(drop_zone);
  EXPECT_LT(pixels_near(after.get(), plain, blue_soft, 2), plain.width * plain.height / 10);
}

TEST_F(JobScreenWindowTest, CtrlOOpensTheOpenDialogAndATypedPathAddsTheFile) {
  const fs::path typed = invoice('c', "scans", "invoice-c.pdf");
  open_job();
  // Keys go to the window under the pointer: a click on the title first, away from every button.
  click_element(".job-title");
  // On the Thai layout: keycode 32 is the O key, which gives "น" there.
  run_x_tool({"setxkbmap", "th"});
  js("window.keysSeen = []; window.addEventListener('keydown', (e) => window.keysSeen.push(e.key), true);");
  run_x_tool({"xdotool", "key", "ctrl+32"});
  ASSERT_TRUE(spin_until([] { return chooser() != nullptr; })) << js("return window.keysSeen;");
  EXPECT_EQ(js("return window.keysSeen.filter((k) => k !== 'Control');"), json::array({"น"}));
  run_x_tool({"setxkbmap", "us"});  // the path is typed on the US layout

  steps_.then_keep_picture(GTK_TYPE_FILE_CHOOSER_DIALOG, "job-screen-open-dialog.png", "", [](GtkWidget* dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    ASSERT_NE(filter, nullptr);
    EXPECT_STREQ(gtk_file_filter_get_name(filter), "เอกสาร (PDF / ภาพ)");
  });
  // The dialog opens on its recent files; Ctrl+L brings the location field, and the path is typed once the
  // field has the focus (a "/" typed before that opens the field afresh and is lost).
  steps_.then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "ctrl+l"});
  steps_.then([] {
    GtkWidget* dialog = chooser();
    return dialog != nullptr && GTK_IS_ENTRY(gtk_window_get_focus(GTK_WINDOW(dialog)));
  });
  steps_.then_enter_name({}, typed.string());
  ASSERT_TRUE(toast_shows("success", "เพิ่ม 1 ไฟล์")) << "last name seen: " << steps_.seen_name();
  EXPECT_TRUE(spin_until([] { return chooser() == nullptr; }));
  EXPECT_EQ(listed_files(), json::array({json::array({typed.string(), "queued"})}));
  EXPECT_TRUE(page_holds("document.querySelector('[data-testid=progress] .job-progress__main')?.textContent === " +
                         json("1 ไฟล์รออยู่ในคิว — จะถูกอ่านเมื่อโปรแกรมอ่านเอกสารพร้อม").dump()));
}

// Names in an old single-byte Thai encoding, TIS-620 "สแกน" and "งาน", are no UTF-8. The shell hands paths
// to the page as text, so the user is told to rename what cannot be named, as for such names in a folder.
const std::string tis620_scan = "\xca\xe1\xa1\xb9";
const std::string tis620_work = "\xa7\xd2\xb9";
const std::string name_reason = "ชื่อไฟล์หรือโฟลเดอร์มีตัวอักษรที่โปรแกรมอ่านไม่ได้ — เปลี่ยนชื่อแล้วเพิ่มเข้างานใหม่";

// The error toast of an add in which `count` paths, the first named `first` on disk, have such a name.
std::string renaming_toast(int count, const std::string& first) {
  gchar* shown = g_utf8_make_valid(first.c_str(), -1);
  std::string text = "เพิ่ม 0 ไฟล์ — เปิดไม่ได้ " + std::to_string(count) + " ไฟล์ — " + shown + ": " + name_reason;
  g_free(shown);
  return text;
}

TEST_F(JobScreenWindowTest, ADroppedFileOrFolderWhoseNameIsNotUtf8IsToldToBeRenamed) {
  const std::vector<fs::path> dropped = {invoice('a', "ลาก", tis620_scan + ".pdf"), data_home() / "ลาก" / tis620_work};
  invoice('b', "ลาก/" + tis620_work, "invoice-b.pdf");
  open_job();

  DragSource source(dropped);
  drag_onto_window(source);
  ASSERT_FALSE(HasFatalFailure());
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(spin_until([&] { return heard("drop"); })) << drags();
  EXPECT_TRUE(toast_shows("error", renaming_toast(2, tis620_scan + ".pdf")))
      << js("return [...document.querySelectorAll('.toast-text')].map((t) => t.textContent);");
  keep_picture(painted_snapshot().get(), "job-screen-name-not-utf8.png");
  EXPECT_EQ(listed_files(), json::array());
}

TEST_F(JobScreenWindowTest, AFileOrFolderChosenInTheOpenDialogsWhoseNameIsNotUtf8IsToldToBeRenamed) {
  const fs::path folder = data_home() / "chosen";
  const fs::path misnamed = folder / tis620_work;
  invoice('c', "chosen/" + tis620_work, "invoice-c.pdf");
  struct Case {
    std::string button;
    std::string accept;               // the dialog's button that opens a folder or takes the choice
    std::vector<fs::path> clicked_in;  // the folders in which the only row is clicked, in turn
    std::string first_unreadable;     // the name on disk of the path the toast names
  };
  const std::vector<Case> cases = {
      {"pick-files", "เปิด", {folder, misnamed}, "invoice-c.pdf"},  // a file in the misnamed folder
      {"pick-folder", "เลือก", {folder}, tis620_work},               // the misnamed folder itself
  };
  open_job();
  for (const Case& c : cases) {
    click_element("[data-testid=" + c.button + "]");
    // The dialog is put in the folder (a person gets there through the folders above it); then a click on the
    // only row and one on the dialog's button, in each folder in turn.
    steps_.then([&folder] {
      GtkWidget* dialog = chooser();
      if (dialog == nullptr) return false;
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
      return true;
    });
    for (const fs::path& shown : c.clicked_in) {
      // The folder's one row, clicked once the list has shown it for a few turns (the list is filled after the
      // folder changes), and clicked again each second while the choice has not followed: on a busy machine a
      // click can land before the row is laid out and choose nothing. A second apart, two clicks never make
      // a double click, which would open the row.
      auto turns = std::make_shared<int>(0);
      steps_.then([shown, turns] {
        GtkWidget* dialog = chooser();
        if (dialog == nullptr) return false;
        if (chosen_count(dialog) == 1) {
          gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
          const bool in_shown = chosen != nullptr && fs::path(chosen).parent_path() == shown;
          g_free(chosen);
          if (in_shown) return true;
        }
        gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
        const bool there = current != nullptr && shown == current && listed_rows(dialog) == 1;
        g_free(current);
        *turns = there ? *turns + 1 : 0;
        if (*turns < 4 || (*turns - 4) % 20 != 0) return false;
        if (const auto row = row_point(dialog, 0)) {
          start_xdotool({"mousemove", std::to_string(row->first), std::to_string(row->second), "click", "1"});
        }
        return false;
      });
      steps_.then_click(GTK_TYPE_FILE_CHOOSER_DIALOG, c.accept);
    }
    ASSERT_TRUE(spin_until([] { return chooser() == nullptr; })) << c.button;
    ASSERT_TRUE(toast_shows("error", renaming_toast(1, c.first_unreadable))) << c.button;
    EXPECT_EQ(listed_files(), json::array()) << c.button;
  }
}

}  // namespace
}  // namespace tolvane::test
