/*
 * Looks a request's name up in a fixed table and runs the matching entry, either at once on the
 * calling thread or as a task on the pool. An entry decodes its arguments from the JSON text,
 * calls a command body and turns the result into an ok flag with JSON text. Pooled answers travel
 * back through post_to_main, so the reply runs on the main thread whichever way the command ran.
 * Refusals by the shell itself are plain JSON strings, while errors from a body are objects keyed
 * by their kind. Exceptions from decoding or from a body are caught in run_command and become such
 * an error too.
 */
#include "app/commands/dispatch.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/arguments.hpp"
#include "app/commands/commands.hpp"
#include "app/commands/task_pool.hpp"
#include "app/commands/texts.hpp"
#include "app/shell_config.hpp"
#include "jobs/field_flags.hpp"
#include "jobs/json_writer.hpp"
#include "platform/platform.hpp"

namespace tolvane::app {

namespace {

using nlohmann::ordered_json;

// One request's answer: the JSON text of the value, or of the error when not ok.
struct Answer {
  bool ok = false;
  std::string json;
};

// A text that comes from outside (a path, a name) may hold bytes that are not UTF-8: they are replaced,
// never thrown over.
std::string dump(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

Answer value_answer(const ordered_json& value) { return {true, dump(value)}; }

// A refusal of the shell's own: a JSON string, not a command error.
Answer refusal(std::string_view text) { return {false, jobs::json_string(text)}; }

Answer error_answer(const jobs::AppError& error) { return {false, dump(ordered_json(jobs::app_error_to_ui(error)))}; }

template <typename T>
ordered_json answer_json(const T& value) {
  return ordered_json(value);
}
// Overload resolution prefers this more specialised template for optionals, so a field_crop
// without a position is a success whose value is JSON null, not an error.
template <typename T>
ordered_json answer_json(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

template <typename T>
Answer answer(const std::expected<T, AppError>& result) {
  if (!result) return error_answer(result.error());
  // A void result has no value to convert, yet the envelope needs one: a successful delete_job
  // reaches the page as {"ok":true,"value":null}.
  if constexpr (std::is_void_v<T>)
    return {true, "null"};
  else
    return value_answer(answer_json(*result));
}

template <typename T>
void keep_first_refusal(std::optional<std::string>& first, const std::expected<T, std::string>& decoded) {
  if (!first && !decoded) first = decoded.error();
}

// Runs `body` with the decoded arguments, or answers the first argument that failed, in declaration order.
template <typename Body, typename... Decoded>
Answer with_args(Body&& body, std::expected<Decoded, std::string>... decoded) {
  // Every argument has been decoded by now, in an order C++ leaves open. The comma fold visits the
  // pack from left to right, which makes the answer predictable: if both name and branch of
  // upsert_client fail, the text for name is answered.
  std::optional<std::string> refused;
  (keep_first_refusal(refused, decoded), ...);
  if (refused) return refusal(*refused);
  // Reached only when each expected holds a value, so the dereferences are valid. A command
  // without arguments has an empty pack and always gets here.
  return answer(body(std::move(*decoded)...));
}

// The commands that take the application state check it before any argument.
template <typename Body, typename... Decoded>
Answer with_state(AppState* s, const CommandArgs& args, Body&& body, std::expected<Decoded, std::string>... decoded) {
  // The caller has already decoded the arguments, but their failures are looked at only in
  // with_args, so a missing state wins over a bad argument.
  if (s == nullptr) return refusal(fmt::format(texts::no_state, args.command()));
  return with_args([&](auto&&... values) { return body(*s, std::forward<decltype(values)>(values)...); },
                   std::move(decoded)...);
}

using Run = Answer (*)(AppState* s, const CommandArgs& args);

// One row of the table. `run` is a plain function pointer, so an entry's lambda can capture
// nothing and gets all it needs through its two parameters.
struct Command {
  std::string_view name;
  bool on_main_thread;  // answered inside the dispatch; everything else runs as a task
  Run run;
};

constexpr bool main_thread = true;
constexpr bool task = false;

// The size must match the number of rows. One row too many does not compile, but one too few would
// leave an entry with an empty name and a null `run`, which a request with an empty name would
// find and call.
const std::array<Command, 25> commands{{
    {"list_clients", task, [](AppState* s, const CommandArgs& a) { return with_state(s, a, list_clients); }},
    {"upsert_client", task,
     [](AppState* s, const CommandArgs& a) {
       // Values are passed by position, in the order of the body's parameters. All three are
       // string views there, so two swapped keys would still compile and store the wrong data.
       return with_state(s, a, upsert_client, a.text("name"), a.text("taxId"), a.text("branch"));
     }},
    {"list_jobs", task, [](AppState* s, const CommandArgs& a) { return with_state(s, a, list_jobs); }},
    {"create_job", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, create_job, a.id("clientId"), a.text("month")); }},
    {"delete_job", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, delete_job, a.id("jobId")); }},
    {"add_files", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, add_files, a.id("jobId"), a.paths("paths")); }},
    {"list_files", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, list_files, a.id("jobId")); }},
    {"cancel_job", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, cancel_job, a.id("jobId")); }},
    {"requeue_file", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, requeue_file, a.id("fileId")); }},
    {"list_documents", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, list_documents, a.id("jobId")); }},
    {"get_document", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, get_document, a.id("id")); }},
    {"set_edit", task,
     [](AppState* s, const CommandArgs& a) {
       return with_state(s, a, set_edit, a.id("id"), a.text("field"), a.optional_text("value"));
     }},
    {"confirm_flag", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, confirm_flag, a.id("id"), a.text("code")); }},
    {"unconfirm_flag", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, unconfirm_flag, a.id("id"), a.text("code")); }},
    {"set_reviewed", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, set_reviewed, a.id("id"), a.flag("on")); }},
    {"field_flags", main_thread,
     [](AppState*, const CommandArgs&) { return value_answer(ordered_json(jobs::field_flags())); }},
    {"page_image", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, page_image, a.id("id"), a.width("maxWidth")); }},
    {"field_crop", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, field_crop, a.id("id"), a.text("field")); }},
    {"export_job", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, export_job, a.id("jobId"), a.text("path")); }},
    {"suggested_export_name", task,
     [](AppState* s, const CommandArgs& a) { return with_state(s, a, suggested_export_name, a.id("jobId")); }},
    {"open_folder", main_thread,
     [](AppState*, const CommandArgs& a) { return with_args(open_folder, a.path("path")); }},
    {"ocr_status", main_thread,
     [](AppState* s, const CommandArgs& a) {
       // ocr_status cannot fail and returns a bare value, while answer() takes only a
       // std::expected, hence the wrapping. An OCR side that is not running is therefore still an
       // ok answer, with the reason inside the value.
       return with_state(s, a, [](AppState& state) { return std::expected<OcrStatus, AppError>(ocr_status(state)); });
     }},
    {"app_version", main_thread, [](AppState*, const CommandArgs&) { return value_answer(app_version); }},
    {"e2e_pick", main_thread, [](AppState*, const CommandArgs&) { return value_answer(nullptr); }},
    {"e2e_save", main_thread, [](AppState*, const CommandArgs&) { return value_answer(nullptr); }},
}};

