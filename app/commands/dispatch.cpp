// A stand-in until the command interface lands: two commands, no task pool.
#include "app/commands/dispatch.hpp"

#include <nlohmann/json.hpp>

#include <utility>

#include "jobs/app_error.hpp"

namespace tolvane::app {

CommandDispatcher::CommandDispatcher(AppState* state, PostToMain post_to_main)
    : state_(state), post_to_main_(std::move(post_to_main)) {}

CommandDispatcher::~CommandDispatcher() = default;

bool CommandDispatcher::dispatch_command(std::string_view name, std::string_view, CommandReply reply) {
  if (name == "ocr_status") {
    nlohmann::ordered_json status;
    status["ready"] = state_ != nullptr && state_->workers.has_value();
    status["error"] = state_ != nullptr && state_->ocr_error ? nlohmann::json(*state_->ocr_error) : nullptr;
    reply(true, status.dump());
    return true;
  }
  if (name == "cancel_job") {
    const std::string why = state_ != nullptr && state_->ocr_error ? *state_->ocr_error : "ไม่ทราบสาเหตุ";
    const jobs::AppError error = jobs::AppError::user("โปรแกรมอ่านเอกสาร (OCR) ใช้งานไม่ได้: " + why);
    post_to_main_([reply = std::move(reply), error] { reply(false, jobs::app_error_to_ui(error).dump()); });
    return true;
  }
  return false;
}

std::string command_envelope(bool ok, std::string_view json) {
  return std::string(ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)") + std::string(json) + "}";
}

std::string unknown_command_text(std::string_view name) {
  return nlohmann::json("command " + std::string(name) + " not found").dump();
}

}  // namespace tolvane::app
