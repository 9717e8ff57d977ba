/*
 * Builds the JSON payload of a worker event. Visiting the variant selects one overload of
 * EventJson, which starts from the shared keys and appends its own; ordered_json keeps them in
 * insertion order, so "type" stays first.
 */
#include "jobs/worker_event.hpp"

namespace tolvane::jobs {

namespace {

nlohmann::ordered_json of_file(const char* type, std::int64_t file_id, std::int64_t job_id) {
  return {{"type", type}, {"file_id", file_id}, {"job_id", job_id}};
}

struct EventJson {
  nlohmann::ordered_json operator()(const FileStarted& e) const {
    auto json = of_file("file_started", e.file_id, e.job_id);
    // Both branches are wrapped in ordered_json because the conditional needs one common type; an
    // absent count becomes null and the key stays.
    json["pages"] = e.pages ? nlohmann::ordered_json(*e.pages) : nlohmann::ordered_json(nullptr);
    return json;
  }
  nlohmann::ordered_json operator()(const PageDone& e) const {
    auto json = of_file("page_done", e.file_id, e.job_id);
    json["page_no"] = e.page_no;
    json["done"] = e.done;
    json["total"] = e.total;
    return json;
  }
  nlohmann::ordered_json operator()(const FileDone& e) const { return of_file("file_done", e.file_id, e.job_id); }
  nlohmann::ordered_json operator()(const FileCancelled& e) const {
    return of_file("file_cancelled", e.file_id, e.job_id);
  }
  nlohmann::ordered_json operator()(const FileError& e) const {
    auto json = of_file("file_error", e.file_id, e.job_id);
    json["message"] = e.message;
    return json;
  }
  nlohmann::ordered_json operator()(const Idle&) const { return {{"type", "idle"}}; }
};

}  // namespace

// Replaces whatever json held. An event type added to the variant without an overload in EventJson
// does not compile.
void to_json(nlohmann::ordered_json& json, const WorkerEvent& event) { json = std::visit(EventJson{}, event); }

}  // namespace tolvane::jobs
