// The program itself, started as a user starts it: its stops before the window serves, and its end when
// the window is closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/build_paths.hpp"
#include "app/shell_config.hpp"
#include "jobs/texts.hpp"
#include "support/raw_sqlite.hpp"
#include "support/test_folder.hpp"

// Last: Xlib defines macros (None, Status, Bool) that clash with names in the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace tolvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path program = fs::path(build_paths::bin_dir) / "tolvane";

// The program running with this environment's variables changed as given (nullopt: unset), its error
// output going to a file.
class Running {
 public:
  Running(const fs::path& error_file, const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string variable = *entry;
      if (!changes.contains(variable.substr(0, variable.find('=')))) variables.push_back(variable);
    }
    for (const auto& [name, value] : changes)
      if (value) variables.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    started_ = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Running() {
    if (started_ && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return started_; }

  // The exit status once the program ends within `limit`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
  }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
  bool ended_ = false;
};

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The error handler that was in place before a walk over the windows.
XErrorHandler handler_before_walk = nullptr;

// A top-level window may go away between listing the windows and asking about it (the program makes and drops
// short-lived windows as it starts): the request then fails with BadWindow, which is no fault of the program.
// Any other error goes on to the handler before.
int ignore_vanished_windows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return handler_before_walk != nullptr ? handler_before_walk(display, error) : 0;
}

// The shown top-level window of the display with this title (UTF-8), or 0.
Window shown_window_titled(Display* display, const std::string& title) {
  handler_before_walk = XSetErrorHandler(ignore_vanished_windows);
  struct RestoreHandler {
    Display* display;
    ~RestoreHandler() {
      XSync(display, False);
      XSetErrorHandler(handler_before_walk);
    }
  } restore{display};
  const Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, children[i], name_atom, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &value) == Success &&
        value != nullptr) {
      if (std::string(reinterpret_cast<char*>(value), items) == title) found = children[i];
      XFree(value);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// What a window manager sends when the user closes a window.
void send_delete_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

class ProgramTest : public ::testing::Test {
 protected:
  TestFolder folder_{"program-test"};
  const fs::path errors_ = folder_.path() / "stderr.txt";
  // A fresh data folder; the OCR side stays off, so that the start is quick.
  std::map<std::string, std::optional<std::string>> environment_ = {
      {"XDG_DATA_HOME", folder_.path().string()},
      {"TOLVANE_ORT_DYLIB", (folder_.path() / "missing-onnxruntime.so").string()},
  };
};

TEST_F(ProgramTest, WithoutADisplayStopsWithCode101) {
  environment_["DISPLAY"] = std::nullopt;
  environment_["WAYLAND_DISPLAY"] = std::nullopt;
  Running running(errors_, environment_);
  ASSERT_TRUE(running.started());
  EXPECT_EQ(running.wait_for_exit(1min), 101);
  EXPECT_TRUE(read_text(errors_).starts_with("error while running Tolvane: ")) << read_text(errors_);
}

TEST_F(ProgramTest, ADatabaseOfANewerVersionStopsTheStart) {
  const fs::path data = folder_.path() / "com.marvek.tolvane";
  fs::create_directories(data);
  run_sql(data / "tolvane.db", "PRAGMA user_version = 3;");
  Running running(errors_, environment_);
  ASSERT_TRUE(running.started());
  EXPECT_EQ(running.wait_for_exit(1min), 101);
  EXPECT_NE(read_text(errors_).find(std::string("Failed to setup app: ") + jobs::texts::database_too_new + "\n"),
            std::string::npos)
      << read_text(errors_);
  // The refused file is left as it was.
  EXPECT_EQ(query_value(data / "tolvane.db", "PRAGMA user_version"), "3");
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheProcessWithCode0) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Running running(errors_, environment_);
  ASSERT_TRUE(running.started());
  Window window = 0;
  for (auto deadline = std::chrono::steady_clock::now() + 1min;
       window == 0 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms))
    window = shown_window_titled(display, std::string(app::main_window.title));
  ASSERT_NE(window, 0u) << read_text(errors_);
  // The start has made the database by the time the page is served; the close comes after that.
  for (auto deadline = std::chrono::steady_clock::now() + 1min;
       !fs::exists(folder_.path() / "com.marvek.tolvane" / "tolvane.db") && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(20ms);
  send_delete_window(display, window);
  // It ends at once (no workers are joined); the limit only tells a hang from a slow, shared machine.
  EXPECT_EQ(running.wait_for_exit(30s), 0) << read_text(errors_);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace tolvane::test
