#include "app/shell/main_thread.hpp"

#include <glib.h>

#include <utility>

namespace tolvane::app {

void post_to_main_thread(std::function<void()> work) {
  auto* box = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tolvane::app
