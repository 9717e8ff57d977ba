// A web process that dies takes the page with it; the shell loads the page again in a fresh one.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

using nlohmann::json;

// This process's children whose command name starts with `name`.
std::vector<pid_t> children_named(const std::string& name) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    // Entries such as "self" or "meminfo" are not processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process may end between the listing and this read; the line is then empty and the entry is
    // skipped below.
    std::getline(stat, line);
    // pid (comm) state ppid ...
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    pid_t parent = 0;
    char state = 0;
    // Reading on from the last ')' keeps a command name with spaces or parentheses from shifting
    // the fields.
    std::istringstream rest(line.substr(close + 1));
    rest >> state >> parent;
    if (parent == getpid() && comm.starts_with(name)) found.push_back(std::stoi(pid));
  }
  return found;
}

TEST_F(WindowTest, PageComesBackAfterTheWebProcessDies) {
  js("window.marker = 'old page';");
  // Linux cuts a command name to 15 characters, so the final "s" is missing here.
  const std::vector<pid_t> web = children_named("WebKitWebProces");
  ASSERT_FALSE(web.empty()) << "no web process found";
  int finished = 0;
  // Connected before the kill, so the finish of the new load cannot be missed and the first load
  // is not counted.
  g_signal_connect(shell().web_view(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
                     if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(count);
                   }),
                   &finished);
  for (pid_t pid : web) kill(pid, SIGKILL);
  ASSERT_TRUE(spin_until([&] { return finished > 0; })) << "the page was not loaded again";
  // The marker lived in the old page's global object, so its absence shows a new document and not
  // the old one carried on.
  EXPECT_EQ(js("return window.marker === undefined;"), true);
  EXPECT_STREQ(webkit_web_view_get_uri(shell().web_view()), "tolvane://app/index.html");
  // A command must get through too: the new page can talk to the shell.
  EXPECT_EQ(request({{"kind", "cmd"}, {"name", "ocr_status"}, {"args", json::object()}})["ok"], true);
}

}  // namespace
}  // namespace tolvane::test
