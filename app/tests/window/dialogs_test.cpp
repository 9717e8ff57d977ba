// The native open and save dialogs as the page asks for them, answered with real input through the X
// server (typed names, Escape, clicked buttons) or, for choices of several entries, chosen in the dialog.
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/shell_texts.hpp"
#include "support/file_dialogs.hpp"
#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Extensions are given without a dot and in lower case, though names in capitals must match too.
const json documents_filter = {{"name", "เอกสาร (PDF / ภาพ)"}, {"extensions", {"pdf", "jpg", "jpeg", "png"}}};
const json excel_filter = {{"name", "Excel"}, {"extensions", {"xlsx"}}};

class DialogTest : public WindowTest {
 protected:
  // The base class goes first, since the folder lies under its data home.
  void SetUp() override {
    WindowTest::SetUp();
    folder_ = data_home() / "dialog files";
    fs::create_directories(folder_);
  }

  void TearDown() override {
    // Steps left over from a failed test may refer to local variables of its body, which are gone
    // by now, so they are dropped before the window is taken down.
    steps_.clear();
    WindowTest::TearDown();
  }

  // The stream is a temporary that closes at the end of its statement, so the content is written
  // before the path is returned. An existing file of that name is replaced.
  fs::path file(const std::string& name, const std::string& content = "x") {
    std::ofstream(folder_ / name) << content;
    return folder_ / name;
  }

  // Posts a request of kind "shell" without waiting; its answer lands in window.answer.
  void ask(const std::string& name, const json& args) {
    const json message = {{"kind", "shell"}, {"name", name}, {"args", args}};
    // The old answer is cleared first, so that answer() cannot take it for the new one. The script
    // returns null at once instead of awaiting the promise, because the test still has to work the
    // dialog that the promise waits for.
    js("window.answer = undefined; window.webkit.messageHandlers.tolvane.postMessage(" + message.dump() +
       ").then(a => { window.answer = a; }, e => { window.answer = {rejected: String(e)}; }); return null;");
  }

  json answer() {
    // Polls the page until the promise has settled; a rejected promise also counts, as an object
    // with the key rejected, which then fails the caller's comparison.
    const bool answered = spin_until([&] { return js("return window.answer !== undefined;") == true; });
    EXPECT_TRUE(answered) << "the dialog was not answered; last name seen: " << steps_.seen_name();
    if (!answered) keep_snapshots();
    return js("return window.answer;");
  }

  // What the dialogs still shown look like, beside the build, to see why they were not answered.
  void keep_snapshots() {
    // The caller owns the returned list but not the windows in it, so only the list is freed
    // below.
    GList* windows = gtk_window_list_toplevels();
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    int n = 0;
    // Hidden windows and the shell's main window are skipped. The counter keeps the pictures of
    // one test apart.
    for (GList* w = windows; w != nullptr; w = w->next)
      if (gtk_widget_get_mapped(GTK_WIDGET(w->data)) && w->data != static_cast<gpointer>(shell().window()))
        keep_window_picture(GTK_WIDGET(w->data), test + "-" + std::to_string(n++) + ".png");
    g_list_free(windows);
  }

  // Each dialog step of a test, in order.
  DialogSteps steps_;

  fs::path folder_;
};

// The envelope of a successful answer, for comparing whole answers.
json ok(const json& value) { return {{"ok", true}, {"value", value}}; }

