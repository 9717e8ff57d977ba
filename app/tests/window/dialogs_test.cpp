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

// The widgets inside `widget` (itself included), the toolkit's own parts too.
void collect(GtkWidget* widget, std::vector<GtkWidget*>& found) {
  found.push_back(widget);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer list) {
      collect(child, *static_cast<std::vector<GtkWidget*>*>(list));
    }, &found);
}

// The rows the dialog's file list shows now.
int listed_rows(GtkWidget* dialog) {
  std::vector<GtkWidget*> widgets;
  collect(dialog, widgets);
  for (GtkWidget* widget : widgets)
    if (GTK_IS_TREE_VIEW(widget) && gtk_widget_get_mapped(widget)) {
      GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget));
      return model != nullptr ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
    }
  return 0;
}

int chosen_count(GtkWidget* dialog) {
  GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
  const int count = static_cast<int>(g_slist_length(names));
  g_slist_free_full(names, g_free);
  return count;
}

// The screen point at the middle of the button of `window` labelled `label` (mnemonic marks ignored).
std::optional<std::pair<int, int>> button_point(GtkWidget* window, const std::string& label) {
  std::vector<GtkWidget*> widgets;
  collect(window, widgets);
  for (GtkWidget* widget : widgets) {
    if (!GTK_IS_BUTTON(widget)) continue;
    GtkButton* button = GTK_BUTTON(widget);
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

GtkWidget* chooser() { return shown_window(GTK_TYPE_FILE_CHOOSER_DIALOG); }

// Keeps a picture of `window` beside the build, as test-output/`name`.
void save_snapshot(GtkWidget* window, const std::string& name) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(window), 0, 0, gtk_widget_get_allocated_width(window),
                                               gtk_widget_get_allocated_height(window));
  ASSERT_NE(shot, nullptr);
  const fs::path out = fs::path(TOLVANE_TEST_BIN_DIR).parent_path() / "test-output" / name;
  fs::create_directories(out.parent_path());
  EXPECT_TRUE(gdk_pixbuf_save(shot, out.c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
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
    const bool answered = spin_until([&] { return js("return window.answer !== undefined;") == true; });
    EXPECT_TRUE(answered) << "the dialog was not answered; last name seen: " << seen_name_;
    if (!answered) keep_snapshots();
    return js("return window.answer;");
  }

  // What the dialogs still shown look like, beside the build, to see why they were not answered.
  void keep_snapshots() {
    GList* windows = gtk_window_list_toplevels();
    int n = 0;
    for (GList* w = windows; w != nullptr; w = w->next)
      if (gtk_widget_get_mapped(GTK_WIDGET(w->data)) && w->data != static_cast<gpointer>(shell().window()))
        save_snapshot(GTK_WIDGET(w->data), std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                               "-" + std::to_string(n++) + ".png");
    g_list_free(windows);
  }

  // Types `name` into the dialog's focused name field after `keys`, then, once the field holds exactly
  // the name (the toolkit completes names inline: a completion is deleted), presses Enter.
  void then_enter_name(std::vector<std::string> keys, std::string name) {
    keys.insert(keys.end(), {"type", name});
    then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, keys);
    auto settled = std::make_shared<int>(0);
    then([this, name, settled] {
      GtkWidget* dialog = chooser();
      if (dialog == nullptr) return false;
      GtkWidget* field = gtk_window_get_focus(GTK_WINDOW(dialog));
      if (field == nullptr || !GTK_IS_ENTRY(field)) return false;
      seen_name_ = gtk_entry_get_text(GTK_ENTRY(field));
      if (seen_name_ != name) {
        *settled = 0;
        if (seen_name_.starts_with(name) && gtk_editable_get_selection_bounds(GTK_EDITABLE(field), nullptr, nullptr))
          start_xdotool(focused(dialog, {"key", "Delete"}));
        return false;
      }
      if (++*settled < 4) return false;
      start_xdotool(focused(dialog, {"key", "Return"}));
      return true;
    });
  }

  std::string seen_name_;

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
  then_enter_name({"key", "ctrl+l"}, "SCAN.JPG");
  EXPECT_EQ(answer(), ok(scan.string()));
}

TEST_F(DialogTest, OpenAnswersTheChosenEntriesAsAList) {
  // Every entry the dialog lists is chosen with Ctrl+A, then the accept button is clicked.
  fs::create_directories(folder_ / "files");
  fs::create_directories(folder_ / "folders" / "มกราคม");
  fs::create_directories(folder_ / "folders" / "february");
  const fs::path a = folder_ / "files" / "ก.pdf", b = folder_ / "files" / "b.PNG";
  std::ofstream(a) << "x";
  std::ofstream(b) << "x";
  std::ofstream(folder_ / "files" / "notes.txt") << "x";  // not offered by the filter
  struct Case {
    std::string what;
    json args;
    std::string accept;
    std::vector<fs::path> chosen;
  };
  const std::vector<Case> cases = {
      {"files", {{"multiple", true}, {"filters", {documents_filter}}, {"defaultPath", (folder_ / "files").string()}},
       "เปิด", {a, b}},
      {"folders", {{"directory", true}, {"multiple", true}, {"defaultPath", (folder_ / "folders").string()}},
       "เลือก", {folder_ / "folders" / "มกราคม", folder_ / "folders" / "february"}},
  };
  for (const Case& c : cases) {
    ask("open_dialog", c.args);
    const int wanted = static_cast<int>(c.chosen.size());
    then([&] {
      GtkWidget* dialog = chooser();
      if (dialog == nullptr || listed_rows(dialog) != wanted) return false;
      start_xdotool(focused(dialog, {"key", "ctrl+a"}));
      return true;
    });
    then([&] { return chooser() != nullptr && chosen_count(chooser()) == wanted; });
    then_click(GTK_TYPE_FILE_CHOOSER_DIALOG, c.accept);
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
  // The folder is taken once the toolkit has looked it up.
  EXPECT_TRUE(spin_until([&] {
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    const bool there = folder != nullptr && folder_ == folder;
    g_free(folder);
    return there;
  })) << "the dialog does not show the default path's folder";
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
  save_snapshot(dialog, "save-dialog.png");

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
    then_enter_name({"key", "ctrl+a"}, "report");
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
