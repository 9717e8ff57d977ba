/*
 * Runs a real X drag from a second GTK window onto the window under test. The source turns its
 * files into URIs and hands them over when the drop asks for them, while its signal handlers set
 * flags that a test polls. The fixture makes the page collect the shell's drag events in
 * window.drags, moves the pointer with xdotool and reads that list back to know when to go on.
 */
#include "support/drops.hpp"

namespace tolvane::test {

DragSource::DragSource(const std::vector<std::filesystem::path>& files) {
  for (const std::filesystem::path& file : files) {
    // Paths must be absolute: for a relative one g_filename_to_uri returns null, from which no
    // string can be built.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    uris_.emplace_back(uri);
    g_free(uri);
  }
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  gtk_window_move(GTK_WINDOW(window_), left, top);
  // A label has no input window of its own, so the event box around it receives the press that
  // starts the drag.
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
  gtk_container_add(GTK_CONTAINER(window_), box);
  static const GtkTargetEntry uri_list[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
                     auto& source = *static_cast<DragSource*>(self);
                     std::vector<gchar*> list;
                     // The array borrows the buffers of uris_ and ends in null, as GTK expects;
                     // GTK encodes its own copy during the call.
                     for (std::string& uri : source.uris_) list.push_back(uri.data());
                     list.push_back(nullptr);
                     gtk_selection_data_set_uris(data, list.data());
                   }),
                   this);
  g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                     static_cast<DragSource*>(self)->began_ = true;
                   }),
                   this);
  g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                     static_cast<DragSource*>(self)->ended_ = true;
                   }),
                   this);
  // The widget counts as mapped as soon as the map is asked for, which can be before the X server has
  // done it; a press sent then goes to whatever is below. The server's own word is the map event.
  g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<DragSource*>(self)->mapped_ = true;
                     return FALSE;
                   }),
                   this);
  gtk_widget_show_all(window_);
}

DragSource::~DragSource() { gtk_widget_destroy(window_); }

void DropWindowTest::SetUp() {
  WindowTest::SetUp();
  // A fatal failure in the base SetUp only returns from that function, so without this check the
  // script would run against a window that did not come up.
  if (HasFatalFailure()) return;
  js("window.drags = []; window.addEventListener('tolvane-event', e => {"
     " if (e.detail.name === 'drag') window.drags.push(e.detail.payload); });");
}

void DropWindowTest::TearDown() {
  xdotool({"mouseup", "1"});  // never leave the button held for the next test
  WindowTest::TearDown();
}

nlohmann::json DropWindowTest::drags() { return js("return window.drags;"); }

bool DropWindowTest::heard(const std::string& type) {
  for (const nlohmann::json& drag : drags())
    if (drag["type"] == type) return true;
  return false;
}

// Looks at everything heard since SetUp, so a type that came earlier ends the wait before the
// pointer moves. The changing x makes each move a real motion: from x = 700 it goes 700, 701, up
// to 719, then back to 700.
bool DropWindowTest::move_until_heard(int x, int y, const std::vector<std::string>& types) {
  int nudge = 0;
  return spin_until(
      [&] {
        for (const std::string& type : types)
          if (heard(type)) return true;
        xdotool({"mousemove", std::to_string(x + nudge % 20), std::to_string(y)});
        ++nudge;
        return false;
      },
      std::chrono::minutes(2));
}

void DropWindowTest::drag_onto_window(DragSource& source) {
  ASSERT_TRUE(spin_until([&] { return source.shown(); })) << "the source window did not show";
  const int x = DragSource::left + DragSource::width / 2, y = DragSource::top + DragSource::height / 2;
  xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
  // From the centre at (1650, 250) the pointer goes to x = 1635, 1620 and 1605, still inside the
  // source, so the drag begins there before the pointer leaves for the main window.
  for (int step = 1; step <= 3; ++step) xdotool({"mousemove", std::to_string(x - 15 * step), std::to_string(y)});
  ASSERT_TRUE(spin_until([&] { return source.began(); })) << "the press on the source started no drag";
  ASSERT_TRUE(move_until_heard(700, 400, {"enter", "over"})) << "the page never heard the drag: " << drags();
}

}  // namespace tolvane::test
