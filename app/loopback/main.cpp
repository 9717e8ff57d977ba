// tolvane_loopback [--ocr scripted:FILE]
//
// The backend of the program behind the test transport: the same start-up (data folder from
// XDG_DATA_HOME, database, OCR workers), web build, security policy and dispatcher as the window, served on
// a free port of 127.0.0.1. The first line on standard output is the page's address with its token. Runs
// until SIGINT or SIGTERM.
#include <glib-unix.h>

#include <csignal>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/dispatch.hpp"
#include "app/setup.hpp"
#include "loopback/event_stream.hpp"
#include "loopback/scripted_ocr.hpp"
#include "loopback/server.hpp"

namespace {

int usage() {
  std::fputs("usage: tolvane_loopback [--ocr scripted:FILE]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvane;
  // Before any thread exists (see prepare_pdf_library_variable).
  app::prepare_pdf_library_variable();

  std::optional<std::string> script_path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    constexpr std::string_view scripted = "scripted:";
    if (arg == "--ocr" && i + 1 < argc && std::string_view(argv[i + 1]).starts_with(scripted)) {
      script_path = std::string(std::string_view(argv[++i]).substr(scripted.size()));
    } else {
      return usage();
    }
  }
  jobs::WorkerRuntime runtime = jobs::engine_runtime();
  if (script_path) {
    auto scripted = loopback::scripted_runtime_file(*script_path);
    if (!scripted) {
      std::fprintf(stderr, "tolvane_loopback: %s\n", scripted.error().c_str());
      return 2;
    }
    runtime = std::move(*scripted);
  }

  auto events = std::make_shared<loopback::EventStream>();
  auto state = app::setup_app(events, runtime);
  if (!state) {
    std::fprintf(stderr, "Failed to setup app: %s\n", state.error().c_str());
    return 1;
  }
  {
    app::CommandDispatcher dispatcher(state->get(), loopback::post_to_main);
    loopback::LoopbackServer server(dispatcher, events, loopback::random_token());
    if (auto listening = server.listen(); !listening) {
      std::fprintf(stderr, "tolvane_loopback: %s\n", listening.error().c_str());
      return 1;
    }
    std::printf("%s\n", server.page_url().c_str());
    std::fflush(stdout);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const auto quit = +[](gpointer l) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(l));
      return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  }
  return 0;
}
