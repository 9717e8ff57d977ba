// A scripted page reader for the test server (`--ocr scripted:FILE`), for journeys where the timing or the
// failure of a reading matters. The PDF binding and the threads stay the program's own.
//
// The script is a JSON object:
//   "load_error": text           optional: no worker loads its reader ("โหลดโมเดล OCR ไม่ได้: " + text)
//   "readings": [reading…]       the answers to the pages read, in the order the workers ask, shared by all
//   "otherwise": reading         the answer once "readings" are used up (default: an empty reading)
// and a reading is {"delay_ms": n, "error": text} (the engine fails on the image) or
// {"delay_ms": n, "lines": [{"text": t, "quad": [[x,y],[x,y],[x,y],[x,y]], "confidence": c}…]}; with
// "until_file": path it first waits (up to a minute) until that file exists, so a test decides when it ends.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "jobs/workers.hpp"

namespace tolvane::loopback {

// The runtime of the script's text; the error names what is wrong with it.
std::expected<jobs::WorkerRuntime, std::string> scripted_runtime(std::string_view script_json);

// The same, read from a file.
std::expected<jobs::WorkerRuntime, std::string> scripted_runtime_file(const std::filesystem::path& path);

}  // namespace tolvane::loopback
