#include "app/shell/run.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "app/assets/assets.hpp"
#include "app/setup.hpp"
#include "app/shell/app_context.hpp"
#include "app/shell/shell.hpp"
#include "app/shell/shell_texts.hpp"
#include "platform/platform.hpp"

namespace tolvane::app {

namespace {

void write_stop_text(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

// The context is prepared on a thread of its own with a large stack, while this thread waits.
std::expected<AppContext, std::string> prepare_context_on_own_thread() {
  std::expected<AppContext, std::string> context = std::unexpected(std::string());
  auto thread = platform::run_on_thread_with_stack(context_thread_stack_bytes, [&context] {
    try {
      context = prepare_app_context(embedded_assets());
    } catch (const std::exception& error) {
      context = std::unexpected(std::string(error.what()));
    }
  });
  if (!thread)
    return std::unexpected(std::string(shell_texts::context_thread_failed) + ": " + thread.error());
  if (!context) return std::unexpected(std::string(shell_texts::context_failed) + context.error());
  return context;
}

}  // namespace

int run() {
  // Before any other thread exists: setting the environment races with every read of it.
  prepare_pdf_library_variable();
  const auto context = prepare_context_on_own_thread();
  if (!context) {
    write_stop_text(context.error());
    return start_failed_exit_code;
  }
  g_set_prgname(std::string(app_identifier).c_str());
  g_set_application_name(std::string(product_name).c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    write_stop_text(std::string(shell_texts::shell_failed) + std::string(shell_texts::no_display));
    return start_failed_exit_code;
  }
  // Never released: the process ends with the loop.
  auto* shell = new Shell(*context);
  g_signal_connect(shell->window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The window shows the page while the set-up runs; the page's first requests wait for its state.
  int exit_code = 0;
  shell->set_up([events = shell->events()] { return setup_app(events); },
                [&exit_code](const std::string& error) {
                  write_stop_text(std::string(shell_texts::setup_failed) + error);
                  exit_code = start_failed_exit_code;
                  gtk_main_quit();
                });
  gtk_main();
  // Releasing the state would stop and join the workers; the process ends without it.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exit_code);
}

}  // namespace tolvane::app
