/*
 * Rounds confidences and builds the engine tag.
 */
#include "ocr/ocr_output.hpp"

#include <cmath>
#include <string_view>

namespace tolvane::ocr {

extern const char source_revision[];  // generated at build time

double round_confidence(double confidence) { return std::nearbyint(confidence * 10000.0) / 10000.0; }

std::string engine_build_tag() {
  // A revision shorter than 12 characters is taken whole, since substr stops at its end.
  return std::string("tolvane_core/0.1.0+vantorel-") + std::string(std::string_view(source_revision).substr(0, 12));
}

}  // namespace tolvane::ocr
