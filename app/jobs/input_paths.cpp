#include "jobs/input_paths.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "jobs/fingerprint.hpp"
#include "jobs/texts.hpp"
#include "ocr/util.hpp"
#include "platform/platform.hpp"

namespace tolvane::jobs {

namespace {

// The given folder is depth 0; files down to three levels below it are found.
constexpr int skipped_folder_depth = 3;

// The folder's entries in path order; what cannot be read is left out.
std::vector<std::filesystem::path> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return entries;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    entries.push_back(it->path());
  }
  // Entries of one folder differ only in their last component, which path order compares by bytes.
  std::ranges::stable_sort(entries);
  return entries;
}

// The window shell can hand chosen and dropped paths over only as text: a name that is not UTF-8 arrives
// with U+FFFD in place of its bytes and names nothing. A path holding U+FFFD that does name something is a
// real name and is taken as it is.
bool is_name_lost_as_text(const std::filesystem::path& path) {
  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  if (path.native().find(replacement) == std::string::npos) return false;
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found;
}

}  // namespace

bool is_supported_source(const std::filesystem::path& path) {
  const std::string dotted = path.extension().native();
  if (dotted.size() < 2) return false;
  std::string extension = dotted.substr(1);
  if (!ocr::is_valid_utf8(extension)) return false;
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  constexpr std::array<std::string_view, 4> supported = {"pdf", "jpg", "jpeg", "png"};
  return std::ranges::find(supported, extension) != supported.end();
}

std::string path_text(const std::filesystem::path& path) {
  return ocr::encode_utf8(ocr::decode_utf8_lossy(path.native()));
}

void walk_input_path(const std::filesystem::path& path, int depth, std::vector<std::filesystem::path>& list) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    list.push_back(path);
    return;
  }
  if (depth >= skipped_folder_depth) return;
  for (const auto& entry : folder_entries(path)) walk_input_path(entry, depth + 1, list);
}

CollectedInputs collect_input_paths(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::filesystem::path> collected;
  for (const auto& given : paths) {
    // An empty path cannot be made absolute and stays empty: it is unsupported, never the current folder.
    const auto absolute = platform::absolute_path(given);
    walk_input_path(absolute ? *absolute : given, 0, collected);
  }
  CollectedInputs inputs;
  for (auto& path : collected) {
    // A folder so named included: the reason is the one its files would get.
    if (is_name_lost_as_text(path)) {
      inputs.unreadable.emplace_back(std::move(path), texts::file_name_not_text);
      continue;
    }
    if (!is_supported_source(path)) {
      inputs.unsupported.push_back(std::move(path));
      continue;
    }
    // Stored as text with its invalid bytes replaced, the path would name a file that is not there.
    if (!ocr::is_valid_utf8(path.native())) {
      inputs.unreadable.emplace_back(std::move(path), texts::file_name_not_text);
      continue;
    }
    auto fingerprint = sha256_file(path);
    if (fingerprint)
      inputs.files.emplace_back(std::move(path), std::move(*fingerprint));
    else
      inputs.unreadable.emplace_back(std::move(path), std::move(fingerprint.error().message));
  }
  return inputs;
}

}  // namespace tolvane::jobs
