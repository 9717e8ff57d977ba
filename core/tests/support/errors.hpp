// How the tests print the engine's and document analysis's errors, and pick out a result's error.
#pragma once

#include <expected>
#include <ostream>

#include "doc/records.hpp"
#include "ocr/engine_error.hpp"

namespace tolvane::ocr {
void PrintTo(const EngineError& error, std::ostream* os);
}  // namespace tolvane::ocr

namespace tolvane::doc {
void PrintTo(const DocError& error, std::ostream* os);
}  // namespace tolvane::doc

namespace tolvane::test {

// The error of a result, or a text saying there was none.
template <typename T>
ocr::EngineError error_of(const std::expected<T, ocr::EngineError>& result) {
  return result ? ocr::EngineError::model("(succeeded)") : result.error();
}

}  // namespace tolvane::test
