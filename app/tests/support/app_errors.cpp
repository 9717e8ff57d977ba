/*
 * Gives GoogleTest, which finds these overloads by argument-dependent lookup, readable text for
 * values in failed assertions.
 */
#include "support/app_errors.hpp"

namespace tolvane::jobs {

void PrintTo(const AppError& error, std::ostream* os) {
  *os << app_error_to_ui(error).dump();
}

void PrintTo(const DbFailure& failure, std::ostream* os) {
  *os << "database failure " << failure.code << ": " << failure.message;
}

}  // namespace tolvane::jobs
