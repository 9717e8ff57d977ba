// The name the save dialog proposes for a job's purchase-tax report.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "jobs/app_error.hpp"
#include "jobs/sql.hpp"

namespace tolvane::jobs {

// The proposed name of the job's report: its client's name and tax month. The failure of reading the job.
std::expected<std::string, AppError> export_file_name(Connection& connection, std::int64_t job_id);

// "ภาษีซื้อ-<client>-<Buddhist-era year><month>.xlsx" from the client's name and a month written "YYYY-MM".
// The name is made safe for a file name and cut, in whole characters, so that the whole file name stays
// within 255 bytes; one left empty becomes "บริษัท".
std::string format_export_file_name(std::string_view client_name, std::string_view month);

// The first 60 characters of the text, with control characters and those that file names may not hold
// (\ / : * ? " < > |) turned into '_'. Bytes that are not UTF-8 become U+FFFD.
std::string sanitize_file_name(std::string_view text);

}  // namespace tolvane::jobs
