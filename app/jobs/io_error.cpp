/*
 * An error code is turned into one user message by pairing a text chosen for its kind with the
 * system's description.
 */
#include "jobs/io_error.hpp"

#include <fmt/format.h>

#include "jobs/texts.hpp"
#include "platform/platform.hpp"

namespace tolvane::jobs {

namespace {

const char* chosen_text(const std::error_code& error) {
  // Tested first, so an error that also equals a later condition still gets the file-in-use text.
  if (platform::is_file_in_use_error(error)) return texts::file_in_use;
  if (error == std::errc::no_such_file_or_directory) return texts::file_not_found;
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return texts::file_permission_denied;
  return texts::file_io_failed;
}

std::string system_description(const std::error_code& error) {
  // Only these two categories hold operating-system numbers; another category's value has its own
  // meaning, so its own message is used.
  const bool os_error = error.category() == std::system_category() || error.category() == std::generic_category();
  return os_error ? platform::system_error_text(error.value()) : error.message();
}

}  // namespace

AppError io_error_message(const std::error_code& error) {
  return AppError::user(fmt::format("{} ({})", chosen_text(error), system_description(error)));
}

}  // namespace tolvane::jobs
