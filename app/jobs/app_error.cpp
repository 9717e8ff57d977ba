/*
 * Wraps an error's message in a JSON object whose single key names its kind.
 */
#include "jobs/app_error.hpp"

namespace tolvane::jobs {

nlohmann::json app_error_to_ui(const AppError& error) {
  const char* key = error.kind == AppError::Kind::User ? "User" : "Internal";
  return nlohmann::json::object({{key, error.message}});
}

}  // namespace tolvane::jobs
