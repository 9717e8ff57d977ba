// What the OCR workers report to the web UI, one event `worker` per step of a file and one per idle spell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace tolvane::jobs {

// A claimed file passed its checks and its job was read; `pages` is always sent as null.
struct FileStarted {
  std::int64_t file_id = 0;
  std::int64_t job_id = 0;
  std::optional<std::int64_t> pages;
  bool operator==(const FileStarted&) const = default;
};

// Analysis finished one more page of the file (failed pages count); page_no equals done.
struct PageDone {
  std::int64_t file_id = 0;
  std::int64_t job_id = 0;
  std::uint32_t page_no = 0;
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  bool operator==(const PageDone&) const = default;
};

// The file was read to its end and stored.
struct FileDone {
  std::int64_t file_id = 0;
  std::int64_t job_id = 0;
  bool operator==(const FileDone&) const = default;
};

// The file was set aside because its job was cancelled, or its reading stopped early (also when it went back
// to the queue because the pool stops).
struct FileCancelled {
  std::int64_t file_id = 0;
  std::int64_t job_id = 0;
  bool operator==(const FileCancelled&) const = default;
};

// The file failed; `message` is what its row's error column now says.
struct FileError {
  std::int64_t file_id = 0;
  std::int64_t job_id = 0;
  std::string message;
  bool operator==(const FileError&) const = default;
};

// Nothing is queued and no worker holds a file.
struct Idle {
  bool operator==(const Idle&) const = default;
};

using WorkerEvent = std::variant<FileStarted, PageDone, FileDone, FileCancelled, FileError, Idle>;

// The event's payload: "type" with the variant's name first, then its keys in the order of its members.
void to_json(nlohmann::ordered_json& json, const WorkerEvent& event);

}  // namespace tolvane::jobs
