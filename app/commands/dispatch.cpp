// A stand-in with just enough commands for the transports to be exercised: an answer at once on the main
// thread, and a refusal answered later through the main thread.
#include "app/commands/dispatch.hpp"

#include <nlohmann/json.hpp>

#include <utility>

#include "jobs/app_error.hpp"

namespace tolvane::app {

namespace {

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

CommandDispatcher::CommandDispatcher(AppState* state, PostToMain post_to_main)
    : state_(state), post_to_main_(std::move(post_to_main)) {}

CommandDispatcher::~CommandDispatcher() = default;

bool CommandDispatcher::dispatch_command(std::string_view name, std::string_view, CommandReply reply) {
  if (name == "ocr_status") {
    nlohmann::ordered_json status;
    status["ready"] = state_ != nullptr && state_->workers.has_value();
    status["error"] = state_ != nullptr && state_->ocr_error ? nlohmann::ordered_json(*state_->ocr_error)
                                                             : nlohmann::ordered_json(nullptr);
    reply(true, status.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return true;
  }
  if (name == "cancel_job") {
    post_to_main_([reply = std::move(reply)] {
      reply(false, json_text(jobs::app_error_to_ui(jobs::AppError::user("ยังยกเลิกงานไม่ได้"))));
    });
    return true;
  }
  return false;
}

std::string command_envelope(bool ok, std::string_view json) {
  std::string out = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  out += json;
  out += '}';
  return out;
}

std::string unknown_command_text(std::string_view name) {
  return json_text("unknown command: " + std::string(name));
}

}  // namespace tolvane::app