// Asks the toolkit's filter about a name alone, with no file on disk. Only the display name is
// marked as given, so a rule that needs more, such as a MIME type, would not match.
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
  // The filter is read from the live dialog, so the test waits until it is up.
  ASSERT_TRUE(spin_until([] { return chooser() != nullptr; })) << "no dialog";
  GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser()));
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "เอกสาร (PDF / ภาพ)");
  // Capitals, mixed case and a Thai name must pass, as cameras and scanners often write extensions
  // in capitals.
  for (const char* shown : {"SCAN.JPG", "scan.jpeg", "ใบกำกับ.Pdf", "a.PNG"}) EXPECT_TRUE(filter_shows(filter, shown)) << shown;
  // The extension must stand at the end and after a dot: a name that is just "pdf" has none.
  for (const char* hidden : {"notes.txt", "scan.jpg.bak", "pdf"}) EXPECT_FALSE(filter_shows(filter, hidden)) << hidden;
  // Ctrl+L opens the dialog's location entry, where a bare name is taken relative to the folder
  // shown.
  steps_.then_enter_name({"key", "ctrl+l"}, "SCAN.JPG");
  // With multiple off the answer is a single path as text, not a list of one.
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
  // Both kinds go through the same steps. The steps refer to this round's variables, which is
  // sound because answer() waits for them within the round.
  for (const Case& c : cases) {
    ask("open_dialog", c.args);
    const int wanted = static_cast<int>(c.chosen.size());
    steps_.then([&] {
      GtkWidget* dialog = chooser();
      // The key is sent only once the listing shows exactly the wanted rows: for files that is two
      // of three, so the folder has been read and the filter applied. Sent earlier, Ctrl+A would
      // miss rows still to come.
      if (dialog == nullptr || listed_rows(dialog) != wanted) return false;
      start_xdotool(focused(dialog, {"key", "ctrl+a"}));
      return true;
    });
    // The key press takes effect some time after it was started, so the button is left alone until
    // the dialog itself reports the full selection.
    steps_.then([&] { return chooser() != nullptr && chosen_count(chooser()) == wanted; });
    steps_.then_click(GTK_TYPE_FILE_CHOOSER_DIALOG, c.accept);
    json expected = json::array();
    for (const fs::path& path : c.chosen) expected.push_back(path.string());
    json got = answer();
    // Sorting below needs a list, so another kind of answer ends the test here with its text.
    ASSERT_TRUE(got["value"].is_array()) << c.what << ": " << got;
    // The order of the chosen entries does not matter, so both sides are sorted before they are
    // compared.
    std::sort(got["value"].begin(), got["value"].end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, ok(expected)) << c.what;
    // The old dialog must be gone before the next request, or the next steps could act on it.
    ASSERT_TRUE(spin_until([] { return chooser() == nullptr; })) << c.what;
  }
}

// Giving up a dialog is a successful answer with null, not an error, and the same for files,
// folders and saving. With multiple on it is null as well, not an empty list.
TEST_F(DialogTest, EscapeAnswersNull) {
  const std::vector<std::pair<std::string, json>> cases = {
      {"open_dialog", {{"multiple", true}, {"filters", {documents_filter}}}},
      {"open_dialog", {{"directory", true}}},
      {"save_dialog", {{"defaultPath", "report.xlsx"}, {"filters", {excel_filter}}}},
  };
  for (const auto& [name, args] : cases) {
    ask(name, args);
    steps_.then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "Escape"});
    EXPECT_EQ(answer(), ok(nullptr)) << name << " " << args;
    ASSERT_TRUE(spin_until([] { return chooser() == nullptr; }));
  }
}

TEST_F(DialogTest, SaveShowsTheDefaultNameInItsFolder) {
  const std::string name = "ภาษีซื้อ บริษัท ตัวอย่าง 2568-01.xlsx";
  ask("save_dialog", {{"defaultPath", (folder_ / name).string()}, {"filters", {excel_filter}}});
  ASSERT_TRUE(spin_until([] { return chooser() != nullptr; })) << "no dialog";
  GtkWidget* dialog = chooser();
  // The toolkit gives out a copy of the name, to be freed here.
  gchar* shown = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
  EXPECT_STREQ(shown, name.c_str());
  g_free(shown);
  // The folder is taken once the toolkit has looked it up.
  EXPECT_TRUE(spin_until([&] {
    // The folder can be null until the lookup is done, so it is tested before it is compared.
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    const bool there = folder != nullptr && folder_ == folder;
    g_free(folder);
    return there;
  })) << "the dialog does not show the default path's folder";
  // With this on, the toolkit asks by itself before an existing file is chosen.
  EXPECT_EQ(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog)), TRUE);

  // What the user sees, kept beside the build for a look: the dialog once it has been painted.
  bool drawn = false;
  // Connected to run after the default handler, so the flag is set once the content has been
  // drawn. The plus sign turns the lambda into a plain function pointer, which the callback macro
  // needs.
  const gulong handler = g_signal_connect_after(dialog, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) {
                                                  *static_cast<bool*>(flag) = true;
                                                  // FALSE lets the signal go on to further handlers.
                                                  return FALSE;
                                                }),
                                                &drawn);
  // The dialog may have been painted before the handler was connected, so one more drawing is
  // asked for.
  gtk_widget_queue_draw(dialog);
  ASSERT_TRUE(spin_until([&] { return drawn; }));
  // The handler writes to a local variable, so it must not outlive this test.
  g_signal_handler_disconnect(dialog, handler);
  spin_for(std::chrono::milliseconds(300));
  keep_window_picture(dialog, "save-dialog.png");

  // Return accepts the suggested name as it stands. No file of that name exists, so no question
  // about replacing comes up.
  steps_.then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "Return"});
  EXPECT_EQ(answer(), ok((folder_ / name).string()));
}

