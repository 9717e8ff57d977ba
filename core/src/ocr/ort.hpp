// The inference runtime: loaded once per process from a library file, and the sessions built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/engine_error.hpp"

namespace tolvane::ocr {

// Loads the runtime once per process (with `path` when this is the first request) and answers nothing when
// it is available, else a Model error with the stored failure text. Later calls ignore their `path`.
std::optional<EngineError> runtime_load_error(const std::optional<std::filesystem::path>& path);

// The version rule: the second piece of the version text, an unsigned 32-bit decimal number with an
// optional leading '+', must be at least the minor version we bind to.
bool runtime_version_accepted(std::string_view version);

// A tensor of 32-bit floats: its values in row-major order and its dimensions.
struct FloatTensor {
  std::vector<float> values;
  std::vector<std::int64_t> shape;
};

// A model ready to run. Each implementation serialises its own runs.
class InferenceSession {
 public:
  virtual ~InferenceSession() = default;
  // Runs the model with `input` (row-major, of dimensions `shape`) as its first input and copies out its first
  // output. A failure is a Model error holding the runtime's message alone, for the caller to lead in.
  virtual std::expected<FloatTensor, EngineError> run(std::span<const float> input,
                                                      std::span<const std::int64_t> shape) = 0;
};

// Builds a session for one model file with the engine's fixed settings: max(threads, 1) intra-op threads,
// one inter-op thread, all graph optimisations, no spinning, no memory pattern; the session allocates from the
// tensor arena (huge pages, kept for reuse) that the process's runtime environment shares among all sessions
// when the runtime took it, else from an arena of its own. `low_memory` drops the arena. Loads the runtime from TOLVANE_ORT_DYLIB if
// nothing loaded it before.
std::expected<std::unique_ptr<InferenceSession>, EngineError> build_session(const std::filesystem::path& model,
                                                                            std::size_t threads, bool low_memory);

}  // namespace tolvane::ocr
