// The program's start: the environment, the application context on a thread of its own, the toolkit, the
// window, then the setup hook once the event loop runs.
#pragma once

namespace tolvane::app {

// The exit code of a start that stops before the window serves the page.
inline constexpr int start_failed_exit_code = 101;

// Writes the stop text to the error output and answers start_failed_exit_code when the start fails before
// the event loop. Otherwise runs the loop until the window closes and ends the process itself: 0 once the
// window is closed, start_failed_exit_code when the setup hook fails. The state is not released first (the
// OCR workers are not stopped; a file being read stays "processing" and is queued again at the next start).
int run();

}  // namespace tolvane::app