// Whether the shown file chooser has come to show `folder` (the toolkit looks a folder up before it shows it).
bool chooser_shows(const fs::path& folder) {
  // The dialog is looked up again on each try, since it may not be open yet when the wait starts.
  return spin_until([&] {
    GtkWidget* dialog = chooser();
    if (dialog == nullptr) return false;
    gchar* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    const bool there = shown != nullptr && folder == shown;
    g_free(shown);
    return there;
  }, std::chrono::seconds(10));
}

// Files, folders and saving each remember their own folder: a choice of files moves the next
// choice of files, but neither the folder dialog nor the save dialog.
TEST_F(DialogTest, EachKindOfChoiceOpensWhereTheLastOneOfItsKindWasMade) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(folder_ / "scans");
  fs::create_directories(folder_ / "reports");
  const fs::path scan = folder_ / "scans" / "scan.pdf";
  std::ofstream(scan) << "x";
  const json add_files = {{"multiple", true}, {"filters", {documents_filter}}};
  const std::string suggested = "ภาษีซื้อ บริษัท ตัวอย่าง 2568-01.xlsx";
  // The default path is a bare name without a folder, so the place where the dialog opens comes
  // from what it remembers.
  const json save = {{"defaultPath", suggested}, {"filters", {excel_filter}}};
  const auto suggested_name_shown = [&] {
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser()));
    const bool shown = name != nullptr && suggested == name;
    g_free(name);
    return shown;
  };

  // At first every kind opens in the home folder; files are chosen elsewhere.
  ask("open_dialog", add_files);
  EXPECT_TRUE(chooser_shows(home)) << "files, at first";
  // A full path is typed, so the file can be chosen although the dialog shows the home folder.
  steps_.then_enter_name({"key", "ctrl+l"}, scan.string());
  // With multiple on, even one file is answered as a list.
  EXPECT_EQ(answer(), ok(json::array({scan.string()})));
  ASSERT_TRUE(spin_until([] { return chooser() == nullptr; }));

  // The next choice of files opens where the last was made; a folder to add is another kind.
  ask("open_dialog", add_files);
  EXPECT_TRUE(chooser_shows(folder_ / "scans")) << "files, again";
  steps_.then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "Escape"});
  EXPECT_EQ(answer(), ok(nullptr));
  ASSERT_TRUE(spin_until([] { return chooser() == nullptr; }));
  ask("open_dialog", {{"directory", true}, {"multiple", true}});
  EXPECT_TRUE(chooser_shows(home)) << "a folder";
  steps_.then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "Escape"});
  EXPECT_EQ(answer(), ok(nullptr));
  ASSERT_TRUE(spin_until([] { return chooser() == nullptr; }));

  // The save dialog likewise, each time with the name it was given.
  ask("save_dialog", save);
  EXPECT_TRUE(chooser_shows(home)) << "save, at first";
  EXPECT_TRUE(suggested_name_shown());
  // Ctrl+A selects the suggested name, so the typed path replaces it and is not added to it.
  steps_.then_enter_name({"key", "ctrl+a"}, (folder_ / "reports" / "report.xlsx").string());
  EXPECT_EQ(answer(), ok((folder_ / "reports" / "report.xlsx").string()));
  ASSERT_TRUE(spin_until([] { return chooser() == nullptr; }));
  ask("save_dialog", save);
  EXPECT_TRUE(chooser_shows(folder_ / "reports")) << "save, again";
  // Only the folder is remembered: the name is the suggested one again, not the report.xlsx typed
  // before.
  EXPECT_TRUE(suggested_name_shown());
  steps_.then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "Escape"});
  EXPECT_EQ(answer(), ok(nullptr));
}

