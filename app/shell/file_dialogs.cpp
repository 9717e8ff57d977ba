/*
 * Turns a page request into a modal native dialog and answers it later from the dialog's response
 * signal, so no call here waits for the user. serve_shell_request parses the arguments, then
 * show_open_dialog or show_save_dialog builds the dialog and passes a heap-allocated request
 * through the signal's data pointer. The response handler takes that request back, releases the
 * dialog, remembers the choice and replies. A save may go one step further, into confirm_replace,
 * which then owns the request. File names keep the system's bytes for file tests and for the
 * folder memory, and become UTF-8 only for replies and on-screen text.
 */
#include "app/shell/file_dialogs.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/dialog_options.hpp"
#include "app/shell/shell_texts.hpp"
#include "jobs/json_writer.hpp"

namespace tolvane::app {

namespace {

// Created in show_open_dialog and deleted at the end of on_open_response. `multiple` is kept
// because the form of the answer depends on what was asked, not just on what was chosen.
struct OpenRequest {
  bool multiple;
  DialogKind kind;
  std::shared_ptr<DialogFolders> folders;
  CommandReply reply;
};

// Like OpenRequest, but ownership can pass on to confirm_replace, which needs `parent` for its
// box. `extension` is taken from the filters when the dialog is shown, as the filters themselves
// are not kept.
struct SaveRequest {
  GtkWindow* parent;
  std::optional<std::string> extension;
  std::shared_ptr<DialogFolders> folders;
  CommandReply reply;
};

// The toolkit takes null-terminated strings, which a string_view does not promise. The temporary
// copy lives until the end of the calling expression, so its c_str() may be passed to a call but
// not stored.
std::string text(std::string_view view) { return std::string(view); }

// The extensions of one filter are alternatives: "pdf" and "jpg" give it the patterns
// "*.[pP][dD][fF]" and "*.[jJ][pP][gG]". An empty list adds no filter.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions)
      gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

// GLib returns a new string, freed here once copied. "/data/scan.pdf" gives "/data"; a bare
// "scan.pdf" gives ".", which is why start_at looks for a slash first.
std::string parent_folder(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  std::string result = folder;
  g_free(folder);
  return result;
}

std::string base_name(const std::string& path) {
  gchar* name = g_path_get_basename(path.c_str());
  std::string result = name;
  g_free(name);
  return result;
}

// An existing folder opens as it is; a file opens its folder with the file chosen (open) or named (save). A
// path without a folder of its own (the save dialog's suggested name) or none at all opens `folder`.
void start_at(GtkFileChooser* chooser, const std::optional<std::string>& path, bool save, const std::string& folder) {
  if (path && g_file_test(path->c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return;
  }
  // Without this test "report.xlsx" would have the parent ".", which exists, and the dialog would
  // open the working directory instead of `folder`.
  const bool has_folder = path && path->find('/') != std::string::npos;
  // A parent folder that is gone also falls back to `folder`; a save dialog still gets the
  // suggested name below.
  if (has_folder && g_file_test(parent_folder(*path).c_str(), G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(chooser, parent_folder(*path).c_str());
  else
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (!path) return;
  // A name to save under need not exist yet, while a file to open is preselected only if it does.
  if (save)
    gtk_file_chooser_set_current_name(chooser, base_name(*path).c_str());
  else if (g_file_test(path->c_str(), G_FILE_TEST_EXISTS))
    gtk_file_chooser_set_filename(chooser, path->c_str());
}

// The chosen file names as the system gives them.
std::vector<std::string> chosen_filenames(GtkFileChooser* chooser) {
  std::vector<std::string> filenames;
  // The caller owns both the list and its strings, so each string is freed once copied and the
  // nodes are freed after the loop.
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* name = names; name != nullptr; name = name->next) {
    filenames.emplace_back(static_cast<const char*>(name->data));
    g_free(name->data);
  }
  g_slist_free(names);
  return filenames;
}

// Takes ownership of the request, so it is freed on return. The names are read before the unref,
// which gives up the reference held since the dialog was created. Any response but accept leaves
// the list empty, and the page gets null.
void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<OpenRequest> request(static_cast<OpenRequest*>(data));
  std::vector<std::string> filenames;
  if (response == GTK_RESPONSE_ACCEPT) filenames = chosen_filenames(GTK_FILE_CHOOSER(dialog));
  g_object_unref(dialog);
  // The folder memory gets the unconverted name: after path_text a name that is not UTF-8 would no
  // longer match the one on disk. The first of several files stands for the whole choice.
  if (!filenames.empty()) request->folders->remember(request->kind, filenames.front());
  std::vector<std::string> paths;
  for (const std::string& filename : filenames) paths.push_back(path_text(filename));
  request->reply(true, open_dialog_answer(paths, request->multiple));
}

// The name the user typed lacked the extension, and the file with it exists: our own box asks first.
void confirm_replace(std::unique_ptr<SaveRequest> request, const std::string& filename) {
  // The file name is passed as an argument to "%s", never as part of the format, so a percent sign
  // in it is shown as it is.
  GtkWidget* box = gtk_message_dialog_new(request->parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s%s%s",
                                          text(shell_texts::replace_question_before).c_str(),
                                          path_text(base_name(filename)).c_str(),
                                          text(shell_texts::replace_question_after).c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", text(shell_texts::replace_detail).c_str());
  gtk_window_set_title(GTK_WINDOW(box), text(shell_texts::replace_title).c_str());
  gtk_dialog_add_button(GTK_DIALOG(box), text(shell_texts::replace_cancel).c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), text(shell_texts::replace_accept).c_str(), GTK_RESPONSE_ACCEPT);
  // Pressing Enter straight away keeps the existing file.
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
  struct Pending {
    std::unique_ptr<SaveRequest> request;
    std::string answer;
  };
  // The handler below captures nothing, so the request and the ready-made answer reach it through
  // the data pointer.
  auto* pending = new Pending{std::move(request), jobs::json_string(path_text(filename))};
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<Pending> answered(static_cast<Pending*>(data));
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     // Closing the box without a button is also a response other than accept, so
                     // it answers null and the file is not offered for replacement.
                     answered->request->reply(true, response == GTK_RESPONSE_ACCEPT ? answered->answer : "null");
                   }),
                   pending);
  gtk_widget_show_all(box);
}

