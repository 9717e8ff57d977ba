// Where the open and save dialogs open: in the folder where the same kind of choice was last made during this
// run, as desktop programs do, and in the home folder until then.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/dialog_options.hpp"

namespace tolvane::app {

// The kinds of choice whose folders are kept apart: files to add, a folder to add, a file to save.
enum class DialogKind { files, folder, save };

// The kind of choice an open dialog makes.
DialogKind dialog_kind(const OpenDialogOptions& options);

class DialogFolders {
 public:
  explicit DialogFolders(std::string home);

  // The folder a dialog of this kind opens in: the folder of its last choice, or the home folder when there
  // was none or that folder has gone since.
  std::string start_folder(DialogKind kind) const;

  // A choice was made: `chosen` is the first path the dialog answered (a file name of the system). The folder
  // it stands in is where the user was, whether a file or a folder was chosen.
  void remember(DialogKind kind, std::string_view chosen);

 private:
  std::string home_;
  std::array<std::optional<std::string>, 3> last_;
};

}  // namespace tolvane::app