// Matches the exact, case-sensitive name. The pointer refers into the static table, so a queued
// task may keep it after the dispatch has returned.
const Command* find_command(std::string_view name) {
  const auto found = std::ranges::find(commands, name, &Command::name);
  return found == commands.end() ? nullptr : &*found;
}

// Decodes and runs one request. A body that throws instead of answering is answered as an internal
// failure, so that its caller still hears back and the thread lives on.
Answer run_command(const Command& command, AppState* state, std::string_view args_json) noexcept {
  try {
    // CommandArgs is built inside the try, so an exception thrown while reading the JSON is
    // answered like one from the body.
    return command.run(state, CommandArgs(command.name, args_json));
  } catch (const std::exception& thrown) {
    return error_answer(AppError::internal(fmt::format(texts::command_crashed, thrown.what())));
  } catch (...) {
    return error_answer(AppError::internal(fmt::format(texts::command_crashed, "unknown")));
  }
}

}  // namespace

// When the processor count cannot be read, the pool gets a single thread and the tasks run one
// after another.
CommandDispatcher::CommandDispatcher(AppState* state, PostToMain post_to_main)
    : state_(state),
      post_to_main_(std::move(post_to_main)),
      pool_(std::make_unique<TaskPool>(platform::logical_processors().value_or(1))) {}

// Defined here because TaskPool is only forward-declared in the header, and unique_ptr needs the
// complete type to delete it. Tasks still queued run during this and call post_to_main_, so
// whatever that function uses must outlive the dispatcher.
CommandDispatcher::~CommandDispatcher() = default;

bool CommandDispatcher::dispatch_command(std::string_view name, std::string_view args_json, CommandReply reply) {
  const Command* command = find_command(name);
  if (command == nullptr) return false;
  if (command->on_main_thread) {
    Answer answered = run_command(*command, state_, args_json);
    // The caller's reply runs before dispatch_command returns, so a transport must be ready to be
    // answered from within its own call.
    reply(answered.ok, std::move(answered.json));
    return true;
  }
  // The arguments are copied because the caller's view need not outlive this call. Capturing
  // `this` is sound as the destructor joins the pool before the other members go. The lambda is
  // mutable so that the reply can be moved on instead of copied.
  pool_->submit([this, command, args = std::string(args_json), reply = std::move(reply)]() mutable {
    Answer answered = run_command(*command, state_, args);
    // The reply travels to the main thread and is let go there, with whatever of the transport it holds.
    post_to_main_([reply = std::move(reply), answered = std::move(answered)]() mutable {
      reply(answered.ok, std::move(answered.json));
    });
  });
  // True means only that the name is known and the request was accepted; a task may still answer
  // with an error later.
  return true;
}

// Inserts `json` as it stands, without parsing or escaping, so it must already be one complete
// JSON text.
std::string command_envelope(bool ok, std::string_view json) {
  std::string envelope = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  envelope.append(json);
  envelope.push_back('}');
  return envelope;
}

// The result is already quoted and can go straight into command_envelope: for "foo" that gives
// {"ok":false,"error":"command foo not found"}.
std::string unknown_command_text(std::string_view name) {
  return jobs::json_string(fmt::format(texts::unknown_command, name));
}

}  // namespace tolvane::app