// Replies at once with null or the final path, or leaves the reply to confirm_replace. With the
// extension "xlsx", a typed "report" becomes "report.xlsx" and may need the second question; a
// typed "report.XLSX" stays as it is and does not.
void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<SaveRequest> request(static_cast<SaveRequest*>(data));
  gchar* chosen = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
  g_object_unref(dialog);
  if (chosen == nullptr) return request->reply(true, "null");
  const std::string typed = chosen;
  g_free(chosen);
  // The export appends the extension too; a typed "report" must not replace "report.xlsx" unasked. The
  // toolkit's own confirmation has already asked about the name as typed.
  const std::string filename = request->extension ? with_extension(typed, *request->extension) : typed;
  // Done before the second question, so the folder is remembered even if the user then declines to
  // replace the file.
  request->folders->remember(DialogKind::save, filename);
  if (filename != typed && g_file_test(filename.c_str(), G_FILE_TEST_EXISTS))
    return confirm_replace(std::move(request), filename);
  request->reply(true, jobs::json_string(path_text(filename)));
}

void show_open_dialog(GtkWindow* parent, const std::shared_ptr<DialogFolders>& folders,
                      const OpenDialogOptions& options, CommandReply reply) {
  const GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = text(options.directory ? shell_texts::open_folder_title : shell_texts::open_files_title);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent, action, text(options.directory ? shell_texts::choose : shell_texts::open).c_str(),
      text(shell_texts::cancel).c_str());
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!options.directory) add_filters(chooser, options.filters);
  const DialogKind kind = dialog_kind(options);
  start_at(chooser, options.default_path, false, folders->start_folder(kind));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // From here the request belongs to on_open_response, which frees it and releases the dialog;
  // both rely on that handler running once.
  auto* request = new OpenRequest{options.multiple, kind, folders, std::move(reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_open_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void show_save_dialog(GtkWindow* parent, const std::shared_ptr<DialogFolders>& folders,
                      const SaveDialogOptions& options, CommandReply reply) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(text(shell_texts::save_title).c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                  text(shell_texts::save).c_str(), text(shell_texts::cancel).c_str());
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Off by default in the toolkit, and the export replaces its target.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options.filters);
  start_at(chooser, options.default_path, true, folders->start_folder(DialogKind::save));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* request = new SaveRequest{parent, default_extension(options.filters), folders, std::move(reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

bool serve_shell_request(GtkWindow* parent, const std::shared_ptr<DialogFolders>& folders, std::string_view name,
                         std::string_view args_json, CommandReply reply) {
  if (name == "open_dialog") {
    auto options = read_open_options(args_json);
    // Refused arguments still count as served: the reply has been used for the error text, so the
    // result must be true.
    if (!options) reply(false, jobs::json_string(options.error()));
    else show_open_dialog(parent, folders, *options, std::move(reply));
    return true;
  }
  if (name == "save_dialog") {
    auto options = read_save_options(args_json);
    if (!options) reply(false, jobs::json_string(options.error()));
    else show_save_dialog(parent, folders, *options, std::move(reply));
    return true;
  }
  return false;
}

}  // namespace tolvane::app
