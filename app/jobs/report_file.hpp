// Where a job's report goes and how it gets there: written beside the target under a temporary name and
// then moved over it, so an existing report is only ever replaced by a complete one.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "doc/export.hpp"
#include "jobs/app_error.hpp"

namespace tolvane::jobs {

// The path the report is saved at: the chosen path unchanged when its last component ends in ".xlsx" (any
// letter case), otherwise the path with ".xlsx" appended (report.xls becomes report.xls.xlsx).
std::filesystem::path export_target_path(std::string_view chosen);

// The temporary name of this process's report in the target's folder: ".~tolvane-<process id>.tmp".
std::filesystem::path export_temporary_path(const std::filesystem::path& target);

// Writes the workbook to the temporary path and renames it over the target. A workbook that cannot be
// written (the temporary name cannot be claimed among such failures) is Internal with the writer's error
// text; a failed rename is the User text of the file failure. Either way the temporary file is removed and
// the target left as it was.
std::expected<void, AppError> write_report_file(const std::filesystem::path& target, const doc::ExportInput& input);

}  // namespace tolvane::jobs
