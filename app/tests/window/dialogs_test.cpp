// The native open and save dialogs as the page asks for them, answered with real input through the X
// server (typed names, Escape, clicked buttons) or, for choices of several entries, chosen in the dialog.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/shell_texts.hpp"
#include "support/window_fixture.hpp"

// Last: Xlib defines macros (None, Status, Bool) that clash with names in the headers above.
#include <gdk/gdkx.h>

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const json documents_filter = {{"name", "เอกสาร (PDF / ภาพ)"}, {"extensions", {"pdf", "jpg", "jpeg", "png"}}};
const json excel_filter = {{"name", "Excel"}, {"extensions", {"xlsx"}}};

// The shown top-level window of this process of the given kind whose title is `title` (any when empty).
GtkWidget* shown_window(GType type, const std::string& title = "") {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr && found == nullptr; w = w->next) {
    auto* widget = GTK_WIDGET(w->data);
    const char* shown_title = gtk_window_get_title(GTK_WINDOW(widget));
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_mapped(widget) &&
        (title.empty() || (shown_title != nullptr && title == shown_title)))
      found = widget;
  }
  g_list_free(windows);
  return found;
}

std::string xid(GtkWidget* window) { return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window))); }

void collect_buttons(GtkWidget* widget, std::vector<GtkButton*>& buttons) {
  if (GTK_IS_BUTTON(widget)) buttons.push_back(GTK_BUTTON(widget));
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c != nullptr; c = c->next) collect_buttons(GTK_WIDGET(c->data), buttons);
    g_list_free(children);
  }
}

// The screen point at the middle of the button of `window` labelled `label` (mnemonic marks ignored).
std::optional<std::pair<int, int>> button_point(GtkWidget* window, const std::string& label) {
  std::vector<GtkButton*> buttons;
  collect_buttons(window, buttons);
  for (GtkButton* button : buttons) {
    std::string text = gtk_button_get_label(button) != nullptr ? gtk_button_get_label(button) : "";
    std::erase(text, '_');
    if (text != label || !gtk_widget_get_mapped(GTK_WIDGET(button))) continue;
    int x = 0, y = 0, left = 0, top = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(button), window, gtk_widget_get_allocated_width(GTK_WIDGET(button)) / 2,
                                     gtk_widget_get_allocated_height(GTK_WIDGET(button)) / 2, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(window), &left, &top);
    return std::make_pair(left + x, top + y);
  }
  return std::nullopt;
}

// Starts xdotool without waiting for it: for input sent from inside a dialog's own loop.
void start_xdotool(const std::vector<std::string>& args) {
  std::vector<const gchar*> argv = {"xdotool"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                nullptr);
}

std::vector<std::string> focused(GtkWidget* window, std::vector<std::string> input) {
  std::vector<std::string> args = {"windowfocus", "--sync", xid(window)};
  args.insert(args.end(), input.begin(), input.end());
  return args;
}

class DialogTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    folder_ = data_home() / "dialog files";
    fs::create_directories(folder_);
  }

  void TearDown() override {
    for (auto& step : steps_)
      if (!step->done) g_source_remove(step->source);
    steps_.clear();
    WindowTest::TearDown();
  }

  fs::path file(const std::string& name, const std::string& content = "x") {
    std::ofstream(folder_ / name) << content;
    return folder_ / name;
  }

  // Posts a request of kind "shell" without waiting; its answer lands in window.answer.
  void ask(const std::string& name, const json& args) {
    const json message = {{"kind", "shell"}, {"name", name}, {"args", args}};
    js("window.answer = undefined; window.webkit.messageHandlers.tolvane.postMessage(" + message.dump() +
       ").then(a => { window.answer = a; }, e => { window.answer = {rejected: String(e)}; }); return null;");
  }

  json answer() {
    EXPECT_TRUE(spin_until([&] { return js("return window.answer !== undefined;") == true; }))
        << "the dialog was not answered";
    return js("return window.answer;");
  }

  // Runs `act` from the loop, every 50 ms until it answers true, after the steps added before it are done;
  // the loop turns also while a dialog runs a loop of its own (the toolkit's overwrite confirmation does).
  void then(std::function<bool()> act) {
    auto step = std::make_unique<Step>(Step{std::move(act), steps_.empty() ? nullptr : steps_.back().get()});
    step->source = g_timeout_add(50, [](gpointer data) -> gboolean {
      auto& self = *static_cast<Step*>(data);
      if (self.after != nullptr && !self.after->done) return G_SOURCE_CONTINUE;
      if (!self.act()) return G_SOURCE_CONTINUE;
      self.done = true;
      return G_SOURCE_REMOVE;
    }, step.get());
    steps_.push_back(std::move(step));
  }

  // Once a window of `type` titled `title` shows: focus it and send `input`.
  void then_type(GType type, std::vector<std::string> input, std::string title = "") {
    then([type, input = std::move(input), title] {
      GtkWidget* window = shown_window(type, title);
      if (window == nullptr) return false;
      start_xdotool(focused(window, input));
      return true;
    });
  }

  // Once a window of `type` titled `title` shows: click its button labelled `label`.
  void then_click(GType type, std::string label, std::string title = "") {
    then([type, label = std::move(label), title] {
      GtkWidget* window = shown_window(type, title);
      if (window == nullptr) return false;
      const auto point = button_point(window, label);
      if (!point) return false;
      start_xdotool({"mousemove", std::to_string(point->first), std::to_string(point->second), "click", "1"});
      return true;
    });
  }

  fs::path folder_;

 private:
  struct Step {
    std::function<bool()> act;
    Step* after;
    guint source = 0;
    bool done = false;
  };
  std::vector<std::unique_ptr<Step>> steps_;
};