TEST_F(DialogTest, AnExistingTargetIsReplacedOnlyAfterTheToolkitAsks) {
  const fs::path target = file("report.xlsx", "old");
  ask("save_dialog", {{"defaultPath", target.string()}, {"filters", {excel_filter}}});
  steps_.then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, {"key", "Return"});
  bool asked = false;
  // This step only notes that the question was shown; the click is a step of its own after it, so
  // asked stays false if no box comes up.
  steps_.then([&] {
    GtkWidget* box = shown_window(GTK_TYPE_MESSAGE_DIALOG);
    if (box == nullptr) return false;
    asked = true;
    return true;
  });
  // The label is the toolkit's own English one, unlike the Thai button of the application's box in
  // the next test.
  steps_.then_click(GTK_TYPE_MESSAGE_DIALOG, "Replace");
  EXPECT_EQ(answer(), ok(target.string()));
  EXPECT_TRUE(asked);
}

// The typed name "report" has no extension and names no file, so the toolkit has nothing to ask
// about. It becomes report.xlsx only afterwards, and that file may exist, so the application has
// to ask itself.
TEST_F(DialogTest, ANameCompletedToAnExistingFileIsReplacedOnlyAfterOurBoxAsks) {
  struct Case {
    std::string what;
    bool exists;
    std::string button;  // of our box; empty: no box expected
    json expected;
  };
  // The title tells the application's box from the toolkit's own, which is of the same widget
  // type.
  const std::string title(app::shell_texts::replace_title);
  // Declining answers null, just like a cancelled dialog; the other two cases give the completed
  // path.
  const std::vector<Case> cases = {
      {"declined", true, "ยกเลิก", nullptr},
      {"accepted", true, "แทนที่", (folder_ / "report.xlsx").string()},
      {"no such file", false, "", (folder_ / "report.xlsx").string()},
  };
  for (const Case& c : cases) {
    // Each case starts without the file, so an earlier one cannot bring up the box.
    fs::remove(folder_ / "report.xlsx");
    if (c.exists) file("report.xlsx", "old");
    ask("save_dialog", {{"defaultPath", (folder_ / "draft.xlsx").string()}, {"filters", {excel_filter}}});
    steps_.then_enter_name({"key", "ctrl+a"}, "report");
    // Filled in by a step that runs while answer() waits, so it is compared only after that call.
    std::string question;
    if (!c.button.empty()) {
      steps_.then([&] {
        GtkWidget* box = shown_window(GTK_TYPE_MESSAGE_DIALOG, title);
        if (box == nullptr) return false;
        gchar* text = nullptr;
        // Reading the property gives a copy of the text, which is freed below.
        g_object_get(box, "text", &text, nullptr);
        question = text != nullptr ? text : "";
        g_free(text);
        return true;
      });
      steps_.then_click(GTK_TYPE_MESSAGE_DIALOG, c.button, title);
    }
    EXPECT_EQ(answer(), ok(c.expected)) << c.what;
    if (!c.button.empty()) {
      // The question must name the completed file, not the shorter name that was typed.
      EXPECT_EQ(question, "มีไฟล์ชื่อ “report.xlsx” อยู่แล้ว ต้องการแทนที่หรือไม่") << c.what;
    }
    // No box may be left open, and in the last case this also catches one that came up without
    // need.
    EXPECT_EQ(shown_window(GTK_TYPE_MESSAGE_DIALOG), nullptr) << c.what;
    // The old file is never touched by the dialog itself.
    if (c.exists) {
      EXPECT_TRUE(fs::exists(folder_ / "report.xlsx")) << c.what;
    }
    ASSERT_TRUE(spin_until([] { return chooser() == nullptr; })) << c.what;
  }
}

// Wrong argument types and names that are no shell service get an error text in the envelope.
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
  // The refusals must come before a dialog is opened, since nobody would be there to close it.
  EXPECT_EQ(chooser(), nullptr);
}

}  // namespace
}  // namespace tolvane::test
