// What the page asks of the native open and save dialogs, read from a request's arguments, and what is
// answered: the paths as UTF-8 texts, the save dialog's default extension.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::app {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "pdf"
};

struct OpenDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
};

struct SaveDialogOptions {
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

// The arguments {directory, multiple, filters, defaultPath} and {defaultPath, filters}; a missing member
// takes its default, a member of the wrong type refuses the request with a text.
std::expected<OpenDialogOptions, std::string> read_open_options(std::string_view args_json);
std::expected<SaveDialogOptions, std::string> read_save_options(std::string_view args_json);

// The toolkit's patterns are case-sensitive and camera scans are often ".JPG": every ASCII letter is
// bracketed with both of its cases ("pdf" gives "*.[pP][dD][fF]").
std::string extension_pattern(std::string_view extension);

// A file name of the system (any bytes) as the UTF-8 text the page gets: a byte sequence that is not
// UTF-8 becomes U+FFFD, so the name still arrives and its use reports it instead of losing it silently.
std::string path_text(std::string_view filename);

// The open dialog's answer: null when nothing was chosen, the list with multiple choice, else the path.
std::string open_dialog_answer(std::span<const std::string> paths, bool multiple);

// The save dialog's extension: the first extension of the first filter, if any.
std::optional<std::string> default_extension(std::span<const FileFilter> filters);

// `path` with "." and `extension` appended unless its last component already ends in them (ASCII letters
// in any case). A component whose only dot leads (".xlsx") has no extension, as the export sees it.
std::string with_extension(std::string_view path, std::string_view extension);

}  // namespace tolvane::app
