// The error of every command and of every operation behind one.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tolvane::jobs {

// One message for the user, shown unchanged. Its text form is `message` alone, whatever the kind.
struct AppError {
  enum class Kind {
    User,      // the user's input or situation is at fault
    Internal,  // the program or its storage failed
  };
  Kind kind = Kind::Internal;
  std::string message;

  static AppError user(std::string message) { return {Kind::User, std::move(message)}; }
  static AppError internal(std::string message) { return {Kind::Internal, std::move(message)}; }
  bool operator==(const AppError&) const = default;
};

// The answer of a failed command: {"User": message} or {"Internal": message}.
nlohmann::json app_error_to_ui(const AppError& error);

}  // namespace tolvane::jobs
