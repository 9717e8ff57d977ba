/*
 * Prints errors as text in test failures; GoogleTest finds each PrintTo through its argument's
 * namespace.
 */
#include "support/errors.hpp"

namespace tolvane::ocr {
void PrintTo(const EngineError& error, std::ostream* os) { *os << engine_error_text(error); }
}  // namespace tolvane::ocr

namespace tolvane::doc {
void PrintTo(const DocError& error, std::ostream* os) { *os << doc_error_text(error); }
}  // namespace tolvane::doc