json ok(const json& value) { return {{"ok", true}, {"value", value}}; }

GtkWidget* chooser() { return shown_window(GTK_TYPE_FILE_CHOOSER_DIALOG); }

bool filter_shows(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

TEST_F(DialogTest, OpenTakesATypedCameraScanDespiteItsCapitals) {
  const fs::path scan = file("SCAN.JPG");
  file("notes.txt");
  ask("open_dialog", {{"directory", false}, {"multiple", false}, {"filters", {documents_filter}},
                      {"defaultPath", folder_.string()}});
  ASSERT_TRUE(spin_until([] { return chooser() != nullptr; })) << "no dialog";
  GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser()));
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "เอกสาร (PDF / ภาพ)");
  for (const char* shown : {"SCAN.JPG", "scan.jpeg", "ใบกำกับ.Pdf", "a.PNG"}) EXPECT_TRUE(filter_shows(filter, shown)) << shown;
  for (const char* hidden : {"notes.txt", "scan.jpg.bak", "pdf"}) EXPECT_FALSE(filter_shows(filter, hidden)) << hidden;
  then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "ctrl+l", "type", "SCAN.JPG", "key", "Return"});
  EXPECT_EQ(answer(), ok(scan.string()));
}

TEST_F(DialogTest, OpenAnswersTheChosenEntriesAsAList) {
  const fs::path a = file("ก.pdf"), b = file("b.png");
  fs::create_directories(folder_ / "มกราคม");
  fs::create_directories(folder_ / "february");
  struct Case {
    std::string what;
    json args;
    std::vector<fs::path> chosen;
  };
  const std::vector<Case> cases = {
      {"files", {{"multiple", true}, {"filters", {documents_filter}}, {"defaultPath", folder_.string()}}, {a, b}},
      {"folders", {{"directory", true}, {"multiple", true}, {"defaultPath", folder_.string()}},
       {folder_ / "มกราคม", folder_ / "february"}},
  };
  for (const Case& c : cases) {
    ask("open_dialog", c.args);
    ASSERT_TRUE(spin_until([] { return chooser() != nullptr; })) << c.what;
    GtkFileChooser* dialog = GTK_FILE_CHOOSER(chooser());
    for (const fs::path& path : c.chosen) gtk_file_chooser_select_filename(dialog, path.c_str());
    // The selection applies once the folder has been read.
    ASSERT_TRUE(spin_until([&] {
      GSList* names = gtk_file_chooser_get_filenames(dialog);
      const guint count = g_slist_length(names);
      g_slist_free_full(names, g_free);
      return count == c.chosen.size();
    })) << c.what;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    json expected = json::array();
    for (const fs::path& path : c.chosen) expected.push_back(path.string());
    json got = answer();
    ASSERT_TRUE(got["value"].is_array()) << c.what << ": " << got;
    std::sort(got["value"].begin(), got["value"].end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, ok(expected)) << c.what;
    ASSERT_TRUE(spin_until([] { return chooser() == nullptr; })) << c.what;
  }
}

TEST_F(DialogTest, EscapeAnswersNull) {
  const std::vector<std::pair<std::string, json>> cases = {
      {"open_dialog", {{"multiple", true}, {"filters", {documents_filter}}}},
      {"open_dialog", {{"directory", true}}},
      {"save_dialog", {{"defaultPath", "report.xlsx"}, {"filters", {excel_filter}}}},
  };
  for (const auto& [name, args] : cases) {
    ask(name, args);
    then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "Escape"});
    EXPECT_EQ(answer(), ok(nullptr)) << name << " " << args;
    ASSERT_TRUE(spin_until([] { return chooser() == nullptr; }));
  }
}

