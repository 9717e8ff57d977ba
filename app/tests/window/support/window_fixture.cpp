/*
 * Runs the program's shell inside the test and makes its asynchronous work look synchronous: a
 * call is started, then spin_until turns the default main loop until a callback sets a flag.
 * Scripts, snapshots, page loads and X tools wait this way, so these helpers belong on the thread
 * that runs that loop. SetUp keeps a fixed order: environment, seed, context, toolkit, shell, then
 * the page load. page_holds, box_of_element and request go through js, so a script that throws in
 * them fails the test.
 */
#include "support/window_fixture.hpp"

#include <gtk/gtk.h>
#include <stdlib.h>

#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "app/assets/assets.hpp"
#include "app/setup.hpp"
#include "app/shell/app_context.hpp"
#include "app/shell/asset_scheme.hpp"
#include "app/shell_config.hpp"

namespace tolvane::test {

// The test pages' own table, generated from their web build for the window tests only.
std::span<const app::EmbeddedAsset> test_page_assets();

namespace {

struct JsOutcome {
  bool done = false;
  std::expected<nlohmann::json, std::string> value = nlohmann::json();
};

void take_js_outcome(GObject* view, GAsyncResult* result, gpointer data) {
  auto& outcome = *static_cast<JsOutcome*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // No value means that the script failed, for instance by throwing; the error's message then
  // becomes the unexpected value.
  if (value == nullptr) {
    outcome.value = std::unexpected(std::string(error != nullptr ? error->message : "no value"));
    if (error != nullptr) g_error_free(error);
  } else {
    // Undefined has no JSON form, so a body that returns nothing answers JSON null.
    gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
    outcome.value = json != nullptr ? nlohmann::json::parse(json) : nlohmann::json();
    g_free(json);
    g_object_unref(value);
  }
  outcome.done = true;
}

}  // namespace

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Wakes the loop now and then, so that the deadline is looked at while nothing else happens.
  const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool reached = true;
  // The condition is asked before the deadline, so one that already holds succeeds even with a
  // limit of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      reached = false;
      break;
    }
    // Blocks until an event is ready; the 20 ms tick bounds that sleep.
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return reached;
}

void spin_for(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  // The limit lies a second past the end, so that the condition normally ends the wait.
  spin_until([&] { return std::chrono::steady_clock::now() >= end; }, time + std::chrono::seconds(1));
}

void WindowTest::SetUp() {
  folder_ = std::make_unique<TestFolder>("window-test");
  // The environment must not change while another thread reads it, so this comes before the shell
  // starts its set-up thread.
  setenv("XDG_DATA_HOME", folder_->path().c_str(), 1);
  setenv("TOLVANE_ORT_DYLIB", (folder_->path() / "missing-onnxruntime.so").c_str(), 1);
  app::prepare_pdf_library_variable();
  // Asked for after the folder exists, because a seed() may write files into seed_base(), and
  // stored before the shell starts, so that the set-up finds the database filled.
  if (const std::string wanted = seed(); !wanted.empty()) {
    std::filesystem::create_directories(data_dir());
    auto made = seed::seed_database(data_dir(), wanted, seed_base());
    ASSERT_TRUE(made.has_value()) << made.error();
    seeded_ = std::move(*made);
  }
  auto context = app::prepare_app_context(app::embedded_assets());
  ASSERT_TRUE(context.has_value()) << context.error();
  context->assets.push_back(test_page_assets());
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  shell_ = std::make_unique<app::Shell>(*context);
  shell_->set_up([this] { return set_up_state(); }, [this](std::string text) { start_failure_ = std::move(text); });
  // A test that opts out gets control while the set-up may still be running, and has to wait
  // itself before using the page.
  if (!waits_for_set_up()) return;
  // A failure ends the wait too, so its text is reported at once and not after the full minute.
  ASSERT_TRUE(spin_until([&] { return shell_->serving() || start_failure_.has_value(); })) << "the set-up did not end";
  ASSERT_FALSE(start_failure_.has_value()) << *start_failure_;
  wait_for_load();
}

std::expected<std::unique_ptr<app::AppState>, std::string> WindowTest::set_up_state() {
  return app::setup_app(shell_->events());
}

// The shell's callbacks capture this fixture and call a virtual method. Dropping the shell here
// ends it while the derived test, start_failure_ and the data folder still exist; left to the
// destructors, it would outlive the first two.
void WindowTest::TearDown() { shell_.reset(); }

std::filesystem::path WindowTest::data_dir() const { return data_home() / app::app_identifier; }

void WindowTest::wait_for_load() {
  bool finished = false;
  const gulong handler = g_signal_connect(shell_->web_view(), "load-changed",
                                          G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                                            if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                                          }),
                                          &finished);
  // The load may have finished before the handler was connected, so an idle view with an address
  // counts as loaded as well.
  const bool loaded = spin_until([&] {
    return finished || (!webkit_web_view_is_loading(shell_->web_view()) &&
                        webkit_web_view_get_uri(shell_->web_view()) != nullptr);
  });
  // Disconnected before the check can return, because the handler points at the local flag.
  g_signal_handler_disconnect(shell_->web_view(), handler);
  ASSERT_TRUE(loaded) << "the page did not load";
}

