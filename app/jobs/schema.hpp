// The numbered schema scripts built into the program, script n at index n - 1. A released script is
// never edited; a change of the schema is a new script.
#pragma once

#include <span>
#include <string_view>

namespace tolvane::jobs {

std::span<const std::string_view> schema_scripts();

}  // namespace tolvane::jobs
