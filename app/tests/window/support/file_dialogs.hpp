// The toolkit's own dialogs (file choosers, message boxes) as a person answers them: found among the
// process's windows and driven with real input through the X server, step by step from the main loop, so
// that the steps also run while a dialog turns a loop of its own.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::test {

// The shown top-level window of this process of the given kind whose title is `title` (any when empty).
GtkWidget* shown_window(GType type, const std::string& title = "");

// The shown file chooser, if any.
GtkWidget* chooser();

// The widgets inside `widget` (itself included), the toolkit's own parts too.
void collect(GtkWidget* widget, std::vector<GtkWidget*>& found);

// The rows the dialog's file list shows now.
int listed_rows(GtkWidget* dialog);

// The entries chosen in the file chooser now.
int chosen_count(GtkWidget* dialog);

// The screen point at the middle of the button of `window` labelled `label` (mnemonic marks ignored).
std::optional<std::pair<int, int>> button_point(GtkWidget* window, const std::string& label);

// The screen point in the first column of row `row` of the dialog's file list, if the list shows that row.
std::optional<std::pair<int, int>> row_point(GtkWidget* dialog, int row);

// Starts xdotool without waiting for it: for input sent from inside a dialog's own loop.
void start_xdotool(const std::vector<std::string>& args);

// xdotool arguments that focus `window` and then send `input`.
std::vector<std::string> focused(GtkWidget* window, std::vector<std::string> input);

// Steps run from the main loop one after another, each every 50 ms until it answers true. Steps not done
// when this goes are dropped.
class DialogSteps {
 public:
  DialogSteps() = default;
  ~DialogSteps() { clear(); }
  DialogSteps(const DialogSteps&) = delete;
  DialogSteps& operator=(const DialogSteps&) = delete;

  // Runs `act` after the steps added before it are done.
  void then(std::function<bool()> act);

  // Once a window of `type` titled `title` shows: focus it and send `input`.
  void then_type(GType type, std::vector<std::string> input, std::string title = "");

  // Once a window of `type` titled `title` shows: click its button labelled `label`.
  void then_click(GType type, std::string label, std::string title = "");

  // Once a window of `type` titled `title` shows and has been painted, keeps its picture as `name`
  // (keep_window_picture); `checks` runs on the window first.
  void then_keep_picture(GType type, std::string name, std::string title = "",
                         std::function<void(GtkWidget*)> checks = {});

  // Types `name` into the file chooser's focused name field after `keys`, then, once the field holds exactly
  // the name (the toolkit completes names inline: a completion is deleted), presses Enter.
  void then_enter_name(std::vector<std::string> keys, std::string name);

  // What the name field last held while then_enter_name waited for it.
  const std::string& seen_name() const { return seen_name_; }

  // Drops the steps not done yet.
  void clear();

 private:
  struct Step {
    std::function<bool()> act;
    Step* after;
    guint source = 0;
    bool done = false;
  };
  std::vector<std::unique_ptr<Step>> steps_;
  std::string seen_name_;
};

}  // namespace tolvane::test
