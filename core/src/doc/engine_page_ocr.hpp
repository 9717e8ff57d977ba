// The OCR engine offered to document analysis as its page reader. The engine knows nothing of document
// analysis; this adapter, on analysis's side, lends an engine to it for as long as the adapter lives.
#pragma once

#include <expected>

#include "doc/records.hpp"
#include "ocr/engine.hpp"

namespace tolvane::doc {

// Reads every page with the one engine it was given, on the thread that owns the engine.
class EnginePageOcr final : public PageOcr {
 public:
  explicit EnginePageOcr(ocr::Engine& engine) : engine_(engine) {}

  std::expected<ocr::OcrOutput, ocr::EngineError> ocr_page(const ocr::Raster& image) override {
    return ocr::ocr_page(engine_, image);
  }

 private:
  ocr::Engine& engine_;
};

}  // namespace tolvane::doc
