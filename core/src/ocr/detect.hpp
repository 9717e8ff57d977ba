// The text detector: pads and scales a page, runs the detection model, and turns its probability map into
// the quadrilaterals of the page's text boxes (with a second pass at a larger scale when lines are small).
// The float widths and rounding of every step decide which boxes are found and where their corners lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <vector>

#include "ocr/config.hpp"
#include "ocr/engine_error.hpp"
#include "ocr/maps.hpp"
#include "ocr/ort.hpp"
#include "ocr/quad.hpp"
#include "ocr/raster.hpp"

namespace tolvane::ocr {

// The detection model and its settings; owned by one engine and used on its thread.
struct Detector {
  std::unique_ptr<InferenceSession> session;  // "det.onnx"; the session serialises its own runs
  Det det;
};

// A page ready for the model: padded with white on every side, then resized to multiples of 32.
struct DetectionInput {
  Raster image;
  std::size_t pad = 0;            // white border on every side, in page pixels
  std::size_t padded_height = 0;  // page height + 2 × pad
  std::size_t padded_width = 0;   // page width + 2 × pad
};

// The model's answer for one pass, owned: rows × cols probabilities, row-major.
struct ProbMapData {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<float> values;

  ProbMap view() const { return row_major_view(values.data(), rows, cols); }
};

// Builds the session of "det.onnx" in the model folder and copies the detection settings. A session
// failure is answered unchanged.
std::expected<Detector, EngineError> detector_new(const std::filesystem::path& model_dir, std::size_t threads,
                                                  const Config& config);

// The detector's entry point: one pass at det.limit, and a second at a larger limit when the page was
// shrunk and its lines came out small at that scale.
std::expected<std::vector<Quad>, EngineError> detect_with_rescan(Detector& detector, const Raster& page);

// One detection pass at `limit`: boxes in page coordinates, in the order of their contours.
std::expected<std::vector<Quad>, EngineError> detect_boxes(Detector& detector, const Raster& page, double limit);

// Pads the page by max(8, 5 % of its shorter side) and scales it so that its longer padded side is `limit`
// (never more than 4 times; limit 0 keeps the size), each side a multiple of 32 and at least 32.
DetectionInput resize_for_detection(const Raster& page, double limit);

// The model's input for a 3-channel image: shape [1, 3, rows, cols], each channel normalised by its
// mean and deviation in 32-bit floats, channels in their stored order.
FloatTensor detection_tensor(const Raster& image);

// Runs the model on the tensor and takes the plane [0, 0, ·, ·] of its 4-dimensional output.
std::expected<ProbMapData, EngineError> detect_run(Detector& detector, const FloatTensor& tensor);

// The Bitmap's bytes: 1 where the probability is above `thresh` taken as a 32-bit float, else 0.
std::vector<std::uint8_t> threshold_map(const ProbMap& map, double thresh);

}  // namespace tolvane::ocr