void WindowTest::open_test_page(std::string_view name,
                                const std::vector<std::pair<std::string, std::string>>& query) {
  std::string uri = std::string(app::page_prefix) + "test-pages/" + std::string(name) + ".html";
  for (std::size_t i = 0; i < query.size(); ++i) {
    gchar* key = g_uri_escape_string(query[i].first.c_str(), nullptr, FALSE);
    gchar* value = g_uri_escape_string(query[i].second.c_str(), nullptr, FALSE);
    // Escaping keeps a & or = inside a value from splitting the query; doc 1 and width 532 give
    // ?doc=1&width=532.
    uri += (i == 0 ? "?" : "&") + std::string(key) + "=" + value;
    g_free(key);
    g_free(value);
  }
  webkit_web_view_load_uri(shell_->web_view(), uri.c_str());
  wait_for_load();
  // wait_for_load does not tell which page loaded, so the page is asked for its own address.
  ASSERT_TRUE(page_holds("location.href === " + nlohmann::json(uri).dump())) << "the test page did not open: " << uri;
}

std::expected<nlohmann::json, std::string> WindowTest::try_js(std::string_view body) {
  JsOutcome outcome;
  // A string_view need not end in a zero byte, which the length of -1 below relies on.
  const std::string text(body);
  webkit_web_view_call_async_javascript_function(shell_->web_view(), text.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, take_js_outcome, &outcome);
  if (!spin_until([&] { return outcome.done; })) return std::unexpected(std::string("no answer from the page"));
  return outcome.value;
}

nlohmann::json WindowTest::js(std::string_view body) {
  auto value = try_js(body);
  // The failure does not stop the test: the caller goes on with JSON null.
  EXPECT_TRUE(value.has_value()) << value.error() << "\nin: " << body;
  return value.value_or(nlohmann::json());
}

bool WindowTest::page_holds(const std::string& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    // Boolean() lets a found element count as true. A condition that throws fails the test even if
    // it holds later, so one that reads a property of an element not there yet needs ?. for it.
    if (js("return Boolean(" + condition + ");") == nlohmann::json(true)) return true;
    spin_for(std::chrono::milliseconds(50));
  }
  return false;
}

Box WindowTest::box_of_element(const std::string& selector) {
  // Dumping the selector as JSON yields a quoted, escaped JavaScript string, so quotes inside it
  // do no harm.
  return box_of(js("const r = document.querySelector(" + nlohmann::json(selector).dump() +
                   ").getBoundingClientRect();"
                   "return {left: r.left, top: r.top, width: r.width, height: r.height};"));
}

nlohmann::json WindowTest::request(const nlohmann::json& message) {
  return js("return await window.webkit.messageHandlers.tolvane.postMessage(" + message.dump() + ");");
}

Surface WindowTest::snapshot() {
  struct Outcome {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } outcome;
  webkit_web_view_get_snapshot(
      shell_->web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto& taken = *static_cast<Outcome*>(data);
        taken.surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        taken.done = true;
      },
      &outcome);
  EXPECT_TRUE(spin_until([&] { return outcome.done; }));
  EXPECT_NE(outcome.surface, nullptr);
  // The finished snapshot belongs to the caller, and Surface takes over that reference.
  return Surface(outcome.surface);
}

Surface WindowTest::on_screen() {
  GtkWidget* window = GTK_WIDGET(shell_->window());
  const int width = gtk_widget_get_allocated_width(window), height = gtk_widget_get_allocated_height(window);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(window), 0, 0, width, height);
  EXPECT_NE(shot, nullptr);
  // RGB24 is a layout that pixels_near can read. If the capture failed, the surface is returned as
  // created, all black.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (shot != nullptr) {
    cairo_t* cr = cairo_create(surface.get());
    gdk_cairo_set_source_pixbuf(cr, shot, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    g_object_unref(shot);
  }
  return surface;
}

void WindowTest::click(int x, int y) {
  run_x_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

void WindowTest::click_element(const std::string& selector) {
  const Box box = box_of_element(selector);
  click(box.left + box.width / 2, box.top + box.height / 2);
}

void WindowTest::xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  run_x_tool(argv);
}

void WindowTest::run_x_tool(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
  args.push_back(nullptr);
  GError* error = nullptr;
  GPid pid = 0;
  // Without DO_NOT_REAP_CHILD GLib would reap the tool itself, and the child watch below could not
  // learn its exit status.
  const gboolean started = g_spawn_async(nullptr, args.data(), nullptr,
                                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                         nullptr, nullptr, &pid, &error);
  ASSERT_TRUE(started) << (error != nullptr ? error->message : argv.front());
  // What the tool sends reaches the window while the tool runs, so the loop keeps turning meanwhile.
  struct End {
    bool ended = false;
    gint status = 0;
  };
  // Shared with the watch, which holds its own reference, so a tool that ends after the wait has
  // given up still writes to live memory.
  auto end = std::make_shared<End>();
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid,
      [](GPid child, gint status, gpointer data) {
        auto& state = **static_cast<std::shared_ptr<End>*>(data);
        state.ended = true;
        state.status = status;
        g_spawn_close_pid(child);
      },
      new std::shared_ptr<End>(end), [](gpointer data) { delete static_cast<std::shared_ptr<End>*>(data); });
  ASSERT_TRUE(spin_until([&] { return end->ended; }));
  // This is the raw wait status: it is 0 only for a normal exit with code 0, so a tool killed by a
  // signal fails here too.
  EXPECT_EQ(end->status, 0) << argv.front() << " failed";
}

}  // namespace tolvane::test
