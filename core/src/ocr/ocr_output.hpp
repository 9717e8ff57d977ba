// The result of reading one page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ocr/quad.hpp"

namespace tolvane::ocr {

// One decoded character: where its run of model steps lies (fractions of the crop width) and its score.
struct CharSpan {
  std::string text;
  float start = 0;
  float end = 0;
  float score = 0;
  bool operator==(const CharSpan&) const = default;
};

struct OcrLine {
  std::string text;       // normalised and repaired
  std::string raw_text;   // as decoded
  std::optional<std::vector<CharSpan>> chars;
  double confidence = 0;  // rounded to four decimals
  std::size_t block = 0;
  Quad quad;
};

struct RejectedLine {
  std::string text;
  std::string code;  // "empty", "low_confidence", "too_short", "invalid_thai"
  double confidence = 0;
  std::size_t block = 0;
  Quad quad;
};

struct OcrOutput {
  std::string text;
  std::vector<OcrLine> lines;
  std::vector<RejectedLine> rejected;
  std::string engine;
  double angle = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t rotation = 0;  // 0, 90, 180 or 270, clockwise
};

// A reported confidence: ×10,000, rint (halves to even), ÷10,000.
double round_confidence(double confidence);

// "tolvane_core/0.1.0+vantorel-" and the first 12 hex digits of the source revision.
std::string engine_build_tag();

}  // namespace tolvane::ocr
