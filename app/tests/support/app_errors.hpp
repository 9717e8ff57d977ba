// How the tests print command and database errors.
#pragma once

#include <ostream>

#include "jobs/app_error.hpp"
#include "jobs/sql.hpp"

namespace tolvane::jobs {
void PrintTo(const AppError& error, std::ostream* os);
void PrintTo(const DbFailure& failure, std::ostream* os);
}  // namespace tolvane::jobs
