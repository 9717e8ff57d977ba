/*
 * Builds the application state in an order that decides which failures are fatal. The data folder
 * and the database come first, and an error there ends the start. The OCR libraries and the worker
 * pool follow; if either fails, the state is still built, with no pool and the error text in its
 * place. The database is shared, because both the workers and the state are given it.
 */
#include "app/setup.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/shell_config.hpp"
#include "app/worker_events.hpp"
#include "jobs/engine_setup.hpp"
#include "platform/platform.hpp"

namespace tolvane::app {

namespace fs = std::filesystem;

namespace {

constexpr unsigned max_workers = 6;

// Drops the reason when the folder is unknown; callers only need to know that there is none.
std::optional<fs::path> program_dir() {
  auto dir = platform::executable_dir();
  if (!dir) return std::nullopt;
  return std::move(*dir);
}

// The data folder inside the user's roaming application-data folder, created with its missing parents
// (an existing folder is fine). The error is the system's text.
std::expected<fs::path, std::string> make_data_dir() {
  auto roaming = platform::roaming_data_dir();
  if (!roaming) return std::unexpected(std::move(roaming.error()));
  fs::path dir = *roaming / app_identifier;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(platform::system_error_text(ec.value()));
  return dir;
}

}  // namespace

void prepare_pdf_library_variable() {
  if (const auto dir = program_dir()) jobs::default_pdf_library_variable(*dir);
}

unsigned worker_count(std::optional<unsigned> logical_processors) {
  // Counts below 2 are answered before the subtraction, because 0 - 1 would wrap to a huge
  // unsigned number and give six workers. Otherwise 4 processors give 3 workers, and 16 give
  // min(15, 6) = 6.
  if (!logical_processors || *logical_processors < 2) return 1;
  return std::min(*logical_processors - 1, max_workers);
}

std::expected<std::unique_ptr<AppState>, std::string> setup_app(std::shared_ptr<EventSink> events,
                                                                const jobs::WorkerRuntime& runtime) {
  auto data_dir = make_data_dir();
  if (!data_dir) return std::unexpected(std::move(data_dir.error()));
  auto connection = jobs::open_database(*data_dir / "tolvane.db");
  if (!connection) return std::unexpected(std::move(connection.error().message));
  auto db = std::make_shared<jobs::Database>(std::move(*connection));

  const std::optional<fs::path> program = program_dir();
  const fs::path model_dir = jobs::resolve_model_dir(program);
  jobs::WorkerEmit emit = worker_event_callback(std::move(events));
  // Without the OCR side the program runs on: files can still be added and wait in the queue.
  if (auto error = jobs::configure_engine_libraries(program))
    return std::make_unique<AppState>(std::move(db), std::nullopt, std::move(error));
  const jobs::WorkerConfig config{.model_dir = model_dir, .workers = worker_count(platform::logical_processors())};
  // `db` is copied here and moved only into the state, so it is still valid on both paths below.
  auto pool = jobs::start_workers(db, config, std::move(emit), runtime);
  if (!pool) return std::make_unique<AppState>(std::move(db), std::nullopt, std::move(pool.error().message));
  return std::make_unique<AppState>(std::move(db), std::move(*pool), std::nullopt);
}

}  // namespace tolvane::app
