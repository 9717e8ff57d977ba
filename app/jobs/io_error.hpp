// The user's text of a failed file operation.
#pragma once

#include <system_error>

#include "jobs/app_error.hpp"

namespace tolvane::jobs {

// A User error: a text chosen by the kind of failure (file in use, not found, no permission, any
// other), a blank, and the system's own description in parentheses.
AppError io_error_message(const std::error_code& error);

}  // namespace tolvane::jobs
