// The engine's front: an `Engine` built from a model folder, and the page pipeline that reads one page image
// into accepted and rejected lines. Between detection and recognition the pipeline straightens the page
// (quarter turn, deskew, half turn), decides which boxes to read split at their gaps, groups the lines into
// blocks, removes small fragments beside larger lines, normalises and tests every line, and maps every box
// back onto the image it was handed.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "ocr/config.hpp"
#include "ocr/detect.hpp"
#include "ocr/engine_error.hpp"
#include "ocr/ocr_output.hpp"
#include "ocr/quad.hpp"
#include "ocr/raster.hpp"
#include "ocr/recognize.hpp"
#include "ocr/rotate.hpp"

namespace tolvane::ocr {

// One OCR engine, owned by one thread for its whole life; it keeps nothing from one page to the next.
struct Engine {
  Config config;
  Detector detector;
  Recognizer recognizer;
  std::size_t threads = 1;  // at least 1; the deskew rotation may use this many threads
};

// What the page pipeline asks of its models: the text boxes of a page, the readings of boxes cut from a page,
// and (as a BatchRecognizer, for the orientation tests) readings of crops it cut and turned itself. The
// engine's own models are one implementation; tests script their own to steer every decision of the pipeline.
class PageModels : public BatchRecognizer {
 public:
  // The text boxes of the page in its pixel coordinates, as detect_with_rescan finds them.
  virtual std::expected<std::vector<Quad>, EngineError> detect(const Raster& page) = 0;
  // One reading per box, in box order, as recognize_page_lines reads them; crops[i] is the first channel of
  // crop_quad of boxes[i] on the page.
  virtual std::expected<std::vector<RecText>, EngineError> read_lines(std::span<const Quad> boxes,
                                                                      std::span<const Raster> crops) const = 0;
};

// The recognised lines of the working page.
struct PageLayout {
  std::vector<Quad> quads;                      // the final line boxes, on the working page
  std::vector<RecText> texts;                   // the reading of each box, same order and length
  std::vector<std::vector<std::size_t>> blocks;  // rows of indices into quads; every index in exactly one
  double residual_angle = 0.0;                  // median line angle of quads, degrees
};

// Verifies the model folder's digests, loads its settings and builds the detector and the recogniser; the
// first failure is returned unchanged. `threads` goes to the models as given and is kept raised to 1.
std::expected<Engine, EngineError> engine_new(const std::filesystem::path& model_dir, std::size_t threads);

// Reads one 3-channel blue-green-red page. The page is only read and the engine stays usable after any
// result; every quad of the answer lies in the coordinates of `page`.
std::expected<OcrOutput, EngineError> ocr_page(Engine& engine, const Raster& page);

// The page pipeline over any models, with the engine's settings and thread count.
std::expected<OcrOutput, EngineError> ocr_page(PageModels& models, const Config& config, std::size_t threads,
                                               const Raster& page);

// Reads the boxes of the working page, each whole and (where it splits at blank gaps) in pieces, keeps the
// pieces only when they read as confidently and as fully as the whole, and groups the chosen lines into rows.
std::expected<PageLayout, EngineError> recognize_and_layout(const PageModels& models, const Config& config,
                                                            const Raster& page, std::span<const Quad> boxes);

// One flag per quad: set for a low fragment of at most three non-blank characters lying just above or below
// a line of ordinary height that it overlaps horizontally. Nothing is dropped from fewer than three boxes.
std::vector<bool> drop_small_lines(std::span<const Quad> quads, std::span<const RecText> texts);

// The quad's corners x0, y0, … x3, y3 carried by the inverse page transform onto the handed image.
std::array<double, 8> map_quad_to_page(const Quad& quad, const PageTransform& inverse);

// The Image error of a page transform that cannot be inverted.
EngineError singular_transform_error();

}  // namespace tolvane::ocr
