/*
 * Replaces the web view's drop target with one on the surrounding box and forwards the toolkit's
 * drag signals to the page as events. The three signal handlers share one DropTarget, whose flag
 * turns a stream of identical motion signals into one "enter" followed by "over". A drop's URIs
 * pass through dropped_paths before drag_payload writes them as JSON.
 */
#include "app/shell/file_drops.hpp"

#include <nlohmann/json.hpp>

#include <cstring>
#include <utility>

#include "app/shell/dialog_options.hpp"

namespace tolvane::app {

namespace {

constexpr std::string_view drag_event = "drag";

struct DropTarget {
  std::shared_ptr<EventSink> events;
  bool inside = false;  // a motion has been seen since the last leave

  void send(std::string_view type, std::span<const std::string> paths = {}) {
    events->emit(drag_event, drag_payload(type, paths));  // a lost event changes nothing here
  }
};

// Two motions, a leave and the data of a drop reach the page as "enter", "over", "leave", "drop".
gboolean on_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) {
  auto& target = *static_cast<DropTarget*>(data);
  target.send(target.inside ? "over" : "enter");
  target.inside = true;
  return FALSE;  // the default handling answers the source
}

// The toolkit also sends a leave just before a drop.
void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  auto& target = *static_cast<DropTarget*>(data);
  target.inside = false;
  target.send("leave");
}

void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint, gpointer data) {
  auto& target = *static_cast<DropTarget*>(data);
  // Null when the data cannot be read as URIs; the page then still gets "drop", with an empty
  // list. The default handling finishes the drag, so nothing here does.
  gchar** uris = gtk_selection_data_get_uris(selection);
  const std::vector<std::string> paths = uris != nullptr ? dropped_paths(uris) : std::vector<std::string>{};
  g_strfreev(uris);
  target.send("drop", paths);
}

}  // namespace

std::vector<std::string> dropped_paths(const char* const* uris) {
  std::vector<std::string> paths;
  for (const char* const* uri = uris; *uri != nullptr; ++uri) {
    gchar* host = nullptr;
    gchar* filename = g_filename_from_uri(*uri, &host, nullptr);
    // A file URI naming another machine's host does not name a file here.
    const bool local = host == nullptr || std::strcmp(host, "localhost") == 0;
    if (filename != nullptr && local) paths.push_back(path_text(filename));
    g_free(filename);
    g_free(host);
  }
  return paths;
}

// dump() throws on text that is not UTF-8, so `paths` must already be converted, as dropped_paths
// does with path_text.
std::string drag_payload(std::string_view type, std::span<const std::string> paths) {
  return nlohmann::json{{"type", type}, {"paths", std::vector<std::string>(paths.begin(), paths.end())}}.dump();
}

void accept_file_drops(GtkWidget* box, WebKitWebView* view, std::shared_ptr<EventSink> events) {
  gtk_drag_dest_unset(GTK_WIDGET(view));
  static const GtkTargetEntry uri_list[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_dest_set(box, GTK_DEST_DEFAULT_ALL, uri_list, 1, GDK_ACTION_COPY);
  auto* target = new DropTarget{std::move(events)};
  // Ties the target's life to the box, whose signal handlers use it as a raw pointer.
  g_object_set_data_full(G_OBJECT(box), "tolvane-drop-target", target,
                         [](gpointer data) { delete static_cast<DropTarget*>(data); });
  g_signal_connect(box, "drag-motion", G_CALLBACK(on_motion), target);
  g_signal_connect(box, "drag-leave", G_CALLBACK(on_leave), target);
  g_signal_connect(box, "drag-data-received", G_CALLBACK(on_data), target);
}

}  // namespace tolvane::app
