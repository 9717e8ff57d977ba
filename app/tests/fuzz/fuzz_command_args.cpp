// Fuzzes the arguments of the commands as the page sends them: whatever bytes come, every argument of a
// command decodes to the value the JSON holds or to a refusal naming its key and its command. Now and then
// the same bytes go through the dispatch of a command that touches neither files nor programs, on a real
// database, and its answer must be JSON of one of the answer forms.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "app/commands/arguments.hpp"
#include "app/commands/dispatch.hpp"
#include "jobs/database.hpp"
#include "mutate.hpp"
#include "support.hpp"

using namespace tolvane;
using nlohmann::json;

namespace {

enum class Kind { id, width, text, optional_text, flag, path, paths };

struct Argument {
  std::string_view key;
  Kind kind;
};

struct Command {
  std::string_view name;
  std::vector<Argument> arguments;
  bool dispatched;  // false: its body would open files, walk folders or start a program at the given paths
};

// Every command with the arguments it declares.
const std::vector<Command> commands = {
    {"list_clients", {}, true},
    {"upsert_client", {{"name", Kind::text}, {"taxId", Kind::text}, {"branch", Kind::text}}, true},
    {"list_jobs", {}, true},
    {"create_job", {{"clientId", Kind::id}, {"month", Kind::text}}, true},
    {"delete_job", {{"jobId", Kind::id}}, true},
    {"add_files", {{"jobId", Kind::id}, {"paths", Kind::paths}}, false},
    {"list_files", {{"jobId", Kind::id}}, true},
    {"cancel_job", {{"jobId", Kind::id}}, true},
    {"requeue_file", {{"fileId", Kind::id}}, true},
    {"list_documents", {{"jobId", Kind::id}}, true},
    {"get_document", {{"id", Kind::id}}, true},
    {"set_edit", {{"id", Kind::id}, {"field", Kind::text}, {"value", Kind::optional_text}}, true},
    {"confirm_flag", {{"id", Kind::id}, {"code", Kind::text}}, true},
    {"unconfirm_flag", {{"id", Kind::id}, {"code", Kind::text}}, true},
    {"set_reviewed", {{"id", Kind::id}, {"on", Kind::flag}}, true},
    {"field_flags", {}, true},
    {"page_image", {{"id", Kind::id}, {"maxWidth", Kind::width}}, true},
    {"field_crop", {{"id", Kind::id}, {"field", Kind::text}}, true},
    {"export_job", {{"jobId", Kind::id}, {"path", Kind::path}}, false},
    {"suggested_export_name", {{"jobId", Kind::id}}, true},
    {"open_folder", {{"path", Kind::path}}, false},
    {"ocr_status", {}, true},
    {"app_version", {}, true},
    {"e2e_pick", {}, true},
    {"e2e_save", {}, true},
};

bool is_text_without_nul(const json& value) {
  return value.is_string() && value.get<std::string>().find('\0') == std::string::npos;
}

// Whether the JSON value is one the argument kind accepts.
bool acceptable(Kind kind, const json* value) {
  if (value == nullptr) return kind == Kind::optional_text;
  switch (kind) {
    case Kind::id:
      return value->is_number_integer() &&
             (!value->is_number_unsigned() ||
              value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    case Kind::width:
      return value->is_number_unsigned() && value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
    case Kind::text:
    case Kind::path: return is_text_without_nul(*value);
    case Kind::optional_text: return value->is_null() || is_text_without_nul(*value);
    case Kind::flag: return value->is_boolean();
    case Kind::paths:
      if (!value->is_array()) return false;
      for (const json& element : *value)
        if (!is_text_without_nul(element)) return false;
      return true;
  }
  return false;
}

// The decoded value, compared with what the JSON holds.
bool decodes_as(Kind kind, const app::CommandArgs& args, std::string_view key, const json* value) {
  switch (kind) {
    case Kind::id: return args.id(key) == value->get<std::int64_t>();
    case Kind::width: return args.width(key) == value->get<std::uint32_t>();
    case Kind::text: return args.text(key) == value->get<std::string>();
    case Kind::path: return args.path(key) == std::filesystem::path(value->get<std::string>());
    case Kind::flag: return args.flag(key) == value->get<bool>();
    case Kind::optional_text: {
      const auto decoded = args.optional_text(key);
      if (!decoded) return false;
      if (value == nullptr || value->is_null()) return !decoded->has_value();
      return *decoded == value->get<std::string>();
    }
    case Kind::paths: {
      const auto decoded = args.paths(key);
      if (!decoded || decoded->size() != value->size()) return false;
      for (std::size_t i = 0; i < decoded->size(); ++i)
        if ((*decoded)[i] != std::filesystem::path((*value)[i].get<std::string>())) return false;
      return true;
    }
  }
  return false;
}

// The refusal of the argument, when the decoding refuses it.
std::optional<std::string> refusal(Kind kind, const app::CommandArgs& args, std::string_view key) {
  const auto error = [](const auto& decoded) -> std::optional<std::string> {
    if (decoded) return std::nullopt;
    return decoded.error();
  };
  switch (kind) {
    case Kind::id: return error(args.id(key));
    case Kind::width: return error(args.width(key));
    case Kind::text: return error(args.text(key));
    case Kind::optional_text: return error(args.optional_text(key));
    case Kind::flag: return error(args.flag(key));
    case Kind::path: return error(args.path(key));
    case Kind::paths: return error(args.paths(key));
  }
  return std::nullopt;
}

bool decodes_every_argument(const Command& command, const std::string& input, const json& parsed) {
  const app::CommandArgs args(command.name, input);
  for (const Argument& argument : command.arguments) {
    const json* value = nullptr;
    if (parsed.is_object())
      if (const auto found = parsed.find(argument.key); found != parsed.end()) value = &*found;
    const bool accepted = parsed.is_object() && acceptable(argument.kind, value);
    const std::optional<std::string> refused = refusal(argument.kind, args, argument.key);
    if (accepted != !refused) return false;
    if (refused) {
      if (refused->find(fmt::format("`{}`", argument.key)) == std::string::npos) return false;
      if (refused->find(fmt::format("`{}`", command.name)) == std::string::npos) return false;
    } else if (!decodes_as(argument.kind, args, argument.key, value)) {
      return false;
    }
  }
  return true;
}

// A failed command answers an AppError object with one string member, or a refusal string naming the command.
bool is_failure_answer(const json& answer, std::string_view command) {
  if (answer.is_string()) return answer.get<std::string>().find(command) != std::string::npos;
  if (!answer.is_object() || answer.size() != 1) return false;
  const auto member = answer.begin();
  return (member.key() == "User" || member.key() == "Internal") && member.value().is_string();
}

// A dispatcher on a real database without the OCR side, whose answers are waited for one at a time.
class Dispatch {
 public:
  explicit Dispatch(const fuzz::Scratch& folder) {
    auto opened = jobs::open_database(folder.path() / "tolvane.db");
    if (!opened) return;
    state_ = std::make_unique<app::AppState>(std::make_shared<jobs::Database>(std::move(*opened)), std::nullopt,
                                             "no OCR while fuzzing");
    // The answers are handed over at once on the pool's thread; this driver has no main loop.
    dispatcher_ = std::make_unique<app::CommandDispatcher>(state_.get(), [](std::function<void()> work) { work(); });
  }

  bool ready() const { return dispatcher_ != nullptr; }

  // The answer's JSON text and whether it succeeded.
  std::pair<bool, std::string> call(std::string_view name, const std::string& args) {
    std::optional<std::pair<bool, std::string>> answer;
    const bool known = dispatcher_->dispatch_command(name, args, [&](bool ok, std::string text) {
      const std::lock_guard hold(mutex_);
      answer.emplace(ok, std::move(text));
      answered_.notify_all();
    });
    if (!known) return {false, "unknown"};
    std::unique_lock hold(mutex_);
    answered_.wait(hold, [&] { return answer.has_value(); });
    return std::move(*answer);
  }

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  std::unique_ptr<app::AppState> state_;
  std::unique_ptr<app::CommandDispatcher> dispatcher_;  // joined before the state goes
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> corpus = {
      R"({"jobId":3,"paths":["/tmp/a.pdf","สแกน.png"],"name":"บริษัท ทอลเวน จำกัด","taxId":"0105561098763"})",
      R"({"id":1,"field":"invoice_no","value":null,"code":"vat_mismatch","on":true,"maxWidth":800,"branch":"00000"})",
      R"({"clientId":9223372036854775807,"month":"2024-03","fileId":-9223372036854775808,"path":"/tmp/r\u0000.xlsx"})",
      R"({"jobId":3.0,"maxWidth":4294967296,"value":"\ud800","on":"true","paths":[1,null],"id":1e3})",
      R"({"jobId":18446744073709551616,"path":["/tmp"],"field":{"a":[]},"value":"B-2\u0000"})",
      "[{\"jobId\":1}]",
      "",
  };
  const fuzz::Scratch folder;
  Dispatch dispatch(folder);
  if (!dispatch.ready()) return 2;
  std::uint64_t tried = 0;
  return fuzz::run("fuzz_command_args", argc, argv, 4000, corpus, 1 << 12, [&](const std::string& input) {
    // Each input for one command, the commands in turn; every tenth round of them also through the dispatch.
    const std::uint64_t n = tried++;
    const Command& command = commands[n % commands.size()];
    if (!decodes_every_argument(command, input, json::parse(input, nullptr, false))) return false;
    if ((n / commands.size()) % 10 != 0 || !command.dispatched) return true;
    const auto [ok, text] = dispatch.call(command.name, input);
    const json answer = json::parse(text, nullptr, false);
    if (answer.is_discarded()) return false;
    return ok || is_failure_answer(answer, command.name);
  });
}
