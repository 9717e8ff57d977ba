// The window shell in the test's own process, on a virtual display, with the application state of a fresh
// data folder. The OCR side is left unavailable (its runtime library is named as a file that does not
// exist), so every answer that depends on it is known. Beside the program's web build the window serves
// the test pages (app/ui/tests/pages, under /test-pages/), each mounting one screen or component on its own.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shell/shell.hpp"
#include "app/seed/seed.hpp"
#include "support/pictures.hpp"
#include "support/test_folder.hpp"

namespace tolvane::test {

// Runs the main loop until `done` answers true; false when `limit` passes first.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::minutes(1));

// Runs the main loop for a while.
void spin_for(std::chrono::milliseconds time);

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

class WindowTest : public ::testing::Test {
 protected:
  // Starts as the program does (context, toolkit, window and page, the set-up on a thread of its own) and
  // waits for the set-up to end and the page to load.
  void SetUp() override;
  void TearDown() override;

  // The set-up that the window runs on its own thread: the program's, on the test's data folder. A test may
  // hold it back.
  virtual std::expected<std::unique_ptr<app::AppState>, std::string> set_up_state();
  // Whether SetUp waits for the set-up to end; a test that watches the start itself answers false.
  virtual bool waits_for_set_up() const { return true; }

  // A test that needs data in the program's database before the window starts answers a seed here (the
  // format of app/seed/seed.hpp); relative paths in it are taken from `seed_base()`. Empty: a fresh database.
  virtual std::string seed() const { return {}; }
  virtual std::filesystem::path seed_base() const { return data_home(); }

  app::Shell& shell() { return *shell_; }
  const std::filesystem::path& data_home() const { return folder_->path(); }
  // The program's own data folder under data_home(), where its database lives.
  std::filesystem::path data_dir() const;
  // The ids that seed() produced.
  const seed::Seeded& seeded() const { return seeded_; }

  // Runs `body` as the body of an async function in the page and answers its value as JSON, promises
  // awaited; the error text when it throws.
  std::expected<nlohmann::json, std::string> try_js(std::string_view body);
  // As try_js; a throw fails the test.
  nlohmann::json js(std::string_view body);

  // Waits until the JavaScript expression holds in the page, looking now and then for up to 30 s.
  bool page_holds(const std::string& condition);

  // Where the first element matching the selector stands in the view now.
  Box box_of_element(const std::string& selector);

  // Posts one request to the command channel as the page does and answers the envelope it gets.
  nlohmann::json request(const nlohmann::json& message);

  // Waits for the current load of the page to finish.
  void wait_for_load();

  // Loads the test page `name` (viewer, review, …) with the query values, under the program's security
  // policy and with the program's command channel, and waits for the load.
  void open_test_page(std::string_view name, const std::vector<std::pair<std::string, std::string>>& query = {});

  // What the view shows now.
  Surface snapshot();

  // What the window shows on the screen now, as the X server holds it.
  Surface on_screen();

  // A left click at a point of the view (the window sits at 0,0: no window manager), through the X
  // server's test extension.
  void click(int x, int y);

  // A left click, as click() does, at the middle of the first element matching the selector.
  void click_element(const std::string& selector);

  // Runs an X tool (xdotool, setxkbmap) on the test's display to its end, the main loop turning meanwhile so
  // that what it sends reaches the window.
  void run_x_tool(const std::vector<std::string>& argv);

  // Runs xdotool with `args` (real input through the X server's test extension) and waits for it to end,
  // the loop turning meanwhile.
  void xdotool(const std::vector<std::string>& args);

 private:
  std::unique_ptr<TestFolder> folder_;
  std::unique_ptr<app::Shell> shell_;
  std::optional<std::string> start_failure_;
  seed::Seeded seeded_;
};

}  // namespace tolvane::test
