/*
 * Saving a report takes three steps that must run in this order: claim a fresh temporary file, let
 * the workbook writer fill it, then rename it over the target. Only the rename touches the
 * target's own name, so a failure before it leaves an earlier report as it was.
 */
#include "jobs/report_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "doc/records.hpp"
#include "jobs/io_error.hpp"
#include "platform/platform.hpp"

namespace tolvane::jobs {

namespace {

bool is_xlsx_extension(const std::filesystem::path& extension) {
  const std::string text = extension.string();
  constexpr std::string_view xlsx = ".xlsx";
  // std::equal takes its bounds from the text alone, so the sizes are compared first. Only the
  // text is lowered, so the constant must stay in lower case.
  return text.size() == xlsx.size() && std::equal(text.begin(), text.end(), xlsx.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

std::filesystem::path export_target_path(std::string_view chosen) {
  std::filesystem::path path(chosen);
  // A name whose only dot is its first character (".xlsx") has no extension.
  const std::filesystem::path name = path.filename();
  if (name != "." && name != ".." && is_xlsx_extension(name.extension())) return path;
  // Appended to the text, not put in place of an extension: report.v2 becomes report.v2.xlsx.
  return std::filesystem::path(std::string(chosen) + ".xlsx");
}

std::filesystem::path export_temporary_path(const std::filesystem::path& target) {
  return target.parent_path() / fmt::format(".~tolvane-{}.tmp", platform::process_id());
}

std::expected<void, AppError> write_report_file(const std::filesystem::path& target, const doc::ExportInput& input) {
  const std::filesystem::path temporary = export_temporary_path(target);
  // The writer opens the name itself and would follow a link planted there: the name is made a plain new
  // file of ours first.
  if (auto claimed = platform::create_fresh_file(temporary); !claimed)
    return std::unexpected(
        AppError::internal(doc::doc_error_text(doc::DocError::export_(platform::system_error_text(claimed.error().value())))));
  // Defined only once the claim has succeeded: before that, a file of this name is not ours to
  // delete.
  const auto remove_temporary = [&temporary] {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  };
  if (auto written = doc::write_purchase_tax_report(temporary, input); !written) {
    remove_temporary();
    return std::unexpected(AppError::internal(doc::doc_error_text(written.error())));
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, target, renamed);
  if (renamed) {
    remove_temporary();
    return std::unexpected(io_error_message(renamed));
  }
  return {};
}

}  // namespace tolvane::jobs
