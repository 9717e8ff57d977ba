// The native open and save dialogs, shown for the page's requests of kind "shell" and answered from their
// response while the event loop runs.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include "app/commands/dispatch.hpp"
#include "app/shell/dialog_folders.hpp"

namespace tolvane::app {

// Main thread. Serves "open_dialog" and "save_dialog" (arguments as read_open_options and read_save_options
// take them) with a dialog transient for `parent`, opened where `folders` says and telling it the choice;
// `reply` gets null, a path or a list of paths, or the refusal of bad arguments. False when `name` is not a
// service; `reply` is then never called.
bool serve_shell_request(GtkWindow* parent, const std::shared_ptr<DialogFolders>& folders, std::string_view name,
                         std::string_view args_json, CommandReply reply);

}  // namespace tolvane::app
