// The fingerprint of a source file: the SHA-256 of its content.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "jobs/app_error.hpp"

namespace tolvane::jobs {

// 64 lower-case hexadecimal digits, or the io_error_message of the failed open or read.
std::expected<std::string, AppError> sha256_file(const std::filesystem::path& path);

}  // namespace tolvane::jobs