TEST_F(DialogTest, SaveShowsTheDefaultNameInItsFolder) {
  const std::string name = "ภาษีซื้อ บริษัท ตัวอย่าง 2568-01.xlsx";
  ask("save_dialog", {{"defaultPath", (folder_ / name).string()}, {"filters", {excel_filter}}});
  ASSERT_TRUE(spin_until([] { return chooser() != nullptr; })) << "no dialog";
  GtkWidget* dialog = chooser();
  gchar* shown = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
  EXPECT_STREQ(shown, name.c_str());
  g_free(shown);
  gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
  EXPECT_STREQ(folder, folder_.c_str());
  g_free(folder);
  EXPECT_EQ(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog)), TRUE);

  // What the user sees, kept beside the build for a look: the dialog once it has been painted.
  bool drawn = false;
  const gulong handler = g_signal_connect_after(dialog, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) {
                                                  *static_cast<bool*>(flag) = true;
                                                  return FALSE;
                                                }),
                                                &drawn);
  gtk_widget_queue_draw(dialog);
  ASSERT_TRUE(spin_until([&] { return drawn; }));
  g_signal_handler_disconnect(dialog, handler);
  spin_for(std::chrono::milliseconds(300));
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(dialog), 0, 0, gtk_widget_get_allocated_width(dialog),
                                               gtk_widget_get_allocated_height(dialog));
  ASSERT_NE(shot, nullptr);
  const fs::path out = fs::path(TOLVANE_TEST_BIN_DIR).parent_path() / "test-output" / "save-dialog.png";
  fs::create_directories(out.parent_path());
  EXPECT_TRUE(gdk_pixbuf_save(shot, out.c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);

  then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "Return"});
  EXPECT_EQ(answer(), ok((folder_ / name).string()));
}

TEST_F(DialogTest, AnExistingTargetIsReplacedOnlyAfterTheToolkitAsks) {
  const fs::path target = file("report.xlsx", "old");
  ask("save_dialog", {{"defaultPath", target.string()}, {"filters", {excel_filter}}});
  then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "Return"});
  bool asked = false;
  then([&] {
    GtkWidget* box = shown_window(GTK_TYPE_MESSAGE_DIALOG);
    if (box == nullptr) return false;
    asked = true;
    return true;
  });
  then_click(GTK_TYPE_MESSAGE_DIALOG, "Replace");
  EXPECT_EQ(answer(), ok(target.string()));
  EXPECT_TRUE(asked);
}

TEST_F(DialogTest, ANameCompletedToAnExistingFileIsReplacedOnlyAfterOurBoxAsks) {
  struct Case {
    std::string what;
    bool exists;
    std::string button;  // of our box; empty: no box expected
    json expected;
  };
  const std::string title(app::shell_texts::replace_title);
  const std::vector<Case> cases = {
      {"declined", true, "ยกเลิก", nullptr},
      {"accepted", true, "แทนที่", (folder_ / "report.xlsx").string()},
      {"no such file", false, "", (folder_ / "report.xlsx").string()},
  };
  for (const Case& c : cases) {
    fs::remove(folder_ / "report.xlsx");
    if (c.exists) file("report.xlsx", "old");
    ask("save_dialog", {{"defaultPath", (folder_ / "draft.xlsx").string()}, {"filters", {excel_filter}}});
    then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "ctrl+a", "type", "report", "key", "Return"});
    std::string question;
    if (!c.button.empty()) {
      then([&] {
        GtkWidget* box = shown_window(GTK_TYPE_MESSAGE_DIALOG, title);
        if (box == nullptr) return false;
        gchar* text = nullptr;
        g_object_get(box, "text", &text, nullptr);
        question = text != nullptr ? text : "";
        g_free(text);
        return true;
      });
      then_click(GTK_TYPE_MESSAGE_DIALOG, c.button, title);
    }
    EXPECT_EQ(answer(), ok(c.expected)) << c.what;
    if (!c.button.empty()) EXPECT_EQ(question, "มีไฟล์ชื่อ “report.xlsx” อยู่แล้ว ต้องการแทนที่หรือไม่") << c.what;
    EXPECT_EQ(shown_window(GTK_TYPE_MESSAGE_DIALOG), nullptr) << c.what;
    // The old file is never touched by the dialog itself.
    if (c.exists) EXPECT_TRUE(fs::exists(folder_ / "report.xlsx")) << c.what;
    ASSERT_TRUE(spin_until([] { return chooser() == nullptr; })) << c.what;
  }
}

TEST_F(DialogTest, BadArgumentsAndUnknownServicesAreRefusedWithAText) {
  const std::vector<json> messages = {
      {{"kind", "shell"}, {"name", "open_dialog"}, {"args", {{"multiple", "yes"}}}},
      {{"kind", "shell"}, {"name", "save_dialog"}, {"args", {{"filters", "xlsx"}}}},
      {{"kind", "shell"}, {"name", "message"}, {"args", json::object()}},
      {{"kind", "shell"}, {"name", "ocr_status"}, {"args", json::object()}},  // a command is not a service
  };
  for (const json& message : messages) {
    const json answer = request(message);
    EXPECT_EQ(answer["ok"], false) << message;
    EXPECT_TRUE(answer["error"].is_string()) << answer;
  }
  EXPECT_EQ(chooser(), nullptr);
}

}  // namespace
}  // namespace tolvane::test
