#include "app/app_state.hpp"

#include <utility>

namespace tolvane::app {

AppState::AppState(std::shared_ptr<jobs::Database> db, std::optional<jobs::WorkerPool> workers,
                   std::optional<std::string> ocr_error)
    : db(std::move(db)), workers(std::move(workers)), ocr_error(std::move(ocr_error)) {}

// Members would go in reverse order; the state lets go of the database first, so that the pool's own
// reference is the last one and the connection closes only once its workers are joined.
AppState::~AppState() {
  db.reset();
  workers.reset();
  ocr_error.reset();
}

}  // namespace tolvane::app
