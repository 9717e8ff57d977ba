// Showing a folder in the desktop's file manager, for the folder a report was saved in.
#include <system_error>

#include <fmt/format.h>

#include "app/commands/commands.hpp"
#include "app/commands/texts.hpp"
#include "platform/platform.hpp"

namespace tolvane::app {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

std::expected<void, AppError> open_folder(const fs::path& path) {
  fs::path folder = path;
  if (!is_folder(folder) && path.has_parent_path()) folder = path.parent_path();
  if (!is_folder(folder)) return std::unexpected(AppError::user(texts::folder_not_found));
  // Absolute, so that the one argument always starts with "/" and no folder name reads as an option.
  auto absolute = platform::absolute_path(folder);
  if (!absolute) return std::unexpected(AppError::user(texts::folder_not_found));
  if (auto opened = platform::open_folder_in_file_manager(*absolute); !opened)
    return std::unexpected(AppError::user(fmt::format(texts::folder_open_failed, opened.error())));
  return {};
}

}  // namespace tolvane::app
