// Showing a folder in the desktop's file manager, for the folder a report was saved in.
#include <string>
#include <system_error>
#include <utility>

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

// The folder around the path: the parent of what it names, so separators at its end are no part of it
// ("/x/missing/" and "/x/missing//" lie in "/x", though their own parent_path is "/x/missing").
fs::path folder_around(const fs::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == fs::path::preferred_separator) text.pop_back();
  return fs::path(std::move(text)).parent_path();
}

}  // namespace

std::expected<void, AppError> open_folder(const fs::path& path) {
  fs::path folder = path;
  if (!is_folder(folder) && path.has_parent_path()) folder = folder_around(path);
  if (!is_folder(folder)) return std::unexpected(AppError::user(texts::folder_not_found));
  // Absolute, so that the one argument always starts with "/" and no folder name reads as an option.
  auto absolute = platform::absolute_path(folder);
  if (!absolute) return std::unexpected(AppError::user(texts::folder_not_found));
  if (auto opened = platform::open_folder_in_file_manager(*absolute); !opened)
    return std::unexpected(AppError::user(fmt::format(texts::folder_open_failed, opened.error())));
  return {};
}

}  // namespace tolvane::app
