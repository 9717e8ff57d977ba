#include "support/window_fixture.hpp"

#include <gtk/gtk.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include "app/assets/assets.hpp"
#include "app/setup.hpp"
#include "app/shell/app_context.hpp"
#include "app/shell_config.hpp"

namespace tolvane::test {

namespace {

struct JsOutcome {
  bool done = false;
  std::expected<nlohmann::json, std::string> value = nlohmann::json();
};

void take_js_outcome(GObject* view, GAsyncResult* result, gpointer data) {
  auto& outcome = *static_cast<JsOutcome*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    outcome.value = std::unexpected(std::string(error != nullptr ? error->message : "no value"));
    if (error != nullptr) g_error_free(error);
  } else {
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
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      reached = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return reached;
}

void spin_for(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  spin_until([&] { return std::chrono::steady_clock::now() >= end; }, time + std::chrono::seconds(1));
}

void WindowTest::SetUp() {
  folder_ = std::make_unique<TestFolder>("window-test");
  setenv("XDG_DATA_HOME", folder_->path().c_str(), 1);
  setenv("TOLVANE_ORT_DYLIB", (folder_->path() / "missing-onnxruntime.so").c_str(), 1);
  app::prepare_pdf_library_variable();
  if (const std::string wanted = seed(); !wanted.empty()) {
    std::filesystem::create_directories(data_dir());
    auto made = seed::seed_database(data_dir(), wanted, seed_base());
    ASSERT_TRUE(made.has_value()) << made.error();
    seeded_ = std::move(*made);
  }
  auto context = app::prepare_app_context(app::embedded_assets());
  ASSERT_TRUE(context.has_value()) << context.error();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  shell_ = std::make_unique<app::Shell>(*context);
  auto state = app::setup_app(shell_->events());
  ASSERT_TRUE(state.has_value()) << state.error();
  shell_->serve(std::move(*state));
  wait_for_load();
}

void WindowTest::TearDown() { shell_.reset(); }

std::filesystem::path WindowTest::data_dir() const { return data_home() / app::app_identifier; }

void WindowTest::wait_for_load() {
  bool finished = false;
  const gulong handler = g_signal_connect(shell_->web_view(), "load-changed",
                                          G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                                            if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                                          }),
                                          &finished);
  const bool loaded = spin_until([&] {
    return finished || (!webkit_web_view_is_loading(shell_->web_view()) &&
                        webkit_web_view_get_uri(shell_->web_view()) != nullptr);
  });
  g_signal_handler_disconnect(shell_->web_view(), handler);
  ASSERT_TRUE(loaded) << "the page did not load";
}

std::expected<nlohmann::json, std::string> WindowTest::try_js(std::string_view body) {
  JsOutcome outcome;
  const std::string text(body);
  webkit_web_view_call_async_javascript_function(shell_->web_view(), text.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, take_js_outcome, &outcome);
  if (!spin_until([&] { return outcome.done; })) return std::unexpected(std::string("no answer from the page"));
  return outcome.value;
}

nlohmann::json WindowTest::js(std::string_view body) {
  auto value = try_js(body);
  EXPECT_TRUE(value.has_value()) << value.error() << "\nin: " << body;
  return value.value_or(nlohmann::json());
}

bool WindowTest::page_holds(const std::string& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (js("return Boolean(" + condition + ");") == nlohmann::json(true)) return true;
    spin_for(std::chrono::milliseconds(50));
  }
  return false;
}

Box WindowTest::box_of_element(const std::string& selector) {
  return box_of(js("const r = document.querySelector(" + nlohmann::json(selector).dump() +
                   ").getBoundingClientRect();"
                   "return {left: r.left, top: r.top, width: r.width, height: r.height};"));
}

void WindowTest::keep_shot(cairo_surface_t* surface, const std::string& name) {
  std::vector<std::filesystem::path> folders{data_home()};
  if (const char* shots = std::getenv("TOLVANE_SHOTS_DIR"); shots != nullptr && *shots != '\0') {
    folders.emplace_back(shots);
  }
  for (const auto& folder : folders) {
    std::filesystem::create_directories(folder);
    EXPECT_EQ(cairo_surface_write_to_png(surface, (folder / (name + ".png")).c_str()), CAIRO_STATUS_SUCCESS)
        << folder;
  }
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
  return Surface(outcome.surface);
}

void WindowTest::click(int x, int y) {
  run_x_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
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
  const gboolean started = g_spawn_async(nullptr, args.data(), nullptr,
                                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                         nullptr, nullptr, &pid, &error);
  ASSERT_TRUE(started) << (error != nullptr ? error->message : argv.front());
  // What the tool sends reaches the window while the tool runs, so the loop keeps turning meanwhile.
  struct End {
    bool ended = false;
    gint status = 0;
  };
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
  EXPECT_EQ(end->status, 0) << argv.front() << " failed";
}

}  // namespace tolvane::test
