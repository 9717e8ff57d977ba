// Handing work to the thread that runs the window's event loop.
#pragma once

#include <functional>

namespace tolvane::app {

// Runs `work` on the main thread through the default main context; callable from any thread. Work posted
// from one thread runs in the order it was posted. `work` must not throw; if the loop never runs again it
// is dropped unrun.
void post_to_main_thread(std::function<void()> work);

}  // namespace tolvane::app
