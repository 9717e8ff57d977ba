// The export dialog in the window: Ctrl+E (on the US and on the Thai layout) and "บันทึก Excel" open the
// real save dialog with the suggested name; a typed path gets the workbook; a second export to the same path
// brings the toolkit's own question whether to replace the file, and the yes replaces it.
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "app/shell/shell_texts.hpp"
#include "support/file_dialogs.hpp"
#include "support/invoice_seed.hpp"
#include "support/window_fixture.hpp"
#include "support/workbook.hpp"

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ExportDialogWindowTest : public WindowTest {
 protected:
  // One job of two read invoices that raise no flag: both are exported.
  std::string seed() const override {
    const json job = {{"client", 0}, {"month", invoice_month()}, {"files", json::array({invoice_file('a'), invoice_file('b')})}};
    return json{{"clients", json::array({invoice_client()})}, {"jobs", json::array({job})}}.dump();
  }
  fs::path seed_base() const override { return invoice_fixtures(); }

  void TearDown() override {
    steps_.clear();
    WindowTest::TearDown();
  }

  std::int64_t job_id() const { return seeded().jobs.at(0).id; }

  // Opens the job from the jobs list with a click, and waits for both documents.
  void open_job() {
    const std::string row = "[data-testid=job-row-" + std::to_string(job_id()) + "]";
    ASSERT_TRUE(page_holds("document.querySelector('" + row + "')"));
    click_element(row);
    ASSERT_TRUE(page_holds("document.querySelectorAll('[data-doc-row]').length === 2"));
    ASSERT_TRUE(page_holds("document.querySelector('h1.job-title')"));
  }

  // Ctrl+E with the pointer on the title (keys go to the window under it), then a click on the save button.
  // `layout` is the keyboard layout the keys are pressed on; keycode 26 is the E key, which gives "ำ" on the
  // Thai layout.
  void export_by_keys(const std::string& layout) {
    click_element(".job-title");
    run_x_tool({"setxkbmap", layout});
    js("if (!window.keysSeen) window.addEventListener('keydown', (e) => window.keysSeen.push(e.key), true);"
       "window.keysSeen = [];");
    run_x_tool({"xdotool", "key", "ctrl+26"});
    ASSERT_TRUE(page_holds("document.activeElement?.dataset.testid === 'export-save'")) << js("return window.keysSeen;");
    EXPECT_EQ(js("return window.keysSeen.filter((k) => k !== 'Control');"),
              json::array({layout == "th" ? "ำ" : "e"}));
    run_x_tool({"setxkbmap", "us"});
    ASSERT_TRUE(page_holds("document.querySelector('[data-testid=export-rows]')?.textContent === 'ส่งออก 2 ใบ'"));
    click_element("[data-testid=export-save]");
  }

  // Waits for the dialog's result view and answers the path it shows.
  std::string saved_path() {
    const std::string shown = "document.querySelector('[data-testid=export-dialog] [data-testid=export-path]')";
    const bool done = page_holds(shown);
    EXPECT_TRUE(done) << "no result; last name seen: " << steps_.seen_name() << "; "
                      << js("return document.querySelector('[data-testid=export-error]')?.textContent ?? null;");
    return done ? js("return " + shown + ".textContent;").get<std::string>() : "";
  }

  // The invoice numbers on the report's rows (column C under the headings), read back by openpyxl.
  static std::multiset<std::string> reported_numbers(const fs::path& workbook) {
    const json read = read_workbook(workbook);
    std::multiset<std::string> numbers;
    if (!read.is_object()) return numbers;
    for (const auto& [cell, value] : read["sheets"][0]["cells"].items())
      if (cell.starts_with("C") && std::stoi(cell.substr(1)) > 5)
        numbers.insert(value["value"].is_string() ? value["value"].get<std::string>() : value["value"].dump());
    return numbers;
  }

  DialogSteps steps_;
};

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ExportDialogWindowTest, TheSaveDialogWritesTheWorkbookAndReplacesItOnlyOnceTheToolkitHasAsked) {
  const std::multiset<std::string> both = {"IV6703-0125", "INV2567-0458"};
  const json suggested =
      request({{"kind", "cmd"}, {"name", "suggested_export_name"}, {"args", {{"jobId", job_id()}}}});
  ASSERT_EQ(suggested["ok"], true) << suggested;
  fs::create_directories(data_home() / "reports");
  const fs::path target = data_home() / "reports" / "march.xlsx";
  open_job();

  // The first export: the dialog offers the suggested name; a whole path typed over it is taken.
  export_by_keys("us");
  steps_.then_keep_picture(GTK_TYPE_FILE_CHOOSER_DIALOG, "export-save-dialog.png", "", [&](GtkWidget* dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    gchar* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_EQ(std::string(name != nullptr ? name : ""), suggested["value"].get<std::string>());
    g_free(name);
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    ASSERT_NE(filter, nullptr);
    EXPECT_STREQ(gtk_file_filter_get_name(filter), "Excel");
  });
  steps_.then_enter_name({"key", "ctrl+a"}, target.string());
  ASSERT_EQ(saved_path(), target.string());
  EXPECT_EQ(reported_numbers(target), both);
  ASSERT_TRUE(spin_until([] { return chooser() == nullptr; }));

  // Something else stands at the path now; the second export to it must ask before it replaces it.
  std::ofstream(target, std::ios::trunc) << "old";
  click_element("[data-testid=export-path]");  // inside the dialog: a click on the backdrop would close it
  run_x_tool({"xdotool", "key", "Escape"});
  ASSERT_TRUE(page_holds("!document.querySelector('[data-testid=export-dialog][open]')"));
  export_by_keys("th");
  ASSERT_TRUE(page_holds("!document.querySelector('[data-testid=export-result]')")) << "the result stayed";
  steps_.then_enter_name({"key", "ctrl+a"}, target.string());
  const std::string ours(app::shell_texts::replace_title);
  steps_.then_keep_picture(GTK_TYPE_MESSAGE_DIALOG, "export-replace-question.png", "", [&](GtkWidget* box) {
    const char* title = gtk_window_get_title(GTK_WINDOW(box));
    EXPECT_NE(std::string(title != nullptr ? title : ""), ours) << "the toolkit's own question, not ours";
    gchar* text = nullptr;
    g_object_get(box, "text", &text, nullptr);
    EXPECT_NE(std::string(text != nullptr ? text : "").find("march.xlsx"), std::string::npos) << text;
    g_free(text);
    EXPECT_EQ(file_text(target), "old") << "replaced before the answer";
  });
  steps_.then_click(GTK_TYPE_MESSAGE_DIALOG, "Replace");
  ASSERT_EQ(saved_path(), target.string());
  EXPECT_EQ(reported_numbers(target), both);
  EXPECT_EQ(shown_window(GTK_TYPE_MESSAGE_DIALOG), nullptr);
}

}  // namespace
}  // namespace tolvane::test
