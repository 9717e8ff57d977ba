// The paths a user adds to a job, expanded into supported source files with their fingerprints.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::jobs {

// The outcome of expanding one request's paths; paths are the collected ones, in collection order.
struct CollectedInputs {
  std::vector<std::pair<std::filesystem::path, std::string>> files;  // path and fingerprint
  std::vector<std::filesystem::path> unsupported;
  std::vector<std::pair<std::filesystem::path, std::string>> unreadable;  // path and reason
};

// A PDF, JPEG or PNG file by its extension, in any letter case.
bool is_supported_source(const std::filesystem::path& path);

// The path as text: its bytes as UTF-8, each invalid byte replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Expands the given paths: each is made absolute and walked; a supported file is fingerprinted
// (reported unreadable with the reason when that fails, or when its path is not valid UTF-8), any other
// path is unsupported. A path that names nothing and holds U+FFFD, the window shell's text of a name that
// is not UTF-8, is unreadable with the reason of such names, file or folder alike. Takes no lock.
CollectedInputs collect_input_paths(const std::vector<std::filesystem::path>& paths);

// Appends `path` to `list`, or, for a folder above depth 3, the walk of each of its entries in path
// order at depth + 1. A folder that cannot be listed adds nothing.
void walk_input_path(const std::filesystem::path& path, int depth, std::vector<std::filesystem::path>& list);

}  // namespace tolvane::jobs
