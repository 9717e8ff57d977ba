/*
 * Remembers one folder for each kind of dialog, in memory only, and checks on each use that it
 * still exists before falling back to the home folder.
 */
#include "app/shell/dialog_folders.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

namespace tolvane::app {

namespace {

namespace fs = std::filesystem;

std::size_t slot(DialogKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

DialogKind dialog_kind(const OpenDialogOptions& options) {
  return options.directory ? DialogKind::folder : DialogKind::files;
}

DialogFolders::DialogFolders(std::string home) : home_(std::move(home)) {}

std::string DialogFolders::start_folder(DialogKind kind) const {
  const std::optional<std::string>& last = last_[slot(kind)];
  std::error_code ec;
  if (last && fs::is_directory(*last, ec)) return *last;
  return home_;
}

void DialogFolders::remember(DialogKind kind, std::string_view chosen) {
  // A trailing separator would make the chosen folder its own parent.
  const fs::path path = fs::path(chosen).lexically_normal();
  // "/home/u/docs/" has no file name, so it first becomes "/home/u/docs" and then gives "/home/u".
  // A bare name such as "a.pdf" gives an empty folder, which is not kept.
  const fs::path folder = (path.has_filename() ? path : path.parent_path()).parent_path();
  if (folder.empty()) return;
  last_[slot(kind)] = folder.string();
}

}  // namespace tolvane::app
