// The window shell in the test's own process, on a virtual display, with the application state of a fresh
// data folder. The OCR side is left unavailable (its runtime library is named as a file that does not
// exist), so every answer that depends on it is known.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/shell.hpp"
#include "app/seed/seed.hpp"
#include "support/pixels.hpp"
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
  // Starts as the program does (context, toolkit, window, setup hook, page) and waits for the page.
  void SetUp() override;
  void TearDown() override;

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

  // Waits until the JavaScript expression holds in the page; false when it did not within 30 s.
  bool page_holds(const std::string& condition);

  // Where the first element that the CSS selector finds stands in the view.
  Box box_of_element(const std::string& selector);

  // Keeps a snapshot that a check judges as a PNG named `name` in the test's folder, and in the folder that
  // TOLVANE_SHOTS_DIR names, when set, for a person to look at.
  void keep_shot(cairo_surface_t* surface, const std::string& name);

  // Posts one request to the command channel as the page does and answers the envelope it gets.
  nlohmann::json request(const nlohmann::json& message);

  // Waits for the current load of the page to finish.
  void wait_for_load();

  // What the view shows now.
  Surface snapshot();

  // A left click at a point of the view (the window sits at 0,0: no window manager), through the X
  // server's test extension.
  void click(int x, int y);

  // Runs an X tool (xdotool, setxkbmap) on the test's display to its end, the main loop turning meanwhile so
  // that what it sends reaches the window.
  void run_x_tool(const std::vector<std::string>& argv);

  // Runs xdotool with `args` (real input through the X server's test extension) and waits for it to end,
  // the loop turning meanwhile.
  void xdotool(const std::vector<std::string>& args);

 private:
  std::unique_ptr<TestFolder> folder_;
  std::unique_ptr<app::Shell> shell_;
  seed::Seeded seeded_;
};

}  // namespace tolvane::test
