#include "app/shell/main_thread.hpp"

#include <glib.h>

#include <utility>

namespace tolvane::app {

// Always queued, never run in place: g_main_context_invoke would run the work on the calling thread whenever
// that thread can acquire the default context (the main thread busy elsewhere, say, waiting on a join), which
// both leaves the main thread and lets it overtake work queued before it.
void post_to_main_thread(std::function<void()> work) {
  auto* box = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tolvane::app
