/*
 * Works GTK's file dialogs from the main loop as a person would, with xdotool for keys and clicks.
 * Each queued step is a 50 ms timer that does nothing until the step before it is done, then tries
 * its action until that returns true. Steps can therefore be queued before their dialog exists.
 * The free functions find the dialog among the toplevels and walk its widgets to get the screen
 * points to click.
 */
#include "support/file_dialogs.hpp"

#include <algorithm>

#include "support/pictures.hpp"

// Last: Xlib defines macros (None, Status, Bool) that clash with names in the headers above.
#include <gdk/gdkx.h>

namespace tolvane::test {

namespace {

// The window must be realized, as a mapped one is; before that it has no X id.
std::string xid(GtkWidget* window) { return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window))); }

}  // namespace

// Returns the first mapped toplevel of the type, or null; an empty title matches any window. Only
// the list is freed, since the widgets still belong to GTK.
GtkWidget* shown_window(GType type, const std::string& title) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr && found == nullptr; w = w->next) {
    auto* widget = GTK_WIDGET(w->data);
    const char* shown_title = gtk_window_get_title(GTK_WINDOW(widget));
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_mapped(widget) &&
        (title.empty() || (shown_title != nullptr && title == shown_title)))
      found = widget;
  }
  g_list_free(windows);
  return found;
}

GtkWidget* chooser() { return shown_window(GTK_TYPE_FILE_CHOOSER_DIALOG); }

// Lists a parent before its children, depth first. gtk_container_forall also visits the internal
// children of composite widgets, which gtk_container_foreach would skip.
void collect(GtkWidget* widget, std::vector<GtkWidget*>& found) {
  found.push_back(widget);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer list) {
      collect(child, *static_cast<std::vector<GtkWidget*>*>(list));
    }, &found);
}

// Counts the top-level rows of the first mapped tree view, the same one row_point picks; no list
// or no model counts as 0.
int listed_rows(GtkWidget* dialog) {
  std::vector<GtkWidget*> widgets;
  collect(dialog, widgets);
  for (GtkWidget* widget : widgets)
    if (GTK_IS_TREE_VIEW(widget) && gtk_widget_get_mapped(widget)) {
      GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget));
      return model != nullptr ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
    }
  return 0;
}

std::optional<std::pair<int, int>> row_point(GtkWidget* dialog, int row) {
  std::vector<GtkWidget*> widgets;
  collect(dialog, widgets);
  const auto list = std::ranges::find_if(widgets, [](GtkWidget* w) { return GTK_IS_TREE_VIEW(w) && gtk_widget_get_mapped(w); });
  // Rows count from 0, so with 3 rows listed, row 3 gives no point.
  if (list == widgets.end() || listed_rows(dialog) <= row) return std::nullopt;
  GtkTreeView* view = GTK_TREE_VIEW(*list);
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  GdkRectangle cell{};
  gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &cell);
  gtk_tree_path_free(path);
  int x = 0, y = 0, left = 0, top = 0;
  // The cell area is relative to the view's inner window, which leaves out the column headers. The
  // point goes from there to the view, then to the dialog, then to the screen by adding the dialog
  // window's origin.
  gtk_tree_view_convert_bin_window_to_widget_coords(view, cell.x + cell.width / 2, cell.y + cell.height / 2, &x, &y);
  gtk_widget_translate_coordinates(GTK_WIDGET(view), dialog, x, y, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(dialog), &left, &top);
  return std::make_pair(left + x, top + y);
}

int chosen_count(GtkWidget* dialog) {
  GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
  const int count = static_cast<int>(g_slist_length(names));
  // The caller owns both the list and the file names in it.
  g_slist_free_full(names, g_free);
  return count;
}

std::optional<std::pair<int, int>> button_point(GtkWidget* window, const std::string& label) {
  std::vector<GtkWidget*> widgets;
  collect(window, widgets);
  for (GtkWidget* widget : widgets) {
    if (!GTK_IS_BUTTON(widget)) continue;
    GtkButton* button = GTK_BUTTON(widget);
    std::string text = gtk_button_get_label(button) != nullptr ? gtk_button_get_label(button) : "";
    // Underscores mark mnemonics in GTK labels, so a button labelled "_Open" is found as "Open".
    std::erase(text, '_');
    if (text != label || !gtk_widget_get_mapped(GTK_WIDGET(button))) continue;
    int x = 0, y = 0, left = 0, top = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(button), window, gtk_widget_get_allocated_width(GTK_WIDGET(button)) / 2,
                                     gtk_widget_get_allocated_height(GTK_WIDGET(button)) / 2, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(window), &left, &top);
    return std::make_pair(left + x, top + y);
  }
  return std::nullopt;
}

void start_xdotool(const std::vector<std::string>& args) {
  std::vector<const gchar*> argv = {"xdotool"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  // Does not wait for xdotool: the main loop must keep running to handle the very input it sends.
  g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                nullptr);
}

std::vector<std::string> focused(GtkWidget* window, std::vector<std::string> input) {
  // xdotool runs chained commands in order, so {"key", "Return"} becomes a focus on this window,
  // waited for with --sync, and then the key press.
  std::vector<std::string> args = {"windowfocus", "--sync", xid(window)};
  args.insert(args.end(), input.begin(), input.end());
  return args;
}

