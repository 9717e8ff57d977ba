/*
 * Runs a Python script as a child process, collects its standard output through a pipe and parses
 * that as JSON. A failed step fails the test and gives a null JSON value.
 */
#include "support/workbook.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/build_paths.hpp"

extern char** environ;

namespace tolvane::test {

nlohmann::json read_workbook(const std::filesystem::path& path) {
  std::string python = "/usr/bin/python3";
  std::string script = std::string(build_paths::source_dir) + "/core/tests/doc/read_workbook.py";
  std::string file = path.string();
  // The argument list points into the three strings above, which must outlive the spawn, and ends
  // with null.
  std::vector<char*> argv{python.data(), script.data(), file.data(), nullptr};
  int out[2];
  if (::pipe(out) != 0) {
    ADD_FAILURE() << "pipe failed";
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // Reading ends once the child has closed its output. It comes before waitpid, because a child
  // blocked on a full pipe would never exit.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  if (spawned != 0) {
    ADD_FAILURE() << "python3 could not be started";
    return nullptr;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the workbook reader failed on " << file;
    return nullptr;
  }
  // With exceptions turned off, output that is not JSON gives a discarded value instead of a
  // throw.
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace tolvane::test
