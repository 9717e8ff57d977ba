// What reading a line crop gives, and the narrow view of a recogniser that reads crops cut and turned by
// its caller (the page-orientation tests). The engine's recogniser implements it; tests may script their own.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ocr/engine_error.hpp"
#include "ocr/raster.hpp"

namespace tolvane::ocr {

// One decoded character: its class text, where its run of model steps lies across the crop (fractions of
// the crop's width, at most 1; `end` exclusive) and the model's value at the run's first step.
struct CharInfo {
  std::string text;
  double start = 0.0;
  double end = 0.0;
  double score = 0.0;

  bool operator==(const CharInfo&) const = default;
};

// One decoded line. `chars` is present for every reading decoded from a model output and absent only for a
// page line whose reading was taken from a turned crop. `confidence` is the mean character score, 0.0
// without characters.
struct RecText {
  std::string text;
  std::optional<std::vector<CharInfo>> chars;
  double confidence = 0.0;

  bool operator==(const RecText&) const = default;
};

// Reads a batch of crops in one call.
class BatchRecognizer {
 public:
  virtual ~BatchRecognizer() = default;

  // One reading per crop, in crop order, with the second model when `use_second` is true and there is
  // one. Every crop needs at least one row, one column and one channel. A failed model run fails the call.
  virtual std::expected<std::vector<RecText>, EngineError> recognize_batch(std::span<const Raster> crops,
                                                                           bool use_second) const = 0;

 protected:
  BatchRecognizer() = default;
  BatchRecognizer(const BatchRecognizer&) = default;
  BatchRecognizer(BatchRecognizer&&) = default;
  BatchRecognizer& operator=(const BatchRecognizer&) = default;
  BatchRecognizer& operator=(BatchRecognizer&&) = default;
};

}  // namespace tolvane::ocr