void DialogSteps::then(std::function<bool()> act) {
  // Steps live on the heap because the timer and the following step keep bare pointers to them,
  // which must hold while the vector grows. Finished steps stay in the vector for the same reason.
  auto step = std::make_unique<Step>(Step{std::move(act), steps_.empty() ? nullptr : steps_.back().get()});
  step->source = g_timeout_add(50, [](gpointer data) -> gboolean {
    auto& self = *static_cast<Step*>(data);
    if (self.after != nullptr && !self.after->done) return G_SOURCE_CONTINUE;
    if (!self.act()) return G_SOURCE_CONTINUE;
    // Set before the timer goes away, so that clear() does not remove a source that no longer
    // exists.
    self.done = true;
    return G_SOURCE_REMOVE;
  }, step.get());
  steps_.push_back(std::move(step));
}

void DialogSteps::then_type(GType type, std::vector<std::string> input, std::string title) {
  then([type, input = std::move(input), title] {
    GtkWidget* window = shown_window(type, title);
    if (window == nullptr) return false;
    // The step is done once xdotool has started, not once the input has arrived, so a later step
    // has to check for the effect itself.
    start_xdotool(focused(window, input));
    return true;
  });
}

void DialogSteps::then_click(GType type, std::string label, std::string title) {
  then([type, label = std::move(label), title] {
    GtkWidget* window = shown_window(type, title);
    if (window == nullptr) return false;
    const auto point = button_point(window, label);
    // The window can be up before its button is mapped; the step then tries again.
    if (!point) return false;
    start_xdotool({"mousemove", std::to_string(point->first), std::to_string(point->second), "click", "1"});
    return true;
  });
}

void DialogSteps::then_keep_picture(GType type, std::string name, std::string title,
                                    std::function<void(GtkWidget*)> checks) {
  struct Painted {
    GtkWidget* window = nullptr;
    gulong handler = 0;
    int draws = 0;
  };
  // Shared by both steps and the draw handler. The window pointer is not owned, so the window must
  // stay open until the second step has run.
  auto painted = std::make_shared<Painted>();
  then([type, title, painted] {
    painted->window = shown_window(type, title);
    if (painted->window == nullptr) return false;
    // The handler holds the record of its own, so that it outlives these steps when they are dropped.
    painted->handler = g_signal_connect_data(
        painted->window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer record) {
          ++(*static_cast<std::shared_ptr<Painted>*>(record))->draws;
          return FALSE;
        }),
        new std::shared_ptr<Painted>(painted),
        [](gpointer record, GClosure*) { delete static_cast<std::shared_ptr<Painted>*>(record); }, G_CONNECT_AFTER);
    // A window that is already painted may not draw again by itself, and the next step waits for a
    // draw.
    gtk_widget_queue_draw(painted->window);
    return true;
  });
  // A few turns of 50 ms after the first paint, for the toolkit's late parts (icons, the file list).
  auto turns = std::make_shared<int>(0);
  then([painted, turns, name = std::move(name), checks = std::move(checks)] {
    // Turns count only once a draw was seen: the first such turn makes 1 and the sixth goes on,
    // about 250 ms later.
    if (painted->draws == 0 || ++*turns < 6) return false;
    // Disconnecting also deletes the handler's own shared pointer to the record.
    g_signal_handler_disconnect(painted->window, painted->handler);
    if (checks) checks(painted->window);
    keep_window_picture(painted->window, name);
    return true;
  });
}

void DialogSteps::then_enter_name(std::vector<std::string> keys, std::string name) {
  keys.insert(keys.end(), {"type", name});
  then_type(GTK_TYPE_FILE_CHOOSER_DIALOG, keys);
  auto settled = std::make_shared<int>(0);
  then([this, name, settled] {
    GtkWidget* dialog = chooser();
    if (dialog == nullptr) return false;
    GtkWidget* field = gtk_window_get_focus(GTK_WINDOW(dialog));
    if (field == nullptr || !GTK_IS_ENTRY(field)) return false;
    seen_name_ = gtk_entry_get_text(GTK_ENTRY(field));
    // Any other text starts the count again, so Enter is sent only after four turns in a row with
    // exactly this name.
    if (seen_name_ != name) {
      *settled = 0;
      // Inline completion adds a selected tail: for the name "out" the field may hold "output.png"
      // with "put.png" selected, and Delete removes just that tail.
      if (seen_name_.starts_with(name) && gtk_editable_get_selection_bounds(GTK_EDITABLE(field), nullptr, nullptr))
        start_xdotool(focused(dialog, {"key", "Delete"}));
      return false;
    }
    if (++*settled < 4) return false;
    start_xdotool(focused(dialog, {"key", "Return"}));
    return true;
  });
  // While the toolkit's completion popup is up, it takes Enter for itself; a person presses Enter again. Only
  // while the chooser stands alone with the name: a question on top of it must be answered by the test.
  auto waited = std::make_shared<int>(0);
  then([name, waited] {
    GtkWidget* dialog = chooser();
    // A closed chooser means Enter was taken, and a message dialog is left to the following steps;
    // either ends this one.
    if (dialog == nullptr || shown_window(GTK_TYPE_MESSAGE_DIALOG) != nullptr) return true;
    GtkWidget* field = gtk_window_get_focus(GTK_WINDOW(dialog));
    if (field == nullptr || !GTK_IS_ENTRY(field) || gtk_entry_get_text(GTK_ENTRY(field)) != name) return true;
    // Presses again at every 40th turn, about 2 seconds apart, which leaves the chooser time to
    // react to the last Enter.
    if (++*waited % 40 == 0) start_xdotool(focused(dialog, {"key", "Return"}));
    return false;
  });
}

void DialogSteps::clear() {
  // Pending timers must go before the steps are freed, because each holds a bare pointer to its
  // step.
  for (auto& step : steps_)
    if (!step->done) g_source_remove(step->source);
  steps_.clear();
}

}  // namespace tolvane::test
