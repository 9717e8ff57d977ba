/*
 * Turns an EngineError into one display line chosen by its kind: Model and Image show their text,
 * while ImageTooLarge shows the two dimensions.
 */
#include "ocr/engine_error.hpp"

#include <fmt/format.h>

namespace tolvane::ocr {

std::string engine_error_text(const EngineError& error) {
  switch (error.kind) {
    case EngineError::Kind::Model: return fmt::format("model: {}", error.text);
    case EngineError::Kind::Image: return fmt::format("image: {}", error.text);
    case EngineError::Kind::ImageTooLarge: return fmt::format("image too large: {}x{}", error.width, error.height);
  }
  return {};
}

}  // namespace tolvane::ocr
