// The text recogniser: line crops to text with CTC line-recognition models.
//
// One `Recognizer` per engine holds the first model ("rec.onnx"), an optional second model named by
// `rec2.file`, and the class list from "rec_dict.txt". Crops are scaled to the model's height, their
// background flattened, packed by aspect ratio into batches and decoded greedily.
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

#include "ocr/config.hpp"
#include "ocr/engine_error.hpp"
#include "ocr/ort.hpp"
#include "ocr/quad.hpp"
#include "ocr/raster.hpp"
#include "ocr/rec_text.hpp"

namespace tolvane::ocr {

// The recognition models of one engine; unchanged after `recognizer_new`. Each session serialises its own
// runs, so readings may be asked from several threads, though an engine normally has one.
class Recognizer final : public BatchRecognizer {
 public:
  std::unique_ptr<InferenceSession> session;   // the first model
  std::unique_ptr<InferenceSession> session2;  // the second model, present exactly when rec2.file is set
  std::vector<std::string> classes;            // "" (the CTC blank), the dictionary entries, " "
  Rec rec;
  Rec2 rec2;

  std::expected<std::vector<RecText>, EngineError> recognize_batch(std::span<const Raster> crops,
                                                                   bool use_second) const override;
};

// The input of one model run: [crops, 3, rows, cols] 32-bit floats, row-major, 0.0 where no crop lies.
struct BatchTensor {
  std::size_t crops = 0;
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<float> values;

  BatchTensor(std::size_t crops, std::size_t rows, std::size_t cols);
  float& at(std::size_t crop, std::size_t channel, std::size_t row, std::size_t col) {
    return values[((crop * 3 + channel) * rows + row) * cols + col];
  }
};

// The output of one model run: [crops, steps, classes] 32-bit floats, row-major, as the model gave them.
struct RecOutput {
  std::size_t crops = 0;
  std::size_t steps = 0;
  std::size_t classes = 0;
  std::vector<float> values;
};

// One crop's output row: `steps` × `classes` values, step by step.
struct StepScores {
  std::span<const float> values;
  std::size_t steps = 0;
  std::size_t classes = 0;
};

// Builds the recogniser from the model folder: checks `rec.color`, reads the class list, builds the first
// and (when `rec2.file` is set) the second session with `threads` and `runtime.ort_low_memory`, and probes
// each model's class count against the class list.
std::expected<Recognizer, EngineError> recognizer_new(const std::filesystem::path& model_dir, std::size_t threads,
                                                      const Config& config);

// The class list of a dictionary file: the blank "", every non-empty line byte for byte (CR LF read as LF;
// equal lines stay separate classes), then " ".
std::expected<std::vector<std::string>, EngineError> read_class_list(const std::filesystem::path& path);

// Reads every box of a page from its crop (crop_quad of the box, at least its first channel): one reading
// per box, in box order. Tall crops are also read turned a quarter
// turn each way and the most confident reading wins (turned readings carry no `chars`); lines mixing Latin
// letters into Thai words are read again by the second model, whose reading wins on fewer such letters.
std::expected<std::vector<RecText>, EngineError> recognize_page_lines(const Recognizer& recognizer,
                                                                      std::span<const Raster> line_crops);

// One run of a model on a batch tensor; the output must be three-dimensional with one row per crop.
std::expected<RecOutput, EngineError> recognize_run(InferenceSession& session, const BatchTensor& tensor);

// The crop's first channel scaled to `height` rows (width in proportion, at least 1) with its background
// flattened, as a one-channel image (the batch gives the model it in all three channels). A crop without
// rows or columns comes back unchanged.
Raster prepare_rec_crop(const Raster& crop, std::size_t height);

// Greedy CTC decoding of one output row: the best class of every step (ties to the lower index, a NaN above
// every number), runs of one class as one character, the blank (class 0) dropping out.
RecText ctc_greedy_decode(StepScores row, std::span<const std::string> classes, double step_width,
                          std::size_t crop_width);

// The number of Latin letters A–Z, a–z in the white-space separated words that hold a Thai letter.
std::size_t mixed_latin_count(std::string_view text);

}  // namespace tolvane::ocr
